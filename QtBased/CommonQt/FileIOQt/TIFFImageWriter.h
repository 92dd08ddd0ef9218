// The program's own TIFF writer: one grey image, uncompressed, one strip per
// row, little-endian, with the tags that carry its physical resolution, the
// instrument, the date and, for images with a value scaler, a gray response
// curve. Files are replaced safely: a failed write leaves any old file whole.
#pragma once

#include "ImageFileData.h"

#include <QFileDevice>
#include <QString>

#include <cstdint>
#include <memory>

class QIODevice;

// The image as it is, 16 bits per sample.
constexpr int kTiffExportForAnalysis = 3;
// An 8-bit copy resized to about 307,200 pixels.
constexpr int kTiffExportForPulseNet = 2;

class TIFFImageWriter
{
public:
    // For the reduced kind the job makes and owns the resized 8-bit copy.
    TIFFImageWriter(const OstrelNative::RawImage& image, const OstrelNative::RawImageScaler* scaler,
                    const ImageFileInfo& info, int exportKind);
    virtual ~TIFFImageWriter();
    TIFFImageWriter(const TIFFImageWriter&) = delete;
    TIFFImageWriter& operator=(const TIFFImageWriter&) = delete;

    // Writes the whole file to the device; throws TIFFException.
    void write(QIODevice* device);

    // The image that goes into the file (the reduced copy for that kind).
    const OstrelNative::RawImage& image() const { return *mImage; }

private:
    const OstrelNative::RawImage* mImage;
    std::unique_ptr<OstrelNative::RawImage> mOwnedImage;
    const OstrelNative::RawImageScaler* mScaler;
    ImageFileInfo mInfo;
    float mXResolution = 0.0f;
    float mYResolution = 0.0f;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int mBytesPerSample = 2;
};

// The mode a file made new gets: by default the umask's, else exactly the
// given permissions, or the umask's narrowed to them. It is given by the save
// itself, before the file takes the name; a replaced file keeps its own.
struct TiffFileMode
{
    enum class Rule { Saved, Exact, Narrowed };
    Rule rule = Rule::Saved;
    QFileDevice::Permissions permissions;

    static TiffFileMode exactly(QFileDevice::Permissions permissions) { return {Rule::Exact, permissions}; }
    static TiffFileMode narrowedTo(QFileDevice::Permissions permissions) { return {Rule::Narrowed, permissions}; }
};

// Writes one image in the given export kind; throws TIFFException, whose
// message names the cause of a failed save.
void writeTiffImage(const OstrelNative::RawImage& image, const OstrelNative::RawImageScaler* scaler,
                    const ImageFileInfo& info, const QString& path, int exportKind, const TiffFileMode& mode = {});

// Writes a bare 16-bit image (calibration and flat-field images), counting
// each pixel as 0.1 mm.
void writeTiffScanImage(const OstrelNative::RawImage& image, const QString& path, const TiffFileMode& mode = {});

// The 8-bit reduction of the reduced export: every value v becomes
// v x 255 / maximum (values above the maximum give 255).
std::unique_ptr<OstrelNative::RawImage> reduceTo8Bits(const OstrelNative::RawImage& image);
