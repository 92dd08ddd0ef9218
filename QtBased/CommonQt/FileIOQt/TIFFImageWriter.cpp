/*
 * Saves a grey image in two stages: the constructor settles what goes into the file, either the
 * caller's image or an owned 8-bit reduction, together with its size and resolution, and write()
 * then sends the tags followed by the pixels. The strip tags are computed before a single pixel
 * goes out, so the pixel loop has to deliver exactly the bytes they announce. writeTiffImage()
 * runs such a job on a guarded file and commits it only after write() has returned; an exception
 * on the way skips the commit. Gray response curves are built here from the kind of scaler the
 * image came with.
 */
#include "TIFFImageWriter.h"

#include "ImageSizeScaler.h"
#include "TIFFException.h"
#include "TIFFTagWriter.h"
#include "saving/GuardedSaveFile.h"
#include "saving/SaveTexts.h"

#include <QDateTime>
#include <QLocale>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <vector>

using OstrelNative::RawImage;

namespace {
// One entry for each 16-bit pixel value. The tables from makeTable() are read over this same
// length.
constexpr int kGrayCurveLength = 65536;

// Whole rows go out in blocks of about this many bytes.
constexpr int64_t kWriteBlock = 1 << 20;

uint16_t roundTo16(double value)
{
    const double r = std::round(value); // half away from zero
    // Written as a negated test so that NaN also ends as 0, like the negative values; 70000 is cut
    // to 65535 below.
    if (!(r > 0.0))
        return 0;
    return r >= 65535.0 ? 65535 : static_cast<uint16_t>(r);
}

// The curve and the unit exponent a scaler is written with; false when the
// scaler has none that other programs could use.
bool grayResponseFor(const OstrelNative::RawImageScaler* scaler, uint16_t maxValue, std::vector<uint16_t>& curve,
                     uint16_t& unit)
{
    if (!scaler)
        return false;
    curve.assign(kGrayCurveLength, 0);
    if (auto* g = dynamic_cast<const OstrelNative::RawImageGrayResponseScaler*>(scaler)) {
        // A stored curve may have another length than the tag: extra entries are dropped, and a
        // short curve is continued with its last value.
        const std::size_t n = std::min<std::size_t>(g->curve.size(), kGrayCurveLength);
        if (n == 0)
            return false;
        std::copy(g->curve.begin(), g->curve.begin() + static_cast<std::ptrdiff_t>(n), curve.begin());
        std::fill(curve.begin() + static_cast<std::ptrdiff_t>(n), curve.end(), g->curve[n - 1]);
        // The exponent is the negated decimal logarithm of the factor: 0.001 gives 3. The field is
        // unsigned, so the next line clamps it at 0.
        const double exponent = g->unitFactor > 0.0f ? -std::round(std::log10(g->unitFactor)) : 0.0;
        unit = static_cast<uint16_t>(std::max(0.0, std::min(exponent, 65535.0)));
        return true;
    }
    if (dynamic_cast<const OstrelNative::RawImageDovraScaler*>(scaler)) {
        const std::unique_ptr<float[]> table = scaler->makeTable(maxValue);
        const float largest = *std::max_element(table.get(), table.get() + kGrayCurveLength);
        // A table without a positive value would never stop growing the exponent.
        int exponent = 0;
        if (largest > 0.0f) {
            double product = largest;
            // Finds the largest power of ten that keeps the table's maximum within 16 bits, for
            // the finest steps. A maximum of 4.5 grows to 45000 and gives exponent 4; one more
            // step would reach 450000.
            while (product * 10.0 < 65536.0) {
                product *= 10.0;
                ++exponent;
            }
        }
        const double factor = std::pow(10.0, exponent);
        for (int i = 0; i < kGrayCurveLength; ++i)
            curve[static_cast<std::size_t>(i)] = roundTo16(table[i] * factor);
        unit = static_cast<uint16_t>(exponent);
        return true;
    }
    // Calibration values are written with three fixed decimals: 1.234 becomes 1234 with exponent
    // 3. Values above 65.535 saturate in roundTo16().
    if (dynamic_cast<const OstrelNative::RawImageCalibrationTableScaler*>(scaler)) {
        const std::unique_ptr<float[]> table = scaler->makeTable(maxValue);
        for (int i = 0; i < kGrayCurveLength; ++i)
            curve[static_cast<std::size_t>(i)] = roundTo16(table[i] * 1000.0);
        unit = 3;
        return true;
    }
    return false;
}

// Pixels per inch; an image without a physical size is written at the
// resolution the reader assumes for such files (0.084666667 mm per pixel).
float resolutionFor(int32_t pixels, float millimetres)
{
    // 850 pixels across 215.9 mm give 100 per inch. A zero, negative or NaN size is caught by the
    // test that follows.
    const double r = pixels * 25.4 / millimetres;
    if (!(millimetres > 0.0f) || !std::isfinite(r) || !(r > 0.0))
        return static_cast<float>(25.4 / 0.084666667);
    return static_cast<float>(r);
}
} // namespace

// Maps pixels through a table over all 16-bit values, so the division is done once per value and
// not once per pixel.
std::unique_ptr<RawImage> reduceTo8Bits(const RawImage& image)
{
    auto result = OstrelNative::createRawImage(image.size(), 255);
    result->setZeroIsBlack(image.zeroIsBlack());
    const uint32_t maximum = image.maxValue();
    std::vector<uint16_t> lut(65536);
    for (uint32_t v = 0; v < 65536; ++v) {
        // Clamping first keeps the product within 32 bits, at most 65535 x 255. The division
        // truncates: with a maximum of 65535, 32768 becomes 127. A maximum of 0 would divide by
        // zero and gives an all-zero table instead.
        const uint32_t scaled = maximum == 0 ? 0 : (std::min(v, maximum) * 255u) / maximum;
        lut[v] = static_cast<uint16_t>(scaled);
    }
    uint16_t largest = 0;
    {
        OstrelNative::RawImageConstClaim source(image);
        OstrelNative::RawImageClaim target(*result);
        const uint16_t* in = source.data();
        uint16_t* out = target.data();
        const int64_t n = source.pixelCount();
        for (int64_t i = 0; i < n; ++i) {
            out[i] = lut[in[i]];
            largest = std::max(largest, out[i]);
        }
    }
    result->setMaxValue(255);
    // The ceiling is the largest value that really occurs, which may be below 255.
    result->setDataCeiling(largest);
    result->setModified(true);
    return result;
}

// Outside the reduced kind only pointers to the image and the scaler are kept, so both must
// outlive the writer; the info is copied.
TIFFImageWriter::TIFFImageWriter(const RawImage& image, const OstrelNative::RawImageScaler* scaler,
                                 const ImageFileInfo& info, int exportKind)
    : mImage(&image), mScaler(scaler), mInfo(info)
{
    if (exportKind == kTiffExportForPulseNet) {
        // The reduced copy keeps the source's description but no scaler.
        const std::unique_ptr<RawImage> resized = ImageSizeScaler(image).resize();
        // reduceTo8Bits() takes the polarity from its input, so the resized image must have it
        // first.
        resized->setZeroIsBlack(image.zeroIsBlack());
        mOwnedImage = reduceTo8Bits(*resized);
        mImage = mOwnedImage.get();
        mScaler = nullptr;
        mBytesPerSample = 1;
    }
    // Measured after the possible switch to the reduced copy: fewer pixels over the same
    // millimetres give a lower resolution, and the physical size stays right.
    mWidth = mImage->width();
    mHeight = mImage->height();
    mXResolution = resolutionFor(mWidth, mInfo.widthMm);
    mYResolution = resolutionFor(mHeight, mInfo.heightMm);
}

TIFFImageWriter::~TIFFImageWriter() = default;

void TIFFImageWriter::write(QIODevice* device)
{
    const uint16_t bits = static_cast<uint16_t>(8 * mBytesPerSample);
    const uint64_t rowBytes = static_cast<uint64_t>(mWidth) * mBytesPerSample;
    // Computed in 64 bits so that the limit below sees the true size: 50000 x 50000 pixels of 16
    // bits need 5,000,000,000 bytes and are refused.
    const uint64_t imageBytes = rowBytes * static_cast<uint64_t>(mHeight);
    // 32-bit offsets address at most 4 GiB; the directory needs room too.
    if (mWidth <= 0 || mHeight <= 0 || imageBytes + 12ull * mHeight + (1u << 20) + 2u * kGrayCurveLength > 0xFFFFFFFFull)
        throw TIFFException(QStringLiteral("The image is too large for a TIFF file."));

    TIFFTagWriter tags(device);
    tags.writeHeader();
    tags.addLong(254, 0);
    tags.addShortOrLong(257, static_cast<uint32_t>(mHeight));
    tags.addShortOrLong(256, static_cast<uint32_t>(mWidth));
    tags.addShort(258, bits);
    tags.addShort(259, 1);
    tags.addShort(262, mImage->zeroIsBlack() ? 1 : 0);
    tags.addShort(284, 1);
    tags.addStripOffsets(static_cast<uint32_t>(mHeight), static_cast<uint32_t>(rowBytes));
    tags.addLong(278, 1);
    tags.addStripByteCounts(static_cast<uint32_t>(mHeight), static_cast<uint32_t>(rowBytes));
    // Unit 2 is the inch, matching what resolutionFor() returns.
    tags.addShort(296, 2);
    tags.addRational(282, mXResolution);
    tags.addRational(283, mYResolution);
    std::vector<uint16_t> curve;
    uint16_t unit = 0;
    if (grayResponseFor(mScaler, mImage->maxValue(), curve, unit)) {
        tags.addShort(290, unit);
        tags.addShortArray(291, curve);
    }
    tags.addAscii(305, QByteArrayLiteral("LumistoImage"));
    tags.addAscii(271, QByteArrayLiteral("Varnel Laboratories"));
    // A null imager is written as "Unknown", while an empty one that is not null leaves the model
    // tag out.
    const QString model = mInfo.imager.isNull() ? QStringLiteral("Unknown") : mInfo.imager;
    if (!model.isEmpty())
        tags.addAscii(272, model.toLatin1());
    const QDateTime date = QDateTime::fromSecsSinceEpoch(mInfo.creationDate, Qt::LocalTime);
    // The C locale keeps the digits plain ASCII whatever the user's language.
    tags.addAscii(306, QLocale::c().toString(date, QStringLiteral("yyyy:MM:dd hh:mm:ss")).toLatin1());
    tags.addShort(339, 1);
    tags.addShort(277, 1);
    tags.addShort(280, 0);
    tags.addLong(340, 0);
    // Tag 281 gives the full range of the sample size, which TIFFRead takes as the maximum; the
    // image's own maximum goes into tag 341.
    tags.addShort(281, bits == 8 ? 255 : 65535);
    tags.addLong(341, bits == 8 ? 255u : mImage->maxValue());
    tags.complete();
    tags.write();

    // Whole rows in blocks: 16-bit values little-endian, 8-bit values as their low byte.
    OstrelNative::RawImageConstClaim claim(*mImage);
    // Rows of 10000 bytes go out 104 at a time; a row longer than the block still goes out whole,
    // as one row.
    const int64_t rowsPerBlock = std::max<int64_t>(1, kWriteBlock / static_cast<int64_t>(rowBytes));
    std::vector<uint8_t> block;
    // With 16-bit samples on a little-endian machine the memory already has the file's layout and
    // is written without a copy.
    const bool direct = mBytesPerSample == 2 && Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
    if (!direct)
        block.resize(static_cast<std::size_t>(rowsPerBlock * static_cast<int64_t>(rowBytes)));
    for (int64_t y = 0; y < mHeight; y += rowsPerBlock) {
        const int64_t rows = std::min<int64_t>(rowsPerBlock, mHeight - y);
        const int64_t bytes = rows * static_cast<int64_t>(rowBytes);
        // The pointer is used for all rows of the block, which relies on rows lying one after
        // another without gaps.
        const uint16_t* values = claim.row(static_cast<int32_t>(y));
        const char* out = reinterpret_cast<const char*>(values);
        if (!direct) {
            const int64_t n = rows * mWidth;
            // The reduced image still holds 16-bit values in memory; none exceeds 255, so the cast
            // loses nothing.
            if (mBytesPerSample == 1) {
                for (int64_t i = 0; i < n; ++i)
                    block[static_cast<std::size_t>(i)] = static_cast<uint8_t>(values[i]);
            } else {
                for (int64_t i = 0; i < n; ++i)
                    qToLittleEndian(values[i], block.data() + 2 * i);
            }
            out = reinterpret_cast<const char*>(block.data());
        }
        if (device->write(out, bytes) != bytes)
            throw tiffWriteError(device);
    }
}

void writeTiffImage(const RawImage& image, const OstrelNative::RawImageScaler* scaler, const ImageFileInfo& info,
                    const QString& path, int exportKind, const TiffFileMode& mode)
{
    // A new file replaces the old one only when it was written whole.
    GuardedSaveFile file(path);
    if (mode.rule == TiffFileMode::Rule::Exact)
        file.setPermissions(mode.permissions);
    else if (mode.rule == TiffFileMode::Rule::Narrowed)
        file.restrictPermissions(mode.permissions);
    if (!file.open(QIODevice::WriteOnly))
        throw TIFFException(withCause(QStringLiteral("Error writing %1").arg(path), saveFileFailure(file)));
    TIFFImageWriter job(image, scaler, info, exportKind);
    job.write(&file);
    if (!commitSaveFile(file))
        throw TIFFException(withCause(QStringLiteral("Error writing %1").arg(path), saveFileFailure(file)));
}

void writeTiffScanImage(const RawImage& image, const QString& path, const TiffFileMode& mode)
{
    auto copy = OstrelNative::createRawImage(image.size(), 65535);
    copy->copyPixels(image);
    ImageFileInfo info;
    // A pixel counts as 0.1 mm, in whole millimetres.
    info.widthMm = static_cast<float>(static_cast<int64_t>(image.width()) * 100 / 1000);
    // Integer division drops the fraction: 1005 pixels count as 100 mm. Below 10 pixels the size
    // is 0 and resolutionFor() falls back to its default.
    info.heightMm = static_cast<float>(static_cast<int64_t>(image.height()) * 100 / 1000);
    info.creationDate = static_cast<uint32_t>(QDateTime::currentSecsSinceEpoch());
    writeTiffImage(*copy, nullptr, info, path, kTiffExportForAnalysis, mode);
}
