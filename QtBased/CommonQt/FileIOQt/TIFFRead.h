// The program's own TIFF reader. One uncompressed image in strips, in either
// byte order (8-bit and 16-bit grey, 8-bit palette, 24-bit colour), becomes
// 16-bit grey values with the physical size, texts and value scaler the file
// carries, including what older laboratory programs stored in private tags.
// The file is hostile input: every count, offset and size it holds is checked
// in 64-bit arithmetic against the file before anything is allocated or read,
// and a read that comes back short is an error.
#pragma once

#include "ImageFileData.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QFile;

class TIFFRead
{
public:
    // One directory entry as stored: its four value bytes are kept in the
    // file's byte order and decoded when a tag is used.
    struct Entry
    {
        uint16_t tag = 0;
        uint16_t type = 0;
        uint32_t count = 0;
        uint8_t value[4] = {0, 0, 0, 0};
    };

    TIFFRead();
    virtual ~TIFFRead();
    TIFFRead(const TIFFRead&) = delete;
    TIFFRead& operator=(const TIFFRead&) = delete;

    // Opens the file and takes its tags; no pixels are read. Answers 0, or -1
    // for an empty, too short or unopenable file when raiseErrors is false;
    // every other check throws TIFFException.
    int open(const QString& path, bool raiseErrors);

    // Builds the image from the opened file and reads its pixels.
    ImageFileData createScanImage();
    // The Software and instrument texts, when the file has them.
    void addAttributes(ImageFileData& image) const;

    bool isMolDyn() const { return mIsMolDyn; }
    bool hasSorvelleTable() const { return mHasSorvelle; }
    int32_t width() const { return mWidth; }
    int32_t height() const { return mHeight; }
    float widthMm() const { return mWidthMm; }
    float heightMm() const { return mHeightMm; }
    bool sizeUnknown() const { return mSizeUnknown != 0; }
    bool hasSoftware() const { return mHasSoftware; }
    const QString& software() const { return mSoftware; }
    bool hasInstrumentText() const { return mHasInstrumentText; }
    const QString& instrumentText() const { return mInstrumentText; }
    bool hasDate() const { return mHasDate; }
    const QDateTime& date() const { return mDate; }
    bool fromOptimas() const { return mFromOptimas; }
    bool fromMaker() const { return mFromMaker; }
    bool zeroIsBlack() const { return mZeroIsBlack; }
    int bitsPerPixel() const { return mBitsPerPixel; }
    int bitsPerSample() const { return mBitsPerSample; }
    int samplesPerPixel() const { return mSamplesPerPixel; }
    uint32_t maxSampleValue() const { return mMaxSampleValue; }
    int32_t mdFileTag() const { return mMdFileTag; }

private:
    [[noreturn]] void fail(const QString& message) const;
    QString withName(const char* text) const;

    uint16_t get16(const uint8_t* p) const;
    uint32_t get32(const uint8_t* p) const;
    uint16_t short0(const Entry& e) const { return get16(e.value); }
    uint16_t short1(const Entry& e) const { return get16(e.value + 2); }
    uint32_t long0(const Entry& e) const { return get32(e.value); }
    // The value of a tag that may be SHORT or LONG; false for any other type.
    bool shortOrLong(const Entry* e, uint32_t& value) const;

    // Reads exactly `length` bytes at `offset`; refuses a range outside the file.
    void readAt(qint64 offset, qint64 length, void* destination) const;
    std::vector<uint8_t> readBytes(qint64 offset, qint64 length) const;

    std::vector<Entry> readTagTable(qint64 offset, qint64 count, const char* readError) const;
    const Entry* findTag(uint16_t tag) const;
    const Entry* findMdTag(uint16_t tag) const;
    // The text of an ASCII tag of more than four characters, at most `limit`
    // bytes, up to its first zero byte; null for any other entry.
    QString readText(const Entry* e, int limit) const;

    void readHeader();
    void readTagTables();
    void readTexts();
    void readDimensions();
    void readPhotometric();
    void readSampleLayout();
    void readCompression();
    void readResolution();
    void readMolDynTags();
    bool readSorvelleTable();

    // Strip offsets, checked to hold every row inside the file.
    void readStripOffsets();
    // Reads every row into `destination` (height x row bytes) in file order,
    // converting 16-bit samples to host order; keeps the sample range.
    void readSamples(uint8_t* destination);
    void readGrayResponse();
    void makePaletteTable();
    void convertSamples(const uint8_t* samples, uint16_t* pixels) const;
    void applyMolDynScaler(ImageFileData& image);

    // The open file.
    std::unique_ptr<QFile> mFile;
    qint64 mFileSize = 0;
    QString mPath;
    QString mFileName;
    bool mBigEndian = false;
    bool mSwap = false;

    std::vector<Entry> mTags;

    QString mSoftware;
    bool mHasSoftware = false;
    bool mHasDate = false;
    QDateTime mDate;
    QString mInstrumentText;
    bool mHasInstrumentText = false;

    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int64_t mPixelCount = 0;

    float mWidthMm = 0.0f;
    float mHeightMm = 0.0f;
    int32_t mSizeUnknown = 0;

    bool mFromOptimas = false;
    bool mFromMaker = false;
    bool mPalette = false;
    bool mColour = false;
    bool mInvertValues = false;
    bool mZeroIsBlack = true;

    uint16_t mSamplesPerPixel = 1;
    uint16_t mSampleBits[3] = {0, 0, 0};
    int mBitsPerPixel = 0;
    int mBitsPerSample = 0;
    uint32_t mStoredValues = 0;

    uint32_t mRowsPerStrip = 0;
    uint32_t mMaxSampleValue = 0;
    std::vector<uint32_t> mStripOffsets;
    int64_t mRowBytes = 0;

    std::vector<uint16_t> mGrayResponse;
    float mUnitFactor = 0.01f;

    std::vector<uint8_t> mScalingTable;

    bool mIsMolDyn = false;
    std::vector<Entry> mMdTags;
    uint32_t mNextDirectory = 0;
    int32_t mMdFileTag = -1;
    uint32_t mMdScaleNumerator = 0;
    uint32_t mMdScaleDenominator = 0;
    double mMdScale = 0.0;
    QString mMdUnits;

    std::vector<Entry> mSorvelleTags;
    bool mHasSorvelle = false;

    uint32_t mSampleMin = 0;
    uint32_t mSampleMax = 0;

    double mColourWeights[3] = {0.33, 0.45, 0.22};
};

// 0 when the file is no TIFF the reader accepts, 2 for a Molecular Dynamics
// file, 3 for a file with a Sorvelle tag table, 1 for any other. Reads no pixels.
int tiffFileKind(const QString& path);

// Reads one image; throws TIFFException (or another library exception).
ImageFileData readTiffImage(const QString& path);
