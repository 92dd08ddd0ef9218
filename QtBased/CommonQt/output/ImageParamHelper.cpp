/*
 * Gives the fallback answers of a helper that overrides nothing: no image, overlay layers off, and
 * a transform and colormap built afresh on each call, so callers share no state through them.
 */
#include "output/ImageParamHelper.h"

ImageParamHelper::~ImageParamHelper() = default;

OstrelNative::RawImage* ImageParamHelper::image() const
{
    return nullptr;
}

OstrelNative::PixelRect ImageParamHelper::visibleRect() const
{
    return OstrelNative::PixelRect{};
}

OstrelNative::ImageTransform ImageParamHelper::imageTransform() const
{
    return OstrelNative::ImageTransform(static_cast<uint16_t>(16));
}

OstrelNative::ImageColormap ImageParamHelper::imageColormap() const
{
    return OstrelNative::ImageColormap();
}

bool ImageParamHelper::showAnnotations() const
{
    return false;
}

bool ImageParamHelper::showLanesAndBands() const
{
    return false;
}

bool ImageParamHelper::showVolumes() const
{
    return false;
}
