/*
 * Keeps one channel's pixels together with the data that describes them. The descriptive setters
 * compare the new value with the stored one, raise the modified flag on a difference and then
 * store; they never lower it, so putting an old value back still leaves the image modified until
 * clearModified. Pixels and scaler sit in separate owning pointers. The size and range forwarders
 * go straight through the pixel pointer, which is why the methods that replace pixels refuse null.
 */
#include "document/ScanImage.h"

#include <QCoreApplication>
#include <QDateTime>

// The acquired size starts as the given size and the modified flag stays down, so a new image
// counts as unchanged until a setter alters it.
ScanImage::ScanImage(int32_t width, int32_t height, uint16_t maxValue, bool allocate)
    : mCreationDate(static_cast<uint32_t>(QDateTime::currentSecsSinceEpoch())),
      mRawImage(new OstrelNative::RawImage(OstrelNative::ImageSize{width, height}, maxValue, allocate)),
      mAcquiredWidth(width), mAcquiredHeight(height)
{
}

ScanImage::~ScanImage()
{
    // The scaler goes before the pixels it describes.
    mScaler.reset();
    mRawImage.reset();
}

ScanImage* ScanImage::newScanImage(int32_t width, int32_t height, uint16_t maxValue, bool allocate)
{
    return new ScanImage(width, height, maxValue, allocate);
}

void ScanImage::setName(const QString& name)
{
    if (name != mName)
        mModified = true;
    mName = name;
}

void ScanImage::setCreationDate(uint32_t date)
{
    if (date != mCreationDate)
        mModified = true;
    mCreationDate = date;
}

void ScanImage::setImageId(int64_t id)
{
    if (id != mImageId)
        mModified = true;
    mImageId = id;
}

void ScanImage::setSizeMm(float widthMm, float heightMm)
{
    if (widthMm != mWidthMm || heightMm != mHeightMm)
        mModified = true;
    mWidthMm = widthMm;
    mHeightMm = heightMm;
}

void ScanImage::setWidthMm(float widthMm)
{
    if (widthMm != mWidthMm)
        mModified = true;
    mWidthMm = widthMm;
}

void ScanImage::setHeightMm(float heightMm)
{
    if (heightMm != mHeightMm)
        mModified = true;
    mHeightMm = heightMm;
}

void ScanImage::setSizeUnknown(bool unknown)
{
    if (unknown != mSizeUnknown)
        mModified = true;
    mSizeUnknown = unknown;
}

void ScanImage::setUnits(const QString& units)
{
    if (units != mUnits)
        mModified = true;
    mUnits = units;
}

void ScanImage::clearModified()
{
    mModified = false;
    if (mRawImage)
        mRawImage->setModified(false);
}

std::pair<float, float> ScanImage::resolution() const
{
    if (mWidthMm == 0.0f || mHeightMm == 0.0f)
        return {0.0f, 0.0f};
    // 5 / 127 inches per millimetre.
    const float w = static_cast<float>(static_cast<uint32_t>(width()));
    const float h = static_cast<float>(static_cast<uint32_t>(height()));
    // An example: 1000 pixels over 254 mm give 1000 / (254 * 5 / 127) = 1000 / 10 = 100 pixels per
    // inch.
    return {w / (mWidthMm * 5.0f / 127.0f), h / (mHeightMm * 5.0f / 127.0f)};
}

void ScanImage::addHistory(const QString& text)
{
    const QString date =
        QDateTime::currentDateTime().toString(QCoreApplication::translate("ScanImage", "dd-MMM-yyyy HH:mm"));
    // Both arguments go in with one call, so a "%1" inside the text is kept as written.
    mHistory += QCoreApplication::translate("ScanImage", "%1    : %2").arg(date, text);
    mHistory += QLatin1Char('\n');
}

void ScanImage::removeLastHistory()
{
    if (mHistory.isEmpty())
        return;
    // The closing line break goes first, or the loop would stop at once: "a\nb\n" becomes "a\nb"
    // and is then cut back to "a\n".
    mHistory.chop(1);
    while (!mHistory.isEmpty() && !mHistory.endsWith(QLatin1Char('\n')))
        mHistory.chop(1);
}

bool ScanImage::attribute(int id, QVariant& value) const
{
    // Entries are matched by display name, not by id, so the id is first turned into the name its
    // table row carries.
    const QString displayName = scanAttributeInfo(id).displayName;
    for (const ScanAttribute& a : mAttributes) {
        if (a.displayName == displayName) {
            value = a.value;
            return true;
        }
    }
    return false;
}

void ScanImage::setAttribute(const ScanAttribute& attribute)
{
    for (ScanAttribute& a : mAttributes) {
        if (a.displayName == attribute.displayName) {
            a.value = attribute.value;
            return;
        }
    }
    mAttributes.push_back(attribute);
}

void ScanImage::setRawImage(OstrelNative::RawImage* image)
{
    // An image always has pixels: every forwarder reaches through them.
    if (image && image != mRawImage.get())
        mRawImage.reset(image);
}

std::unique_ptr<OstrelNative::RawImage> ScanImage::exchangeRawImage(std::unique_ptr<OstrelNative::RawImage> image)
{
    if (!image)
        return nullptr;
    // After the swap the parameter owns the previous pixels, and returning it passes them on.
    std::swap(image, mRawImage);
    return image;
}

void ScanImage::setScaler(OstrelNative::RawImageScaler* scaler)
{
    // Resetting to the pointer already held would delete the scaler and keep its address.
    if (scaler != mScaler.get())
        mScaler.reset(scaler);
}
