// One channel of a scan document: its image and the display state the
// document remembers for it (display transform, colormap, zoom and the image
// point the view was anchored on). The channel does not own its image in the
// C++ sense: the document deletes the image before the channel.
#pragma once

#include "image/ImageTransform.h"
#include "model/Geometry.h"

#include <QString>

class ScanImage;

class ScanChannelData
{
public:
    // A null image is allowed while a reader is still filling the document.
    // With an image the transform starts as the image's automatic one.
    explicit ScanChannelData(ScanImage* image);
    virtual ~ScanChannelData();

    void setColormap(const QString& name) { colormapName = name; }

    // Read and written as plain fields by the document and the scan-file
    // reader and writer.
    ScanImage* image = nullptr;
    OstrelNative::ImageTransformParameters transform;
    QString colormapName;
    // -1 when no zoom is stored.
    double zoom = -1.0;
    OstrelNative::FloatPoint imageAnchor;
};
