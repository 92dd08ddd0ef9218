// Calibrates the hood's motorised zoom lens with a chess-board target: finds
// the lens limits, the best focus at the eleven zoom steps (a sweep of the
// focus while pictures are taken, then a refinement around the sharpest one),
// and the imaged field width at each step; keeps everything in its focus
// calibration, stores it in the focus file and hands it to a new lens
// controller. A finder reads the stored calibration when it is made, and one
// run is one call on a fresh finder.
//
// Sharpness is the focus value (FCV): the number of pixels of the image's
// central half that lie near its mean. A sharp board has few pixels between
// its dark and light squares, so the search looks for the smallest FCV.
//
// The runs wait on the device clock and process pending events while they
// wait, so the caller's progress dialog stays live and its Cancel works. A
// step that finds implausible data throws CalibrationException, and the run
// asks whether to retry it. A picture the camera fails to take is taken again
// a few times; a camera that keeps failing ends in that question too, never in
// a score of a partial image. Motor targets given in percent are mapped onto
// the lens limits and stop at them.
#pragma once

#include "calibration/FocusCalibrationFile.h"
#include "calibration/OmbrionFlatFieldManager.h"
#include "system/Exception.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QFile;
class QProgressDialog;
class QWidget;

namespace OstrelNative {
class Camera;
class FeedbackLensController;
class OmbrionDevice;
class RawImage;
} // namespace OstrelNative

// Implausible calibration data; the runs offer to retry the step.
class CalibrationException : public OstrelNative::Exception
{
public:
    CalibrationException();
    ~CalibrationException() override;
};

// Height of an accessory in the lens controller's unit: 1.0 for the white (1)
// and blue (2) conversion screens, 2.8 for the white transilluminator (3), 0
// for any other.
double accessoryHeight(int type);

class OmbrionFocusFinder : public QObject
{
    Q_OBJECT

public:
    // One picture of the focus search: focus position and FCV.
    struct Sample
    {
        int32_t position = 0;
        int32_t fcv = 0;
    };

    // Selects the camera's fastest readout and reads the stored calibration;
    // a missing or unreadable focus file leaves the three flags false.
    OmbrionFocusFinder(OstrelNative::Camera& camera, OstrelNative::OmbrionDevice& device);
    ~OmbrionFocusFinder() override;

    std::unique_ptr<OstrelNative::FeedbackLensController> createLensController();

    const FocusCalibration& calibration() const { return mCal; }
    bool lensCalibrated() const { return mCal.lensCalibrated; }
    bool blueFocusCalibrated() const { return mCal.blueFocusCalibrated; }
    bool extraFocusCalibrated() const { return mCal.extraFocusCalibrated; }
    bool hq2Camera() const { return mHq2Camera; }
    int exposureLow() const { return mExposureLow; }
    int exposureHigh() const { return mExposureHigh; }

    // The three runs; true when the focus file was written.
    bool calibrateFocusWithUV(QWidget* parent, QProgressDialog* dialog);
    bool calibrateFocus(QWidget* parent, QProgressDialog* dialog);
    // type: 1 white conversion screen, 2 blue conversion screen, 3 white transilluminator.
    bool calibrateExtraFocus(QWidget* parent, QProgressDialog* dialog, int type);

    // The steps of the runs. False always means that the user cancelled or
    // opened the door. The progress dialog may be null.
    void setProgressDialog(QProgressDialog* dialog) { mDialog = dialog; }
    FlatLogEntry log();
    bool findLensLimits();
    bool checkLensLimits();
    bool takePicture(Sample& sample);
    bool measureFocusAt(int32_t target, int32_t& fcv);
    bool firstFocusPass(float zoomPercent, std::vector<Sample>& samples);
    // Start of the three samples around the smallest FCV.
    static int selectWindow(const std::vector<Sample>& samples);
    // The window's start after measuring it again at rest; -1 when cancelled.
    int remeasureWindow(std::vector<Sample>& samples, int start);
    bool refineFocus(Sample right, Sample middle, Sample left, float zoomPercent, int32_t& position);
    bool focusAtZoom(float zoomPercent);
    static int32_t focusMeasure(const OstrelNative::RawImage& image);
    bool doorOpenedDuringCalibration();
    bool waitForDoorClosed();
    void switchLampsOff();
    void switchOnEpiWhite();
    void clearCalibration();
    bool calibrateLensFocus();
    bool calibrateBlueLensFocus();
    bool calibrateExtraLensFocus();
    // Squares across the image; -1 for an image whose square
    // edges are too uneven (saved for inspection) or that shows no board.
    double measureImageSize(const OstrelNative::RawImage& image);
    bool acquireRegionSize(uint32_t exposureMs, int x, int y, int width, int height, double& count);
    bool measureSizeAt(uint16_t zoom, uint16_t focus, double& size);
    bool determineImageSizes();
    bool determineExtraImageSize();

    // The Focus folder, created when missing; empty when the hood's serial
    // number is not a plain name.
    QString focusFolder();
    // Replaces the focus file; tells the user (over the parent) and answers
    // false when it cannot.
    bool writeFocusFile(QWidget* parent);
    bool readFocusFile();

    // The most pictures taken in a row when the camera fails to deliver one.
    static constexpr int kPictureAttempts = 3;

private:
    enum class StepResult { Done, Failed };
    bool runStep(QWidget* parent, const QString& text, const std::function<bool()>& step);
    bool runWithLog(QProgressDialog* dialog, const QString& pattern, const std::function<bool()>& steps);
    bool uvCalibrationSteps(QWidget* parent);
    bool blueCalibrationSteps(QWidget* parent);
    bool extraCalibrationSteps(QWidget* parent, int type);
    bool hasLensTables() const;
    void prepareCamera();
    bool cancelled() const;
    void setProgress(int value);
    void setLabel(const QString& text);
    // Waits while the lens (or one motor) moves; false when cancelled.
    bool waitWhile(const std::function<bool()>& moving);
    // Exposes into the image until done; false when cancelled or the door
    // opened. Throws CalibrationException when the camera fails every attempt.
    bool expose(OstrelNative::RawImage& image, int pollMs);
    uint16_t percentToPosition(double percent, uint16_t minimum, uint16_t maximum) const;
    void lampsOffQuietly();
    void logElapsed(int64_t milliseconds);

    OstrelNative::Camera& mCamera;
    uint16_t mImageWidth = 0;
    uint16_t mImageHeight = 0;
    uint16_t mBitDepth = 0;
    std::unique_ptr<OstrelNative::RawImage> mWorkImage;
    OstrelNative::OmbrionDevice& mDevice;
    FocusCalibration mCal;
    bool mHq2Camera = false;
    int mExposureLow = 20;
    int mExposureHigh = 30;
    bool mExtraFocusMode = false;
    bool mBlueFocusMode = false;
    int mRefinementPass = 0;
    std::unique_ptr<QFile> mLogFile;
    bool mBusyWaitDuringReadout = false;
    QProgressDialog* mDialog = nullptr;
};
