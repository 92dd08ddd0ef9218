// The run pages of the hood imagers outside a run: the camera zoom page below
// the live view and the run control pages of positioning and accumulation.
#include "FakeApplicationWindow.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "clock/Clock.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/ui/PositionControlWidget.h"
#include "protocols/ui/ProtocolWindow.h"
#include "protocols/ui/RunControlWidget.h"
#include "protocols/ui/RunPositionWidget.h"
#include "protocols/ui/RunStatusWidget.h"
#include "protocols/ui/SamControlWidget.h"

#include "ScopedDeviceClock.h"

#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds a protocol window on demand from the settings in protocol. Change protocol before the
// first call of window(), zoom() or edited(), because that call creates the window; later changes
// go through edited().
struct HoodWindow
{
    explicit HoodWindow(int type) : protocol(type) {}
    ProtocolWindow& window()
    {
        if (!mWindow)
            mWindow = std::make_unique<ProtocolWindow>(protocol, QStringLiteral("Gel"), QString(), false, false, &main);
        return *mWindow;
    }
    RunPositionWidget& zoom() { return *window().runStatus()->positionPage(); }
    ProtocolSettings& edited() { return *window().protocolSettings(); }

    TemporaryHome home;
    ScriptedDialogs dialogs;
    LumistoTest::FakeApplicationWindow main;
    ProtocolSettings protocol;

private:
    // Declared last so that it is destroyed first, while the main window it was given still
    // exists.
    std::unique_ptr<ProtocolWindow> mWindow;
};

TEST(HoodRunPages, CameraZoomFollowsTheProtocolAndSetsAHandChosenWidth)
{
    HoodWindow hood(2);
    // Must precede zoom(), which creates the window from these settings.
    hood.protocol.setGelId(4);
    RunPositionWidget& zoom = hood.zoom();
    zoom.refresh();
    EXPECT_EQ(zoom.slider()->minimum(), 50);
    EXPECT_EQ(zoom.slider()->maximum(), 260);
    // The slider counts tenths of the shown width, so 210 stands for 21.0 and the range 50 to 260
    // for 5.0 to 26.0.
    EXPECT_EQ(zoom.slider()->value(), 210);
    EXPECT_EQ(zoom.widthLabel()->text(), QStringLiteral("21.0"));
    EXPECT_EQ(zoom.heightLabel()->text(), QStringLiteral("15.7"));
    EXPECT_EQ(hood.edited().gelId(), 4); // showing the size changes nothing

    const struct
    {
        int from;
        bool zoomIn;
        // The steps are not symmetrical: from 100, zooming in gives 95 and zooming out 104. The
        // last two cases start so close to an end of the range that the step stops there, at 50
        // and at 260.
        int to;
    } steps[] = {{100, true, 95}, {100, false, 104}, {52, true, 50}, {258, false, 260}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.from);
        zoom.slider()->setValue(s.from);
        (s.zoomIn ? zoom.zoomInButton() : zoom.zoomOutButton())->click();
        EXPECT_EQ(zoom.slider()->value(), s.to);
        // A width chosen by hand makes the area a custom one.
        EXPECT_EQ(hood.edited().gelId(), 1);
        // The protocol holds the width itself, not slider units: a slider at 95 gives 9.5.
        EXPECT_FLOAT_EQ(hood.edited().imageAreaWidth(), s.to / 10.0f);
    }
    // Refreshing reads the protocol again, and the width of 26.0 left by the last step brings the
    // slider back to 260.
    zoom.refresh();
    EXPECT_EQ(zoom.slider()->value(), 260);

    // The other hood type has a range of its own, 6.5 to 35.0 in width.
    HoodWindow kqt(3);
    kqt.zoom().refresh();
    EXPECT_EQ(kqt.zoom().slider()->minimum(), 65);
    EXPECT_EQ(kqt.zoom().slider()->maximum(), 350);
}

// On a German desktop the size beside the camera zoom is in its notation, as
// the imaging page shows the area.
TEST(HoodRunPages, SizeShowsInTheDesktopsNotation)
{
    // A default-constructed QLocale takes the current default, which is kept here to be put back
    // at the end.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        // The window lives inside the inner block, so it is created and destroyed while the German
        // locale is in force.
        HoodWindow hood(2);
        hood.protocol.setGelId(2);
        RunPositionWidget& zoom = hood.zoom();
        zoom.refresh();
        EXPECT_EQ(zoom.widthLabel()->text(), QStringLiteral("9,0"));
        EXPECT_EQ(zoom.heightLabel()->text(), QStringLiteral("6,7"));
        zoom.slider()->setValue(95);
        EXPECT_EQ(zoom.widthLabel()->text(), QStringLiteral("9,5"));
        EXPECT_EQ(zoom.heightLabel()->text(), QStringLiteral("7,1"));
    }
    // The default locale is shared by the whole process. Left German, it would make other tests
    // read "21,0" where they expect "21.0". Failed EXPECT checks do not leave the function, so
    // this line is still reached after them.
    QLocale::setDefault(previous);
}

TEST(HoodRunPages, OtherImagersShowNoSize)
{
    for (int type : {1, 4}) {
        SCOPED_TRACE(type);
        HoodWindow other(type);
        // Taken before the refresh, since the point is that the refresh leaves the slider where it
        // was, whatever that value is.
        const int before = other.zoom().slider()->value();
        other.zoom().refresh();
        EXPECT_EQ(other.zoom().widthLabel()->text(), QStringLiteral("0.0"));
        EXPECT_EQ(other.zoom().heightLabel()->text(), QStringLiteral("0.0"));
        EXPECT_EQ(other.zoom().slider()->value(), before);
        // A copy, not a reference; otherwise the comparison after the click would hold the
        // settings against themselves.
        const ProtocolSettings before2 = other.edited();
        other.window().runControl()->positionControl()->runButton()->click();
        EXPECT_TRUE(other.edited().equals(before2));
    }
}

TEST(HoodRunPages, AccumulationPageCountsUpToTheLastImage)
{
    // Time is moved by hand through this clock, so minutes of accumulation pass without waiting.
    // It is created ahead of the window and outlives it.
    ScopedDeviceClock clock;
    HoodWindow hood(3);
    hood.protocol.setLastImageTime(300);
    RunControlWidget* control = hood.window().runControl();
    SamControlWidget* page = control->samControl();
    control->showControls(RunControlWidget::AccumulationControls);
    EXPECT_EQ(page->elapsedLabel()->text(), QStringLiteral("00:00"));
    EXPECT_EQ(page->remainingLabel()->text(), QStringLiteral("05:00"));
    EXPECT_EQ(page->progressBar()->value(), 0);
    EXPECT_FALSE(page->continueButton()->isEnabled());

    // Showing the page leaves the times at their start; the first progress update is what sets the
    // timing going.
    control->updateProgress();
    EXPECT_TRUE(page->isTiming());
    const struct
    {
        int seconds;
        const char* elapsed;
        const char* remaining;
        // The bar is a percentage of the last image time: 90 of 300 seconds give 30. At 330
        // seconds the elapsed time runs on to 05:30, while the remaining time stays at 00:00 and
        // the bar at 100.
        int bar;
    } ticks[] = {{90, "01:30", "03:30", 30}, {300, "05:00", "00:00", 100}, {330, "05:30", "00:00", 100}};
    int now = 0;
    for (const auto& t : ticks) {
        // The table holds seconds since the start but the clock takes a difference, so it is
        // advanced by 90, then 210, then 30.
        clock.advance(std::chrono::seconds(t.seconds - now));
        now = t.seconds;
        page->updateTimes();
        EXPECT_EQ(page->elapsedLabel()->text(), QString::fromLatin1(t.elapsed));
        EXPECT_EQ(page->remainingLabel()->text(), QString::fromLatin1(t.remaining));
        EXPECT_EQ(page->progressBar()->value(), t.bar);
    }
    page->finishAccumulation();
    EXPECT_FALSE(page->isTiming());
    EXPECT_EQ(page->pages()->currentIndex(), 1);
    EXPECT_EQ(page->continueButton()->text(), QStringLiteral("Select Image\nand Continue"));

    // Leaving the page stops it; an hour and more shows minutes and seconds only.
    control->updateProgress();
    control->showControls(RunControlWidget::NoControls);
    EXPECT_FALSE(page->isTiming());
    // Set through edited() because the window already exists. 3725 seconds are 1 hour, 2 minutes
    // and 5 seconds, shown as "02:05" without the hour.
    hood.edited().setLastImageTime(3725);
    control->showControls(RunControlWidget::AccumulationControls);
    EXPECT_EQ(page->remainingLabel()->text(), QStringLiteral("02:05"));
    // The automatic transform of an empty preview does nothing.
    page->onAutoTransform();
}

} // namespace
