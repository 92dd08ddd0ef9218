// The Nimbra gel imager: a controller with UV lamps and a 12-bit camera behind
// it, or, without an instrument, a simulation of both. It activates a gel with
// a preview every five seconds, takes a corrected image with a manual or an
// automatic exposure, and keeps the dark reference and the flat field of its
// camera in DARK.DAT and SUBFLAT.DAT. Runs call acquire and runActivation in
// their own thread; both never throw and report through the run state.
#pragma once

#include "protocols/Imager.h"

#include "image/RawImage.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class Application;
class ImagerRunState;
class NimbraController;
class NimbraDeviceThread;
class ScanImage;

namespace OstrelNative {
class AutoExposure;
class Camera;
class DarkCurrentReferenceImage;
class FlatFieldImage;
} // namespace OstrelNative

class NimbraImager : public Imager
{
    Q_OBJECT

public:
    // Makes the camera bound to the serial the controller stores.
    using CameraFactory = std::function<std::unique_ptr<OstrelNative::Camera>(const std::string& serialNumber)>;

    // The simulated imager: no controller, no camera.
    NimbraImager();
    // The imager on a controller; a null camera factory makes Lumenera cameras.
    explicit NimbraImager(std::unique_ptr<NimbraController> controller, CameraFactory cameraFactory = {});
    ~NimbraImager() override;

    static QString staticTypeName();
    static QString typeKey() { return QStringLiteral("NM"); }
    static constexpr int kSimulatedActivationSeconds = 20;
    static int simulatedActivationSeconds() { return kSimulatedActivationSeconds; }

    bool initialize() override;
    QString typeName() const override { return staticTypeName(); }
    bool checkApplication(const Application* application, QWidget* parent) override;
    bool checkCalibration(QWidget*) override { return true; }
    bool isOpen() const override;
    void open() override;
    void close() override;
    ImagerSettingsAccessor* createSettingsAccessor() override;

    bool isDoorOpen() override;
    virtual QString applicationPixmap(int applicationId) const;
    virtual bool averagingEnabled(const Application* application, uint32_t exposureMs) const;

    // Starts watching the controller (front button, status changes, loss) at
    // the lowest thread priority; from then on the thread holds the claim that
    // open and close take and give back. Nothing for a simulated imager.
    void startPolling();
    bool isPolling() const { return mPolling; }
    // Stops and joins the polling thread for good; the destructors call it
    // first, so no poll runs while the imager is taken apart.
    void stopPolling();

    std::string serialNumber() const;
    std::string cameraSerialNumber() const;
    std::string flatVersion() const;
    std::string firmwareVersion() const;

    void resetDevice() override;
    void setLamps(bool on);
    void releaseCamera();
    // One full-sensor exposure for the lamp warm-up tool, in the user-interface
    // thread; null on any failure, with the reason in lastError.
    std::unique_ptr<OstrelNative::RawImage> acquireRawFrame(uint32_t exposureMs);

    // Operations of a run; true when they failed, with the text in lastError.
    bool acquire(bool automatic, ImagerRunState& state, int exposureMode, int exposureMs) override;
    bool runActivation(int seconds, ImagerRunState& state) override;
    int lastActivationSeconds(const ImagerRunState& state) const;

    // Rows 50 to h - 51 at full width, as a new image.
    static std::unique_ptr<OstrelNative::RawImage> cropImage(const OstrelNative::RawImage& image);
    // Without the first and the last rows rows, as a new image.
    static std::unique_ptr<OstrelNative::RawImage> cropImage(const OstrelNative::RawImage& image, int rows);
    // The rows the imager's optics leave dark at the top and at the bottom.
    virtual int cropRowCount() const;
    // Takes the frame; its preview is the frame cropped.
    void postProgress(ImagerRunState& state, const QString& message, bool restartClock,
                      std::unique_ptr<OstrelNative::RawImage> frame, float progress);
    // The frame (which it takes) as an image with the acquisition attributes.
    virtual ScanImage* createScanImage(std::unique_ptr<OstrelNative::RawImage> frame, double exposureSeconds,
                                       const ImagerRunState& state);

    // The simulation's frame of an 8-bit picture, brightness growing with the
    // square root of factor; the per-pixel noise follows the seed.
    std::unique_ptr<OstrelNative::RawImage> simulatedFrame(const QImage& picture, double factor);
    void setSimulationSeed(uint32_t seed) { mSimulationSeed = seed; }

    // The tuning an engineer or a test may change.
    int activationPreviewExposureMs = 250;
    int warmUpSeconds = 30;
    int initialAutoExposureMs = 200;

    virtual bool hasDarkImage() const { return mDarkImage != nullptr; }

    // Set while the main window handles a press of this imager's front
    // button, so that a press meanwhile (a box is open) does nothing.
    bool isHandlingRunButton() const { return mHandlingRunButton; }
    void setHandlingRunButton(bool on) { mHandlingRunButton = on; }
    bool hasFlatField() const { return mFlatField != nullptr; }

signals:
    void buttonTriggered(Imager* imager, unsigned long status);
    void disconnect(Imager* imager);

public slots:
    void onButtontriggered(unsigned long status);
    void onDisconnect();

protected:
    // For imagers built on this one: the simulated imager and the imager on a
    // controller, of the given imager type.
    explicit NimbraImager(int imagerType);
    NimbraImager(int imagerType, std::unique_ptr<NimbraController> controller, CameraFactory cameraFactory);

    virtual void openCamera();
    virtual void loadFlatField(ImagerRunState& state);
    virtual OstrelNative::AutoExposure* createAutoExposure(int mode) const;
    virtual int activate(int durationMs, ImagerRunState& state);
    virtual void prepareDarkImage(ImagerRunState& state);
    void checkNotTerminated() const;

    // For imagers built on this one: the parts they calibrate and correct with.
    OstrelNative::Camera* camera() const { return mCamera.get(); }
    NimbraController* controller() const { return mDevice.get(); }
    NimbraDeviceThread* pollingThread() const { return mPollingThread.get(); }
    OstrelNative::DarkCurrentReferenceImage* darkImage() const { return mDarkImage.get(); }
    void setDarkImage(std::unique_ptr<OstrelNative::DarkCurrentReferenceImage> dark);
    // The flat applied to the next frame: one the imager owns, or one a
    // derived imager keeps and lends; clearing deletes only an owned one.
    OstrelNative::FlatFieldImage* flatField() const { return mFlatField; }
    void setOwnedFlatField(std::unique_ptr<OstrelNative::FlatFieldImage> flat);
    void setBorrowedFlatField(OstrelNative::FlatFieldImage* flat);
    void clearFlatField();

private:
    std::unique_ptr<OstrelNative::RawImage> newFrame() const;
    std::unique_ptr<OstrelNative::RawImage> captureFrame(ImagerRunState& state, uint32_t exposureMs,
                                                         int64_t* elapsedMs = nullptr);
    // Polls the camera until the frame is done; false when stopped (or skipped
    // when skipEnds is set), the camera aborted. A failed frame throws.
    bool waitForFrame(ImagerRunState& state, bool skipEnds);
    ScanImage* acquireManual(uint32_t exposureMs, ImagerRunState& state);
    ScanImage* acquireAutoExposed(ImagerRunState& state, int mode, uint32_t& exposureMs);
    bool averageFrames(OstrelNative::RawImage& frame, ImagerRunState& state, uint32_t exposureMs, int64_t elapsedMs);
    // Dark, flat, crop, half turn, inversion and black level of a final frame.
    std::unique_ptr<OstrelNative::RawImage> correctFinalFrame(std::unique_ptr<OstrelNative::RawImage> frame,
                                                              uint32_t exposureMs, const Application* application,
                                                              bool cropAllowed, bool invertAllowed) const;
    ScanImage* simulateAcquisition(ImagerRunState& state, int exposureMs);
    int simulateActivation(ImagerRunState& state);
    QImage simulationPicture(const ImagerRunState& state) const;
    void waitWithFaultChecks(ImagerRunState& state, int64_t durationMs, bool skipEnds);

    std::unique_ptr<OstrelNative::Camera> mCamera;
    std::unique_ptr<NimbraController> mDevice;
    CameraFactory mCameraFactory;
    std::unique_ptr<OstrelNative::DarkCurrentReferenceImage> mDarkImage;
    // Points at mOwnFlatField, or at a flat a derived imager owns.
    OstrelNative::FlatFieldImage* mFlatField = nullptr;
    std::unique_ptr<OstrelNative::FlatFieldImage> mOwnFlatField;
    bool mLampsWarm = false;
    int mActivatedSeconds = -1;
    // Until the polling thread holds the claim, the imager keeps it.
    bool mClaimed = false;
    bool mPolling = false;
    // Declared after the controller, so it stops and joins before the
    // controller it polls goes away.
    std::unique_ptr<NimbraDeviceThread> mPollingThread;
    uint32_t mSimulationSeed = 1;
    bool mHandlingRunButton = false;
};
