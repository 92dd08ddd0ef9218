// The hood's store of flat fields: per light path, flats measured at the zoom
// steps 100, 90, ..., 0, kept as TIFF files in the flat folder of the hood and
// camera and listed in "FlatConfig.xml". The manager knows which light paths
// are fully calibrated, deletes a light path's files, and hands out the flat
// for any zoom by blending the two stored flats that bracket it, reduced to
// the acquisition's binning. The last bracket read stays cached, so
// acquisitions at nearby zooms read no file.
//
// The calibration procedures fill the store: at every zoom step the lens is
// moved, an exposure search finds a well filled and hardly saturated image,
// and the smoothed image becomes the step's flat. A procedure deletes its
// light path's flats before it starts and again when it fails or is
// cancelled, so the light path is either calibrated whole by this run or not
// calibrated at all.
//
// Light path codes: 0 none, 1 UV with the orange plate, 2 lens with the iris
// open, 3 at 50 %, 4 at 25 %, 5 blue light, 6 white light through the
// conversion screen. Paths 1 and 5/6 fall back to the lens flats of the
// matching iris when they have no flats of their own.
#pragma once

#include "corrections/FlatFieldImage.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QFile;
class QProgressDialog;
class QWidget;

namespace OstrelNative {
class Camera;
class DarkCurrentReferenceImage;
class FeedbackLensController;
class OmbrionDevice;
} // namespace OstrelNative

// One log entry: items each followed by a blank; a text as it is, a string
// value in double quotes, a number as %g. Written to the log file on a line of
// its own, or to the debug output while no log file is open.
class FlatLogEntry
{
public:
    explicit FlatLogEntry(QFile* file);
    ~FlatLogEntry();
    FlatLogEntry(FlatLogEntry&&) = default;
    FlatLogEntry(const FlatLogEntry&) = delete;
    FlatLogEntry& operator=(const FlatLogEntry&) = delete;

    FlatLogEntry& operator<<(const char* text);
    FlatLogEntry& operator<<(const QString& value);
    FlatLogEntry& operator<<(double value);
    FlatLogEntry& operator<<(int value) { return *this << static_cast<double>(value); }

private:
    void item(const QString& text);

    QFile* mFile;
    QString mText;
};

class OmbrionFlatFieldManager
{
public:
    OmbrionFlatFieldManager(OstrelNative::Camera& camera, OstrelNative::OmbrionDevice& controller,
                            OstrelNative::FeedbackLensController* lensController);
    ~OmbrionFlatFieldManager();
    OmbrionFlatFieldManager(const OmbrionFlatFieldManager&) = delete;
    OmbrionFlatFieldManager& operator=(const OmbrionFlatFieldManager&) = delete;

    // The flat folder, created when missing; empty when a serial number is not
    // a plain name or the folder cannot be made.
    QString flatFolder();
    static QString flatFilePrefix(int lightPath);
    static bool isValidFlatFile(const QString& path);
    // prefix + the zoom truncated to an integer + ".tif" in the flat folder;
    // empty without a folder or prefix.
    QString flatFilePath(int lightPath, double zoom);

    // Writes into "FlatConfig.xml" the creation dates and zoom list this
    // manager changed since its last save, onto what the file holds now;
    // false (logged, the old file kept) when it cannot be written, or the
    // file is there but cannot be read whole.
    bool saveFlatConfiguration();
    void loadFlatConfiguration();
    void ClearUVFlatConfiguration();
    void ClearLensFlatConfiguration();
    void ClearWhiteConvFlatConfiguration();

    bool isCalibrated(int lightPath) const;
    // Whether the store holds the flat of the light path (the same test).
    bool hasFlatField(int lightPath) const { return isCalibrated(lightPath); }
    bool uvCalibrated() const { return mUvCalibrated; }
    bool lensCalibrated() const { return mLensCalibrated; }
    bool blueCalibrated() const { return mBlueCalibrated; }
    bool whiteCalibrated() const { return mWhiteCalibrated; }
    QDateTime uvCreationDate() const { return mUvDate; }
    QDateTime lensCreationDate() const { return mLensDate; }
    QDateTime blueCreationDate() const { return mBlueDate; }
    QDateTime whiteCreationDate() const { return mWhiteDate; }
    const std::vector<double>& zoomList() const { return mZoomList; }

    // For the calibration that fills the store.
    void setZoomList(std::vector<double> zoomList)
    {
        mZoomList = std::move(zoomList);
        mZoomListChanged = true;
    }
    void setCreationDates(const QDateTime& uv, const QDateTime& lens, const QDateTime& blue,
                          const QDateTime& white);
    // Takes the open log file; null logs to the debug output again.
    void setLogFile(std::unique_ptr<QFile> file);

    FlatLogEntry log();

    // The stored flat at the path, of the camera's size and maximum value.
    std::unique_ptr<OstrelNative::FlatFieldImage> loadFlat(const QString& path);
    void loadBracketingFlats(int16_t bracket, int lightPath);
    // A new flat for the zoom in percent, the light path and the binning; null
    // for light path 0. Throws when a stored flat cannot be read.
    std::unique_ptr<OstrelNative::FlatFieldImage> flatFieldImage(double zoom, int lightPath, int binning);

    // Calibration procedures; each returns true when its light paths were
    // stored whole. The dialog shows the progress and offers Cancel.
    bool acquireUVFlats(QProgressDialog* dialog);
    bool acquireLensFlats(QProgressDialog* dialog, uint16_t biasLevel,
                          const OstrelNative::DarkCurrentReferenceImage* darkReference);
    bool acquireWhiteConversionFlats(QProgressDialog* dialog);
    // The flats of one light path at every zoom step.
    bool acquirePathFlats(QProgressDialog* dialog, int lightPath, uint16_t biasLevel,
                          const OstrelNative::DarkCurrentReferenceImage* darkReference, float progressStart,
                          float progressEnd);
    // The exposure search: true when an accepted image is in the flat.
    bool acquireFlat(QProgressDialog* dialog, OstrelNative::FlatFieldImage& flat, double startExposure,
                     uint16_t biasLevel, const OstrelNative::DarkCurrentReferenceImage* darkReference);
    // False when the user cancelled while the door was open.
    bool waitForDoorClosed();
    void switchOnUVOnly();
    void switchLampsOff(bool wait);
    // True, after telling the user, when the door is open / the UV
    // transilluminator is off.
    bool doorOpenedDuringCalibration();
    bool uvLampOffDuringCalibration();
    // Writes the flat as a 16-bit uncompressed TIFF; throws when it cannot.
    void writeFlat(const QString& path, const OstrelNative::FlatFieldImage& flat);

    int16_t cachedBracket() const { return mCachedBracket; }
    int cachedLightPath() const { return mCachedLightPath; }

private:
    void clearLightPaths(const std::vector<int>& lightPaths, const char* logText);
    void resetCache();
    uint16_t flatMaxValue() const;
    bool runPathProcedure(QProgressDialog* dialog, const QString& label, int lightPath);
    void setUpDialog(QProgressDialog* dialog, const QString& label);
    // Clears the light paths of the procedure that measures the path: UV,
    // white, or the three lens paths.
    void clearProcedurePaths(int lightPath);
    // Saves the configuration at the end of a procedure; tells the user and
    // answers false when it cannot.
    bool storeConfiguration();
    void pressKeysOfLitLamps();
    QWidget* messageParent() const;

    OstrelNative::Camera& mCamera;
    OstrelNative::OmbrionDevice& mController;
    OstrelNative::FeedbackLensController* mLensController;
    uint16_t mWidth;
    uint16_t mHeight;
    uint16_t mBitDepth;
    std::vector<double> mZoomList;
    std::unique_ptr<OstrelNative::FlatFieldImage> mUpperFlat;
    std::unique_ptr<OstrelNative::FlatFieldImage> mLowerFlat;
    int16_t mCachedBracket = -1;
    int mCachedLightPath = 0;
    bool mUvCalibrated = false;
    bool mLensCalibrated = false;
    bool mBlueCalibrated = false;
    bool mWhiteCalibrated = false;
    // The creation dates changed since the last save (the calibration stamps
    // its own), and whether the zoom list is.
    enum { UvDate = 1, LensDate = 2, BlueDate = 4, WhiteDate = 8, AllDates = 15 };
    unsigned mChangedDates = 0;
    bool mZoomListChanged = false;
    QDateTime mUvDate;
    QDateTime mLensDate;
    QDateTime mBlueDate;
    QDateTime mWhiteDate;
    std::unique_ptr<QFile> mLogFile;
};
