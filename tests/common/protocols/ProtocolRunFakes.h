// Scripted stand-ins for what a protocol run reaches below the window: an
// imager whose operations follow a script, the imager manager that reserves
// it, and a run host for machines built without a window.
#pragma once

#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "protocols/Imager.h"
#include "protocols/ImagerManagerIF.h"
#include "protocols/ImagerRunState.h"
#include "protocols/ProtocolRunHost.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/StateProgressUpdate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace LumistoTest {

// Waits in the run's thread until the user asks to stop or skip.
inline void waitForStopOrSkip(ImagerRunState& state, std::atomic<bool>& entered)
{
    // The flag is raised before the loop starts, so a test that waits for it knows the operation
    // is under way before it asks for stop or skip. It is atomic because the run's thread writes
    // it while the test's thread reads it.
    entered = true;
    while (!state.stopRequested() && !state.skipRequested())
        std::this_thread::yield();
}

// Runs the event loop until the condition holds; false after a minute.
inline bool processUntil(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // The limit is tested only after the condition has failed, so a condition that holds at
        // once returns true without handling an event, and one that comes true in the last pass
        // still counts.
        if (timer.elapsed() > 60000)
            return false;
        // The test's thread runs no event loop of its own, so signals queued by the run's thread
        // reach their receivers here. The call returns early when nothing is pending, which makes
        // the loop a poll.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class FakeImager : public Imager
{
public:
    // Operations answer true when they failed, as the real ones do.
    using Operation = std::function<bool(FakeImager& imager, ImagerRunState& state)>;

    explicit FakeImager(int type) : Imager(type) { setSimulated(true); }

    bool initialize() override { return true; }
    QString typeName() const override { return ImagerManagerIF::imagerTypeName(imagerType()); }
    bool checkApplication(const Application*, QWidget*) override { return applicationOk; }
    bool checkCalibration(QWidget*) override { return calibrationOk; }
    bool isOpen() const override { return mOpen; }
    void open() override { mOpen = true; }
    void close() override { mOpen = false; }
    ImagerSettingsAccessor* createSettingsAccessor() override { return nullptr; }

    bool acquire(bool, ImagerRunState& state, int, int) override
    {
        // Counted before the script runs, so a script that looks at the counter finds its own call
        // included.
        ++acquisitions;
        // Without a script the comma expression posts the standard image and yields false, which
        // means success.
        return acquisition ? acquisition(*this, state) : (postResult(state), false);
    }
    bool runActivation(int, ImagerRunState& state) override
    {
        ++activations;
        // An activation without a script succeeds and posts nothing.
        return activation ? activation(*this, state) : false;
    }
    bool isDoorOpen() override
    {
        ++doorChecks;
        // The old value is compared, then lowered: with doorOpenChecks at 2 the first two calls
        // report an open door and the third a closed one. Below zero the answer stays false.
        return doorOpenChecks-- > 0;
    }
    void resetDevice() override { ++resets; }

    void fail(const QString& text) { setLastError(text); }
    // A 64 x 48 image as the run's result.
    static void postResult(ImagerRunState& state)
    {
        // The update is passed on as a raw pointer, so whoever receives it has to delete it; the
        // image inside goes with it.
        auto* update = new StateProgressUpdate;
        update->result.reset(ScanImage::newScanImage(64, 48, 4095, true));
        update->progress = 0.0f;
        state.emitUpdateProgress(update);
    }
    // A 32 x 16 preview with a countdown.
    static void postPreview(ImagerRunState& state)
    {
        auto* update = new StateProgressUpdate;
        update->preview.reset(new OstrelNative::RawImage(OstrelNative::ImageSize{32, 16}, 4095));
        update->progress = 3.0f;
        update->message = QStringLiteral("Exposing...");
        state.emitUpdateProgress(update);
    }

    // Set the scripts before the run starts, as a std::function may not be assigned while another
    // thread calls it.
    Operation acquisition;
    Operation activation;
    bool applicationOk = true;
    bool calibrationOk = true;
    int doorOpenChecks = 0;
    std::atomic<int> acquisitions{0};
    std::atomic<int> activations{0};
    int doorChecks = 0;
    int resets = 0;

private:
    bool mOpen = false;
};

class FakeImagerManager : public ImagerManagerIF
{
public:
    FakeImagerManager() { setInstance(this); }
    // Withdraws the registration, so that no pointer to a destroyed manager stays behind.
    ~FakeImagerManager() override { setInstance(nullptr); }

    FakeImager& add(int type)
    {
        // Adding a type a second time replaces the entry and destroys the earlier imager, which
        // leaves references from the first call dangling.
        mImagers[type] = std::make_shared<FakeImager>(type);
        return *mImagers[type];
    }

    // A type that was not added yields an empty shared pointer and so null. Otherwise the map's
    // own share keeps the returned object alive.
    Imager* imager(int type) const override { return mImagers.value(type).get(); }
    bool isImagerOpen(int type) const override { return imager(type) && imager(type)->isOpen(); }
    // Compares counts rather than imagers: it holds before the first reservation and again once
    // each openImager has had its closeImager. Calling open() on the imager directly is not
    // counted.
    bool allImagersClosed() const override { return opened == closed; }
    ImagerSettingsAccessor* imagerSettings(int) override { return nullptr; }
    QList<ImagerStatusRecord> imagerStatusList() const override { return {}; }
    Imager* openImager(int type) override
    {
        Imager* found = imager(type);
        // A refused reservation leaves the counter alone, so allImagersClosed() is not upset by
        // it.
        if (!found || !reservable)
            return nullptr;
        found->open();
        ++opened;
        return found;
    }
    void closeImager(Imager* imager) override
    {
        imager->close();
        ++closed;
    }
    int defaultImagerType() const override { return 1; }
    void setDefaultImager(int) override {}

    bool reservable = true;
    int opened = 0;
    int closed = 0;

private:
    QMap<int, std::shared_ptr<FakeImager>> mImagers;
};

class FakeRunHost : public ProtocolRunHost
{
public:
    explicit FakeRunHost(int imagerType) : settings(imagerType) {}

    // The run gets writable settings from a const method, so a test can read from the same object
    // afterwards what the run changed.
    ProtocolSettings* protocolSettings() const override { return const_cast<ProtocolSettings*>(&settings); }
    ScanDataItem* resultDocument() const override { return document.get(); }
    bool detectResultLanes(QString& errorText) override
    {
        ++detections;
        errorText = detectionError;
        return detectionError.isEmpty();
    }
    bool analyzeResultMolecularWeights(QString& errorText) override
    {
        ++analyses;
        // Written on success too, where it clears the caller's text; an empty analysisError is
        // what makes the step succeed.
        errorText = analysisError;
        return analysisError.isEmpty();
    }

    ProtocolSettings settings;
    std::unique_ptr<ScanDataItem> document;
    QString detectionError;
    QString analysisError;
    int detections = 0;
    int analyses = 0;
};

} // namespace LumistoTest
