// A hood imager on the simulated hood for the calibration tests: the hood
// controller model answers through the scripted transport (which records every
// report), the simulated camera renders a small sensor (192 x 144 unless
// told), the device clock
// stands still until waited on, message boxes are scripted, and the data root
// is a temporary folder.
#pragma once

#include "calibration/FeedbackLensController.h"
#include "calibration/FocusCalibrationFile.h"
#include "controllers/OmbrionDevice.h"
#include "sim/SimulatedHood.h"
#include "sim/SimulatedHoodCamera.h"

#include "FakeUsbHid.h"
#include "ScopedDeviceClock.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include <QDateTime>
#include <QFile>
#include <QProgressDialog>

#include <cmath>
#include <memory>

inline OstrelNative::SimulatedCameraSettings testCameraSettings(uint16_t width = 192, uint16_t height = 144)
{
    OstrelNative::SimulatedCameraSettings settings;
    settings.serialNumber = "SIMCAM-1";
    settings.width = width;
    settings.height = height;
    settings.bitDepth = 12;
    settings.seed = 7;
    settings.maxExposureMs = 20000;
    return settings;
}

// A camera whose library puts a row of its own after every frame, as one that
// delivers frame metadata does: it reports those bytes and writes them all
// into the buffer it was given, whatever size that buffer has.
class PaddedFrameCamera : public OstrelNative::SimulatedHoodCamera
{
public:
    using SimulatedHoodCamera::SimulatedHoodCamera;
    void setupExposure(uint32_t exposureMs, bool shutter, uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                       uint16_t binX, uint16_t binY, uint32_t& byteCount) override
    {
        SimulatedHoodCamera::setupExposure(exposureMs, shutter, x, y, width, height, binX, binY, byteCount);
        mFrameValues = std::size_t(width) * height;
        byteCount += 2u * width;
        mReported = byteCount;
    }
    void startExposure(uint16_t* buffer) override
    {
        mBuffer = buffer;
        SimulatedHoodCamera::startExposure(buffer);
    }
    int exposureStatus(uint32_t& byteCount) override
    {
        const int status = SimulatedHoodCamera::exposureStatus(byteCount);
        if (status == OstrelNative::kExposureDone && mBuffer) {
            for (std::size_t i = mFrameValues; i < mReported / 2; ++i)
                mBuffer[i] = 0;
            mBuffer = nullptr;
            byteCount = mReported;
        }
        return status;
    }

private:
    uint16_t* mBuffer = nullptr;
    std::size_t mFrameValues = 0;
    uint32_t mReported = 0;
};

inline OstrelNative::SimulatedHoodSettings testHoodSettings()
{
    OstrelNative::SimulatedHoodSettings settings;
    settings.serialNumber = "SIMHOOD-1";
    // A quicker sweep of the focus: fewer pictures per zoom step.
    settings.slowStepsPerSecond = 1000.0;
    return settings;
}

struct SimulatedHoodFixture
{
    explicit SimulatedHoodFixture(OstrelNative::SimulatedHoodSettings hoodSettings = testHoodSettings(),
                                  OstrelNative::SimulatedCameraSettings cameraSettings = testCameraSettings())
        : hood(std::move(hoodSettings)), camera(hood, std::move(cameraSettings))
    {
        factory.script->responder = [this](const OstrelNative::HidReport& command) {
            return FakeHidStep::respond(hood.answer(command));
        };
        device = std::make_unique<OstrelNative::OmbrionDevice>();
        progress.setMinimumDuration(0);
    }

    // A lens controller calibrated to the hood's hard stops and best focus.
    std::unique_ptr<OstrelNative::FeedbackLensController> lensController()
    {
        const auto& s = hood.settings();
        std::vector<double> zoom;
        std::vector<double> focus;
        std::vector<double> size;
        for (int k = 0; k <= 10; ++k) {
            const double z = OstrelNative::FeedbackLensController::percentToPosition(100 - 10 * k, s.zoomLow, s.zoomHigh);
            zoom.push_back(z);
            focus.push_back(hood.bestFocusAtZoom(z));
            size.push_back(hood.fieldWidthAtZoom(z));
        }
        return std::make_unique<OstrelNative::FeedbackLensController>(*device, s.focusLow, s.irisLow, s.zoomLow,
                                                                      s.focusHigh, s.irisHigh, s.zoomHigh, zoom,
                                                                      focus, std::vector<double>(), size,
                                                                      std::vector<double>(), 0.0, 0.0, 0.0);
    }

    TemporaryHome home;
    ScopedDeviceClock clock;
    OstrelNative::SimulatedHood hood;
    OstrelNative::SimulatedHoodCamera camera;
    FakeUsbHidFactory factory;
    std::unique_ptr<OstrelNative::OmbrionDevice> device;
    ScriptedDialogs dialogs;
    QProgressDialog progress;
};

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lens tables a perfect focus run on the hood would find, with every
// calibration flag left at its default.
inline FocusCalibration simulatedHoodFocusCalibration(const OstrelNative::SimulatedHood& hood)
{
    const auto& s = hood.settings();
    FocusCalibration c;
    c.focusCalibrationDate = QDateTime(QDate(2024, 3, 4), QTime(5, 6, 7));
    c.extraFocusDate = c.focusCalibrationDate;
    c.focusMin = s.focusLow;
    c.focusMax = s.focusHigh;
    c.irisMin = s.irisLow;
    c.irisMax = s.irisHigh;
    c.zoomMin = s.zoomLow;
    c.zoomMax = s.zoomHigh;
    for (int k = 0; k <= 10; ++k) {
        const double zoom =
            OstrelNative::FeedbackLensController::percentToPosition(100 - 10 * k, s.zoomLow, s.zoomHigh);
        c.zoomTable.push_back(zoom);
        c.focusTable.push_back(std::round(hood.bestFocusAtZoom(zoom)));
        c.sizeTable.push_back(hood.fieldWidthAtZoom(zoom));
    }
    return c;
}
