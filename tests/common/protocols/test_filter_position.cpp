// The hood's emission filter prompt: asked only when the wanted slider
// position differs from the one the user last confirmed.
#include "protocols/ui/FilterPositionDialog.h"
#include "protocols/ui/FilterPositionWidget.h"
#include "ui_FilterPositionDialog.h"

#include "ScriptedDialogs.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTimeLine>

#include <gtest/gtest.h>

namespace {

TEST(FilterPositionPrompt, AsksOnlyForAnotherPosition)
{
    FilterPositionDialog::forgetConfirmedPosition();
    ScriptedDialogs dialogs;
    const struct
    {
        int position;
        bool userConfirms;
        bool asked;
        bool result;
        int confirmedAfter;
    } steps[] = {
        {0, true, true, true, 0},    // the first request always asks, even for "No Filter"
        {2, true, true, true, 2},    // a run that needs filter 2
        {2, true, false, true, 2},   // the next run with filter 2 does not ask
        {1, false, true, false, 2},  // Cancel keeps the previous position
        {2, true, false, true, 2},   // ... so filter 2 is still taken as set
        {-1, true, true, true, -1},  // a filter the hood does not have still asks
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.position);
        QString shown;
        const int before = dialogs.dialogRunCount();
        if (step.asked) {
            dialogs.work([&](QDialog& dialog) {
                shown = static_cast<FilterPositionDialog&>(dialog).form()->messageLabel->text();
                return step.userConfirms ? QDialog::Accepted : QDialog::Rejected;
            });
        }
        EXPECT_EQ(FilterPositionDialog::ensureFilterPosition(step.position, nullptr), step.result);
        EXPECT_EQ(dialogs.dialogRunCount() - before, step.asked ? 1 : 0);
        if (step.asked)
            EXPECT_EQ(shown, QStringLiteral("Please move filter to position '%1'.")
                                 .arg(FilterPositionDialog::positionName(step.position)));
        EXPECT_EQ(FilterPositionDialog::lastConfirmedPosition(), step.confirmedAfter);
    }
}

TEST(FilterPositionPrompt, PointerSlidesFromTheLeftToItsPosition)
{
    const struct
    {
        int position;
        int target;
    } cases[] = {{1, 105}, {2, -1}, {0, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        FilterPositionDialog dialog(c.position);
        FilterPositionWidget* strip = dialog.filterWidget();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Filter Position"));
        EXPECT_EQ(strip->size(), QSize(220, 33));
        // Every dialog has a fresh time line, so the pointer starts at the left.
        EXPECT_EQ(strip->timeLine()->startFrame(), 0);
        const int target = c.target >= 0 ? c.target : strip->targetX(c.position);
        EXPECT_EQ(strip->timeLine()->endFrame(), target);
        dialog.show();
        QSignalSpy finished(strip->timeLine(), &QTimeLine::finished);
        ASSERT_TRUE(finished.wait(60000));
        EXPECT_EQ(strip->pointerX(), target);
    }
    // Position 2 rests right of position 1, which rests right of "No Filter".
    FilterPositionWidget strip;
    EXPECT_LT(strip.targetX(0), strip.targetX(1));
    EXPECT_LT(strip.targetX(1), strip.targetX(2));
    EXPECT_EQ(strip.targetX(7), 0);
}

TEST(FilterPositionPrompt, SamePositionLeavesThePointerStill)
{
    FilterPositionWidget strip;
    strip.setPosition(1);
    QSignalSpy finished(strip.timeLine(), &QTimeLine::finished);
    ASSERT_TRUE(finished.wait(60000));
    strip.setPosition(1);
    EXPECT_EQ(strip.timeLine()->state(), QTimeLine::NotRunning);
    EXPECT_EQ(strip.pointerX(), 105);
}

} // namespace
