// The background tool (two unregistered result documents, the source's pits
// repaired in place, library errors shown) and the crash test, whose faults
// run in a child process.
#include "EngineeringFixture.h"

#include "tools/BackgroundDialog.h"
#include "tools/CrashTestDialog.h"

#include "FileManager.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace {

// Presses the buttons named, in order, in the next modal dialog and closes it.
void workNextDialog(EngineeringWindow& shown, const QStringList& buttons)
{
    shown.dialogs.work([buttons](QDialog& dialog) {
        for (const QString& name : buttons)
            dialog.findChild<QAbstractButton*>(name)->click();
        return int(QDialog::Accepted);
    });
}

} // namespace

TEST(SubtractBackground, BuildOpensBackgroundAndSubtractedImagesAndRepairsPits)
{
    EngineeringWindow shown;
    // A flat field with shallow noise pits and one isolated deep pit.
    ScanDataItem* source = shown.open(QStringLiteral("gel"), 64, 48,
                                      [](int x, int y) { return uint16_t(2000 + (x * 7 + y * 13) % 5); });
    {
        OstrelNative::RawImageClaim claim(source->channelImage(0)->rawImage());
        claim.row(20)[30] = 10;
    }
    const std::vector<uint16_t> before = pixelsOf(source);
    const int expected = (before[19 * 64 + 30] + before[21 * 64 + 30] + before[20 * 64 + 29] + before[20 * 64 + 31]) / 4;
    workNextDialog(shown, {QStringLiteral("buildImageButton")});
    shown.window.findChild<QAction*>(QStringLiteral("actionSubtract_Background"))->trigger();
    EXPECT_TRUE(shown.dialogs.messages().isEmpty()) << shown.dialogs.lastText().toStdString();
    ASSERT_EQ(shown.documentCount(), 3);
    const QList<DocumentWindow*> windows = shown.window.documentWindows();
    EXPECT_EQ(windows.at(1)->document()->name(), QStringLiteral("Background Image"));
    EXPECT_EQ(windows.at(2)->document()->name(), QStringLiteral("Subtracted Image"));
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(windows.at(i)->document()->channelImage(0)->width(), 64);
        EXPECT_EQ(windows.at(i)->document()->channelImage(0)->height(), 48);
    }
    // The results are not listed as open files.
    EXPECT_EQ(shown.window.fileManager()->documentCount(), 1);
    // The pit took the mean of its four neighbours, outside the undo history.
    EXPECT_EQ(pixelsOf(source)[20 * 64 + 30], expected);
    EXPECT_EQ(source->undoStack()->count(), 0);
}

TEST(SubtractBackground, LibraryErrorsAndABadRadiusAreShownAndNothingIsMade)
{
    const struct
    {
        const char* method;
        const char* radius;
    } cases[] = {
        {"quickRollerBallButton", "33"}, // a filter method needs 10 x 10 pixels
        {"floatingBallButton", "x"},
    };
    for (const auto& c : cases) {
        EngineeringWindow shown;
        shown.openFlat(QStringLiteral("tiny"), 6, 6, 500);
        shown.dialogs.work([&c](QDialog& dialog) {
            dialog.findChild<QRadioButton*>(QString::fromLatin1(c.method))->click();
            dialog.findChild<QLineEdit*>(QStringLiteral("radiusLineEdit"))->setText(QString::fromLatin1(c.radius));
            dialog.findChild<QPushButton*>(QStringLiteral("buildImageButton"))->click();
            return int(QDialog::Accepted);
        });
        shown.window.findChild<QAction*>(QStringLiteral("actionSubtract_Background"))->trigger();
        ASSERT_EQ(shown.dialogs.messages().size(), 1) << c.method;
        EXPECT_EQ(shown.dialogs.messages().first().title, QStringLiteral("Error"));
        EXPECT_FALSE(shown.dialogs.lastText().isEmpty());
        EXPECT_EQ(shown.documentCount(), 1);
    }
}

TEST(CrashTestDeathTest, EveryFaultEndsTheChildAbnormally)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Signals end a plain build's child; a sanitizer build's handlers report
    // and exit with a failure code instead. Either way the child does not live on.
    const auto abnormal = [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); };
    for (const char* choice : {"zeroRadioButton", "memRadioButton", "classRadioButton"}) {
        EXPECT_EXIT(
            {
                CrashTestDialog dialog;
                auto* fault = dialog.findChild<QRadioButton*>(QString::fromLatin1(choice));
                auto* crash = dialog.findChild<QPushButton*>(QStringLiteral("crashButton"));
                // A missing control must not pass for the fault.
                if (!fault || !crash)
                    std::exit(0);
                fault->click();
                crash->click();
                std::exit(0);
            },
            abnormal, "")
            << choice;
    }
}

TEST(CrashTest, OpensFromTheMenuAndCancelsQuietly)
{
    EngineeringWindow shown;
    workNextDialog(shown, {QStringLiteral("cancelButton")});
    shown.window.findChild<QAction*>(QStringLiteral("actionCrashTest"))->trigger();
    EXPECT_EQ(shown.dialogs.dialogRunCount(), 1);
}
