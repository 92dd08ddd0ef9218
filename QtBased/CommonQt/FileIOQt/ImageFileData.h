// One image as an image file carries it: the 16-bit pixels, the value scaler,
// and the descriptive data that travel with them. The TIFF reader and the
// image imports fill it; the TIFF writer takes the same data from any image
// that has it.
#pragma once

#include "image/RawImage.h"
#include "image/RawImageScaler.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>

struct ImageFileInfo
{
    float widthMm = 0.0f;
    float heightMm = 0.0f;
    // The physical size is only estimated or relative.
    bool sizeUnknown = false;
    QString units;
    // Seconds since 1970-01-01 00:00 UTC; 0 when there is no date.
    uint32_t creationDate = 0;
    // The Software text and the instrument text; null when the file has none.
    QString program;
    QString imager;
    // The date of the image as an acquisition attribute; null when none.
    QDateTime imageDate;
};

struct ImageFileData
{
    QString name;
    std::unique_ptr<OstrelNative::RawImage> rawImage;
    std::unique_ptr<OstrelNative::RawImageScaler> scaler;
    ImageFileInfo info;
};
