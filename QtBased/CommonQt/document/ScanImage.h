// The image of one channel: the 16-bit pixels, the conversion of pixel values
// to physical units, and what travels with the pixels (name, creation date,
// physical size, units, processing history, acquisition attributes). The
// descriptive setters raise the modified flag when a value changes, so a save
// knows the image part must be written again.
#pragma once

#include "document/ScanAttribute.h"

#include "image/RawImage.h"
#include "image/RawImageScaler.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class ScanImage
{
public:
    ScanImage(int32_t width, int32_t height, uint16_t maxValue, bool allocate);
    virtual ~ScanImage();
    ScanImage(const ScanImage&) = delete;
    ScanImage& operator=(const ScanImage&) = delete;

    // The factory used by importers, dialogs, imagers and the synthetic-image
    // tool; the caller owns the result.
    static ScanImage* newScanImage(int32_t width, int32_t height, uint16_t maxValue, bool allocate);

    // Descriptive data -------------------------------------------------------

    QString name() const { return mName; }
    void setName(const QString& name);
    // Seconds since 1970-01-01 00:00 UTC; 0 means no date.
    uint32_t creationDate() const { return mCreationDate; }
    void setCreationDate(uint32_t date);
    int64_t imageId() const { return mImageId; }
    void setImageId(int64_t id);
    float widthMm() const { return mWidthMm; }
    float heightMm() const { return mHeightMm; }
    void setSizeMm(float widthMm, float heightMm);
    void setWidthMm(float widthMm);
    void setHeightMm(float heightMm);
    // The physical size is only estimated or not known.
    bool sizeUnknown() const { return mSizeUnknown; }
    void setSizeUnknown(bool unknown);
    QString units() const { return mUnits; }
    void setUnits(const QString& units);
    bool isModified() const { return mModified; }
    // Clears this image's flag and its pixels' own modified flag.
    void clearModified();

    // Pixels per inch in x and y; (0, 0) without a physical size.
    std::pair<float, float> resolution() const;

    // Processing history, one line per step, every line ending in "\n".
    QString history() const { return mHistory; }
    void setHistory(const QString& history) { mHistory = history; }
    // Appends a dated line; the history does not count as a modification.
    void addHistory(const QString& text);
    // Removes the last line (used by the undo of the image edit tools).
    void removeLastHistory();

    // Acquisition attributes -------------------------------------------------

    std::vector<ScanAttribute> attributes() const { return mAttributes; }
    // The value of the entry whose display name is that of the table row;
    // false leaves the output as it was.
    bool attribute(int id, QVariant& value) const;
    // Replaces the value of the entry with the same display name, else appends.
    void setAttribute(const ScanAttribute& attribute);
    // Replaces the whole list; the caller keeps display names unique.
    void setAttributes(std::vector<ScanAttribute> attributes) { mAttributes = std::move(attributes); }

    // Pixels -----------------------------------------------------------------

    OstrelNative::RawImage* rawImage() const { return mRawImage.get(); }
    // Takes the pixels of an image tool's result; the previous ones are
    // deleted. Null is ignored.
    void setRawImage(OstrelNative::RawImage* image);
    // Installs the image and hands the previous one to the caller; null is
    // refused (the previous image stays and null is returned).
    std::unique_ptr<OstrelNative::RawImage> exchangeRawImage(std::unique_ptr<OstrelNative::RawImage> image);
    OstrelNative::RawImageScaler* scaler() const { return mScaler.get(); }
    // Takes ownership; the previous scaler is deleted. Null removes it.
    void setScaler(OstrelNative::RawImageScaler* scaler);

    void setZeroIs(bool zeroIsBlack) { mRawImage->setZeroIsBlack(zeroIsBlack); }
    bool zeroIs() const { return mRawImage->zeroIsBlack(); }
    void setDataCeiling(uint16_t value) { mRawImage->setDataCeiling(value); }
    uint16_t dataCeiling() const { return mRawImage->dataCeiling(); }
    uint16_t maxValue() const { return mRawImage->maxValue(); }
    OstrelNative::ImageSize size() const { return mRawImage->size(); }
    int32_t width() const { return mRawImage->width(); }
    int32_t height() const { return mRawImage->height(); }

    // Acquisition ------------------------------------------------------------

    // The pixel size at acquisition, before crops and resizes.
    int32_t acquiredWidth() const { return mAcquiredWidth; }
    int32_t acquiredHeight() const { return mAcquiredHeight; }
    void setAcquiredSize(int32_t width, int32_t height)
    {
        mAcquiredWidth = width;
        mAcquiredHeight = height;
    }
    // 1 the Nimbra gel imager, 2 the hood imagers, 0 any other source.
    int32_t acquisitionType() const { return mAcquisitionType; }
    void setAcquisitionType(int32_t type) { mAcquisitionType = type; }

private:
    QString mName;
    uint32_t mCreationDate = 0;
    int64_t mImageId = 0;
    float mWidthMm = 0.0f;
    float mHeightMm = 0.0f;
    bool mSizeUnknown = false;
    QString mUnits;
    QString mHistory;
    std::vector<ScanAttribute> mAttributes;
    std::unique_ptr<OstrelNative::RawImage> mRawImage;
    std::unique_ptr<OstrelNative::RawImageScaler> mScaler;
    int32_t mAcquiredWidth = 0;
    int32_t mAcquiredHeight = 0;
    int32_t mAcquisitionType = 0;
    bool mModified = false;
};
