// A hood imager without hardware: the controller (door, three lamps, the
// imaging signal and the three lens motors with their hard stops, speeds and
// busy flags) answering the hood protocol report by report, and the scene the
// camera sees through the lens. The focus target is a chess board of 0.5 cm
// squares lit by the epi white lamps; it is sharp when the focus motor stands
// at the chosen best focus of the current zoom and blurs in proportion to the
// distance from it. The transilluminators light a uniform plate. Every image
// falls off towards its corners, more at wide zoom, and the iris scales the
// light. Time is the device clock's, so motors move and exposures end as fast
// as a test's manual clock is advanced.
//
// The imagers' simulation mode and the calibration tests use the same model;
// tests reach its door and lamps directly to play faults.
#pragma once

#include "clock/Clock.h"
#include "hid/UsbHid.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace OstrelNative {

struct SimulatedHoodSettings
{
    std::string serialNumber = "SIM-HOOD";
    // Hard stops of the motors, in controller steps.
    uint16_t irisLow = 100;
    uint16_t irisHigh = 1900;
    uint16_t zoomLow = 150;
    uint16_t zoomHigh = 1850;
    uint16_t focusLow = 200;
    uint16_t focusHigh = 1800;
    double fastStepsPerSecond = 4000.0;
    double slowStepsPerSecond = 500.0;
    // Best focus step at zoom 100, 90, ..., 0 % of the zoom travel (eleven
    // entries), interpolated in between.
    std::vector<double> bestFocus{1500, 1440, 1370, 1290, 1200, 1100, 990, 870, 740, 600, 450};
    // Blur radius in sensor pixels at best focus and per focus step away.
    double sharpBlurPixels = 0.5;
    double blurPerFocusStep = 0.03;
    // Field width in cm at the highest and the lowest magnification.
    double fieldWidthAtFullZoom = 8.3;
    double fieldWidthAtNoZoom = 24.3;
    // Fraction of full scale per millisecond of exposure with the iris open.
    double uvTransPerMs = 0.0015;
    double epiWhitePerMs = 0.02;
    double whiteTransPerMs = 0.002;
    // Light lost at the image corners: at the highest and the lowest magnification.
    double fallOffAtFullZoom = 0.15;
    double fallOffAtNoZoom = 0.4;
};

// The lens as it stands at one moment.
struct SimulatedLens
{
    double iris = 0.0;
    double zoom = 0.0;
    double focus = 0.0;
};

class SimulatedHood
{
public:
    explicit SimulatedHood(SimulatedHoodSettings settings = {});
    SimulatedHood(const SimulatedHood&) = delete;
    SimulatedHood& operator=(const SimulatedHood&) = delete;

    const SimulatedHoodSettings& settings() const { return mSettings; }

    // The response report to one command report of the hood protocol.
    HidReport answer(const HidReport& command);

    void setDoorOpen(bool open);
    bool isDoorOpen() const;
    // Lamp bits: 0x01 epi white, 0x02 white transilluminator, 0x04 UV transilluminator.
    void setLamps(uint8_t bits);
    uint8_t lamps() const;
    bool isImaging() const;
    // Puts all three motors at these steps, standing still.
    void placeLens(double iris, double zoom, double focus);
    SimulatedLens lensAt(Clock::TimePoint when) const;
    bool isLensMoving() const;

    // The best focus step at a zoom step.
    double bestFocusAtZoom(double zoomStep) const;
    // Field width in cm at a zoom step.
    double fieldWidthAtZoom(double zoomStep) const;

    // Fills a region of the sensor (unbinned pixels x, y, width, height,
    // binned by bin) with what the camera sees in an exposure of exposureMs
    // with the lens as it stood at `when`: signal as a fraction of full scale
    // (before noise and bias), row by row.
    void renderSignal(Clock::TimePoint when, double exposureMs, int sensorWidth, int sensorHeight, int x, int y,
                      int width, int height, int bin, std::vector<double>& signal) const;

private:
    struct Motor
    {
        double from = 0.0;
        double target = 0.0;
        double stepsPerSecond = 1.0;
        Clock::TimePoint started{};
        double low = 0.0;
        double high = 0.0;

        double positionAt(Clock::TimePoint when) const;
        bool movingAt(Clock::TimePoint when) const;
        void driveTo(double position, double speed, Clock::TimePoint now);
    };

    void control(Motor& motor, uint8_t mode, uint8_t speed, uint16_t position, Clock::TimePoint now);
    double zoomFraction(double zoomStep) const;
    double irisTransmission(double irisStep) const;

    SimulatedHoodSettings mSettings;
    mutable std::mutex mMutex;
    Motor mIris;
    Motor mZoom;
    Motor mFocus;
    bool mDoorOpen = false;
    uint8_t mLamps = 0;
    bool mImaging = false;
};

} // namespace OstrelNative
