// The hood imagers' camera calibration data: the dark reference and the bias
// levels kept per hood and camera, the bias measurement and the wait for the
// cooled camera's temperature.
#include "imagers/TolvarImager.h"

#include "imagers/CameraReadout.h"

#include "calibration/CalibrationFolders.h"
#include "calibration/FeedbackLensController.h"
#include "cameras/Camera.h"
#include "clock/Clock.h"
#include "controllers/OmbrionDevice.h"
#include "corrections/DarkCurrentImage.h"
#include "saving/FileReadLock.h"
#include "saving/SaveTexts.h"
#include "settings/DataFolders.h"
#include "settings/ProductName.h"
#include "settings/XmlHelpers.h"
#include "system/Exception.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QLocale>
#include <QProgressDialog>
#include <QtEndian>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

using OstrelNative::RawImage;

namespace {

constexpr std::chrono::milliseconds kCameraPoll{10};
constexpr std::chrono::milliseconds kTemperaturePoll{25};
// The header is two little-endian 32-bit numbers, the creation time in seconds since the epoch and
// the exposure time in milliseconds. The 16-bit pixels follow at once, so readDark and writeDark
// must change together with this number.
constexpr int kDarkHeaderBytes = 8;
const QString kIsoDateFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss");

OstrelNative::Clock& hoodClock() { return OstrelNative::deviceClock(); }

// The depth is held to 1 to 16 bits so that the shift and the cast stay within range: 12 bits give
// 4095, 16 give 65535, and a reported 0 counts as 1 bit and gives 1.
uint16_t maxValueOfDepth(int16_t bitDepth)
{
    const int bits = bitDepth < 1 ? 1 : bitDepth > 16 ? 16 : bitDepth;
    return static_cast<uint16_t>((1u << bits) - 1u);
}

// Bias dates are written in the English text form of the other calibration
// files; ISO 8601 dates are read as well.
QDateTime biasDateFromText(const QString& text)
{
    // This pattern must fit the whole text. A text with a trailing Z, for example, fails here and
    // goes on to the more tolerant ISO parser.
    QDateTime date = QLocale::c().toDateTime(text.trimmed(), kIsoDateFormat);
    if (!date.isValid())
        date = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (!date.isValid())
        date = calibrationDateFromText(text);
    return date;
}

// Lamps off and imaging control off on every way out of a measurement; errors
// of the switch-off must not hide what ended it.
void imagingOffQuietly(OstrelNative::OmbrionDevice* device)
{
    // A null device is accepted, so that the error paths can call this whatever state the
    // controller is in.
    if (!device)
        return;
    try {
        device->imagingControl(false);
    } catch (...) {
    }
}

} // namespace

// Empty without a controller, since the folder goes by the controller's serial number. The path
// methods below hand the empty string on as "no file".
QString TolvarImager::darkFolder() const
{
    return mDevice ? hoodDarkFolder(QString::fromStdString(mDevice->serialNumber())) : QString();
}

QString TolvarImager::biasFolder() const
{
    return mDevice ? hoodBiasFolder(QString::fromStdString(mDevice->serialNumber())) : QString();
}

// The path needs both devices: the folder goes by the controller's serial number, the file name by
// the camera's. A camera with serial number 123 gives "DARK123.DAT", and a changed camera or
// controller leads to another file. An empty result means there is no file to read or write.
QString TolvarImager::darkFilePath() const
{
    if (!mCamera)
        return QString();
    const QString serial = QString::fromStdString(mCamera->serialNumber());
    // The serial number comes from the device and becomes part of a file name, so one that fails
    // the check gives no path at all.
    if (!isValidSerialName(serial))
        return QString();
    const QString folder = darkFolder();
    return folder.isEmpty() ? QString() : confinedFilePath(folder, QStringLiteral("DARK") + serial + QStringLiteral(".DAT"));
}

QString TolvarImager::biasFilePath() const
{
    if (!mCamera)
        return QString();
    const QString serial = QString::fromStdString(mCamera->serialNumber());
    if (!isValidSerialName(serial))
        return QString();
    const QString folder = biasFolder();
    return folder.isEmpty() ? QString() : confinedFilePath(folder, serial + QStringLiteral(".xml"));
}

// Dark reference -----------------------------------------------------------------

void TolvarImager::readDark()
{
    // The image is built apart and becomes mDark only once all its pixels are read. An early
    // return therefore leaves the mDark of before in place, while an exception clears it.
    try {
        const QString path = darkFilePath();
        if (path.isEmpty())
            return;
        // Under the file's shared lock, as the bias below.
        const FileReadLock lock(path);
        QFile file;
        if (!lock.open(file))
            return;
        uchar header[kDarkHeaderBytes];
        if (file.read(reinterpret_cast<char*>(header), 4) != 4)
            return;
        mDarkDate = QDateTime::fromSecsSinceEpoch(qFromLittleEndian<quint32>(header));
        if (file.read(reinterpret_cast<char*>(header + 4), 4) != 4)
            return;
        const uint32_t exposureMs = qFromLittleEndian<quint32>(header + 4);
        // A reference without exposure time cannot be scaled to any image: kept,
        // it would fail every run; refused, it is taken anew.
        if (exposureMs == 0)
            return;
        const OstrelNative::ImageSize size{mCamera->width(), mCamera->height()};
        // The width is widened before the multiplication so that the product is formed in 64 bits.
        // A camera of 1000 x 800 pixels needs 1,600,000 pixel bytes, so its file must hold exactly
        // 1,600,008 bytes.
        const int64_t pixelBytes = static_cast<int64_t>(size.width) * size.height * 2;
        // A file of any other size belongs to another camera or is damaged.
        if (file.size() != kDarkHeaderBytes + pixelBytes)
            return;
        auto dark = std::make_unique<OstrelNative::DarkCurrentReferenceImage>(exposureMs, size,
                                                                              maxValueOfDepth(mCamera->bitDepth()));
        {
            // The claim ends with this block, before the image is handed over to mDark.
            OstrelNative::RawImageClaim claim(*dark);
            if (file.read(reinterpret_cast<char*>(claim.data()), pixelBytes) != pixelBytes)
                return;
            uint16_t* values = claim.data();
            // The values are turned in place from the file's little-endian order to that of the
            // computer; where both are the same, nothing changes.
            for (int64_t i = 0; i < dark->pixelCount(); ++i)
                values[i] = qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(values + i));
        }
        mDark = std::move(dark);
    } catch (...) {
        mDark.reset();
    }
}

// Without a dark reference there is nothing to save and the call does nothing. Each failure to
// save is thrown, unlike in writeBias, which reports it by its result.
void TolvarImager::writeDark()
{
    if (!mDark)
        return;
    const QString path = darkFilePath();
    qDebug() << "dark file name = " << path;
    // With no path to show, the message names the bare file that would have been written.
    if (path.isEmpty())
        throw OstrelNative::Exception(tr("Could not open %1 to save dark information.")
                                          .arg(QString::fromStdString("DARK" + cameraSerialNumber() + ".DAT")));
    // The whole file is put together in memory first, so that saveCalibrationFile gets it in one
    // piece. The header and the pixel loop together fill every byte of the uninitialized array.
    const int64_t pixels = mDark->pixelCount();
    QByteArray bytes(static_cast<int>(kDarkHeaderBytes + 2 * pixels), Qt::Uninitialized);
    uchar* out = reinterpret_cast<uchar*>(bytes.data());
    // An invalid date is stored as 0, which readDark gives back as the start of the epoch. The
    // limit below keeps the seconds within the header's unsigned 32 bits.
    const int64_t seconds = mDarkDate.isValid() ? mDarkDate.toSecsSinceEpoch() : 0;
    qToLittleEndian<quint32>(static_cast<quint32>(qBound<int64_t>(0, seconds, 0xFFFFFFFFll)), out);
    qToLittleEndian<quint32>(mDark->exposureTime(), out + 4);
    {
        OstrelNative::RawImageConstClaim claim(*mDark);
        const uint16_t* values = claim.data();
        for (int64_t i = 0; i < pixels; ++i)
            qToLittleEndian<quint16>(values[i], out + kDarkHeaderBytes + 2 * i);
    }
    QString cause;
    if (!saveCalibrationFile(path, bytes, &cause))
        throw OstrelNative::Exception(withCause(tr("Could not write to %1 to save dark information.").arg(path), cause));
}

// Takes over the image and drops the one before; a null pointer leaves the imager without a dark
// reference. Nothing reaches the disk until writeDark is called.
void TolvarImager::setDark(std::unique_ptr<OstrelNative::DarkCurrentReferenceImage> dark, const QDateTime& date)
{
    mDark = std::move(dark);
    mDarkDate = date;
}

// Bias -----------------------------------------------------------------------------

void TolvarImager::readBias()
{
    const QString path = biasFilePath();
    if (path.isEmpty())
        return;
    // A colleague's save may be writing the file in place: it is read under
    // its shared lock, one whole version, or not at all.
    const FileReadLock lock(path);
    QFile file;
    QDomDocument document;
    // A missing, locked or malformed file leaves the levels and the date as they are.
    if (!lock.open(file) || !document.setContent(&file))
        return;
    const QDomElement root = document.documentElement();
    int value = 0;
    // The level of binning 1 is read first because the other two start from it. A file with only
    // Bias 100 gives 100 for all three; with a Bias2 of 105 as well, the levels are 100, 105 and
    // 100.
    if (xmlReadInt(root, "Bias", &value))
        mBias1 = static_cast<uint16_t>(value);
    // A file from before the levels of binning 2 and 3 gives one level for all.
    mBias2 = mBias3 = mBias1;
    if (xmlReadInt(root, "Bias2", &value))
        mBias2 = static_cast<uint16_t>(value);
    if (xmlReadInt(root, "Bias3", &value))
        mBias3 = static_cast<uint16_t>(value);
    QString text;
    if (xmlReadString(root, "Bias_Creation_Date", &text))
        mBiasDate = biasDateFromText(text);
    if (xmlReadInt(root, "Background", &value))
        mBackground = static_cast<uint16_t>(value);
}

// The element names must stay those that readBias looks for, or the saved levels are not found at
// the next start. A failed save gives false and leaves it to the caller to tell the user.
bool TolvarImager::writeBias(QString* cause) const
{
    QDomDocument document(QStringLiteral("XML"));
    QDomElement root = document.createElement(QStringLiteral("root"));
    document.appendChild(root);
    xmlWriteUInt(document, root, "Bias", mBias1);
    xmlWriteUInt(document, root, "Bias2", mBias2);
    xmlWriteUInt(document, root, "Bias3", mBias3);
    xmlWriteString(document, root, "Bias_Creation_Date", calibrationDateText(mBiasDate));
    xmlWriteUInt(document, root, "Background", mBackground);
    return saveCalibrationFile(biasFilePath(), document.toString(1).toUtf8(), cause);
}

// A level of 0 stands for "never measured". Only the level of binning 1 is looked at, as readBias
// and createBias set the other two along with it.
bool TolvarImager::hasBias() const { return !isSimulated() && mBias1 != 0; }

// Binnings above 3 use the level of binning 3, and anything below 2, even 0, that of binning 1.
uint16_t TolvarImager::biasLevel(int binning) const
{
    return binning >= 3 ? mBias3 : binning == 2 ? mBias2 : mBias1;
}

// Takes one frame for each binning from 1 to 3 and derives its level from the mean of the pixels.
// False means that the user cancelled; errors leave as exceptions. In both cases the output values
// may be partly filled, so they count only after true.
bool TolvarImager::measureBias(QProgressDialog& dialog, uint16_t levels[3], uint16_t& background)
{
    const int width = mCamera->width();
    const int height = mCamera->height();
    for (int b = 1; b <= 3; ++b) {
        // The division drops the remainder: 1000 pixels at binning 3 give 333 columns, and the
        // last pixel column is left out.
        const int columns = width / b;
        const int rows = height / b;
        // The buffer stands outside the try block because the camera writes into it: it must still
        // exist when the handler below aborts a running exposure.
        RawImage buffer(OstrelNative::ImageSize{columns, rows}, maxValueOfDepth(mCamera->bitDepth()));
        // True only while the camera is exposing, so that the handler does not abort an exposure
        // that never started or has already ended.
        bool exposing = false;
        try {
            OstrelNative::RawImageClaim claim(buffer);
            setupFrameExposure(*mCamera, buffer, 1, b);
            mCamera->startExposure(claim.data());
            exposing = true;
            while (!frameArrived(*mCamera)) {
                dialog.setValue(99);
                // Without this the window would not react during the wait and a click on the
                // cancel button would not be seen.
                QCoreApplication::processEvents();
                checkNotTerminated();
                checkDoorClosed();
                if (dialog.wasCanceled()) {
                    // The exposure's buffer is given up with it; nothing of
                    // this measurement is used or kept.
                    mCamera->abortExposure();
                    return false;
                }
                // With mBusyWaitDuringReadout set the loop asks again without any pause; otherwise
                // it sleeps between two looks at the camera.
                if (!mBusyWaitDuringReadout)
                    hoodClock().sleepFor(kCameraPoll);
            }
            exposing = false;
        } catch (...) {
            if (exposing)
                abortQuietly(*mCamera);
            throw;
        }
        // The door may have been opened between the last check in the loop and the arrival of the
        // frame, so it is checked once more before the pixels are used.
        checkDoorClosed();
        mDevice->imagingControl(false);

        const int64_t n = static_cast<int64_t>(columns) * rows;
        OstrelNative::RawImageConstClaim claim(buffer);
        const uint16_t* values = claim.data();
        double sum = 0.0;
        for (int64_t i = 0; i < n; ++i)
            sum += values[i];
        const double mean = n > 0 ? sum / static_cast<double>(n) : 0.0;
        // The deviation needs the mean, hence a second pass over the pixels. Dividing by n - 1
        // gives the sample deviation, and the tests on n keep empty and single-pixel frames from
        // dividing by zero.
        double squares = 0.0;
        for (int64_t i = 0; i < n; ++i) {
            const double d = values[i] - mean;
            squares += static_cast<float>(d * d);
        }
        const double deviation = n > 1 ? std::sqrt(squares / static_cast<double>(n - 1)) : 0.0;
        // Twice the deviation, rounded to the nearest whole number: 3.4 gives 6.8 and is kept as
        // 7. Each pass overwrites the value, so the caller gets that of binning 3.
        background = static_cast<uint16_t>(static_cast<int64_t>(deviation * 2.0 + 0.5));
        // The mean is cut, not rounded: 102.9 becomes 102.
        levels[b - 1] = static_cast<uint16_t>(static_cast<int64_t>(mean));
    }
    return true;
}

// The new levels go into the members only after all three frames are measured, so a cancel or an
// error leaves the former bias in use. The result tells whether the bias was measured, not whether
// it was saved: a failed save only brings a warning.
bool TolvarImager::createBias(QProgressDialog* dialog)
{
    if (isSimulated() || !mDevice || !mCamera || !dialog) {
        if (isSimulated())
            Dialogs::warning(theApplicationWindow, productName(), tr("Cannot create bias in simulation."));
        return false;
    }
    dialog->setRange(0, 100);
    dialog->setMinimumWidth(200);
    dialog->setMinimumDuration(0);
    dialog->show();
    dialog->setLabelText(tr("Acquiring Bias"));
    QCoreApplication::processEvents();
    dialog->setValue(0);

    QString failure;
    try {
        // The lamps go off and the iris closes before the first frame, as any light would raise
        // the measured levels.
        switchLightsOff(true);
        mDevice->imagingControl(true);
        // The smallest iris keeps stray light out of the bias frames.
        if (mLens)
            mLens->moveToSize(10.0, 0.0, false, 0.0, true);
        dialog->setValue(49);
        uint16_t levels[3] = {};
        uint16_t background = 0;
        if (!measureBias(*dialog, levels, background)) {
            // measureBias aborts only the exposure when the user cancels; the imaging control is
            // left to this method.
            imagingOffQuietly(mDevice.get());
            return false;
        }
        mBias1 = levels[0];
        mBias2 = levels[1];
        mBias3 = levels[2];
        mBackground = background;
        mBiasDate = QDateTime::currentDateTime();
        // The levels serve this session either way; the user learns that the
        // next start will not have them.
        QString cause;
        if (!writeBias(&cause)) {
            const QString path = biasFilePath();
            Dialogs::warning(
                theApplicationWindow, productName(),
                withCause(tr("Could not write to %1 to save bias information.")
                              .arg(path.isEmpty() ? QString::fromStdString(cameraSerialNumber() + ".xml") : path),
                          cause));
        }
        return true;
    } catch (const OstrelNative::Exception& e) {
        failure = e.message();
    } catch (...) {
        failure = tr("Unknown error creating bias.");
    }
    // Only the two handlers lead here. The imaging control goes off before the message appears, so
    // that it is not left on while the message waits for an answer.
    imagingOffQuietly(mDevice.get());
    Dialogs::critical(theApplicationWindow, productName(), failure);
    return false;
}

// Camera temperature ------------------------------------------------------------------

void TolvarImager::waitForCameraTemperature(QWidget* parent)
{
    // These imagers go on at once, without a wait.
    if (mIsKQ || isSimulated() || !mCamera)
        return;
    // The distance counts in both directions, so a camera that is too cold waits as well. The
    // values are widened to int before the subtraction so that the difference can be negative.
    auto distance = [this] { return std::abs(int(mCamera->temperatureSetpoint()) - int(mCamera->temperature())); };
    const int initial = distance();
    // The wait starts only above 150 but then lasts until 100 or less is reached. The gap keeps a
    // camera that hovers around one limit from opening the dialog for a moment again and again.
    if (initial <= 150)
        return;
    QProgressDialog dialog(tr("Waiting for camera to reach correct temperature"), tr("Continue"), 0, 100, parent,
                           Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(0);
    dialog.setValue(0);
    // The cancel button is labelled "Continue": the user can end the wait at any temperature, and
    // the method does not tell the caller which way it ended.
    while (!dialog.wasCanceled()) {
        const int d = distance();
        if (d <= 100)
            break;
        // The bar shows the part of the first distance already covered: from 400 down to 250 gives
        // 150 * 100 / 400 = 37. Should the camera drift further away than at the start, the
        // negative result is held at 0.
        dialog.setValue(qBound(0, (initial - d) * 100 / initial, 100));
        QCoreApplication::processEvents();
        hoodClock().sleepFor(kTemperaturePoll);
    }
    dialog.close();
}
