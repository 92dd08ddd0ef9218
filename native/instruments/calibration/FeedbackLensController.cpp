/*
 * Turns percentages, field sizes and sample heights into motor targets by interpolating in the
 * calibration tables, and turns the zoom position read from the device back into a percentage or a
 * size. The tables are tied together by index, so a lookup goes no further than the shortest table
 * it reads. moveTo starts from a zoom percentage and moveToSize from a field size; both stop the
 * lens motors before sending new targets. The height corrections share one condition,
 * heightApplies, and scale with height / mHeightFactor.
 */
#include "calibration/FeedbackLensController.h"

#include "clock/Clock.h"
#include "controllers/OmbrionDevice.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace OstrelNative {

namespace {

// A position as the controller takes it: truncated toward zero and inside
// the controller's range of 0 to 2047 (a position past a lens limit is the
// motor's to stop at).
uint16_t controllerPosition(double value)
{
    constexpr double kHighest = 2047.0;
    // The negated comparison also catches NaN, which would pass a plain value < 0 test; converting
    // NaN or a negative number to an unsigned type is undefined.
    if (!(value >= 0.0))
        return 0;
    if (value >= kHighest)
        return static_cast<uint16_t>(kHighest);
    return static_cast<uint16_t>(value);
}

} // namespace

FeedbackLensController::FeedbackLensController(OmbrionDevice& device, uint16_t focusMin, uint16_t irisMin,
                                               uint16_t zoomMin, uint16_t focusMax, uint16_t irisMax,
                                               uint16_t zoomMax, std::vector<double> zoomTable,
                                               std::vector<double> focusTable, std::vector<double> blueFocusTable,
                                               std::vector<double> sizeTable, std::vector<double> blueSizeTable,
                                               double heightFactor, double extraFocus, double extraSize)
    : mDevice(device), mFocusMin(focusMin), mIrisMin(irisMin), mZoomMin(zoomMin), mFocusMax(focusMax),
      mIrisMax(irisMax), mZoomMax(zoomMax), mZoomTable(std::move(zoomTable)), mFocusTable(std::move(focusTable)),
      mBlueFocusTable(std::move(blueFocusTable)), mSizeTable(std::move(sizeTable)),
      mBlueSizeTable(std::move(blueSizeTable)), mHeightFactor(heightFactor), mExtraFocus(extraFocus),
      mExtraSize(extraSize)
{
}

FeedbackLensController::~FeedbackLensController() = default;

// With limits 100 and 899, 50 percent gives 800 * 50 / 100 + 100 = 500. The result is bounded by
// the controller's range, not by the two limits.
uint16_t FeedbackLensController::percentToPosition(double percent, uint16_t minimum, uint16_t maximum)
{
    // The range counts both limits, so 100 % lies one step past the maximum:
    // the motor is driven right up to its stop.
    const double position = (static_cast<double>(maximum) - minimum + 1.0) * percent / 100.0 + minimum;
    // Tested before controllerPosition, which would turn NaN into 0, a position that can lie below
    // the minimum.
    if (std::isnan(position))
        return minimum;
    return controllerPosition(position);
}

// mHeightFactor is a divisor in each correction, so requiring it to be positive also keeps them
// from dividing by zero. NaN in either value counts as not applying.
bool FeedbackLensController::heightApplies(double height) const
{
    return height > 0.0 && mHeightFactor > 0.0;
}

// The first size entry is a divisor, hence the tests for an empty table and for zero. With a first
// size of 20, an extra size of 18, height 2 and factor 4 the result is 2 / 20 * 2 / 4 = 0.05;
// moveToSize then scales by 1.05 and currentSize by 0.95.
double FeedbackLensController::sizeCorrection(double height) const
{
    if (!heightApplies(height) || mSizeTable.empty() || mSizeTable[0] == 0.0)
        return 0.0;
    return (mSizeTable[0] - mExtraSize) / mSizeTable[0] * height / mHeightFactor;
}

uint16_t FeedbackLensController::focusPosition(double focus) const
{
    return controllerPosition(focus);
}

// Asks before sleeping, so a lens that already stands still costs no delay.
void FeedbackLensController::waitWhileMoving(int pollMilliseconds)
{
    while (mDevice.isLensMoving())
        deviceClock().sleepFor(std::chrono::milliseconds(pollMilliseconds));
}

void FeedbackLensController::waitWhileMoving()
{
    waitWhileMoving(100);
}

// With limits 100 and 900 a position of 300 gives 200 / 800 * 100 = 25. The result is not clamped:
// a position below the minimum reads as a negative percentage.
double FeedbackLensController::zoomPercent()
{
    const double position = mDevice.zoomPosition();
    if (mZoomMax == mZoomMin)
        return 0.0;
    return (position - mZoomMin) / (static_cast<double>(mZoomMax) - mZoomMin) * 100.0;
}

void FeedbackLensController::setIris(double percent, bool wait)
{
    const uint16_t target = percentToPosition(percent, mIrisMin, mIrisMax);
    // For a target of 500, readings of 499 to 501 send nothing and 502 does.
    if (std::abs(static_cast<int>(mDevice.irisPosition()) - target) > 1)
        mDevice.moveIris(target, true);
    if (wait)
        waitWhileMoving(100);
}

void FeedbackLensController::moveTo(double zoomPercent, double irisPercent, double height)
{
    mDevice.stopLensMotors();
    mDevice.moveIris(percentToPosition(irisPercent, mIrisMin, mIrisMax), true);
    mDevice.moveZoom(percentToPosition(zoomPercent, mZoomMin, mZoomMax), true);

    const std::size_t n = std::min(mZoomTable.size(), mFocusTable.size());
    const std::size_t m = mSizeTable.size();
    // Both corrections in this method read mFocusTable[0] as the reference focus, so the table
    // must have an entry.
    const bool correct = heightApplies(height) && !mFocusTable.empty();
    if (n > 0) {
        double focus = 0.0;
        // The tables run from zoom 100 downwards, so the last usable entry belongs to zoom 0. The
        // negated test sends NaN here too, and no height correction is added at this end.
        if (!(zoomPercent > 0.0)) {
            focus = mFocusTable[n - 1];
        } else if (zoomPercent >= 100.0 || n == 1) {
            // At full zoom the height correction applies in full: a first focus of 1000, an extra
            // focus of 1100, height 2 and factor 4 add 50.
            focus = mFocusTable[0];
            if (correct)
                focus += height * (mExtraFocus - mFocusTable[0]) / mHeightFactor;
        } else {
            // Entries lie 100 / (n - 1) percentage points apart: 10 for the
            // eleven calibrated steps.
            const double q = (100.0 - zoomPercent) / (100.0 / static_cast<double>(n - 1));
            // The cap keeps i + 1 inside the tables even if q rounds up to n - 1; n is at least 2
            // here, so n - 2 cannot wrap. With eleven entries zoom 73 gives q = 2.7, so i = 2, f =
            // 0.7 and focus = 0.3 * F[2] + 0.7 * F[3].
            const std::size_t i = std::min(static_cast<std::size_t>(q), n - 2);
            const double f = q - static_cast<double>(i);
            focus = (1.0 - f) * mFocusTable[i] + f * mFocusTable[i + 1];
            // The correction fades towards zoom 0 by the factor (m - i) / m, for example 9 / 11 at
            // i = 2 with eleven sizes. The test i <= m keeps the unsigned subtraction from
            // wrapping.
            if (correct && m > 0 && i <= m)
                focus += height * (mExtraFocus - mFocusTable[0]) / mHeightFactor * static_cast<double>(m - i) /
                         static_cast<double>(m);
        }
        mDevice.moveFocus(focusPosition(focus), true);
    }
    waitWhileMoving(50);
}

void FeedbackLensController::moveToSize(double size, double irisPercent, bool blue, double height, bool wait)
{
    mDevice.stopLensMotors();
    if (irisPercent >= 0.0) {
        const uint16_t target = percentToPosition(irisPercent, mIrisMin, mIrisMax);
        if (std::abs(static_cast<int>(mDevice.irisPosition()) - target) > 1)
            mDevice.moveIris(target, true);
    }
    // The size is corrected before the lookup: at a correction of 0.05, a size of 10 is searched
    // for as 10.5.
    const double s = size * (1.0 + sizeCorrection(height));

    // Blue tables exist only after a blue calibration; until then the normal
    // tables stand in for them.
    const bool useBlue = blue && mBlueSizeTable.size() >= mZoomTable.size() &&
                         mBlueFocusTable.size() >= mZoomTable.size();
    const std::vector<double>& S = useBlue ? mBlueSizeTable : mSizeTable;
    const std::vector<double>& F = useBlue ? mBlueFocusTable : mFocusTable;
    const std::vector<double>& Z = mZoomTable;
    // Entry j must exist in all three tables, because size, focus and zoom are read with the same
    // index.
    const std::size_t n = std::min({S.size(), F.size(), Z.size()});
    if (n == 0)
        return;

    double zoom = 0.0;
    double focus = 0.0;
    // The lookup relies on sizes rising with the index. Sizes beyond either end take the end entry
    // as tabled, without a height term.
    if (S[0] > s) {
        zoom = Z[0];
        focus = F[0];
    } else if (S[n - 1] < s) {
        zoom = Z[n - 1];
        focus = F[n - 1];
    } else {
        std::size_t j = 0;
        while (j < n - 1 && !(S[j] >= s))
            ++j;
        // Interpolation reads entry j - 1, so j == 0 has to be handled here.
        if (S[j] == s || j == 0) {
            zoom = Z[j];
            focus = F[j];
        } else {
            // S[j] is the first entry not below s, so the span is positive. With sizes 10 and 12
            // and s = 10.5, w1 is 0.75 and w2 is 0.25, and the nearer entry weighs more.
            const double span = S[j] - S[j - 1];
            const double w1 = (S[j] - s) / span;
            const double w2 = (s - S[j - 1]) / span;
            zoom = w1 * Z[j - 1] + w2 * Z[j];
            focus = w1 * F[j - 1] + w2 * F[j];
        }
        // The focus is scaled here, where moveTo adds an offset: a first focus of 1000, an extra
        // focus of 1100, height 2 and factor 4 give a factor of 1.05. F[0] is a divisor, so zero
        // skips the step.
        if (heightApplies(height) && F[0] != 0.0)
            focus = focus * (1.0 + (mExtraFocus - F[0]) * height / mHeightFactor / F[0]);
    }

    // The zoom table holds motor positions, not percentages, so its value goes to the controller
    // without percentToPosition.
    const uint16_t zoomTarget = controllerPosition(zoom);
    const uint16_t focusTarget = focusPosition(focus);
    // Both motors must be within one step to skip the move; if either is further off, both targets
    // are sent.
    if (std::abs(static_cast<int>(mDevice.zoomPosition()) - zoomTarget) < 2 &&
        std::abs(static_cast<int>(mDevice.focusPosition()) - focusTarget) < 2)
        return;
    mDevice.moveZoom(zoomTarget, true);
    mDevice.moveFocus(focusTarget, true);
    if (wait)
        waitWhileMoving(100);
}

double FeedbackLensController::currentSize(bool blue, double height)
{
    const double z = mDevice.zoomPosition();
    // Only the blue size table has to be long enough here, since no focus is read; moveToSize also
    // requires the blue focus table.
    const bool useBlue = blue && mBlueSizeTable.size() >= mZoomTable.size();
    const std::vector<double>& S = useBlue ? mBlueSizeTable : mSizeTable;
    const std::vector<double>& Z = mZoomTable;
    const std::size_t n = std::min(S.size(), Z.size());
    double size = -1.0;
    if (n > 0) {
        // Zoom positions must fall as the index rises. A position above the first or below the
        // last entry takes the size at that end.
        if (Z[0] < z) {
            size = S[0];
        } else if (Z[n - 1] > z) {
            size = S[n - 1];
        } else {
            for (std::size_t j = 0; j < n; ++j) {
                if (z == Z[j]) {
                    size = S[j];
                    break;
                }
                // With zoom entries 1000 and 900, sizes 10 and 12 and z = 925, w is 0.25 and the
                // size is 10 + 0.75 * 2 = 11.5.
                if (j + 1 < n && Z[j] > z && z > Z[j + 1]) {
                    const double w = (z - Z[j + 1]) / (Z[j] - Z[j + 1]);
                    size = S[j] + (1.0 - w) * (S[j + 1] - S[j]);
                    break;
                }
            }
        }
    }
    return size * (1.0 - sizeCorrection(height));
}

} // namespace OstrelNative
