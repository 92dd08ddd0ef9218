/*
 * Runs the progress indicator on real Qt widgets and reads the outcome back from them. Fractions
 * go in through setProgress() and come out as whole percents on the bar, while cancellation is a
 * flag that the running operation has to poll. The bar and label may both be null.
 */
#include "wizards/PNVSetupProgressIndicator.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

TEST(SetupProgressIndicator, BarFollowsTheFractionAndIgnoresValuesOutsideItsRange)
{
    QWidget page;
    QProgressBar bar(&page);
    QLabel label(&page);
    // Hidden explicitly, so page.show() leaves both hidden and their visibility below comes from
    // the indicator.
    bar.hide();
    label.hide();
    page.show();
    PNVSetupProgressIndicator progress(&bar, &label);
    label.setText(QStringLiteral("Initialising"));
    progress.start();
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_EQ(bar.maximum(), 100);
    EXPECT_EQ(bar.value(), 0);
    EXPECT_TRUE(bar.isVisible());
    EXPECT_TRUE(label.isVisible());
    EXPECT_EQ(label.text(), QStringLiteral("Initialising"));

    struct Case
    {
        double fraction;
        int shown;
    };
    // Truncated toward zero; a value the bar cannot show leaves the previous one.
    const Case cases[] = {{0.5, 50}, {0.999, 99}, {1.5, 99}, {-0.2, 99}, {NAN, 99}, {1e300, 99}, {1.0, 100},
                          {0.25, 25}};
    // The order of the rows matters: 1.5, -0.2, NAN and 1e300 expect the 99 left by 0.999.
    for (const Case& c : cases) {
        progress.setProgress(c.fraction);
        EXPECT_EQ(bar.value(), c.shown) << c.fraction;
    }
    // The last row left 25, so the 100 comes from finish().
    progress.finish();
    EXPECT_EQ(bar.value(), 100);
    EXPECT_TRUE(bar.isVisible());
    progress.setBarVisible(false);
    EXPECT_FALSE(bar.isVisible());
}

TEST(SetupProgressIndicator, CancelFromTheUserInterfaceStopsTheOperationAndStartClearsIt)
{
    QProgressBar bar;
    PNVSetupProgressIndicator progress(&bar, nullptr);
    progress.start();
    // A page handler that runs while the operation lets events through.
    QTimer::singleShot(0, [&progress] { progress.cancelled = true; });
    // Nothing else here runs events, so the timer can fire only inside setProgress(); otherwise
    // steps would reach 1000.
    int steps = 0;
    for (; steps < 1000; ++steps) {
        progress.setProgress(steps / 1000.0);
        if (progress.isCancelled())
            break;
    }
    EXPECT_LT(steps, 1000);
    progress.start();
    EXPECT_FALSE(progress.isCancelled());
    EXPECT_EQ(bar.value(), 0);
}

TEST(SetupProgressIndicator, MissingWidgetsAreHarmless)
{
    PNVSetupProgressIndicator progress(nullptr, nullptr);
    progress.setText(L"Reading flat field");
    progress.start();
    progress.setProgress(0.5);
    progress.finish();
    progress.setBarVisible(true);
    EXPECT_FALSE(progress.isCancelled());
}
