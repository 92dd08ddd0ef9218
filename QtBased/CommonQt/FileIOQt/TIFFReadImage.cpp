// The image side of the TIFF reader: strips, the sample range, the gray
// response curve, the conversion of the stored samples into 16-bit grey values
// and the value scaler. The whole pixel data is read once, in as few reads as
// the strips allow; the range check that refuses blank images runs on what
// was read rather than on a second pass over the file.
#include "TIFFRead.h"

#include "TIFFException.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
enum : uint16_t {
    kLongType = 4,
    kStripOffsets = 273,
    kRowsPerStrip = 278,
    kGrayResponseUnit = 290,
    kGrayResponseCurve = 291,
    kColorMap = 320,
};
} // namespace

// Sets mStripOffsets, mRowsPerStrip and mRowBytes, which readSamples and createScanImage rely on.
// The offsets come as one SHORT in the entry, one LONG in the entry, or an array of LONGs
// elsewhere in the file; the loop at the end checks the strips of all three forms.
void TIFFRead::readStripOffsets()
{
    const Entry* e = findTag(kStripOffsets);
    if (!e)
        fail(withName("No image data in %1"));
    const QString invalid = withName("Image format error in %1   Invalid strip offset.");
    mStripOffsets.clear();
    if (e->type != kLongType) {
        if (e->count != 1)
            fail(invalid);
        mStripOffsets.push_back(short0(*e));
    } else if (e->count < 2) {
        // A pixel takes at least one byte, so a file shorter than offset plus mPixelCount cannot
        // hold the image there. For 16-bit samples this is only a lower bound; the strip loop
        // below applies the true byte size.
        qint64 offset = long0(*e);
        // Some writers store the position of the real offset instead of the offset.
        if (mFileSize < offset + mPixelCount) {
            if (offset + 4 > mFileSize)
                fail(invalid);
            uint8_t bytes[4];
            readAt(offset, 4, bytes);
            offset = get32(bytes);
            if (mFileSize < offset + mPixelCount)
                fail(invalid);
        }
        mStripOffsets.push_back(static_cast<uint32_t>(offset));
    } else {
        const qint64 offset = long0(*e);
        const qint64 count = e->count;
        if (mFileSize < offset + 6 || count * 4 > mFileSize - offset)
            fail(invalid);
        const std::vector<uint8_t> bytes = readBytes(offset, count * 4);
        mStripOffsets.resize(static_cast<std::size_t>(count));
        for (qint64 i = 0; i < count; ++i)
            mStripOffsets[static_cast<std::size_t>(i)] = get32(bytes.data() + i * 4);
    }

    // The image height stands in for a missing tag, which makes the whole image one strip. A
    // stored 0 is refused because the strip count below divides by this value.
    uint32_t rows = static_cast<uint32_t>(mHeight);
    if (shortOrLong(findTag(kRowsPerStrip), rows) && rows == 0)
        fail(invalid);
    mRowsPerStrip = std::min<uint32_t>(rows, static_cast<uint32_t>(mHeight));

    // Every row must come from a strip that lies wholly inside the file, and
    // the rows together cannot be more than the file holds.
    mRowBytes = static_cast<int64_t>(mSamplesPerPixel) * mWidth * (mBitsPerSample / 8);
    // Rounds up so that a short last strip counts: 100 rows at 30 per strip give (100 + 29) / 30 =
    // 4 strips, the last with 10 rows.
    const int64_t strips = (static_cast<int64_t>(mHeight) + mRowsPerStrip - 1) / mRowsPerStrip;
    // Surplus offsets are tolerated, missing ones are not. The total is limited as well as each
    // strip, because strips may overlap: many offsets could point at the same bytes, pass the loop
    // below and still ask for more memory than the file's size.
    if (static_cast<int64_t>(mStripOffsets.size()) < strips || mRowBytes <= 0
        || mRowBytes > mFileSize / mHeight)
        fail(invalid);
    for (int64_t s = 0; s < strips; ++s) {
        const int64_t rowsInStrip = std::min<int64_t>(mRowsPerStrip, mHeight - s * mRowsPerStrip);
        const int64_t offset = mStripOffsets[static_cast<std::size_t>(s)];
        if (rowsInStrip * mRowBytes > mFileSize - offset)
            fail(invalid);
    }
}

// Expects readStripOffsets to have run and room for mHeight * mRowBytes bytes. The range it keeps
// is that of the stored samples: palette indices rather than greys, all colour channels together,
// and values before any inversion.
void TIFFRead::readSamples(uint8_t* destination)
{
    const int64_t strips = (static_cast<int64_t>(mHeight) + mRowsPerStrip - 1) / mRowsPerStrip;
    const int64_t stripBytes = static_cast<int64_t>(mRowsPerStrip) * mRowBytes;
    int64_t s = 0;
    uint8_t* out = destination;
    while (s < strips) {
        // Strips that follow each other in the file are read in one go.
        const int64_t start = mStripOffsets[static_cast<std::size_t>(s)];
        int64_t bytes = std::min<int64_t>(mRowsPerStrip, mHeight - s * mRowsPerStrip) * mRowBytes;
        int64_t next = s + 1;
        // Example: 100 rows of 100 bytes at 30 per strip, with offsets 8, 3008, 6008 and 9008,
        // become one read of 10000 bytes at 8. A gap or a jump back ends the run, and the outer
        // loop starts a new one.
        while (next < strips && mStripOffsets[static_cast<std::size_t>(next)] == start + bytes
               && bytes == (next - s) * stripBytes) {
            bytes += std::min<int64_t>(mRowsPerStrip, mHeight - next * mRowsPerStrip) * mRowBytes;
            ++next;
        }
        readAt(start, bytes, out);
        out += bytes;
        s = next;
    }

    const int64_t total = static_cast<int64_t>(mHeight) * mRowBytes;
    if (mBitsPerSample == 16) {
        uint16_t* values = reinterpret_cast<uint16_t*>(destination);
        const int64_t n = total / 2;
        // Has to precede the range scan, which would otherwise compare values with their bytes
        // reversed, such as 0x3412 for 0x1234.
        if (mSwap) {
            for (int64_t i = 0; i < n; ++i)
                values[i] = static_cast<uint16_t>(values[i] << 8 | values[i] >> 8);
        }
        uint16_t lo = 65535, hi = 0;
        for (int64_t i = 0; i < n; ++i) {
            lo = std::min(lo, values[i]);
            hi = std::max(hi, values[i]);
        }
        mSampleMin = lo;
        mSampleMax = hi;
    } else {
        uint8_t lo = 255, hi = 0;
        for (int64_t i = 0; i < total; ++i) {
            lo = std::min(lo, destination[i]);
            hi = std::max(hi, destination[i]);
        }
        mSampleMin = lo;
        mSampleMax = hi;
    }
}

void TIFFRead::readGrayResponse()
{
    uint32_t unit = 0;
    // The unit is a negative power of ten: 3 gives a factor of 0.001. A missing unit means
    // hundredths.
    if (shortOrLong(findTag(kGrayResponseUnit), unit))
        mUnitFactor = static_cast<float>(std::pow(10.0, -static_cast<double>(unit)));
    else
        mUnitFactor = 0.01f;

    const Entry* e = findTag(kGrayResponseCurve);
    if (!e)
        return;
    if (e->count < 256)
        fail(withName("The gray response curve is too short in %1"));
    const std::vector<uint8_t> bytes = readBytes(long0(*e), static_cast<qint64>(e->count) * 2);
    std::vector<uint16_t> curve(e->count);
    bool allZero = true;
    for (uint32_t i = 0; i < e->count; ++i) {
        curve[i] = get16(bytes.data() + 2 * i);
        allZero = allZero && curve[i] == 0;
    }
    if (allZero)
        fail(withName("Gray response curve is null in %1"));
    const uint32_t count = e->count;
    if (count != 256 && count != 1024 && count != 4096 && count != 65536)
        fail(QString::fromLatin1("Gray Response Curve size(%1) in %2 is unsupported.  only sizes 256, 1024, 4096, "
                                 "and 65536 are supported.")
                 .arg(count)
                 .arg(mFileName));
    // Refuses a mismatch in both directions: an 8-bit file with 1024 entries, and a deeper file
    // with 256.
    if ((mBitsPerPixel == 8) != (count == 256))
        fail(QString::fromLatin1(
                 "Gray Response Curve size(%1) in %2 is unsupported.  an 8-bit file must have a 256 element GRC.")
                 .arg(count)
                 .arg(mFileName));
    // The curve length replaces the number of storable values, so 4096 entries make 4095 the top
    // value for the image maximum and for inversion.
    mStoredValues = count;
    mGrayResponse = std::move(curve);
}

void TIFFRead::makePaletteTable()
{
    if (mBitsPerPixel != 8)
        fail(QString::fromLatin1("Unsupported format in %1\n   This is a %2 bit palette color image.\n   Only 8 bit "
                                 "images of this type are supported.\n")
                 .arg(mFileName)
                 .arg(mBitsPerPixel));
    const Entry* e = findTag(kColorMap);
    if (!e)
        fail(withName("Tiff header error in %1\n   This is a palette color image requiring a\n   color map but the "
                      "color map is missing.\n"));
    const std::vector<uint8_t> bytes = readBytes(long0(*e), 768 * 2);
    int grey[256];
    int largest = 0;
    for (int i = 0; i < 256; ++i) {
        // The map holds 256 reds, then 256 greens, then 256 blues: index 5 uses entries 5, 261 and
        // 517.
        const double r = get16(bytes.data() + 2 * i);
        const double g = get16(bytes.data() + 2 * (256 + i));
        const double b = get16(bytes.data() + 2 * (512 + i));
        grey[i] = static_cast<int>(std::lround(mColourWeights[0] * r + mColourWeights[1] * g + mColourWeights[2] * b));
        largest = std::max(largest, grey[i]);
    }
    mScalingTable.resize(256);
    for (int i = 0; i < 256; ++i) {
        // Maps may hold 8-bit or 16-bit intensities. When no grey reaches 256 the values serve as
        // bytes; otherwise the high byte is taken, so 51400 (0xC8C8) becomes 200, or 55 when
        // inverted. One choice for the whole map keeps its entries comparable.
        int byte = largest < 256 ? (grey[i] & 0xFF) : ((grey[i] >> 8) & 0xFF);
        if (mInvertValues)
            byte = 255 - byte;
        mScalingTable[static_cast<std::size_t>(i)] = static_cast<uint8_t>(byte);
    }
}

// For one 16-bit sample per pixel, samples and pixels may be the same memory, because each value
// is read before its own slot is written. The 8-bit paths write two bytes per pixel and need a
// separate source, which createScanImage provides.
void TIFFRead::convertSamples(const uint8_t* samples, uint16_t* pixels) const
{
    const int spp = mSamplesPerPixel;
    if (mPalette) {
        if (mScalingTable.size() != 256)
            fail(QStringLiteral("mReadImageDataScaled(): expect m_scaling_table."));
        if (spp != 1)
            fail(QStringLiteral("mReadImageDataScaled(): multiple samples per pixel not supported."));
        if (mBitsPerPixel != 8)
            fail(QStringLiteral("mReadImageDataScaled(): only 8-bit pixels supported."));
        const uint8_t* table = mScalingTable.data();
        for (int64_t i = 0; i < mPixelCount; ++i)
            pixels[i] = table[samples[i]];
        return;
    }
    if (mSampleBits[0] == 8) {
        uint16_t table[256];
        for (int v = 0; v < 256; ++v)
            table[v] = static_cast<uint16_t>(mInvertValues ? 255 - v : v);
        if (spp == 1) {
            for (int64_t i = 0; i < mPixelCount; ++i)
                pixels[i] = table[samples[i]];
        } else if (mColour && spp == 3) {
            const double wr = mColourWeights[0], wg = mColourWeights[1], wb = mColourWeights[2];
            for (int64_t i = 0; i < mPixelCount; ++i) {
                const uint8_t* p = samples + i * 3;
                // The sum is truncated, so pure red gives 0.33 * 255 = 84.15 and hence 84. The cap
                // on the next line keeps the index inside the table.
                const int grey = static_cast<int>(wr * p[0] + wg * p[1] + wb * p[2]);
                pixels[i] = table[std::min(grey, 255)];
            }
        } else {
            for (int64_t i = 0; i < mPixelCount; ++i)
                pixels[i] = table[samples[i * spp]];
        }
        return;
    }
    if (mSampleBits[0] != 16)
        fail(QStringLiteral("mReadImageDataUnscaled(): expect 16 bits per sample."));
    const uint16_t* values = reinterpret_cast<const uint16_t*>(samples);
    const uint32_t top = mStoredValues - 1;
    if (spp == 1 && !mInvertValues) {
        if (values != pixels)
            std::memcpy(pixels, values, static_cast<std::size_t>(mPixelCount) * 2);
        return;
    }
    // Values beyond the stored range invert to 0 instead of wrapping.
    for (int64_t i = 0; i < mPixelCount; ++i) {
        // With 4096 stored values top is 4095: 4000 inverts to 95, and 5000 to 0.
        const uint32_t v = values[i * spp];
        pixels[i] = static_cast<uint16_t>(mInvertValues ? (v >= top ? 0 : top - v) : v);
    }
}

void TIFFRead::applyMolDynScaler(ImageFileData& image)
{
    // The 4095 maximum needs both the declared maximum and the largest sample read to be below
    // 4096; a single sample of 5000 leaves it at 65535.
    uint16_t maximum = 65535;
    if (mBitsPerPixel <= 8)
        maximum = 255;
    else if (mMaxSampleValue < 4096 && mSampleMax < 4096)
        maximum = 4095;
    image.rawImage->setMaxValue(maximum);

    const bool opticalDensity = mMdUnits.left(4).compare(QLatin1String("O.D."), Qt::CaseInsensitive) == 0;
    int32_t mode = 4;
    uint32_t numerator = 0, denominator = 0;
    bool pair = false;
    // The pairs are defaults for a file whose own scale has a zero denominator. A tag not listed,
    // including the initial -1, gets a pair only for optical density with a maximum of 255 or
    // 4095, for example 3 / 255, about 0.0118.
    switch (mMdFileTag) {
    case 0: mode = 0; numerator = 1; denominator = 13107; pair = true; break;
    case 1: mode = 2; numerator = 1526; denominator = 1000; pair = true; break;
    case 2: mode = 1; numerator = 1; denominator = 21471; pair = true; break;
    case 3: mode = 3; numerator = 1526; denominator = 1000; pair = true; break;
    case 128: mode = 4; numerator = 1; denominator = 1000; pair = true; break;
    default:
        mode = 4;
        if (opticalDensity && maximum == 255) {
            numerator = 3; denominator = 255; pair = true;
        } else if (opticalDensity && maximum == 4095) {
            numerator = 1; denominator = 1000; pair = true;
        }
        break;
    }
    if (pair) {
        if (mMdScaleDenominator == 0) {
            mMdScaleNumerator = numerator;
            mMdScaleDenominator = denominator;
        }
        mMdScale = static_cast<double>(mMdScaleNumerator) / mMdScaleDenominator;
    }
    if (!(mode == 4 && mMdScale == 1.0))
        image.scaler.reset(new OstrelNative::RawImageMolDynScaler(mode, mMdScale));
    image.info.units = opticalDensity ? QStringLiteral("OD") : QStringLiteral("Int");
}

// Needs a successful open first. The steps build on each other: strip offsets give the sizes, the
// samples give the range, the gray response can change mStoredValues, and only then can the
// maximum, the scaler and the converted pixels be worked out.
ImageFileData TIFFRead::createScanImage()
{
    readStripOffsets();

    // The pixel memory is bounded by the file: every row was checked to lie in it.
    ImageFileData image;
    image.rawImage = OstrelNative::createRawImage(OstrelNative::ImageSize{mWidth, mHeight}, 65535);
    OstrelNative::RawImageClaim claim(*image.rawImage);
    uint16_t* pixels = claim.data();
    // One 16-bit sample per pixel already has the layout of the result, so it is read straight
    // into the pixel memory without a second buffer.
    const bool inPlace = mBitsPerSample == 16 && mSamplesPerPixel == 1;
    std::unique_ptr<uint8_t[]> buffer;
    uint8_t* samples = reinterpret_cast<uint8_t*>(pixels);
    if (!inPlace) {
        buffer.reset(new uint8_t[static_cast<std::size_t>(mRowBytes * mHeight)]);
        samples = buffer.get();
    }
    readSamples(samples);
    // An image whose samples are all equal, zero or not, is refused. For a palette image this
    // judges the indices.
    if (mSampleMax < 1 || mSampleMax == mSampleMin)
        fail(withName("%1 is blank."));

    readGrayResponse();

    const uint16_t top = static_cast<uint16_t>(mStoredValues - 1);
    image.rawImage->setMaxValue(top);
    image.rawImage->setDataCeiling(top);
    image.info.widthMm = mWidthMm;
    image.info.heightMm = mHeightMm;
    image.info.sizeUnknown = mSizeUnknown != 0;

    if (mBitsPerSample > 16)
        fail(QStringLiteral("Unsupported bit depth (> 16)"));

    if (mHasDate) {
        const qint64 seconds = mDate.toSecsSinceEpoch();
        // Seconds since 1970 in 32 unsigned bits reach into 2106. Dates outside that range become
        // 0, the same as no date.
        image.info.creationDate = seconds > 0 && seconds <= UINT32_MAX ? static_cast<uint32_t>(seconds) : 0;
    } else {
        image.info.creationDate = 0;
    }

    if (mPalette) {
        makePaletteTable();
    } else {
        if (mIsMolDyn)
            applyMolDynScaler(image);
        else if (!mGrayResponse.empty())
            image.scaler.reset(new OstrelNative::RawImageGrayResponseScaler(
                mGrayResponse.data(), static_cast<int32_t>(mGrayResponse.size()), mUnitFactor));
        image.rawImage->setZeroIsBlack(mZeroIsBlack);
    }
    convertSamples(samples, pixels);

    // Units set by applyMolDynScaler are kept. Otherwise a curve with a factor such as 0.01 gives
    // OD, while a factor of 1 or no curve gives Int.
    if (image.info.units.isEmpty())
        image.info.units = !mGrayResponse.empty() && mUnitFactor < 1.0f ? QStringLiteral("OD") : QStringLiteral("Int");
    image.rawImage->setModified(false);
    return image;
}

void TIFFRead::addAttributes(ImageFileData& image) const
{
    if (mHasSoftware)
        image.info.program = mSoftware;
    if (mHasInstrumentText)
        image.info.imager = mInstrumentText;
}

ImageFileData readTiffImage(const QString& path)
{
    TIFFRead reader;
    // With raiseErrors true an unusable file throws, so the result code needs no check.
    reader.open(path, true);
    ImageFileData image = reader.createScanImage();
    reader.addAttributes(image);
    image.name = QFileInfo(path).completeBaseName();
    return image;
}
