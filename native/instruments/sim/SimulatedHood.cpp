/*
 * Models a hood controller and renders the image its camera would see. Command reports change the
 * lamps, the imaging flag and the motors, and rendering turns lens positions and lamps into a
 * signal per binned pixel. Motor positions are not stepped by a thread but computed from the last
 * drive and the time asked for. One mutex guards the door, lamps, imaging flag and motors; the
 * public methods that touch these take it, while the motor helpers rely on their caller holding
 * it.
 */
#include "sim/SimulatedHood.h"

#include "hid/ReportBytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace OstrelNative {

namespace {

constexpr double kSquareCm = 0.5;
constexpr double kPi = 3.14159265358979323846;
// The board is not centred on the sensor, so no edge falls on a pixel centre
// at every zoom.
constexpr double kBoardOffsetX = 0.13;
constexpr double kBoardOffsetY = 0.07;
constexpr double kDarkSquare = 0.1;
constexpr double kLightSquare = 0.9;

constexpr uint8_t kLampEpiWhite = 0x01;
constexpr uint8_t kLampWhiteTrans = 0x02;
constexpr uint8_t kLampUvTrans = 0x04;

double seconds(Clock::Duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// A smoothed square wave along one axis: +1 and -1 over alternate squares,
// passing through 0 at the edges over about the blur width.
double squareWave(double worldCm, double blurCm)
{
    const double s = std::sin(kPi * worldCm / kSquareCm);
    // Near an edge the argument is about distance / blur, so one blur width away the wave reaches
    // tanh(1), about 0.76. A wide blur also lowers the contrast: at 0.5 cm the peak is only
    // tanh(0.32), about 0.31. The lower bound avoids a division by zero.
    return std::tanh(s * kSquareCm / (kPi * std::max(blurCm, 1e-6)));
}

} // namespace

// From 1000 to 1400 at 4000 steps per second, the motor is at 1200 after 0.05 s and at 1400 after
// 0.2 s. A time before the start gives the starting position. On arrival the target itself is
// returned, which lets movingAt compare exactly.
double SimulatedHood::Motor::positionAt(Clock::TimePoint when) const
{
    const double elapsed = std::max(0.0, seconds(when - started));
    const double distance = target - from;
    const double travel = stepsPerSecond * elapsed;
    if (travel >= std::fabs(distance))
        return target;
    return from + (distance > 0 ? travel : -travel);
}

bool SimulatedHood::Motor::movingAt(Clock::TimePoint when) const
{
    return positionAt(when) != target;
}

void SimulatedHood::Motor::driveTo(double position, double speed, Clock::TimePoint now)
{
    // Must come first: positionAt reads the old target, speed and start time, which the next lines
    // overwrite. A motor redirected on its way thus continues from where it is.
    from = positionAt(now);
    target = std::min(std::max(position, low), high);
    stepsPerSecond = speed;
    started = now;
}

SimulatedHood::SimulatedHood(SimulatedHoodSettings settings) : mSettings(std::move(settings))
{
    auto setUp = [](Motor& motor, uint16_t low, uint16_t high) {
        motor.low = low;
        motor.high = high;
        motor.from = motor.target = (static_cast<double>(low) + high) / 2.0;
    };
    setUp(mIris, mSettings.irisLow, mSettings.irisHigh);
    setUp(mZoom, mSettings.zoomLow, mSettings.zoomHigh);
    setUp(mFocus, mSettings.focusLow, mSettings.focusHigh);
    // bestFocusAtZoom needs at least one entry; with an empty table its size - 2 would wrap
    // around.
    if (mSettings.bestFocus.empty())
        mSettings.bestFocus.push_back((static_cast<double>(mSettings.focusLow) + mSettings.focusHigh) / 2.0);
}

void SimulatedHood::control(Motor& motor, uint8_t mode, uint8_t speed, uint16_t position, Clock::TimePoint now)
{
    const double stepsPerSecond = speed >= 80 ? mSettings.fastStepsPerSecond : mSettings.slowStepsPerSecond;
    switch (mode) {
    // Stops the motor by making its present position the target. Modes outside 1 to 4 leave a
    // running drive untouched.
    case 1: motor.driveTo(motor.positionAt(now), stepsPerSecond, now); break;
    case 2: motor.driveTo(motor.high, stepsPerSecond, now); break;
    case 3: motor.driveTo(motor.low, stepsPerSecond, now); break;
    case 4: motor.driveTo(position, stepsPerSecond, now); break;
    default: break;
    }
}

// Byte 1 of the command selects the case. The response starts as all zeros, and its byte 1 becomes
// non-zero only for an unknown lamp key (0x04) or an unknown command (0x01). The time is read
// once, so all motors in a report are handled at the same moment.
HidReport SimulatedHood::answer(const HidReport& command)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const Clock::TimePoint now = deviceClock().now();
    HidReport response{};
    switch (command[1]) {
    case 0: // firmware version
        response[2] = 4;
        response[6] = 2;
        break;
    case 1: // hardware version
        response[2] = 2;
        break;
    case 2: // state
        response[2] = mLamps;
        response[5] = mDoorOpen ? 0x01 : 0x00;
        break;
    case 3: // a lamp key
        // Key numbers are not the lamp bits: key 1 toggles bit 0x04, key 4 bit 0x01 and key 8 bit
        // 0x02. A second press switches the lamp off again.
        switch (command[2]) {
        case 1: mLamps ^= kLampUvTrans; break;
        case 4: mLamps ^= kLampEpiWhite; break;
        case 8: mLamps ^= kLampWhiteTrans; break;
        default: response[1] = 0x04; break;
        }
        break;
    case 4: // imaging signal
        mImaging = command[2] != 0;
        break;
    case 5: { // lens motors
        Motor* motors[3] = {&mIris, &mZoom, &mFocus};
        for (int m = 0; m < 3; ++m) {
            // Each motor has four bytes, starting at 2, 6 and 10: mode, speed and a 16-bit
            // position. The position sits in the upper 11 bits, so step 1000 arrives as 32000.
            const std::size_t at = 2 + 4 * static_cast<std::size_t>(m);
            control(*motors[m], command[at], command[at + 1], static_cast<uint16_t>(reportU16(command, at + 2) >> 5),
                    now);
        }
        break;
    }
    case 6: { // lens status
        const Motor* motors[3] = {&mIris, &mZoom, &mFocus};
        for (int m = 0; m < 3; ++m) {
            const std::size_t at = 2 + 10 * static_cast<std::size_t>(m);
            response[at] = motors[m]->movingAt(now) ? 1 : 0;
            // The limit of 2047 keeps the shifted value within 16 bits (2047 << 5 is 65504).
            // Fractions of a step are cut off.
            const auto step = static_cast<uint16_t>(std::min(2047.0, std::max(0.0, motors[m]->positionAt(now))));
            setReportU16(response, at + 2, static_cast<uint16_t>(step << 5));
        }
        response[32] = 1;
        break;
    }
    case 10: { // memory: the information block with the serial number
        uint8_t memory[64] = {'V', 'L', 1};
        std::memcpy(memory + 3, mSettings.serialNumber.data(), std::min<std::size_t>(mSettings.serialNumber.size(), 32));
        const int offset = reportU16(command, 2);
        // With at most 60 bytes the last one lands at index 61, inside the report. Reads past the
        // block give zeros: offset 60 with count 10 returns four stored bytes and six zeros.
        const int count = std::min<int>(command[4], 60);
        for (int i = 0; i < count; ++i)
            response[2 + static_cast<std::size_t>(i)] = offset + i < 64 ? memory[offset + i] : 0;
        break;
    }
    default:
        response[1] = 0x01;
        break;
    }
    return response;
}

void SimulatedHood::setDoorOpen(bool open)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mDoorOpen = open;
}

bool SimulatedHood::isDoorOpen() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mDoorOpen;
}

void SimulatedHood::setLamps(uint8_t bits)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mLamps = bits & 0x07;
}

uint8_t SimulatedHood::lamps() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mLamps;
}

bool SimulatedHood::isImaging() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mImaging;
}

void SimulatedHood::placeLens(double iris, double zoom, double focus)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const Clock::TimePoint now = deviceClock().now();
    auto place = [now](Motor& motor, double position) {
        // With equal start and target, positionAt returns this step for any time and speed.
        motor.from = motor.target = std::min(std::max(position, motor.low), motor.high);
        motor.started = now;
    };
    place(mIris, iris);
    place(mZoom, zoom);
    place(mFocus, focus);
}

SimulatedLens SimulatedHood::lensAt(Clock::TimePoint when) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    // All three positions are read under one lock, so no command can fall between them. Only the
    // latest drive is remembered: an earlier moment gives the position where that drive began.
    return SimulatedLens{mIris.positionAt(when), mZoom.positionAt(when), mFocus.positionAt(when)};
}

bool SimulatedHood::isLensMoving() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const Clock::TimePoint now = deviceClock().now();
    return mIris.movingAt(now) || mZoom.movingAt(now) || mFocus.movingAt(now);
}

double SimulatedHood::zoomFraction(double zoomStep) const
{
    const double span = static_cast<double>(mSettings.zoomHigh) - mSettings.zoomLow;
    if (span <= 0.0)
        return 0.0;
    return std::min(1.0, std::max(0.0, (zoomStep - mSettings.zoomLow) / span));
}

double SimulatedHood::bestFocusAtZoom(double zoomStep) const
{
    const std::vector<double>& table = mSettings.bestFocus;
    if (table.size() == 1)
        return table[0];
    // The table starts at full zoom, hence 1 - fraction. With the default settings, zoom step 1085
    // is fraction 0.55, so q is 4.5 and the result lies halfway between 1200 and 1100, at 1150.
    const double q = (1.0 - zoomFraction(zoomStep)) * static_cast<double>(table.size() - 1);
    // At the lowest zoom q equals the last index; the limit keeps i + 1 inside the table and f
    // becomes 1.
    const std::size_t i = std::min(static_cast<std::size_t>(q), table.size() - 2);
    const double f = q - static_cast<double>(i);
    return (1.0 - f) * table[i] + f * table[i + 1];
}

double SimulatedHood::fieldWidthAtZoom(double zoomStep) const
{
    const double z = zoomFraction(zoomStep);
    return mSettings.fieldWidthAtNoZoom + (mSettings.fieldWidthAtFullZoom - mSettings.fieldWidthAtNoZoom) * z;
}

double SimulatedHood::irisTransmission(double irisStep) const
{
    const double span = static_cast<double>(mSettings.irisHigh) - mSettings.irisLow;
    const double open = span > 0.0 ? std::min(1.0, std::max(0.0, (irisStep - mSettings.irisLow) / span)) : 1.0;
    // Grows with the square of the opening: 0.05 at the low stop, 0.2875 halfway, 1 at the high
    // stop. A motor without travel counts as fully open.
    return 0.05 + 0.95 * open * open;
}

void SimulatedHood::renderSignal(Clock::TimePoint when, double exposureMs, int sensorWidth, int sensorHeight, int x,
                                 int y, int width, int height, int bin, std::vector<double>& signal) const
{
    // lensAt and lamps each lock the mutex, which is not recursive, so it must not be held here.
    // The lamps are those lit at the time of the call, not at `when`.
    const SimulatedLens lens = lensAt(when);
    const uint8_t lit = lamps();
    bin = std::max(1, bin);
    const int columns = std::max(0, width / bin);
    const int rows = std::max(0, height / bin);
    // Sized and zeroed before the early return, so an invalid sensor size still yields a zero
    // signal of the requested region's size.
    signal.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0.0);
    if (columns == 0 || rows == 0 || sensorWidth <= 0 || sensorHeight <= 0)
        return;

    const double z = zoomFraction(lens.zoom);
    const double pitch = fieldWidthAtZoom(lens.zoom) / sensorWidth;
    const double blurPixels =
        mSettings.sharpBlurPixels + mSettings.blurPerFocusStep * std::fabs(lens.focus - bestFocusAtZoom(lens.zoom));
    const double blurCm = blurPixels * pitch;
    const double epi = (lit & kLampEpiWhite) ? mSettings.epiWhitePerMs : 0.0;
    const double trans = ((lit & kLampUvTrans) ? mSettings.uvTransPerMs : 0.0) +
                         ((lit & kLampWhiteTrans) ? mSettings.whiteTransPerMs : 0.0);
    const double fallOff = mSettings.fallOffAtNoZoom + (mSettings.fallOffAtFullZoom - mSettings.fallOffAtNoZoom) * z;
    // A binned pixel gathers the light of bin * bin sensor pixels: four times as much at bin 2.
    const double scale = exposureMs * irisTransmission(lens.iris) * bin * bin;
    const double cx = sensorWidth / 2.0;
    const double cy = sensorHeight / 2.0;
    const double cornerSquared = cx * cx + cy * cy;

    std::vector<double> waveX(static_cast<std::size_t>(columns));
    std::vector<double> dx2(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i) {
        // Centre of the binned pixel in sensor coordinates: with x = 0 and bin 2, the first one
        // covers 0 to 2 and its centre is 1.0. The column terms do not depend on the row, so they
        // are computed once.
        const double px = x + i * bin + (bin - 1) / 2.0 + 0.5;
        waveX[static_cast<std::size_t>(i)] = squareWave((px - cx) * pitch + kBoardOffsetX, blurCm);
        dx2[static_cast<std::size_t>(i)] = (px - cx) * (px - cx);
    }
    for (int j = 0; j < rows; ++j) {
        const double py = y + j * bin + (bin - 1) / 2.0 + 0.5;
        const double waveY = squareWave((py - cy) * pitch + kBoardOffsetY, blurCm);
        const double dy2 = (py - cy) * (py - cy);
        double* out = signal.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(columns);
        for (int i = 0; i < columns; ++i) {
            // Equal signs of the two waves give a light square (1), opposite signs a dark one (0),
            // and an edge gives 0.5.
            const double board = 0.5 + 0.5 * waveX[static_cast<std::size_t>(i)] * waveY;
            const double reflectance = kDarkSquare + (kLightSquare - kDarkSquare) * board;
            // The ratio reaches 1 at the sensor's corner, where the light has dropped by the whole
            // fallOff. It is measured from the sensor's centre, also when only a region is
            // rendered.
            const double light = 1.0 - fallOff * (dx2[static_cast<std::size_t>(i)] + dy2) / cornerSquared;
            // Not limited to full scale: by default 100 ms of epi white on a light square with the
            // iris open gives about 1.8 at the centre.
            out[i] = scale * light * (epi * reflectance + trans);
        }
    }
}

} // namespace OstrelNative
