// Every window of the lane-detection harness, shown over a test database:
// title, controls on view, within a small screen. LUMISTO_SCREENSHOT_DIR keeps
// the pictures.
#include "HarnessDatabase.h"
#include "ScanFiles.h"
#include "ShownDialog.h"
#include "ShownMainWindow.h"

#include "harness/CompareRunDlg.h"
#include "harness/LDTController.h"
#include "harness/LDTOptionsDlg.h"
#include "harness/LaneDetectionTestDlg.h"
#include "harness/ManageImagesDlg.h"
#include "harness/ManageTestsDlg.h"
#include "harness/NewStringDialog.h"
#include "harness/TagSelectorDialog.h"

#include <gtest/gtest.h>

#include <QDir>

#include <functional>

TEST(HarnessWindows, EachShowsItsTitleAndButtonsWithinASmallScreen)
{
    ShownMainWindow shown;
    const QString root = shown.dir.path();
    writeGelScan(root, "gel");
    // The rows refer to one another: the image uses imager 2 and custom tag 1, and the run of the
    // test has a result for it, so the windows have an image, a test and a run to work with.
    HarnessDatabase::create(root, "INSERT INTO ImagerTag VALUES (2, 'Tolvar');"
                                  "INSERT INTO CustomTag VALUES (1, 'smile'), (2, 'faint');"
                                  "INSERT INTO Image VALUES (1, 2, 1, 4, 'gel.scn', 100, 6, 15, 30, 120, 135);"
                                  "INSERT INTO ImageCustomTagJoin VALUES (1, 1);"
                                  "INSERT INTO Test VALUES (1, -1, -1, -1, 'all');"
                                  "INSERT INTO TestRun VALUES (1, 1, 1000);"
                                  "INSERT INTO ImageTestResult VALUES (1, 1, 6, 20, 130);");
    LDTController controller(&shown.window, root);
    MainWindow* app = &shown.window;
    LDTController* ldt = &controller;
    // A dialog is built by make only when its turn comes, so no two dialogs of the table exist at
    // once. The doubled ampersand in a button text is Qt's way of writing one visible ampersand.
    const struct
    {
        const char* title;
        std::function<QDialog*()> make;
        QStringList buttons;
    } cases[] = {
        {"Tester", [app] { return new LaneDetectionTestDlg(app); },
         {"Image Manager...", "Test Manager...", "Compare && Run...", "Options...", "OK"}},
        {"Options", [] { return new LDTOptionsDlg; }, {"...", "OK", "Cancel"}},
        {"Manage Images", [app, ldt] { return new ManageImagesDlg(app, ldt); },
         {"Update", "Scan", "Delete", "Get", "Edit...", "OK"}},
        {"Manage Tests", [app, ldt] { return new ManageTestsDlg(app, ldt); }, {"+", "View", "Done", "Apply"}},
        {"Run Test and Compare Results", [app, ldt] { return new CompareRunDlg(app, ldt); }, {"Run", "OK"}},
        {"New Name", [] { return new NewStringDialog(QStringLiteral("Test"), {}); }, {"OK", "Cancel"}},
        {"Dialog",
         [] {
             // The selector gets its content through setTags after construction, hence the longer
             // lambda; the second list repeats 'smile' from the first.
             auto* dialog = new TagSelectorDialog;
             dialog->setTags({CustomTag(1, "smile"), CustomTag(2, "faint")}, {CustomTag(1, "smile")});
             return dialog;
         },
         {"<-", "->", "New Tag...", "OK", "Cancel"}},
    };
    for (const auto& c : cases) {
        // Where the main window is the parent of a dialog, deleting the dialog here is still
        // right: a QObject takes itself out of its parent's children when it is destroyed, so it
        // is not deleted twice.
        std::unique_ptr<QDialog> dialog(c.make());
        expectShownDialog(*dialog, c.title, c.buttons);
        // A fatal assertion inside expectShownDialog leaves only that helper, so the loop has to
        // ask for the failure and stop by itself.
        if (HasFatalFailure())
            return;
    }
    // The main window with the image manager's markers on the test image.
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        shown.window.grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath("markers.png"));
}
