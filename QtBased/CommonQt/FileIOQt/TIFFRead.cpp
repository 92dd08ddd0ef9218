/*
 * Parses the directories of a TIFF file and works out how its pixels are to be understood: size,
 * sample layout, polarity, physical size, instrument and vendor tables; the pixels themselves are
 * not read here. open() runs the steps in a fixed order, since the header sets the byte order for
 * every later number and the sorted tag tables serve all later lookups. The steps share their
 * results through members, and a later one may overrule an earlier one, as the Sorvelle table does
 * with the instrument text. Malformed content ends in fail(), which throws. tiffFileKind() uses
 * the same parse merely to classify a file.
 */
#include "TIFFRead.h"

#include "TIFFException.h"
#include "system/DebugTrace.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// These numbers are part of the file format and are compared with the type read from an entry, so
// they must not be renumbered.
enum FieldType : uint16_t {
    kByte = 1,
    kAscii = 2,
    kShort = 3,
    kLong = 4,
    kRational = 5,
    kSByte = 6,
    kUndefined = 7,
    kSShort = 8,
    kSLong = 9,
    kSRational = 10,
    kFloat = 11,
    kDouble = 12,
};

// Tag numbers as stored in the file. The kMd tags are looked up in both directories through
// findMdTag(), the others in the first one only.
enum Tag : uint16_t {
    kImageWidth = 256,
    kImageLength = 257,
    kBitsPerSample = 258,
    kCompression = 259,
    kPhotometric = 262,
    kMake = 271,
    kModel = 272,
    kSamplesPerPixel = 277,
    kMaxSampleValue = 281,
    kXResolution = 282,
    kYResolution = 283,
    kResolutionUnit = 296,
    kSoftware = 305,
    kDateTime = 306,
    kMdFileTag = 33445,
    kMdScalePixel = 33446,
    kMdFileUnits = 33452,
    kSorvelleTable = 36864,
};

// Equals 25.4 / 300, that is 300 pixels per inch.
constexpr double kDefaultMmPerPixel = 0.084666667;

bool startsWith(const QString& text, const char* prefix, Qt::CaseSensitivity cs)
{
    return text.startsWith(QLatin1String(prefix), cs);
}
} // namespace

TIFFRead::TIFFRead() = default;

TIFFRead::~TIFFRead()
{
    if (mFile)
        mFile->close();
}

// Does not return. Callers count on that: they dereference a tag or use a range right after the
// check, without a return of their own.
void TIFFRead::fail(const QString& message) const
{
    throw TIFFException(message);
}

// The text must contain %1, which receives the bare file name. That name is set only once open()
// has accepted the file's size, so the earlier messages there use the path.
QString TIFFRead::withName(const char* text) const
{
    return QString::fromLatin1(text).arg(mFileName);
}

// Valid only after readHeader() has set the byte order. The bytes 01 02 give 0x0102 in a
// big-endian file and 0x0201 otherwise.
uint16_t TIFFRead::get16(const uint8_t* p) const
{
    return mBigEndian ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
}

uint32_t TIFFRead::get32(const uint8_t* p) const
{
    // Each byte is widened before its shift; a byte of 128 or more shifted by 24 would not fit a
    // signed int.
    if (mBigEndian)
        return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16
               | static_cast<uint32_t>(p[2]) << 8 | p[3];
    return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8
           | p[0];
}

// Leaves the value untouched when the tag is missing or has another type. Callers use this to
// preset a default, such as 1 sample per pixel.
bool TIFFRead::shortOrLong(const Entry* e, uint32_t& value) const
{
    if (!e)
        return false;
    if (e->type == kShort) {
        value = short0(*e);
        return true;
    }
    if (e->type == kLong) {
        value = long0(*e);
        return true;
    }
    return false;
}

void TIFFRead::readAt(qint64 offset, qint64 length, void* destination) const
{
    if (length <= 0)
        return;
    // A range the file cannot hold is refused before anything is read.
    if (offset < 0 || offset > mFileSize || length > mFileSize - offset)
        fail(withName("Read error for %1"));
    if (!mFile->seek(offset))
        fail(withName("Seek error reading %1"));
    char* out = static_cast<char*>(destination);
    qint64 done = 0;
    // A read may deliver fewer bytes than asked, so it is repeated until the range is complete; an
    // end of file or an error before that is a failure.
    while (done < length) {
        const qint64 got = mFile->read(out + done, length - done);
        if (got <= 0)
            fail(withName("Read error for %1"));
        done += got;
    }
}

// Checks the range itself although readAt() does so again: the length often comes from the file,
// and a tiny file announcing 4 GiB must be refused before the memory is allocated.
std::vector<uint8_t> TIFFRead::readBytes(qint64 offset, qint64 length) const
{
    if (offset < 0 || length < 0 || offset > mFileSize || length > mFileSize - offset)
        fail(withName("Read error for %1"));
    std::vector<uint8_t> bytes(static_cast<std::size_t>(length));
    readAt(offset, length, bytes.data());
    return bytes;
}

// Returns 0, or -1 when the file cannot be opened and raiseErrors is false. The flag covers only
// the steps up to opening; errors in the content throw in both cases.
int TIFFRead::open(const QString& path, bool raiseErrors)
{
    mPath = path;
    const QFileInfo info(path);
    const qint64 size = info.exists() ? info.size() : 0;
    // A missing file and an empty one are treated alike.
    if (size == 0) {
        if (raiseErrors)
            fail(QString::fromLatin1("Error reading %1").arg(path));
        return -1;
    }
    // The TIFF header alone takes 8 bytes.
    if (size <= 7) {
        if (raiseErrors)
            fail(QString::fromLatin1("%1 is too short to be a Tiff file.").arg(path));
        return -1;
    }
    mFileSize = size;
    mFileName = info.fileName();
    mFile.reset(new QFile(path));
    if (!mFile->open(QIODevice::ReadOnly)) {
        // The reason is fetched before reset() destroys the file object that holds it.
        const QString reason = mFile->errorString();
        mFile.reset();
        if (raiseErrors)
            fail(QString::fromLatin1("Error reading %1\n%2").arg(path, reason));
        return -1;
    }

    // Keep this order. readCompression() needs the value count from readSampleLayout(),
    // readResolution() needs the dimensions and the instrument text, and readMolDynTags() supplies
    // an instrument text only if readTexts() found none.
    readHeader();
    readTagTables();
    readTexts();
    readDimensions();
    readPhotometric();
    readSampleLayout();
    readCompression();
    readResolution();
    readMolDynTags();
    readSorvelleTable();
    return 0;
}

void TIFFRead::readHeader()
{
    uint8_t header[4];
    readAt(0, 4, header);
    if (header[0] == 'M' && header[1] == 'M')
        mBigEndian = true;
    else if (header[0] == 'I' && header[1] == 'I')
        mBigEndian = false;
    else
        fail(withName("%1 has an incorrect Tiff endian."));
    mSwap = mBigEndian; // the host is little-endian
    // Tested after the byte order is known: the bytes 2A 00 are 42 in a little-endian file but
    // 10752 when read the other way.
    if (get16(header + 2) != 42)
        fail(withName("%1 has an incorrect Tiff version."));
}

// Reads the 12-byte entries that follow the 2-byte count at the offset. Both callers take the
// count from a 16-bit field, so the buffer stays below 800 KB.
std::vector<TIFFRead::Entry> TIFFRead::readTagTable(qint64 offset, qint64 count, const char* readError) const
{
    std::vector<uint8_t> raw(static_cast<std::size_t>(count * 12));
    if (count > 0) {
        if (offset + 2 + count * 12 > mFileSize || !mFile->seek(offset + 2)
            || mFile->read(reinterpret_cast<char*>(raw.data()), count * 12) != count * 12)
            fail(withName(readError));
    }
    std::vector<Entry> entries(static_cast<std::size_t>(count));
    for (qint64 i = 0; i < count; ++i) {
        const uint8_t* p = raw.data() + i * 12;
        Entry& e = entries[static_cast<std::size_t>(i)];
        e.tag = get16(p);
        e.type = get16(p + 2);
        e.count = get32(p + 4);
        // Kept as raw bytes, because only type and count tell whether they are the value itself or
        // the offset of a longer one.
        std::memcpy(e.value, p + 8, 4);
        // An entry of unknown type is reported but kept; the readers that test the type pass over
        // it.
        if (e.type >= 13)
            debugTrace("Unknown tiff tag: ttype %d  dtype %d  count %d\n", e.tag, e.type, static_cast<int>(e.count));
    }
    // The lookups are binary searches and need sorted tags, which a file may not provide. The
    // stable sort keeps duplicates in file order, so the first one in the file is the one found.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    return entries;
}

void TIFFRead::readTagTables()
{
    uint8_t bytes[4];
    readAt(4, 4, bytes);
    // Held in 64 bits so that the sums below cannot wrap for an offset near 4 GiB. A table at
    // offset 8 with 10 entries needs 130 bytes, and the link to the next directory follows at 130.
    const qint64 offset = get32(bytes);
    if (mFileSize < offset + 2)
        fail(withName("%1 has an invalid Tiff header.\n    The tag table cannot be found."));
    readAt(offset, 2, bytes);
    const qint64 count = get16(bytes);
    if (mFileSize < count * 12 + offset + 2)
        fail(withName("%1 has an invalid tags table."));
    mTags = readTagTable(offset, count, "Error reading Tiff tags for %1");

    // A file that ends right after its entries simply has no second table.
    const qint64 nextAt = offset + 2 + count * 12;
    if (nextAt + 4 > mFileSize)
        return;
    readAt(nextAt, 4, bytes);
    mNextDirectory = get32(bytes);
    if (mNextDirectory == 0)
        return;
    // Only this one further directory is read; a link at its end is not followed. If it is
    // damaged, the whole open fails.
    const qint64 next = mNextDirectory;
    if (mFileSize < next + 2)
        fail(withName("Invalid MD Tiff tags in %1"));
    readAt(next, 2, bytes);
    const qint64 mdCount = get16(bytes);
    if (mFileSize < mdCount * 12 + next + 2)
        fail(withName("Invalid MD Tiff tags in %1"));
    mMdTags = readTagTable(next, mdCount, "Error reading MD Tiff tags in %1");
}

// Gives null for a missing tag. The pointer leads into mTags and lasts only as long as that table
// is unchanged.
const TIFFRead::Entry* TIFFRead::findTag(uint16_t tag) const
{
    const auto it = std::lower_bound(mTags.begin(), mTags.end(), tag,
                                     [](const Entry& e, uint16_t t) { return e.tag < t; });
    return it != mTags.end() && it->tag == tag ? &*it : nullptr;
}

// The first directory wins when both hold the tag.
const TIFFRead::Entry* TIFFRead::findMdTag(uint16_t tag) const
{
    if (const Entry* e = findTag(tag))
        return e;
    const auto it = std::lower_bound(mMdTags.begin(), mMdTags.end(), tag,
                                     [](const Entry& e, uint16_t t) { return e.tag < t; });
    return it != mMdTags.end() && it->tag == tag ? &*it : nullptr;
}

QString TIFFRead::readText(const Entry* e, int limit) const
{
    // A null result means there is no usable text. Up to 4 bytes would lie in the entry itself
    // instead of at an offset, so such short texts count as missing.
    if (!e || e->type != kAscii || e->count <= 4)
        return QString();
    const qint64 length = std::min<qint64>(e->count, limit);
    const std::vector<uint8_t> bytes = readBytes(long0(*e), length);
    // The text ends at its first zero byte, or at the bytes read if there is none.
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    return QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(end - bytes.begin()));
}

namespace {
// "yyyy:MM:dd hh:mm:ss"; a missing or unreadable part counts as 0.
QDateTime parseTiffDate(const QString& text)
{
    const char delimiters[] = {':', ':', ' ', ':', ':', '\n'};
    int parts[6] = {0, 0, 0, 0, 0, 0};
    int position = 0;
    // A part without its delimiter takes the rest of the text, and the position then lies past the
    // end and stops the loop. "2024:05:17" thus gives that day at 00:00:00.
    for (int i = 0; i < 6 && position <= text.size(); ++i) {
        int end = text.indexOf(QLatin1Char(delimiters[i]), position);
        if (end < 0)
            end = text.size();
        parts[i] = text.mid(position, end - position).trimmed().toInt();
        position = end + 1;
    }
    return QDateTime(QDate(parts[0], parts[1], parts[2]), QTime(parts[3], parts[4], parts[5]), Qt::LocalTime);
}
} // namespace

void TIFFRead::readTexts()
{
    // Software comes first, because a maker recognised here keeps the make out of the instrument
    // text further down.
    const QString software = readText(findTag(kSoftware), 255);
    if (!software.isNull()) {
        mSoftware = software;
        mHasSoftware = true;
        mFromOptimas = startsWith(software, "OPTIMAS", Qt::CaseInsensitive);
        mFromMaker = startsWith(software, "VARNEL", Qt::CaseInsensitive);
    }
    const QString date = readText(findTag(kDateTime), 128);
    if (!date.isNull()) {
        // A text that forms no valid date counts as no date at all.
        const QDateTime parsed = parseTiffDate(date);
        if (parsed.isValid()) {
            mDate = parsed;
            mHasDate = true;
        }
    }
    const QString make = readText(findTag(kMake), 127);
    if (!make.isNull()) {
        // TIFFImageWriter stores "Varnel Laboratories" as the make, so its files are recognised
        // here and their instrument text consists of the model alone.
        if (startsWith(make, "VARNEL", Qt::CaseInsensitive))
            mFromMaker = true;
        if (!mFromMaker) {
            mInstrumentText = make;
            mHasInstrumentText = true;
            if (startsWith(make, "Molecular Dynamics", Qt::CaseInsensitive))
                mIsMolDyn = true;
        }
    }
    const QString model = readText(findTag(kModel), 127);
    if (!model.isNull()) {
        // With a foreign make the result reads "Make  Model", so later prefix tests see the make
        // first.
        if (!mInstrumentText.isEmpty())
            mInstrumentText += QLatin1String("  ");
        mInstrumentText += model;
        mHasInstrumentText = true;
    }
}

void TIFFRead::readDimensions()
{
    uint32_t width = 0, height = 0;
    if (!shortOrLong(findTag(kImageWidth), width))
        fail(withName("The X dimension is missing in %1"));
    if (!shortOrLong(findTag(kImageLength), height))
        fail(withName("The Y dimension is missing in %1"));
    // The fields are unsigned 32-bit numbers but the members are signed, so larger values are
    // refused before the casts.
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX)
        fail(QString::fromLatin1("%1 has an invalid image size (%2 x %3).").arg(mFileName).arg(width).arg(height));
    mWidth = static_cast<int32_t>(width);
    mHeight = static_cast<int32_t>(height);
    // Multiplied in 64 bits: 100000 x 100000 pixels would overflow 32.
    mPixelCount = static_cast<int64_t>(mWidth) * mHeight;
}

void TIFFRead::readPhotometric()
{
    uint32_t value = 0;
    if (!shortOrLong(findTag(kPhotometric), value)) {
        mZeroIsBlack = true;
        return;
    }
    // In TIFF, 0 means that zero is white, 1 that zero is black, 2 is RGB and 3 a palette. Other
    // codes are refused, such as 4 for a transparency mask.
    switch (value) {
    case 0: mZeroIsBlack = false; break;
    case 1: mZeroIsBlack = true; break;
    case 2: mColour = true; mInvertValues = true; mZeroIsBlack = false; break;
    case 3: mPalette = true; mInvertValues = true; mZeroIsBlack = false; break;
    default: fail(QString::fromLatin1("Unsupported Photometric Interpretation. (%1)").arg(value));
    }
}

void TIFFRead::readSampleLayout()
{
    uint32_t samples = 1;
    // A missing tag leaves the preset of one sample.
    if (shortOrLong(findTag(kSamplesPerPixel), samples)) {
        if (samples > 3)
            fail(QString::fromLatin1("%1 has too many samples/pixel (%2).\n   Up to 3 are supported.")
                     .arg(mFileName)
                     .arg(samples));
        if (samples == 0)
            fail(withName("%1 has no samples per pixel."));
    }
    mSamplesPerPixel = static_cast<uint16_t>(samples);

    const Entry* bits = findTag(kBitsPerSample);
    if (!bits)
        fail(withName("The BitsPerSample tag is missing in %1"));
    if (bits->type != kShort)
        fail(withName("The BitsPerSample tag is not a short in %1"));
    // The reader keeps three sample sizes; a longer list cannot be a supported image.
    if (bits->count == 0 || bits->count > 3)
        fail(QString::fromLatin1("The BitsPerSample count (%1) is invalid in %2").arg(bits->count).arg(mFileName));
    if (bits->count == 1) {
        const uint16_t value = short0(*bits);
        if (value == 8) {
            mBitsPerPixel = 8;
            mBitsPerSample = 8;
            mStoredValues = 256;
        } else if (value == 16) {
            mBitsPerPixel = 16;
            mBitsPerSample = 16;
            mStoredValues = 65536;
        } else {
            fail(QString::fromLatin1("%1 is a %2 a bit image.\n  Only 8 and 16 bit images may be loaded.")
                     .arg(mFileName)
                     .arg(value));
        }
        mSampleBits[0] = value;
        return;
    }
    // Two shorts fit into the entry's four value bytes; three need six bytes and lie at an offset
    // in the file.
    if (bits->count == 2) {
        mSampleBits[0] = short0(*bits);
        mSampleBits[1] = short1(*bits);
    } else {
        uint8_t values[6];
        readAt(long0(*bits), 6, values);
        for (int i = 0; i < 3; ++i)
            mSampleBits[i] = get16(values + 2 * i);
    }
    for (uint32_t i = 0; i < bits->count; ++i) {
        if (mSampleBits[i] != 8)
            fail(withName("Only 24-bit rgb color is supported in %1"));
    }
    mBitsPerPixel = 24;
    mBitsPerSample = 8;
    mStoredValues = 256;
}

void TIFFRead::readCompression()
{
    uint32_t compression = 1;
    // A missing tag counts as uncompressed, but a tag that is present with an unexpected type is
    // refused, since its value cannot be told.
    if (const Entry* e = findTag(kCompression)) {
        if (!shortOrLong(e, compression) || compression != 1)
            fail(withName("%1 is compressed.\n  Only uncompressed images are supported."));
    }
    uint32_t maxSample = 0;
    shortOrLong(findTag(kMaxSampleValue), maxSample);
    // Without a stated maximum the sample size decides: 255 for 8 bits, 65535 for 16.
    mMaxSampleValue = maxSample != 0 ? maxSample : mStoredValues - 1;
}

void TIFFRead::readResolution()
{
    // Unit: millimetres per resolution unit, or a relative size.
    bool unitMissing = true;
    bool relative = false;
    double unit = 25.4;
    uint32_t unitValue = 0;
    // Unit 2 is the inch and 1 means no absolute unit. The remaining values, among them 3 for the
    // centimetre, count as 10 mm.
    if (shortOrLong(findTag(kResolutionUnit), unitValue)) {
        unitMissing = false;
        if (unitValue == 2)
            unit = 25.4;
        else if (unitValue == 1)
            relative = true;
        else
            unit = 10.0;
    }

    // A resolution with a zero numerator counts as missing (it would give an
    // infinite size).
    auto readRational = [this](uint16_t tag, uint32_t& n, uint32_t& d) {
        const Entry* e = findTag(tag);
        // On this exit the caller's numerator and denominator keep their preset zeros, which the
        // relative case below tests for.
        if (!e || e->type != kRational)
            return false;
        uint8_t bytes[8];
        readAt(long0(*e), 8, bytes);
        n = get32(bytes);
        d = get32(bytes + 4);
        return n != 0;
    };

    uint32_t nX = 0, dX = 0, nY = 0, dY = 0;
    const bool haveX = readRational(kXResolution, nX, dX);
    double widthMm = 0.0;
    // 3000 pixels at 300/1 per inch give 25.4 x 3000 x 1 / 300 = 254 mm. A zero denominator gives
    // 0 and leads to the default size.
    if (haveX)
        widthMm = relative ? 100.0 : unit * mWidth * dX / nX;
    if (!haveX || !(widthMm > 0.0))
        widthMm = mWidth * kDefaultMmPerPixel;

    bool haveY;
    // For OPTIMAS files the vertical resolution is not consulted; the horizontal one serves both
    // directions.
    if (mFromOptimas) {
        haveY = haveX;
        nY = nX;
        dY = dX;
    } else {
        haveY = readRational(kYResolution, nY, dY);
    }
    double heightMm = 0.0;
    if (haveY) {
        // Without an absolute unit only the proportions are known, so the width is set to 100 mm
        // and the height follows: 2000 x 1000 pixels at equal resolutions become 100 x 50 mm. A
        // zero term would make the ratio meaningless, and both sides then take the default.
        if (relative) {
            mSizeUnknown = 1;
            if (nX == 0 || dX == 0 || nY == 0 || dY == 0) {
                widthMm = mWidth * kDefaultMmPerPixel;
                heightMm = mHeight * kDefaultMmPerPixel;
            } else {
                heightMm = mHeight * (static_cast<double>(nX) / dX) * 100.0
                           / ((static_cast<double>(nY) / dY) * mWidth);
            }
        } else {
            mSizeUnknown = 0;
            heightMm = unit * mHeight * dY / nY;
        }
    }
    // A missing vertical resolution also ends here, because the height is still 0. Both sides are
    // reset together so that the proportions stay consistent; the negated tests catch NaN as well.
    if (!(widthMm > 0.0) || !(heightMm > 0.0) || !std::isfinite(widthMm) || !std::isfinite(heightMm)) {
        widthMm = mWidth * kDefaultMmPerPixel;
        heightMm = mHeight * kDefaultMmPerPixel;
        mSizeUnknown = 1;
    }
    if (!mHasInstrumentText)
        mSizeUnknown = 1;
    // Images whose instrument text starts with one of these names keep their computed size, but it
    // is marked as unknown.
    for (const char* older : {"Tolvar", "Orvix-S", "Quill", "Chemi"}) {
        if (startsWith(mInstrumentText, older, Qt::CaseSensitive))
            mSizeUnknown = 1;
    }
    // Larger than 14 x 17 inches: the resolution was meant per centimetre.
    if (unitMissing && (widthMm > 355.6 || heightMm > 431.8)) {
        // The size was computed with 25.4 mm per unit. Dividing by 2.54 gives what 10 mm would
        // have given: 508 mm becomes 200 mm.
        widthMm /= 2.54;
        heightMm /= 2.54;
        mSizeUnknown = 1;
    }
    mWidthMm = static_cast<float>(widthMm);
    mHeightMm = static_cast<float>(heightMm);
}

void TIFFRead::readMolDynTags()
{
    if (const Entry* e = findMdTag(kMdFileTag)) {
        uint32_t value = 0;
        // With another field type the four value bytes are taken as one 32-bit number, so the tag
        // still marks the file.
        if (!shortOrLong(e, value))
            value = long0(*e);
        mMdFileTag = static_cast<int32_t>(value);
        mIsMolDyn = true;
        // This runs after readResolution(), so a file that gets its instrument text only here
        // keeps its size marked as unknown.
        if (!mHasInstrumentText) {
            mInstrumentText = QStringLiteral("Molecular Dynamics (Imported)");
            mHasInstrumentText = true;
        }
    } else {
        // Marks a file without the tag; 0 could be a stored value.
        mMdFileTag = -1;
    }
    if (const Entry* e = findMdTag(kMdScalePixel)) {
        uint8_t bytes[8];
        readAt(long0(*e), 8, bytes);
        mMdScaleNumerator = get32(bytes);
        mMdScaleDenominator = get32(bytes + 4);
        // A zero denominator gives a scale of 0 instead of a division by zero.
        mMdScale = mMdScaleDenominator != 0 ? static_cast<double>(mMdScaleNumerator) / mMdScaleDenominator : 0.0;
    }
    if (const Entry* e = findMdTag(kMdFileUnits)) {
        std::vector<uint8_t> bytes;
        // Up to four characters lie in the entry itself, longer texts at an offset, of which at
        // most 32 bytes are read.
        if (e->count < 5)
            bytes.assign(e->value, e->value + std::min<uint32_t>(e->count, 4));
        else
            bytes = readBytes(long0(*e), std::min<uint32_t>(e->count, 32));
        const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
        mMdUnits = QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()),
                                       static_cast<int>(end - bytes.begin()));
    }
}

// Loads a table embedded as the value of one tag, built like a directory: a 16-bit count, then
// 12-byte entries. Returns false when there is none; a damaged table throws.
bool TIFFRead::readSorvelleTable()
{
    const Entry* e = findTag(kSorvelleTable);
    // A tag with a count of 1 is treated as if it were absent.
    if (!e || e->count == 1)
        return false;
    std::vector<uint8_t> bytes;
    qint64 offset = 0;
    if (e->count <= 4) {
        bytes.assign(e->value, e->value + e->count);
    } else {
        offset = long0(*e);
        bytes = readBytes(offset, e->count);
    }
    // Ends in fail() and so does not return, which the checks below rely on. Text found behind the
    // first two bytes is added to the message after the file name.
    auto invalid = [&]() {
        // Pointers, not a dereferenced end(): a table of fewer than three bytes has no text.
        const uint8_t* first = bytes.data();
        const uint8_t* last = first + bytes.size();
        const uint8_t* start = bytes.size() > 2 ? first + 2 : last;
        const uint8_t* end = std::find(start, last, uint8_t{0});
        const QString text = QString::fromLatin1(reinterpret_cast<const char*>(start), static_cast<int>(end - start));
        fail(QString::fromLatin1("%1%2 has an invalid Sorvelle tags table.").arg(mFileName, text));
    };
    // Must precede get16(), which reads two bytes.
    if (bytes.size() < 2)
        invalid();
    // Three entries need 38 bytes. A table held in the entry has at most 4, so it passes only with
    // a count of 0.
    const qint64 n = get16(bytes.data());
    // The table must lie inside the file and inside the bytes its tag announces.
    if (mFileSize < n * 12 + offset + 2 || static_cast<qint64>(bytes.size()) < n * 12 + 2)
        invalid();
    mSorvelleTags.resize(static_cast<std::size_t>(n));
    for (qint64 i = 0; i < n; ++i) {
        const uint8_t* p = bytes.data() + 2 + i * 12;
        Entry& s = mSorvelleTags[static_cast<std::size_t>(i)];
        s.tag = get16(p);
        s.type = get16(p + 2);
        s.count = get32(p + 4);
        std::memcpy(s.value, p + 8, 4);
    }
    // Sorted like the other tables, with duplicates left in file order.
    std::stable_sort(mSorvelleTags.begin(), mSorvelleTags.end(),
                     [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    mHasSorvelle = true;
    // Replaces any make and model found earlier. The physical size was already judged by the
    // earlier text.
    mInstrumentText = QStringLiteral("Sorvelle File (Imported)");
    mHasInstrumentText = true;
    return true;
}

// Returns 0 for a file this reader cannot open, 1 for an ordinary TIFF, 2 for a Molecular Dynamics
// file and 3 for one with a Sorvelle table. A file with both marks counts as 2.
int tiffFileKind(const QString& path)
{
    if (!QFileInfo::exists(path))
        return 0;
    // Even with raiseErrors off, open() throws on malformed or unsupported content. A compressed
    // TIFF therefore ends in the catch and gives 0.
    try {
        TIFFRead reader;
        if (reader.open(path, false) != 0)
            return 0;
        if (reader.isMolDyn())
            return 2;
        if (reader.hasSorvelleTable())
            return 3;
        return 1;
    } catch (...) {
        return 0;
    }
}
