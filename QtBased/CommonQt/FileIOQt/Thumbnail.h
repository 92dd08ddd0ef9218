// Small pictures of a document's image as it is displayed: the protocol run
// window, the lane profile and the optional thumbnail file draw with these.
#pragma once

#include <QImage>

namespace OstrelNative {
class ImageColormap;
class ImageTransform;
class RawImage;
} // namespace OstrelNative

class ScanDataItem;

class Thumbnail
{
public:
    Thumbnail() = default;
    virtual ~Thumbnail();

    // The document's only channel fitted into width x height, aspect kept; a
    // null picture for a document without exactly one channel.
    QImage render(const ScanDataItem* document, int width, int height) const;
    // An 8-bit indexed picture of the image at the scale, through the display
    // transform and colormap.
    QImage renderImage(const OstrelNative::RawImage& image, const OstrelNative::ImageColormap& colormap,
                       const OstrelNative::ImageTransform& transform, float scale) const;
};
