/*
 * Gives a new channel its starting display state: the first standard colormap, and a transform
 * computed from the raw image if there is one.
 */
#include "document/ScanChannelData.h"

#include "document/ScanImage.h"

#include "image/ImageColormap.h"

#include <string>

namespace {

QString initialColormapName()
{
    std::string name;
    int id = 0;
    OstrelNative::standardColormapName(0, name, id);
    return QString::fromStdString(name);
}

} // namespace

ScanChannelData::ScanChannelData(ScanImage* image) : image(image), colormapName(initialColormapName())
{
    // These values last only while no raw image is available; otherwise the computed parameters
    // replace them all.
    transform.lowFraction = 0.0f;
    transform.highFraction = 0.0f;
    transform.gamma = 1.0;
    transform.invert = false;
    transform.highlightSaturated = true;
    if (image && image->rawImage())
        transform = OstrelNative::ImageTransform(*image->rawImage()).parameters();
}

ScanChannelData::~ScanChannelData() = default;
