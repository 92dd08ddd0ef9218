// The program's save dialog, worked as a user would: a name without an
// extension gets the chosen filter's before the dialog looks for a file of
// that name, so the question names the file really written; the extension
// follows the filter, a name with an extension of its own keeps it, and a
// filter for any file adds none. The scripted dialog of the tests gives the
// same names.
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "widgets/Dialogs.h"
#include "widgets/SaveFileDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kTiffAndCsv = QStringLiteral("TIFF Images (*.tif);;CSV File (*.csv)");

struct SaveRun
{
    bool opened = false;
    QString path;
    QString filter;
    // The texts of the questions the dialog asked; each was answered Yes.
    QStringList questions;
};

// Opens the program's save dialog at proposal through the facade with the
// real dialogs in force, moves down the filter list filterSteps times, types
// typed in place of the proposed name when given, and presses Save.
SaveRun runSaveDialog(const QString& proposal, const QString& filters, int filterSteps, const QString& typed)
{
    SaveRun run;
    // Each step runs once the modal loop before it is up.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            run.opened = true;
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            if (!types || !name || !buttons) {
                dialog->reject();
                return;
            }
            for (int i = 0; i < filterSteps; ++i)
                QTest::keyClick(types, Qt::Key_Down);
            if (!typed.isEmpty()) {
                // A user types into the focused name field; the dialog
                // writes a selected file's name only into an unfocused one.
                dialog->activateWindow();
                if (!QTest::qWaitForWindowActive(dialog)) {
                    dialog->reject();
                    return;
                }
                name->setFocus();
                name->clear();
                QTest::keyClicks(name, typed);
            }
            if (!qEnvironmentVariableIsEmpty("LUMISTO_SCREENSHOT_DIR"))
                dialog->grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR"))
                                        .filePath(QStringLiteral("save-file-dialog.png")));
            QMetaObject::invokeMethod(
                qApp,
                [&run] {
                    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                        run.questions.append(box->text());
                        box->button(QMessageBox::Yes)->click();
                    }
                },
                Qt::QueuedConnection);
            buttons->button(QDialogButtonBox::Save)->click();
        },
        Qt::QueuedConnection);
    run.path = Dialogs::getSaveFileName(nullptr, QStringLiteral("Export"), proposal, filters, &run.filter);
    // An answer that found no question has run by now too.
    QCoreApplication::processEvents();
    return run;
}

} // namespace

TEST(SaveFileDialog, GivesTheFiltersExtensionBeforeItAsksAboutTheName)
{
    TemporaryHome home;
    struct Case
    {
        const char* name;
        QString filters;
        int filterSteps;
        QString typed;
        QStringList existing;
        QString expected;
        QString expectedFilter;
        // The file the question names; empty for no question.
        QString asked;
    };
    const QString anyFile = QStringLiteral("TIFF Images (*.tif);;All Files (*)");
    const QList<Case> cases{
        {"proposed name under TIFF", kTiffAndCsv, 0, QString(), {"gel.tif"}, "gel.tif", "TIFF Images (*.tif)",
         "gel.tif"},
        {"filter changed to CSV", kTiffAndCsv, 1, QString(), {"gel.tif"}, "gel.csv", "CSV File (*.csv)", QString()},
        {"own extension kept", kTiffAndCsv, 0, "gel.png", {"gel.tif"}, "gel.png", "TIFF Images (*.tif)",
         QString()},
        {"own extension asked about", kTiffAndCsv, 1, "old.tif", {"old.tif", "old.csv"}, "old.tif",
         "CSV File (*.csv)", "old.tif"},
        {"any file adds nothing", anyFile, 1, QString(), {"gel", "gel.tif"}, "gel", "All Files (*)", "gel"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        for (const QString& file : c.existing) {
            QFile out(QDir(dir.path()).filePath(file));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        }
        const SaveRun run = runSaveDialog(QDir(dir.path()).filePath(QStringLiteral("gel")), c.filters,
                                          c.filterSteps, c.typed);
        ASSERT_TRUE(run.opened) << c.name;
        EXPECT_EQ(run.path.toStdString(), QDir(dir.path()).filePath(c.expected).toStdString()) << c.name;
        EXPECT_EQ(run.filter.toStdString(), c.expectedFilter.toStdString()) << c.name;
        const QStringList asked =
            c.asked.isEmpty() ? QStringList()
                              : QStringList(QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(c.asked));
        EXPECT_EQ(run.questions.join(QLatin1Char('|')).toStdString(), asked.join(QLatin1Char('|')).toStdString())
            << c.name;
    }
}

TEST(SaveFileDialog, TheScriptedDialogGivesTheNamesTheRealOneWould)
{
    ScriptedDialogs dialogs;
    struct Case
    {
        QString chosen;
        QString preselected;
        QString expected;
        QString expectedFilter;
    };
    const QList<Case> cases{
        {"/tmp/a.b/gel", QString(), "/tmp/a.b/gel.tif", "TIFF Images (*.tif)"},
        {"/tmp/gel", "CSV File (*.csv)", "/tmp/gel.csv", "CSV File (*.csv)"},
        {"/tmp/gel.png", "CSV File (*.csv)", "/tmp/gel.png", "CSV File (*.csv)"},
        {"/tmp/gel", "Not offered (*.txt)", "/tmp/gel.tif", "TIFF Images (*.tif)"},
    };
    for (const Case& c : cases) {
        dialogs.choose(c.chosen);
        QString filter = c.preselected;
        EXPECT_EQ(Dialogs::getSaveFileName(nullptr, QString(), QString(), kTiffAndCsv, &filter), c.expected);
        EXPECT_EQ(filter, c.expectedFilter) << c.chosen.toStdString();
    }
    dialogs.choose(QStringLiteral("/tmp/gel"));
    EXPECT_EQ(Dialogs::getSaveFileName(nullptr, QString(), QString(), QStringLiteral("All Files (*)")),
              QStringLiteral("/tmp/gel"));
    // An open dialog returns the name as chosen.
    dialogs.choose(QStringLiteral("/tmp/gel"));
    EXPECT_EQ(Dialogs::getOpenFileName(nullptr, QString(), QString(), kTiffAndCsv), QStringLiteral("/tmp/gel"));
}
