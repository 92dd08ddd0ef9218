// Imports of image files that Qt's image readers understand: the picture
// becomes grey values of 0 to 255 (Qt's grey formula for colour), 0.1 mm per
// pixel.
#pragma once

#include "ImageFileData.h"

#include <QString>

class ScanImage;

class QtImageRead
{
public:
    // The most pixels an imported picture may have: the largest image the
    // analysis accepts. Larger pictures are refused before they are decoded.
    static const qint64 kMaxQtImagePixels;

    virtual ~QtImageRead();

    // A new image owned by the caller. Throws OstrelNative::Exception with the
    // reader's error text, "Unsupported image format: %1" with Qt's format
    // code, or a clear text for a picture of more than kMaxQtImagePixels.
    ScanImage* read(const QString& path);
    ImageFileData readData(const QString& path);
};

// Every file may be an image for Qt; the import itself finds out.
bool isQtReadableImage(const QString& path);
ScanImage* readQtImageFile(const QString& path);
ImageFileData readQtImageData(const QString& path);
// "*.png *.jpg ..." for every format Qt's image reader supports, in Qt's order.
QString qtImageFileFilter();
