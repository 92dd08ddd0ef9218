// Hood imagers for the tests: a real imager whose controller is the device
// layer's simulated hood (answering through the scripted transport) and whose
// camera is the hood's simulated camera (or one the test makes), made by the
// imager's camera factory;
// the device clock stands still until waited on, message boxes are scripted
// and the data root is a temporary folder. Also the options files of the
// simulated imagers, written by hand.
#pragma once

#include "imagers/TolvarImager.h"

#include "../SimulatedHoodFixture.h"

#include "calibration/FocusCalibrationFile.h"
#include "controllers/OmbrionDevice.h"
#include "corrections/DarkCurrentImage.h"
#include "system/Exception.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>

#include <atomic>
#include <functional>
#include <memory>

// The simulated camera with a temperature of its own, a hook on every
// reading and on every abort of an exposure under way, and a log of the
// readout speeds selected.
class ThermalHoodCamera : public OstrelNative::SimulatedHoodCamera
{
public:
    using SimulatedHoodCamera::SimulatedHoodCamera;
    int16_t temperature() override
    {
        ++readings;
        if (onReading)
            onReading(readings);
        return temperatureAt ? temperatureAt() : temperatureSetpoint();
    }
    void setSpeed(int16_t index) override
    {
        SimulatedHoodCamera::setSpeed(index);
        speeds.push_back(index);
    }
    void checkConnection() override
    {
        if (!connected)
            throw OstrelNative::Exception("The camera is gone.");
    }
    void abortExposure() override
    {
        const int before = exposuresAborted();
        SimulatedHoodCamera::abortExposure();
        if (exposuresAborted() > before && onExposureAborted)
            onExposureAborted();
    }
    std::atomic<bool> connected{true};
    // Called when an exposure under way is aborted.
    std::function<void()> onExposureAborted;
    std::function<int16_t()> temperatureAt;
    // Every readout speed selected, in order.
    std::vector<int16_t> speeds;
    std::function<void(int)> onReading;
    int readings = 0;
};

struct RealHood
{
    explicit RealHood(bool isKQ = true, OstrelNative::SimulatedCameraSettings cameraSettings = testCameraSettings(48, 36),
                      OstrelNative::SimulatedHoodSettings hoodSettings = testHoodSettings())
        : hood(std::move(hoodSettings)), mCameraSettings(std::move(cameraSettings)), mIsKQ(isKQ)
    {
        factory.script->responder = [this](const OstrelNative::HidReport& command) {
            return FakeHidStep::respond(hood.answer(command));
        };
        progress.setMinimumDuration(0);
    }

    // The imager on a new controller; the camera is made when it initialises.
    TolvarImager& make()
    {
        imager = std::make_unique<TolvarImager>(
            std::make_unique<OstrelNative::OmbrionDevice>(), mIsKQ,
            [this](int, const std::string&) -> std::unique_ptr<OstrelNative::Camera> {
                if (otherCamera)
                    return otherCamera();
                auto made = std::make_unique<ThermalHoodCamera>(hood, mCameraSettings);
                camera = made.get();
                return made;
            });
        return *imager;
    }

    TolvarImager& initialized()
    {
        make();
        EXPECT_TRUE(imager->initialize());
        return *imager;
    }

    // A focus file that gives the imager its lens controller.
    void writeFocusCalibration()
    {
        const auto& s = hood.settings();
        FocusCalibration c = simulatedHoodFocusCalibration(hood);
        c.lensCalibrated = true;
        ASSERT_TRUE(writeFocusFile(focusFilePath(QString::fromStdString(s.serialNumber),
                                                 QString::fromStdString(mCameraSettings.serialNumber)),
                                   c));
    }

    QString dataPath(const QString& relative) const { return home.path(QStringLiteral("data/") + relative); }

    TemporaryHome home;
    ScopedDeviceClock clock;
    OstrelNative::SimulatedHood hood;
    FakeUsbHidFactory factory;
    ScriptedDialogs dialogs;
    QProgressDialog progress;
    ThermalHoodCamera* camera = nullptr;
    // When set, it makes the imager's camera instead.
    std::function<std::unique_ptr<OstrelNative::Camera>()> otherCamera;
    std::unique_ptr<TolvarImager> imager;

private:
    OstrelNative::SimulatedCameraSettings mCameraSettings;
    bool mIsKQ;
};

// Writes a file below the data root, its folders made.
inline void writeDataFile(const TemporaryHome& home, const QString& relative, const QByteArray& text)
{
    TemporaryHome::writeFile(home.path(QStringLiteral("data/") + relative), text);
}

// Every file below the folder, relative to it.
inline QStringList filesBelow(const QString& folder)
{
    QStringList result;
    const QDir root(folder);
    std::function<void(const QString&)> walk = [&](const QString& path) {
        const QDir dir(path);
        for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (entry.isDir())
                walk(entry.absoluteFilePath());
            else
                result << root.relativeFilePath(entry.absoluteFilePath());
        }
    };
    walk(folder);
    result.sort();
    return result;
}
