// The program's save dialog, worked as a user would: the file's own name
// gets the chosen filter's extension unless it ends with one of the dialog's
// types,
// whatever dots its folder, the user's name or a version number hold; only
// then is a file of that name asked about. A change of filter moves a
// filter's extension to the new one and leaves any other name as typed. The
// scripted dialog of the tests gives the same names by the same rule.
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "widgets/Dialogs.h"
#include "widgets/SaveFileDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kImages =
    QStringLiteral("TIFF Images (*.tif);;JPEG Images (*.jpg);;Bitmap Images (*.bmp);;PNG Images (*.png)");
const int kPng = 3;
const QString kDotted = QStringLiteral("j.smith 2026-12-16 08hr 06min");

struct Outcome
{
    bool shown = false;
    // Empty when the dialog was not accepted.
    QString path;
    QString filter;
    // The texts of the questions the dialog asked.
    QStringList questions;
};

// Opens the save dialog at proposal with the filter preselected, moves down
// the filter list filterSteps times, types typed in place of the proposed name
// when given, presses Save and gives answer to any question. A dialog still
// open afterwards is cancelled.
Outcome save(const QString& proposal, const QString& filters, const QString& preselected, int filterSteps,
             const QString& typed, QMessageBox::StandardButton answer)
{
    ScriptedDialogs answers;
    answers.answer(answer);
    Outcome out;
    SaveFileDialog dialog(nullptr, QStringLiteral("Export"), proposal, filters, preselected);
    dialog.show();
    dialog.activateWindow();
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    // A user types into the focused name field; the dialog writes a selected
    // file's name only into an unfocused one.
    if (!types || !name || !buttons || !QTest::qWaitForWindowActive(&dialog))
        return out;
    out.shown = true;
    for (int i = 0; i < filterSteps; ++i)
        QTest::keyClick(types, Qt::Key_Down);
    if (!typed.isEmpty()) {
        name->setFocus();
        name->clear();
        QTest::keyClicks(name, typed);
    }
    if (!qEnvironmentVariableIsEmpty("LUMISTO_SCREENSHOT_DIR"))
        dialog.grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR"))
                               .filePath(QStringLiteral("save-file-dialog.png")));
    buttons->button(QDialogButtonBox::Save)->click();
    if (dialog.isVisible())
        dialog.reject();
    out.path = dialog.chosenFile();
    out.filter = dialog.selectedNameFilter();
    for (const ScriptedDialogs::Message& message : answers.messages())
        out.questions.append(message.text);
    return out;
}

} // namespace

TEST(SaveFileDialog, GivesTheFilesOwnNameTheFiltersExtensionBeforeItAsks)
{
    TemporaryHome home;
    struct Case
    {
        const char* name;
        QString filters;
        int preselected;
        int filterSteps;
        QString proposal;
        QString typed;
        // Files already there; a trailing "/" makes a folder.
        QStringList existing;
        QMessageBox::StandardButton answer;
        // Empty when the dialog is not accepted.
        QString expected;
        // The file the question names; empty for no question.
        QString asked;
    };
    const QString spreadsheet = QStringLiteral("Excel Workbook (*.xlsx)");
    const QString anyFile = QStringLiteral("TIFF Images (*.tif);;All Files (*)");
    const auto yes = QMessageBox::Yes;
    const QList<Case> cases{
        {"a dotted user's name proposed", kImages, 0, 0, kDotted, "", {kDotted}, yes, kDotted + ".tif", ""},
        {"a version number beside an unrelated file", kImages, 0, 0, "gel", "gel.v2", {"gel.v2"}, yes, "gel.v2.tif",
         ""},
        {"a run number with the spreadsheet filter", spreadsheet, 0, 0, "Table.xlsx", "run.1", {"run.1"}, yes,
         "run.1.xlsx", ""},
        {"a dotted folder", kImages, 0, 0, "gel", "data.2026/gel", {"data.2026/"}, yes, "data.2026/gel.tif", ""},
        {"home of a dotted user", kImages, 0, 0, "gel", "~/gel", {"j.smith/"}, yes, "j.smith/gel.tif", ""},
        {"the filter's extension kept and asked about", kImages, 0, 0, "gel", "gel.tif", {"gel.tif"}, yes, "gel.tif",
         "gel.tif"},
        {"the filter's extension in capitals", kImages, 0, 0, "gel", "GEL.TIF", {"gel.tif"}, yes, "GEL.TIF", ""},
        {"another of the dialog's types keeps its extension", kImages, 0, 0, "gel", "gel.png", {}, yes, "gel.png",
         ""},
        {"in capitals too", kImages, 0, 0, "gel", "gel.JPG", {}, yes, "gel.JPG", ""},
        {"and in its other spelling", kImages, 0, 0, "gel", "gel.tiff", {}, yes, "gel.tiff", ""},
        {"a type the dialog does not offer is part of the name", kImages, 0, 0, "gel", "gel.txt", {}, yes,
         "gel.txt.tif", ""},
        {"a switch replaces a type's other spelling", kImages, 0, kPng, "gel.jpeg", "", {}, yes, "gel.png", ""},
        {"a name ending in a dot", kImages, 0, 0, "gel", "gel.", {}, yes, "gel.tif", ""},
        {"spaces no one sees after the name", kImages, 0, 0, "gel", "gel.tif  ", {"gel.tif"}, yes, "gel.tif",
         "gel.tif"},
        {"a switch keeps a dotted name", kImages, 0, kPng, kDotted, "", {}, yes, kDotted + ".png", ""},
        {"a preselected filter keeps a dotted name", kImages, kPng, 0, kDotted, "", {}, yes, kDotted + ".png", ""},
        {"a switch keeps a bare name", kImages, 0, kPng, "gel", "", {"gel.tif"}, yes, "gel.png", ""},
        {"a switch replaces a filter's extension", kImages, 0, kPng, "gel.tif", "", {"gel.tif"}, yes, "gel.png", ""},
        {"No keeps the dialog open", kImages, 0, 0, "gel", "gel.v2", {"gel.v2.tif"}, QMessageBox::No, "",
         "gel.v2.tif"},
        {"a filter for any file adds nothing", anyFile, 0, 1, "gel", "", {"gel", "gel.tif"}, yes, "gel", "gel"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QDir folder(dir.path());
        for (const QString& file : c.existing) {
            if (file.endsWith(QLatin1Char('/'))) {
                ASSERT_TRUE(folder.mkpath(file)) << c.name;
                continue;
            }
            QFile out(folder.filePath(file));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << c.name;
        }
        // "~" is the home of a user with a dot in the login name.
        qputenv("HOME", folder.filePath(QStringLiteral("j.smith")).toLocal8Bit());
        const QStringList filters = c.filters.split(QStringLiteral(";;"));
        const Outcome run = save(folder.filePath(c.proposal), c.filters, filters.value(c.preselected), c.filterSteps,
                                 c.typed, c.answer);
        ASSERT_TRUE(run.shown) << c.name;
        EXPECT_EQ(run.path.toStdString(), c.expected.isEmpty() ? "" : folder.filePath(c.expected).toStdString())
            << c.name;
        EXPECT_EQ(run.filter.toStdString(), filters.value(c.preselected + c.filterSteps).toStdString()) << c.name;
        const QStringList asked =
            c.asked.isEmpty() ? QStringList()
                              : QStringList(QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(c.asked));
        EXPECT_EQ(run.questions.join(QLatin1Char('|')).toStdString(), asked.join(QLatin1Char('|')).toStdString())
            << c.name;
    }
}

// A folder that holds the name only the extension gives is not entered as
// if the user had named it: a second Save would write into it.
TEST(SaveFileDialog, AFolderUnderTheNameWithItsExtensionIsNamedNotEntered)
{
    TemporaryHome home;
    QTemporaryDir dir;
    const QDir folder(dir.path());
    ASSERT_TRUE(folder.mkpath(QStringLiteral("gel.tif")));
    const Outcome run = save(folder.filePath(QStringLiteral("gel")), kImages, QString(), 0, QString(), QMessageBox::Yes);
    ASSERT_TRUE(run.shown);
    EXPECT_EQ(run.path, QString());
    EXPECT_EQ(run.questions, QStringList(QStringLiteral("gel.tif is a folder.\nPlease choose another name.")));
}

TEST(SaveFileDialog, TheScriptedDialogGivesTheNamesTheRealOneWould)
{
    ScriptedDialogs dialogs;
    const QString tiffAndCsv = QStringLiteral("TIFF Images (*.tif);;CSV File (*.csv)");
    struct Case
    {
        QString chosen;
        QString preselected;
        QString expected;
        QString expectedFilter;
    };
    const QList<Case> cases{
        {"/tmp/data.2026/gel", QString(), "/tmp/data.2026/gel.tif", "TIFF Images (*.tif)"},
        {"/home/j.smith/" + kDotted, QString(), "/home/j.smith/" + kDotted + ".tif", "TIFF Images (*.tif)"},
        {"/tmp/run.1", "CSV File (*.csv)", "/tmp/run.1.csv", "CSV File (*.csv)"},
        {"/tmp/GEL.CSV", "CSV File (*.csv)", "/tmp/GEL.CSV", "CSV File (*.csv)"},
        {"/tmp/gel.csv", QString(), "/tmp/gel.csv", "TIFF Images (*.tif)"},
        {"/tmp/gel", "Not offered (*.txt)", "/tmp/gel.tif", "TIFF Images (*.tif)"},
    };
    for (const Case& c : cases) {
        dialogs.choose(c.chosen);
        QString filter = c.preselected;
        EXPECT_EQ(Dialogs::getSaveFileName(nullptr, QString(), QString(), tiffAndCsv, &filter), c.expected);
        EXPECT_EQ(filter, c.expectedFilter) << c.chosen.toStdString();
    }
    dialogs.choose(QStringLiteral("/tmp/gel.v2"));
    EXPECT_EQ(Dialogs::getSaveFileName(nullptr, QString(), QString(), QStringLiteral("All Files (*)")),
              QStringLiteral("/tmp/gel.v2"));
    // An open dialog returns the name as chosen.
    dialogs.choose(QStringLiteral("/tmp/gel"));
    EXPECT_EQ(Dialogs::getOpenFileName(nullptr, QString(), QString(), tiffAndCsv), QStringLiteral("/tmp/gel"));
}

TEST(SaveFileDialog, FilterExtensionsAndTheNamesTheyGive)
{
    EXPECT_EQ(SaveFileDialog::filterSuffixes(QStringLiteral("Images (*.tif *.TIFF)")),
              QStringList({"tif", "TIFF"}));
    EXPECT_TRUE(SaveFileDialog::filterSuffixes(QStringLiteral("Images (*.tif *)")).isEmpty());
    EXPECT_TRUE(SaveFileDialog::filterSuffixes(QStringLiteral("Scans (gel_*.tif)")).isEmpty());
    const QString images = QStringLiteral("Images (*.tif *.tiff)");
    const QStringList filters{images, QStringLiteral("PNG (*.png)")};
    EXPECT_EQ(SaveFileDialog::nameUnderFilter(QStringLiteral("/a.b/gel.Tiff"), filters, images),
              QStringLiteral("/a.b/gel.Tiff"));
    EXPECT_EQ(SaveFileDialog::nameUnderFilter(QStringLiteral("/a.b/gel.tiff.v2"), filters, images),
              QStringLiteral("/a.b/gel.tiff.v2.tif"));
    EXPECT_EQ(SaveFileDialog::nameUnderFilter(QStringLiteral("/a.b/gel.PNG "), filters, images),
              QStringLiteral("/a.b/gel.PNG"));
    EXPECT_EQ(SaveFileDialog::nameAfterFilterSwitch(QStringLiteral("a.b/gel.TIFF"), filters, filters.at(1)),
              QStringLiteral("a.b/gel.png"));
    EXPECT_EQ(SaveFileDialog::nameAfterFilterSwitch(QStringLiteral("gel.tif"), filters, QStringLiteral("All (*)")),
              QStringLiteral("gel.tif"));
    EXPECT_EQ(SaveFileDialog::nameAfterFilterSwitch(QStringLiteral("gel.tif "), filters, filters.at(1)),
              QStringLiteral("gel.png"));
}
