/*
 * Stores and loads a camera's two calibration files, the dark frame and the sub-flat data. Both
 * writers pass their parts to replaceFile, which writes them through a guarded save file and
 * commits only after the last part went out. Both readers hold a shared lock, check serial and
 * sizes first, and report a file that does not fit as null or false so that the caller can rebuild
 * it. The serial helpers give both files the same fixed-width owner field.
 */
#include "imagers/NimbraCalibrationFiles.h"

#include "corrections/DarkCurrentImage.h"
#include "saving/FileReadLock.h"
#include "settings/DataFolders.h"
#include "saving/GuardedSaveFile.h"
#include "saving/SaveTexts.h"
#include "system/Exception.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstring>

namespace NimbraCalibrationFiles {

namespace {

const char* const kFolder = "NM";

QString tr(const char* text) { return QCoreApplication::translate("NimbraImager", text); }

QByteArray littleEndian32(uint32_t value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    return QByteArray(bytes, 4);
}

QByteArray littleEndian16(uint16_t value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    return QByteArray(bytes, 2);
}

// Replaces the file with the given parts; the permissions are those of the
// data root's files.
void replaceFile(const QString& path, const QList<QByteArray>& parts, const char* openText, const char* writeText)
{
    const QString name = QFileInfo(path).fileName();
    if (QFileInfo(path).absolutePath() == QDir(dataFolder()).absolutePath())
        createCommonAppDataSubdir(QLatin1String(kFolder));
    GuardedSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw OstrelNative::Exception(withCause(tr(openText).arg(name), saveFileFailure(file)));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                        | QFileDevice::WriteGroup | QFileDevice::ReadOther);
    for (const QByteArray& part : parts) {
        if (!writeToSaveFile(file, part))
            throw OstrelNative::Exception(withCause(tr(writeText).arg(name), saveFileFailure(file)));
    }
    // Nothing counts as saved before the commit succeeds. The throws above leave before it, which
    // is how the previous file survives a failed write.
    if (!commitSaveFile(file))
        throw OstrelNative::Exception(withCause(tr(writeText).arg(name), saveFileFailure(file)));
}

} // namespace

QString dataFolder() { return QDir(commonAppDataDir()).filePath(QLatin1String(kFolder)); }
QString darkFilePath() { return QDir(dataFolder()).filePath(QStringLiteral("DARK.DAT")); }
QString subFlatFilePath() { return QDir(dataFolder()).filePath(QStringLiteral("SUBFLAT.DAT")); }

std::string serialFieldText(const char* field)
{
    // A field without a zero byte is legal and gives all 32 bytes; memchr bounds the search, so
    // nothing behind the field is read. A serial of 8 characters has its zero at offset 8 and
    // gives just those 8.
    const void* end = std::memchr(field, 0, kSerialFieldSize);
    return std::string(field, end ? static_cast<const char*>(end) - field : kSerialFieldSize);
}

QByteArray serialField(const std::string& serial)
{
    QByteArray field(kSerialFieldSize, '\0');
    // One byte is kept back for a closing zero: a 40-character serial is stored as 31 bytes and
    // one zero, a 10-character one as 10 bytes and 22 zeros.
    const std::size_t count = std::min<std::size_t>(serial.size(), kSerialFieldSize - 1);
    std::memcpy(field.data(), serial.data(), count);
    return field;
}

std::unique_ptr<OstrelNative::DarkCurrentReferenceImage>
readDark(const QString& path, const std::string& cameraSerial, OstrelNative::ImageSize size, uint16_t maxValue)
{
    // A colleague's save may be writing the file in place: it is read under
    // its shared lock, one whole version, or not at all.
    const FileReadLock lock(path);
    QFile file;
    if (!lock.open(file))
        return nullptr;
    // Multiplied in 64 bits, so a large sensor cannot overflow an int. A 1000 x 800 frame takes
    // 1600000 bytes, and the file must then be exactly 1600036 long.
    const qint64 frameBytes = 2 * static_cast<qint64>(size.width) * size.height;
    if (file.size() != kDarkHeaderSize + frameBytes)
        return nullptr;
    const QByteArray header = file.read(kDarkHeaderSize);
    if (header.size() != kDarkHeaderSize || serialFieldText(header.constData()) != cameraSerial)
        return nullptr;
    const uint32_t exposure = qFromLittleEndian<quint32>(header.constData() + kSerialFieldSize);
    // A reference without exposure time cannot be scaled to any image: kept,
    // it would fail every run; refused, it is taken anew.
    if (exposure == 0)
        return nullptr;
    auto dark = std::make_unique<OstrelNative::DarkCurrentReferenceImage>(exposure, size, maxValue);
    OstrelNative::RawImageClaim claim(*dark);
    char* pixels = reinterpret_cast<char*>(claim.data());
    if (file.read(pixels, frameBytes) != frameBytes)
        return nullptr;
    // The pixels were read straight into the image's buffer, so they are turned from file order to
    // host order in place.
    uint16_t* values = claim.data();
    for (int64_t i = 0; i < dark->pixelCount(); ++i)
        values[i] = qFromLittleEndian(values[i]);
    return dark;
}

void writeDark(const QString& path, const std::string& cameraSerial, const OstrelNative::DarkCurrentReferenceImage& dark)
{
    const int64_t count = dark.pixelCount();
    QByteArray pixels(static_cast<int>(2 * count), Qt::Uninitialized);
    {
        OstrelNative::RawImageConstClaim claim(dark);
        const uint16_t* values = claim.data();
        for (int64_t i = 0; i < count; ++i)
            qToLittleEndian(values[i], pixels.data() + 2 * i);
    }
    replaceFile(path, {serialField(cameraSerial), littleEndian32(dark.exposureTime()), pixels},
                QT_TRANSLATE_NOOP("NimbraImager", "Could not open %1 to save dark information."),
                QT_TRANSLATE_NOOP("NimbraImager", "Could not write to %1 to save dark information."));
}

bool readSubFlat(const QString& path, const std::string& cameraSerial, std::vector<uint8_t>& data)
{
    // As readDark().
    const FileReadLock lock(path);
    QFile file;
    if (!lock.open(file))
        return false;
    const QByteArray header = file.read(kSubFlatHeaderSize);
    if (header.size() != kSubFlatHeaderSize || serialFieldText(header.constData()) != cameraSerial)
        return false;
    const uint16_t length = qFromLittleEndian<quint16>(header.constData() + kSerialFieldSize);
    // A shorter file is refused, while bytes beyond the announced length are ignored. With a
    // length of 500 the file needs at least 534 bytes.
    if (file.size() - kSubFlatHeaderSize < length)
        return false;
    const QByteArray bytes = file.read(length);
    if (bytes.size() != length)
        return false;
    // The only place that changes data, so a caller that gets false keeps what it passed in.
    data.assign(bytes.constBegin(), bytes.constEnd());
    return true;
}

void writeSubFlat(const QString& path, const std::string& cameraSerial, const std::vector<uint8_t>& data)
{
    // The length field has 16 bits, so longer data is cut to 65535 bytes. The same capped number
    // sizes the byte part, which keeps the file consistent with what it announces.
    const uint16_t length = static_cast<uint16_t>(std::min<std::size_t>(data.size(), 0xFFFF));
    replaceFile(path,
                {serialField(cameraSerial), littleEndian16(length),
                 QByteArray(reinterpret_cast<const char*>(data.data()), length)},
                QT_TRANSLATE_NOOP("NimbraImager", "Could not open %1 to save sub flat information."),
                QT_TRANSLATE_NOOP("NimbraImager", "Could not write to %1 to save sub flat information."));
}

} // namespace NimbraCalibrationFiles
