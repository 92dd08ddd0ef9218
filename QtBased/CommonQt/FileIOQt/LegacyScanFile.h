// One older scan file as the import sees it: its path, its scan record and
// the values derived from it, and the claims the import holds on the record's
// buffers. The file itself is opened only while something is read from it:
// once to identify it, once to read the record, and again whenever the pixel
// plane must be mapped or read; the last user closes it each time.
#pragma once

#include "Container.h"
#include "LegacyScanRecord.h"

#include <cstdint>
#include <memory>
#include <string>

class LegacyScanFile
{
public:
    // The file, or null when it is not an importable scan file or cannot be
    // read; every failure of the reader ends here.
    static std::unique_ptr<LegacyScanFile> open(const std::string& path);
    // Releases the claims still held, then the record with its buffers.
    ~LegacyScanFile();
    LegacyScanFile(const LegacyScanFile&) = delete;
    LegacyScanFile& operator=(const LegacyScanFile&) = delete;

    const std::string& path() const { return mPath; }
    // The header segment held a scan record.
    bool hasScanRecord() const { return mRecord && mRecord->hasScn(); }
    LegacyScanRecord& record() { return *mRecord; }
    const LegacyScanRecord& record() const { return *mRecord; }
    // The imager model.
    std::string scannerText() const;
    // The description, or empty when it is blank.
    std::string descriptionText() const;

    bool is16Bit() const { return mIs16Bit; }
    // Display code of the quantity units, fixed when opened.
    int unitsCode() const { return mUnitsCode; }
    unsigned width() const { return mWidth; }
    unsigned height() const { return mHeight; }
    float widthCm() const { return mWidthCm; }
    float heightCm() const { return mHeightCm; }
    // When the scan was taken (seconds since 1970, UTC), read from the date
    // text as the local time of that day; 0 when the text holds no date.
    int64_t creationTime() const { return mCreationTime; }

    // The plane's samples (bytes_per_pix each); raises DovraException "Unable
    // to claim image buffer" when there is none, and the reader's exceptions
    // when it cannot be read or mapped.
    const uint8_t* claimPixels();
    void releasePixels();
    // Raises DovraException "Unable to claim gray response data" without a curve.
    const uint16_t* claimGrayResponse();
    void releaseGrayResponse();
    const uint16_t* claimQuantityTable();
    void releaseQuantityTable();

    int pixelClaims() const { return mPixelClaims; }
    int grayResponseClaims() const { return mGrayClaims; }
    int quantityTableClaims() const { return mQtyClaims; }

private:
    explicit LegacyScanFile(const std::string& path);
    Dovra::SFB_Handle& acquireHandle();
    void releaseHandle();

    std::string mPath;
    std::unique_ptr<LegacyScanRecord> mRecord;
    bool mIs16Bit = false;
    int mUnitsCode = 0;
    unsigned mWidth = 0;
    unsigned mHeight = 0;
    float mWidthCm = 0.0f;
    float mHeightCm = 0.0f;
    int mPixelClaims = 0;
    int mQtyClaims = 0;
    int mGrayClaims = 0;
    int64_t mCreationTime = 0;
    std::unique_ptr<Dovra::SFB_Handle> mHandle;
    int mHandleUsers = 0;
};
