/*
 * Checks how a lens controller turns percentages, target sizes and accessory heights into motor
 * positions. The controller talks to an OmbrionDevice, whose reports end in a scripted lens that
 * logs the moves and answers status reads with the positions it stored. The tests compare that log
 * with values worked out from three tables of eleven entries that share one index, so entry k of
 * zoom, focus and size belong together. They also write the stored positions directly to place the
 * lens before a call.
 */
#include "calibration/FeedbackLensController.h"
#include "controllers/OmbrionDevice.h"

#include "FakeUsbHid.h"
#include "ScopedDeviceClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace OstrelNative;

namespace {

// The hood controller with a lens: moves land at once, and the lens then
// reports itself busy for a given number of status polls.
struct FakeLens
{
    struct Move
    {
        char motor;  // 'i', 'z', 'f', or 's' for a stop of all three
        int position;
        bool operator==(const Move& o) const { return motor == o.motor && position == o.position; }
        friend void PrintTo(const Move& m, std::ostream* os) { *os << m.motor << ' ' << m.position; }
    };

    // The responder captures this, so a FakeLens must stay where it was built: after a copy or a
    // move the script would still call the old object.
    explicit FakeLens(FakeUsbHidFactory& factory)
    {
        factory.script->responder = [this](const HidReport& command) { return answer(command); };
    }

    // A position fills the upper 11 bits of a little-endian 16-bit field, so it runs from 0 to
    // 2047. Bytes 0x00 0x7D make 32000, and 32000 >> 5 = 1000.
    static uint16_t position(const HidReport& report, std::size_t index)
    {
        return static_cast<uint16_t>((report[index] | report[index + 1] << 8) >> 5);
    }
    static void setPosition(HidReport& report, std::size_t index, int value)
    {
        const int shifted = value << 5;
        report[index] = static_cast<uint8_t>(shifted & 0xff);
        report[index + 1] = static_cast<uint8_t>(shifted >> 8);
    }

    FakeHidStep answer(const HidReport& command)
    {
        FakeHidStep step;
        switch (command[1]) {
        case 0:
            step.report[2] = 4;
            step.report[6] = 2;
            break;
        case 1:
            step.report[2] = 2;
            break;
        case 5:
            // A stop is told by the first motor's mode byte alone and logged once. It leaves
            // before busyPolls is set, so a stop by itself adds nothing to wait for.
            if (command[2] == OmbrionDevice::kMotorStop) {
                moves.push_back({'s', 0});
                break;
            }
            // Each motor has its mode at byte 2, 6 or 10 and its position two bytes later. A motor
            // with another mode keeps its position and logs nothing.
            if (command[2] == OmbrionDevice::kMotorToPosition)
                moves.push_back({'i', iris = position(command, 4)});
            if (command[6] == OmbrionDevice::kMotorToPosition)
                moves.push_back({'z', zoom = position(command, 8)});
            if (command[10] == OmbrionDevice::kMotorToPosition)
                moves.push_back({'f', focus = position(command, 12)});
            // Restarts the count and does not add to it: with 3, the next three status reads say
            // busy and the fourth says stopped.
            busyPolls = pollsPerMove;
            break;
        case 6:
            step.report[2] = busyPolls > 0 ? 1 : 0;
            if (busyPolls > 0)
                --busyPolls;
            setPosition(step.report, 4, iris);
            setPosition(step.report, 14, zoom);
            setPosition(step.report, 24, focus);
            step.report[32] = 1;
            break;
        default:
            break;
        }
        return step;
    }

    std::vector<Move> moves;
    int iris = 0;
    int zoom = 0;
    int focus = 0;
    int busyPolls = 0;
    int pollsPerMove = 3;
};

using Moves = std::vector<FakeLens::Move>;

// Falls from 1900 to 100 as the index rises, so entry 0 is the 100 % end and lookups must cope
// with a descending table.
std::vector<double> zoomSteps()
{
    std::vector<double> table;
    for (int k = 0; k <= 10; ++k)
        table.push_back(1900 - 180 * k);
    return table;
}

// Runs 500, 541, 574, 615, 648, 689, 722, 763, 796, 837, 870. The uneven steps of 41 and 33 expose
// interpolation between the wrong neighbours, which a straight line would hide.
std::vector<double> focusSteps()
{
    std::vector<double> table;
    for (int k = 0; k <= 10; ++k)
        table.push_back(500 + 37 * k + (k % 2) * 4);
    return table;
}

std::vector<double> sizeSteps()
{
    std::vector<double> table;
    for (int k = 0; k <= 10; ++k)
        table.push_back(5 + 2 * k);
    return table;
}

// Members are built in the order declared and destroyed in reverse: the factory must exist before
// the lens hooks into its script, and the device goes first at the end.
struct LensFixture
{
    FakeUsbHidFactory factory;
    FakeLens lens{factory};
    ScopedDeviceClock clock;
    OmbrionDevice device;

    // Limits: focus 200..1800, iris 100..1900, zoom 100..1900.
    std::unique_ptr<FeedbackLensController> controller(double heightFactor = 0.0, double extraFocus = 0.0,
                                                       double extraSize = 0.0, std::vector<double> blueFocus = {},
                                                       std::vector<double> blueSize = {})
    {
        // Cleared before the constructor runs, so a move made while constructing would show. The
        // lens positions are kept from one controller to the next.
        lens.moves.clear();
        return std::make_unique<FeedbackLensController>(device, 200, 100, 100, 1800, 1900, 1900, zoomSteps(),
                                                        focusSteps(), std::move(blueFocus), sizeSteps(),
                                                        std::move(blueSize), heightFactor, extraFocus, extraSize);
    }
};

} // namespace

TEST(FeedbackLensController, PercentagesMapOntoTheLimits)
{
    struct Case
    {
        double percent;
        uint16_t minimum;
        uint16_t maximum;
        uint16_t position;
    };
    // The position is minimum + percent * (maximum - minimum + 1) / 100 with the fraction cut off:
    // 50 % of 100..1900 is 1000.5, so 1000. The result is held to 0..2047, not to the given
    // limits, and NaN gives the minimum.
    const std::vector<Case> cases = {
        // The range counts both limits: 100 % is one step past the maximum.
        {0, 100, 1900, 100},    {50, 100, 1900, 1000}, {100, 100, 1900, 1901}, {25.01, 100, 1900, 550},
        {99.99, 100, 1900, 1900}, {-10, 100, 200, 89},
        // Past the controller's range the position stops at its end.
        {150, 100, 1900, 2047}, {-10, 100, 1900, 0}, {100, 0, 2047, 2047}, {99.99, 0, 2047, 2047},
        {1e300, 100, 200, 2047},
        {std::numeric_limits<double>::quiet_NaN(), 100, 1900, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(FeedbackLensController::percentToPosition(c.percent, c.minimum, c.maximum), c.position);
    }

    // Reading back divides by maximum - minimum without the extra step: (1000 - 100) / 1800 is
    // exactly 50 %.
    LensFixture f;
    auto controller = f.controller();
    for (auto [position, percent] : std::vector<std::pair<int, double>>{{100, 0}, {1000, 50}, {1900, 100}, {550, 25}}) {
        f.lens.zoom = position;
        EXPECT_DOUBLE_EQ(controller->zoomPercent(), percent);
    }
    // Zoom minimum and maximum are both 700, a span of zero that must not become a divisor.
    FeedbackLensController fixed(f.device, 0, 0, 700, 2047, 2047, 700, {}, {}, {}, {}, {}, 0, 0, 0);
    EXPECT_EQ(fixed.zoomPercent(), 0.0);
}

TEST(FeedbackLensController, IrisMovesOnlyWhenMoreThanOneStepAway)
{
    LensFixture f;
    auto controller = f.controller();
    f.lens.iris = 1001;  // 50 % is 1000
    controller->setIris(50, true);
    EXPECT_EQ(f.lens.moves, Moves{});
    f.lens.iris = 1002;
    controller->setIris(50, true);
    EXPECT_EQ(f.lens.moves, (Moves{{'i', 1000}}));
    EXPECT_EQ(f.lens.busyPolls, 0);  // waited until the lens stopped
    EXPECT_EQ(f.clock.slept(), std::chrono::milliseconds(300));
}

TEST(FeedbackLensController, MoveToFocusesByZoom)
{
    LensFixture f;
    const std::vector<double> F = focusSteps();
    struct Case
    {
        double zoom;
        int zoomPosition;
        int focus;
    };
    // The focus index is (100 - zoom) / 10, held to 0..10. Zoom 41 gives 5.9: 0.1 * 689 + 0.9 *
    // 722 = 718.7, cut to 718. Zoom -5 takes the last focus entry, while the zoom motor still goes
    // below its minimum, to 9.
    const std::vector<Case> cases = {
        {100, 1901, static_cast<int>(F[0])},
        {0, 100, static_cast<int>(F[10])},
        {-5, 9, static_cast<int>(F[10])},
        {50, 1000, static_cast<int>(F[5])},
        {25, 550, static_cast<int>((F[7] + F[8]) / 2)},
        {41, 838, static_cast<int>(0.1 * F[5] + 0.9 * F[6])},
    };
    auto controller = f.controller();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        f.lens.moves.clear();
        controller->moveTo(c.zoom, 100, 0);
        // From the second case on the iris already stands at 1901 and is sent again, so moveTo
        // does not skip short moves as setIris does.
        EXPECT_EQ(f.lens.moves, (Moves{{'s', 0}, {'i', 1901}, {'z', c.zoomPosition}, {'f', c.focus}}));
        EXPECT_EQ(f.lens.busyPolls, 0);
    }

    // On an accessory of the calibrated height the focus at 100 % is the extra
    // focus; lower down the correction shrinks with the zoom step.
    auto raised = f.controller(2.8, 640, 4);
    raised->moveTo(100, 50, 2.8);
    EXPECT_EQ(f.lens.moves.back(), (FakeLens::Move{'f', 640}));
    raised->moveTo(50, 50, 1.4);
    // Zoom 50 is index 5, which keeps 6/11 of the correction: 689 + 70 * 6 / 11 = 727.2, cut to
    // 727.
    EXPECT_EQ(f.lens.moves.back(), (FakeLens::Move{'f', static_cast<int>(F[5] + 1.4 * (640 - F[0]) / 2.8 * 6 / 11)}));
    // No height, or no extra focus calibrated: no correction.
    raised->moveTo(100, 50, 0);
    EXPECT_EQ(f.lens.moves.back(), (FakeLens::Move{'f', static_cast<int>(F[0])}));
    // The calibrated height is zero here and the correction divides by it, so it has to be
    // skipped.
    auto flat = f.controller(0, 640, 4);
    flat->moveTo(100, 50, 2.8);
    EXPECT_EQ(f.lens.moves.back(), (FakeLens::Move{'f', static_cast<int>(F[0])}));
}

TEST(FeedbackLensController, MoveToSizeInterpolatesZoomAndFocus)
{
    LensFixture f;
    const std::vector<double> Z = zoomSteps();
    const std::vector<double> F = focusSteps();
    auto controller = f.controller(2.8, 640, 4);

    // Outside the table: the end entries, without focus correction.
    controller->moveToSize(2, -1, false, 2.8, true);
    // An iris of -1 leaves the iris alone, hence no 'i' entry.
    EXPECT_EQ(f.lens.moves, (Moves{{'s', 0}, {'z', 1900}, {'f', static_cast<int>(F[0])}}));
    f.lens.moves.clear();
    controller->moveToSize(40, 50, false, 0, true);
    EXPECT_EQ(f.lens.moves, (Moves{{'s', 0}, {'i', 1000}, {'z', 100}, {'f', static_cast<int>(F[10])}}));

    // 8 cm lies between 7 and 9 (entries 1 and 2).
    f.lens.moves.clear();
    controller->moveToSize(8, -1, false, 0, true);
    EXPECT_EQ(f.lens.moves, (Moves{{'s', 0}, {'z', static_cast<int>((Z[1] + Z[2]) / 2)},
                                   {'f', static_cast<int>((F[1] + F[2]) / 2)}}));
    // At a table size exactly, with the height correction of size and focus.
    f.lens.moves.clear();
    // k is 0.2 * 0.5 = 0.1, so the lookup runs with size 10, midway between entries 2 and 3, and
    // the zoom is near 1450.
    const double k = (5.0 - 4.0) / 5.0 * 1.4 / 2.8;  // size grows by 10 %
    controller->moveToSize(10.0 / (1 + k), -1, false, 1.4, true);
    EXPECT_EQ(f.lens.moves.size(), 3u);
    EXPECT_NEAR(f.lens.moves[1].position, Z[2] + (Z[3] - Z[2]) * (10.0 - 9.0) / 2.0, 1);
    // The correction is a factor here, not a sum as in moveTo: 594.5 * (1 + 70 / 500) = 677.7.
    const double focus = ((F[2] + F[3]) / 2) * (1 + (640 - F[0]) * 1.4 / 2.8 / F[0]);
    EXPECT_NEAR(f.lens.moves[2].position, focus, 1);

    // Within one step of both targets: no lens command after the stop, no wait.
    f.lens.zoom = static_cast<int>((Z[1] + Z[2]) / 2) + 1;
    f.lens.focus = static_cast<int>((F[1] + F[2]) / 2) - 1;
    f.lens.moves.clear();
    f.lens.busyPolls = 5;
    const auto slept = f.clock.slept();
    controller->moveToSize(8, -1, false, 0, true);
    EXPECT_EQ(f.lens.moves, (Moves{{'s', 0}}));
    EXPECT_EQ(f.clock.slept(), slept);
}

TEST(FeedbackLensController, BlueTablesStandInOnlyWhenCalibrated)
{
    LensFixture f;
    std::vector<double> blueSize = sizeSteps();
    for (double& s : blueSize)
        s += 1;
    std::vector<double> blueFocus = focusSteps();
    for (double& v : blueFocus)
        v += 100;
    auto blue = f.controller(0, 0, 0, blueFocus, blueSize);
    // Size 6 is the first entry of the shifted table, so the focus is 600; the normal tables would
    // give 520.
    blue->moveToSize(6, -1, true, 0, false);
    EXPECT_EQ(f.lens.moves.back(), (FakeLens::Move{'f', static_cast<int>(blueFocus[0])}));

    auto uncalibrated = f.controller();
    uncalibrated->moveToSize(6, -1, true, 0, false);
    EXPECT_EQ(f.lens.moves.back(), (FakeLens::Move{'f', static_cast<int>((focusSteps()[0] + focusSteps()[1]) / 2)}));
    f.lens.zoom = 1900;
    EXPECT_EQ(uncalibrated->currentSize(true, 0), 5.0);

    FeedbackLensController empty(f.device, 200, 100, 100, 1800, 1900, 1900, {}, {}, {}, {}, {}, 0, 0, 0);
    f.lens.moves.clear();
    // Without tables moveToSize only stops the lens, and moveTo still sets iris and zoom from the
    // limits but leaves the focus alone.
    empty.moveToSize(8, -1, false, 0, true);
    empty.moveTo(50, 50, 0);
    EXPECT_EQ(f.lens.moves, (Moves{{'s', 0}, {'s', 0}, {'i', 1000}, {'z', 1000}}));
    EXPECT_EQ(empty.currentSize(false, 0), -1.0);
}

TEST(FeedbackLensController, CurrentSizeReadsTheTableAtTheZoom)
{
    LensFixture f;
    const std::vector<double> Z = zoomSteps();
    auto controller = f.controller(2.8, 640, 4);
    struct Case
    {
        int zoom;
        double size;
    };
    // Positions past either end take the end entry. 1810 is halfway between 1900 and 1720, so the
    // size is halfway between 5 and 7.
    const std::vector<Case> cases = {
        {1950, 5}, {1900, 5}, {static_cast<int>(Z[10]), 25}, {50, 25}, {1810, 6}, {static_cast<int>(Z[3]), 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        f.lens.zoom = c.zoom;
        EXPECT_DOUBLE_EQ(controller->currentSize(false, 0), c.size);
    }
    f.lens.zoom = 1900;
    // At the calibrated height the size at entry 0 becomes the extra size: 5 * (1 - 0.2) = 4.
    EXPECT_DOUBLE_EQ(controller->currentSize(false, 2.8), 5.0 * (1 - (5.0 - 4.0) / 5.0));
}
