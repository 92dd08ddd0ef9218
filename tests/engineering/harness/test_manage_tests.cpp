// The test manager: the count follows the tag panel, "+" stores the shown
// selection as a new test, Apply rewrites the chosen one, View opens the
// matching images and closes the previous ones.
#include "HarnessDatabase.h"
#include "ScanFiles.h"
#include "ShownMainWindow.h"

#include "harness/LDTController.h"
#include "harness/ManageTestsDlg.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

TEST(ManageTestsDlg, CountAddApplyAndView)
{
    ShownMainWindow shown;
    const QString root = shown.dir.path();
    writeGelScan(root, "tolvar");
    writeGelScan(root, "other");
    HarnessDatabase::create(root, "INSERT INTO ImagerTag VALUES (2, 'Tolvar');"
                                  "INSERT INTO Image VALUES (1, 2, 1, 4, 'tolvar.scn', 100, 6, 15, 30, 120, 135);"
                                  "INSERT INTO Image VALUES (2, 1, 1, 4, 'other.scn', 200, 6, 15, 30, 120, 135);"
                                  "INSERT INTO Image VALUES (3, 2, 1, 4, 'unset.scn', 300, -1, 15, 30, 120, 135);"
                                  "INSERT INTO Test VALUES (1, -1, -1, -1, 'all');");
    LDTController controller(&shown.window, root);
    ManageTestsDlg dialog(&shown.window, &controller);
    auto* count = dialog.findChild<QLineEdit*>(QStringLiteral("totalSelectedImagesLineEdit"));
    auto* imagers = dialog.findChild<QComboBox*>(QStringLiteral("imagersComboBox"));
    auto* tests = dialog.findChild<QComboBox*>(QStringLiteral("testsComboBox"));
    EXPECT_EQ(count->text(), QStringLiteral("2"));

    // Two images are open after View; a narrower View closes the one it no longer shows.
    dialog.findChild<QPushButton*>(QStringLiteral("viewTestImagesPushButton"))->click();
    EXPECT_EQ(shown.window.documentWindows().size(), 2);
    imagers->setCurrentIndex(imagers->findText(QStringLiteral("Tolvar")));
    EXPECT_EQ(count->text(), QStringLiteral("1"));
    dialog.findChild<QPushButton*>(QStringLiteral("viewTestImagesPushButton"))->click();
    EXPECT_EQ(shown.window.documentWindows().size(), 1);

    // "+" keeps the shown selection under a new name, which becomes current.
    shown.dialogs.work([](QDialog& name) {
        name.findChild<QLineEdit*>(QStringLiteral("input"))->setText(QStringLiteral("tolvar only"));
        name.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        return name.result();
    });
    dialog.findChild<QToolButton*>(QStringLiteral("addTestToolButton"))->click();
    EXPECT_EQ(tests->currentText(), QStringLiteral("tolvar only"));
    EXPECT_EQ(HarnessDatabase::query(root, "SELECT imagerTypeId, name FROM Test ORDER BY id"),
              QStringLiteral("-1|all\n2|tolvar only"));

    // Apply writes the panel's selection into the chosen test.
    tests->setCurrentIndex(tests->findText(QStringLiteral("all")));
    EXPECT_EQ(count->text(), QStringLiteral("2"));
    imagers->setCurrentIndex(imagers->findText(QStringLiteral("Unknown")));
    dialog.findChild<QPushButton*>(QStringLiteral("applyPushButton"))->click();
    EXPECT_EQ(HarnessDatabase::query(root, "SELECT imagerTypeId FROM Test WHERE name = 'all'"), QStringLiteral("1"));

    // Done closes what View opened.
    dialog.reject();
    EXPECT_TRUE(shown.window.documentWindows().isEmpty());
}

} // namespace
