// The users' own imaging applications: the hood imagers' file per imager type
// with its one-time take-over from the older shared file, and the manage and
// edit dialogs of the hood and the tray imagers.
#include "ImagerFakes.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "imagers/AbstractManageCustomAppsDialog.h"
#include "imagers/ImagerManager.h"
#include "imagers/OmbrionEditCustomAppsDlg.h"
#include "imagers/OmbrionManageCustomAppsDlg.h"
#include "imagers/PendrelEditCustomAppsDlg.h"
#include "imagers/PendrelManageCustomAppsDlg.h"
#include "imagers/ProductionImagerFactory.h"
#include "imagers/TolvarImager.h"
#include "protocols/Application.h"
#include "protocols/ApplicationGroup.h"

#include <QComboBox>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct CustomAppsFixture
{
    CustomAppsFixture()
        : manager(std::make_unique<ProductionImagerFactory>(), std::make_unique<RecordingSetup>(log),
                  std::make_unique<CountingKeepAwake>(awake))
    {
    }

    TolvarImager& hood(int type) { return *dynamic_cast<TolvarImager*>(manager.imager(type)); }
    QString dataFile(const QString& name) const { return home.path(QStringLiteral("data/Ombrion/") + name); }

    TemporaryHome home;
    ScriptedDialogs dialogs;
    QStringList log;
    KeepAwakeCounts awake;
    ImagerManager manager;
};

// Fills the hood edit dialog and presses OK; the dialog's result.
std::function<int(QDialog&)> fillHoodDialog(const QString& name, int binningIndex = -1)
{
    return [name, binningIndex](QDialog& dialog) {
        dialog.findChild<QLineEdit*>("ApplicationNameLineEdit")->setText(name);
        if (binningIndex >= 0)
            dialog.findChild<QComboBox*>("BinningComboBox")->setCurrentIndex(binningIndex);
        dialog.accept();
        return dialog.result();
    };
}

QStringList listed(const QDialog& dialog)
{
    QStringList names;
    const QAbstractItemModel* model = dialog.findChild<QTreeView*>("treeView")->model();
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 0).data().toString();
    return names;
}

// With LUMISTO_SCREENSHOT_DIR set, the dialog as the user sees it.
void keepPicture(QDialog& dialog, const char* name)
{
    if (!qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        return;
    dialog.show();
    dialog.grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath(QLatin1String(name)));
}

// Selects the row that shows the name, as a click on it does.
void selectListed(QDialog& dialog, const QString& name)
{
    auto* view = dialog.findChild<QTreeView*>("treeView");
    const QModelIndexList found = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, name, 1,
                                                       Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    view->setCurrentIndex(found.first());
}

bool enabled(const QDialog& dialog, const char* button) { return dialog.findChild<QPushButton*>(button)->isEnabled(); }

} // namespace

TEST(HoodCustomApps, ManageDialogCreatesEditsAndDeletesAndWritesTheTypesFile)
{
    CustomAppsFixture f;
    OmbrionManageCustomAppsDlg dialog(3);
    EXPECT_EQ(dialog.objectName(), "OmbrionManageCustomAppsDlg");
    EXPECT_TRUE(listed(dialog).isEmpty());
    EXPECT_FALSE(enabled(dialog, "editButton"));
    EXPECT_FALSE(enabled(dialog, "deleteButton"));
    EXPECT_EQ(dialog.selectedApplicationIndex(), -1);

    // New "MyChemi" at binning 3x3.
    f.dialogs.work(fillHoodDialog("MyChemi", 2));
    dialog.findChild<QPushButton*>("newButton")->click();
    EXPECT_EQ(listed(dialog), QStringList{"MyChemi"});
    EXPECT_EQ(dialog.selectedApplicationIndex(), 0);
    EXPECT_TRUE(enabled(dialog, "editButton"));

    QFile file(f.dataFile("KQTcustomapps.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("<!DOCTYPE XML>")) << text.constData();
    EXPECT_TRUE(text.contains("\n  <Application>\n   <Name>MyChemi</Name>")) << text.constData();
    QDomDocument document;
    ASSERT_TRUE(document.setContent(text));
    const QDomElement application =
        document.documentElement().firstChildElement("Custom_Applications").firstChildElement("Application");
    QStringList keys;
    for (QDomElement e = application.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        keys << e.tagName();
    EXPECT_EQ(keys, (QStringList{"Name", "Light_Source", "Filter", "Colormap", "Binning"}));
    EXPECT_EQ(application.firstChildElement("Binning").text(), "3");
    EXPECT_EQ(file.permissions() & QFile::WriteOther, 0);
    // The other hood type keeps its own file.
    EXPECT_FALSE(QFile::exists(f.dataFile("KQcustomapps.xml")));

    // A second one, then the same name in another letter case is refused.
    f.dialogs.work(fillHoodDialog("Second"));
    dialog.findChild<QPushButton*>("newButton")->click();
    EXPECT_EQ(dialog.selectedApplicationIndex(), 1);
    keepPicture(dialog, "hood-manage-custom-apps.png");
    f.dialogs.work([](QDialog& edit) {
        edit.findChild<QLineEdit*>("ApplicationNameLineEdit")->setText("mychemi");
        edit.accept();
        const int refused = edit.result();
        edit.reject();
        return refused == QDialog::Accepted ? QDialog::Accepted : QDialog::Rejected;
    });
    dialog.findChild<QPushButton*>("newButton")->click();
    EXPECT_EQ(f.dialogs.lastText().toStdString(), "Unable to rename application 'mychemi'.\n\nThis application name already exists.");
    EXPECT_EQ(listed(dialog), (QStringList{"MyChemi", "Second"}));

    // Editing keeps the row; an unchanged name is accepted.
    f.dialogs.work(fillHoodDialog("Second"));
    dialog.findChild<QPushButton*>("editButton")->click();
    EXPECT_EQ(dialog.selectedApplicationIndex(), 1);
    f.dialogs.work(fillHoodDialog("Renamed"));
    dialog.findChild<QPushButton*>("editButton")->click();
    EXPECT_EQ(listed(dialog), (QStringList{"MyChemi", "Renamed"}));

    // Delete asks first; No keeps it, Yes removes it.
    f.dialogs.answer(QMessageBox::No);
    dialog.findChild<QPushButton*>("deleteButton")->click();
    EXPECT_EQ(f.dialogs.lastText().toStdString(), "Delete selected custom application\n'Renamed'?");
    EXPECT_EQ(listed(dialog).size(), 2);
    for (int i = 0; i < 2; ++i) {
        f.dialogs.answer(QMessageBox::Yes);
        dialog.findChild<QPushButton*>("deleteButton")->click();
    }
    EXPECT_TRUE(listed(dialog).isEmpty());
    EXPECT_FALSE(enabled(dialog, "editButton"));
    EXPECT_FALSE(enabled(dialog, "deleteButton"));
    EXPECT_TRUE(f.hood(3).customApplicationNames().isEmpty());
}

// Two programs have the manage dialog open at once: each delete and edit acts
// on the application its row shows, found in the file as it is now, so a
// colleague's change made meanwhile is neither undone nor made to shift the
// change onto another application.
TEST(HoodCustomApps, TwoOpenManageDialogsChangeWhatTheirRowsShow)
{
    CustomAppsFixture f;
    ApplicationGroup group(QStringLiteral("Custom"));
    for (const char* name : {"Alpha", "Beta", "Gamma"})
        group.append(new OmbrionApplication(QString::fromLatin1(name), 1, 0));
    ASSERT_TRUE(f.hood(3).saveCustomApplications(group));
    OmbrionManageCustomAppsDlg alma(3);
    OmbrionManageCustomAppsDlg bruno(3);

    selectListed(bruno, QStringLiteral("Alpha"));
    f.dialogs.answer(QMessageBox::Yes);
    bruno.findChild<QPushButton*>("deleteButton")->click();
    // Alma's list still shows Alpha above Beta.
    selectListed(alma, QStringLiteral("Beta"));
    f.dialogs.answer(QMessageBox::Yes);
    alma.findChild<QPushButton*>("deleteButton")->click();
    EXPECT_EQ(f.hood(3).customApplicationNames(), QStringList{"Gamma"});
    EXPECT_EQ(listed(alma), QStringList{"Gamma"});

    // Bruno's list still shows Beta above Gamma.
    selectListed(bruno, QStringLiteral("Gamma"));
    f.dialogs.work(fillHoodDialog("Gamma 2"));
    bruno.findChild<QPushButton*>("editButton")->click();
    EXPECT_EQ(f.hood(3).customApplicationNames(), QStringList{"Gamma 2"});
    EXPECT_EQ(listed(bruno), QStringList{"Gamma 2"});
    f.dialogs.work(fillHoodDialog("Delta"));
    alma.findChild<QPushButton*>("newButton")->click();
    EXPECT_EQ(f.hood(3).customApplicationNames(), (QStringList{"Gamma 2", "Delta"}));
}

// Two programs give one name to an application at once: each edit dialog
// found the name free, but the file takes it once. The program that writes
// later leaves the list as the other made it and tells its user the name is
// taken, so every row names one application (Edit and Delete, which find an
// application by its name, act on the row they show).
TEST(CustomApps, TwoProgramsGivingOneNameEndWithOneApplication)
{
    struct Case
    {
        const char* what;
        int imagerType;
        bool rename; // Alma renames an application rather than making one
    };
    const Case cases[] = {{"hood, New", 3, false}, {"hood, Edit", 3, true}, {"tray, New", 4, false},
                          {"tray, Edit", 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CustomAppsFixture f;
        const auto manageDialog = [&]() -> std::unique_ptr<AbstractManageCustomAppsDialog> {
            if (c.imagerType == 4)
                return std::make_unique<PendrelManageCustomAppsDlg>(4);
            return std::make_unique<OmbrionManageCustomAppsDlg>(3);
        };
        const auto press = [](QDialog& dialog, const char* button) {
            dialog.findChild<QPushButton*>(button)->click();
        };
        const std::unique_ptr<AbstractManageCustomAppsDialog> alma = manageDialog();
        const std::unique_ptr<AbstractManageCustomAppsDialog> bruno = manageDialog();
        f.dialogs.work(fillHoodDialog("Alpha"));
        press(*alma, "newButton");

        f.dialogs.work([&](QDialog& edit) {
            edit.findChild<QLineEdit*>("ApplicationNameLineEdit")->setText("Chemi");
            edit.accept();
            // Bruno's program, after Alma's dialog found the name free and
            // before her list is written.
            f.dialogs.work(fillHoodDialog("CHEMI"));
            press(*bruno, "newButton");
            return edit.result();
        });
        if (c.rename) {
            selectListed(*alma, QStringLiteral("Alpha"));
            press(*alma, "editButton");
        } else {
            press(*alma, "newButton");
        }
        ASSERT_EQ(f.dialogs.messages().size(), 1);
        EXPECT_EQ(f.dialogs.messages().first().kind, DialogHandler::MessageKind::Warning);
        EXPECT_EQ(f.dialogs.messages().first().title, QStringLiteral("Error"));
        EXPECT_EQ(f.dialogs.lastText().toStdString(),
                  "Unable to rename application 'Chemi'.\n\nThis application name already exists.");
        EXPECT_EQ(listed(*alma), (QStringList{"Alpha", "CHEMI"}));
        EXPECT_EQ(listed(*manageDialog()), (QStringList{"Alpha", "CHEMI"}));
    }
}

TEST(HoodCustomApps, KqDialogHidesBinningAndOffersWhatTheHardwareHas)
{
    CustomAppsFixture f;
    OmbrionEditCustomAppsDlg kqt(3);
    keepPicture(kqt, "hood-edit-custom-app.png");
    OmbrionEditCustomAppsDlg dialog(2);
    dialog.show();
    EXPECT_FALSE(dialog.findChild<QComboBox*>("BinningComboBox")->isVisible());
    EXPECT_EQ(dialog.windowTitle(), "Create Custom Application");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("ApplicationNameLineEdit")->maxLength(), 25);
    // The simulated hood has a white transilluminator and no blue screen.
    QList<int> sources;
    const QComboBox* combo = dialog.findChild<QComboBox*>("LightSourceComboBox");
    for (int i = 0; i < combo->count(); ++i)
        sources << combo->itemData(i).toInt();
    EXPECT_EQ(sources, (QList<int>{0, 1, 2, 3}));
    dialog.findChild<QLineEdit*>("ApplicationNameLineEdit")->setText("Plain");
    dialog.accept();
    std::unique_ptr<OmbrionApplication> made(dialog.takeApplication());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->binning(), 1);
    EXPECT_EQ(made->id(), 2000);

    // An empty name keeps the dialog open.
    OmbrionEditCustomAppsDlg empty(2);
    empty.findChild<QLineEdit*>("ApplicationNameLineEdit")->setText(QString());
    empty.accept();
    EXPECT_NE(empty.result(), QDialog::Accepted);
    EXPECT_EQ(f.dialogs.lastText().toStdString(), "Application must have a name.");
}

TEST(HoodCustomApps, FileReadingSkipsIncompleteEntriesAndTakesOverTheOlderFileOnce)
{
    CustomAppsFixture f;
    auto entry = [](const char* tag, const char* name, bool binning) {
        return QStringLiteral("<%1><Name>%2</Name><Light_Source>1</Light_Source><Filter>0</Filter>"
                              "<Colormap>2</Colormap>%3</%1>")
            .arg(tag, name, binning ? "<Binning>2</Binning>" : "");
    };
    TemporaryHome::writeFile(
        f.dataFile("settings.xml"),
        QStringLiteral("<root><Tolvar_KQ><Custom_Applications>%1</Custom_Applications></Tolvar_KQ>"
                       "<Brannoc_KQT><Custom_Applications>%2%3%4</Custom_Applications></Brannoc_KQT></root>")
            .arg(entry("Application", "KqOne", true), entry("Application", "Old", true),
                 entry("Application", "NoBinning", false), entry("App", "OtherTag", true))
            .toUtf8());

    EXPECT_EQ(f.hood(3).customApplicationNames(), (QStringList{"Old", "OtherTag"}));
    ASSERT_TRUE(QFile::exists(f.dataFile("KQTcustomapps.xml")));
    EXPECT_TRUE(QFile::exists(f.dataFile("settings.xml")));
    EXPECT_FALSE(QFile::exists(f.dataFile("KQcustomapps.xml")));
    EXPECT_EQ(f.hood(2).customApplicationNames(), QStringList{"KqOne"});

    // From now on the new file is the one read.
    ASSERT_TRUE(f.hood(3).deleteCustomApplication(0));
    EXPECT_EQ(f.hood(3).customApplicationNames(), QStringList{"OtherTag"});
    std::unique_ptr<Application> copy(f.hood(3).application(-1, 0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->id(), 2000);
    EXPECT_EQ(f.hood(3).application(-1, 5), nullptr);
    EXPECT_FALSE(f.hood(3).isCustomApplicationNameFree("othertag"));
    EXPECT_TRUE(f.hood(3).isCustomApplicationNameFree("Old"));

    // A new file that cannot be read is never replaced by the older one's applications.
    QFile::setPermissions(f.dataFile("KQcustomapps.xml"), QFileDevice::Permissions());
    QFile probe(f.dataFile("KQcustomapps.xml"));
    if (!probe.open(QIODevice::ReadOnly)) {
        EXPECT_TRUE(f.hood(2).customApplicationNames().isEmpty());
        QFile::setPermissions(f.dataFile("KQcustomapps.xml"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        EXPECT_EQ(f.hood(2).customApplicationNames(), QStringList{"KqOne"});
    }
}

// The file is read as it is found: a binning it gives is taken within the
// cameras' 1x1 to 3x3, so the edit dialog always opens on an item of its list.
TEST(HoodCustomApps, BinningsOutOfRangeAreClampedWhenRead)
{
    CustomAppsFixture f;
    const std::pair<const char*, int> cases[] = {
        {"2", 2}, {"3", 3}, {"0", 1}, {"4", 3}, {"-1", 1}, {"2147483647", 3}, {"2147483648", 3},
        {"4294967295", 3}, {"4294967297", 3}, {"99999999999999999999", 1}, {"x", 1},
    };
    QString entries;
    for (const auto& c : cases)
        entries += QStringLiteral("<Application><Name>B%1</Name><Light_Source>1</Light_Source><Filter>0</Filter>"
                                  "<Colormap>0</Colormap><Binning>%1</Binning></Application>")
                       .arg(QLatin1String(c.first));
    TemporaryHome::writeFile(f.dataFile("KQTcustomapps.xml"),
                             QStringLiteral("<root><Custom_Applications>%1</Custom_Applications></root>")
                                 .arg(entries)
                                 .toUtf8());
    std::unique_ptr<ApplicationGroup> group(f.hood(3).readCustomApplications());
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->count(), int(std::size(cases)));
    for (int i = 0; i < group->count(); ++i) {
        const auto* application = dynamic_cast<const OmbrionApplication*>(group->at(i));
        ASSERT_NE(application, nullptr);
        EXPECT_EQ(application->binning(), cases[i].second) << cases[i].first;
        OmbrionEditCustomAppsDlg dialog(3, nullptr, application);
        EXPECT_EQ(dialog.findChild<QComboBox*>("BinningComboBox")->currentIndex(), cases[i].second - 1)
            << cases[i].first;
    }
}

TEST(HoodCustomApps, AFailedWriteIsReported)
{
    CustomAppsFixture f;
    // A folder where the file should be: nothing can replace it.
    QDir().mkpath(f.dataFile("KQTcustomapps.xml"));
    ApplicationGroup group(QStringLiteral("Custom"));
    group.append(new OmbrionApplication(QStringLiteral("Lost"), 1, 0));
    EXPECT_FALSE(f.hood(3).saveCustomApplications(group));
    EXPECT_TRUE(f.dialogs.lastText().startsWith("The custom applications could not be saved to"));
}

TEST(TrayCustomApps, ManageDialogCreatesThroughTheTrayEditDialog)
{
    CustomAppsFixture f;
    PendrelManageCustomAppsDlg dialog(4);
    EXPECT_EQ(dialog.objectName(), "PendrelManageCustomAppsDlg");
    f.dialogs.work([](QDialog& edit) {
        edit.findChild<QLineEdit*>("ApplicationNameLineEdit")->setText("Tray Mine");
        edit.accept();
        return edit.result();
    });
    dialog.findChild<QPushButton*>("newButton")->click();
    EXPECT_EQ(listed(dialog), QStringList{"Tray Mine"});
    EXPECT_EQ(dialog.selectedApplicationIndex(), 0);
    f.dialogs.work([](QDialog& edit) {
        edit.findChild<QLineEdit*>("ApplicationNameLineEdit")->setText("TRAY MINE");
        edit.accept();
        const int result = edit.result();
        edit.reject();
        return result;
    });
    dialog.findChild<QPushButton*>("newButton")->click();
    EXPECT_EQ(f.dialogs.lastText().toStdString(), "Unable to rename application 'TRAY MINE'.\n\nThis application name already exists.");
    EXPECT_EQ(listed(dialog).size(), 1);
    // The grab shows the list.
    dialog.show();
    EXPECT_FALSE(dialog.grab().isNull());
}
