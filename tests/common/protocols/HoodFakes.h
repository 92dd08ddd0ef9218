// A hood imager as the protocol pages and run windows see it: a scripted
// settings accessor and an imager whose live view and signal accumulation
// series post what the simulated hood posts, without a camera.
#pragma once

#include "document/ScanAttribute.h"
#include "document/ScanImage.h"
#include "protocols/Application.h"
#include "protocols/GelTypes.h"
#include "protocols/Imager.h"
#include "protocols/ImagerRunState.h"
#include "protocols/ImagerManagerIF.h"
#include "protocols/StateProgressUpdate.h"
#include "protocols/TolvarImagerIF.h"
#include "protocols/TolvarSettingsAccessorIF.h"

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace LumistoTest {

// The hood as the page sees it: three built-in groups, no custom applications,
// filters 1 and 5 on the slider, and the white light option.
class ScriptedHoodAccessor : public TolvarSettingsAccessorIF
{
public:
    ScriptedHoodAccessor() : TolvarSettingsAccessorIF(nullptr) {}

    QStringList applicationGroupNames() const override { return {"Nucleic Acid Gels", "Protein Gels", "Blots"}; }
    QStringList applicationNames(int group) const override
    {
        QStringList names;
        auto it = groups.find(group);
        if (it != groups.end())
            for (const OmbrionApplication& a : it->second)
                names << a.name();
        return names;
    }
    QStringList customApplicationNames() const override { return {}; }
    Application* application(int group, int index) const override
    {
        auto it = groups.find(group);
        if (it == groups.end() || index < 0 || index >= int(it->second.size()))
            return nullptr;
        return it->second[std::size_t(index)].clone();
    }
    bool canManageCustomApplications() const override { return false; }
    int manageCustomApplications(QWidget*) override { return -1; }
    bool useWhiteTrans() const override { return whiteTrans; }
    int filterPosition(int filter) const override { return filter == 0 ? 0 : filter == 1 ? 1 : filter == 5 ? 2 : -1; }
    void setFieldSize(float width, const Application*) override { fieldSizes.push_back(width); }
    void requestContinue() override { ++continues; }
    void setWhiteLightOn(bool on) override { lights.push_back(on); }

    std::map<int, std::vector<OmbrionApplication>> groups{
        {0, {OmbrionApplication(1, 1, 1), OmbrionApplication(6, 2, 5)}},
        {1, {OmbrionApplication(12, 4, 1)}},
        {2, {OmbrionApplication(23, 0, 0)}},
    };
    bool whiteTrans = false;
    std::vector<float> fieldSizes;
    std::atomic<int> continues{0};
    std::vector<bool> lights;
};

class FakeHoodImager : public Imager, public TolvarImagerIF
{
public:
    explicit FakeHoodImager(int type, bool simulated = true) : Imager(type)
    {
        setSimulated(simulated);
        setSettingsAccessor(new ScriptedHoodAccessor);
    }
    ScriptedHoodAccessor& hood() { return *static_cast<ScriptedHoodAccessor*>(settingsAccessor()); }

    bool initialize() override { return true; }
    QString typeName() const override { return ImagerManagerIF::imagerTypeName(imagerType()); }
    bool checkApplication(const Application*, QWidget*) override { return true; }
    bool checkCalibration(QWidget*) override { return true; }
    bool isOpen() const override { return mOpen; }
    void open() override { mOpen = true; }
    void close() override { mOpen = false; }
    ImagerSettingsAccessor* createSettingsAccessor() override { return new ScriptedHoodAccessor; }

    // One preview, then the live view waits for Run Protocol or a stop. The
    // frame is the sensor's size, as the hood's live frames are: the
    // alignment grid is drawn in sensor pixels and lies on it.
    bool runLiveView(float fieldWidth, const Application*, ImagerRunState& state) override
    {
        liveWidth = fieldWidth;
        auto* update = new StateProgressUpdate;
        update->preview.reset(new OstrelNative::RawImage(OstrelNative::ImageSize{1392, 1040}, 4095));
        update->message = QStringLiteral("Live Mode");
        state.emitUpdateProgress(update);
        live = true;
        while (!state.stopRequested() && !hood().continues)
            std::this_thread::yield();
        live = false;
        return false;
    }
    // One 64 x 48 result.
    bool acquireWithExposureSearch(bool, int, float, const Application*, ImagerRunState& state, bool, int) override
    {
        auto* update = new StateProgressUpdate;
        update->result.reset(ScanImage::newScanImage(64, 48, 4095, true));
        update->progress = 0.0f;
        state.emitUpdateProgress(update);
        return false;
    }
    // Posts the images of the series at once, then waits for the user.
    bool acquireSeries(double first, double last, int count, float, const Application*, ImagerRunState& state,
                       bool) override
    {
        auto* start = new StateProgressUpdate;
        start->restartClock = true;
        state.emitUpdateProgress(start);
        for (int i = 1; i <= count; ++i) {
            auto* update = new StateProgressUpdate;
            ScanImage* image = ScanImage::newScanImage(24 + i, 16, 16383, true);
            image->setAttribute(knownScanAttribute(AttributeExposureTime, first + (last - first) * (i - 1) / (count - 1)));
            update->result.reset(image);
            update->lastInSeries = i == count;
            state.emitUpdateProgress(update);
            posted = i;
            if (i == postBeforePause)
                while (!state.stopRequested() && !state.skipRequested() && !resume)
                    std::this_thread::yield();
        }
        state.notifyWaiting();
        waiting = true;
        while (!state.stopRequested() && !state.skipRequested())
            std::this_thread::yield();
        waiting = false;
        return false;
    }
    float gelTypeFieldWidth(int gelType) const override { return GelTypes::fieldWidth(gelType); }
    float currentFieldSize(const Application*) override { return fieldNow; }
    void waitForCameraTemperature(QWidget*) override {}
    void setContinueRequested(bool on) override { hood().continues = on; }

    std::atomic<bool> live{false};
    std::atomic<bool> waiting{false};
    std::atomic<int> posted{0};
    std::atomic<bool> resume{false};
    // The series pauses after this image until resumed (0: never).
    int postBeforePause = 0;
    float liveWidth = 0.0f;
    float fieldNow = -1.0f;

private:
    bool mOpen = false;
};

} // namespace LumistoTest
