// What an off-screen rendering of a document image draws and how: the 16-bit
// image, the part of it the user sees, the display transform and colormap that
// turn values into colours, and which overlay layers go on top. The scene
// rendering and everything built on it (publication export, printed pages,
// the report's picture) ask only this interface, never a view or the settings,
// so every source of parameters shares one rendering path.
//
// The answers of this base are neutral; a concrete helper overrides at least
// the image, the transform and the colormap.
#pragma once

#include "image/ImageColormap.h"
#include "image/ImageTransform.h"
#include "model/Geometry.h"

namespace OstrelNative {
class RawImage;
}

class ImageParamHelper
{
public:
    ImageParamHelper() = default;
    ImageParamHelper(const ImageParamHelper&) = delete;
    ImageParamHelper& operator=(const ImageParamHelper&) = delete;
    virtual ~ImageParamHelper();

    // The image to render; not owned by the caller. Null here.
    virtual OstrelNative::RawImage* image() const;
    // The visible part of the image, inclusive bounds (top is the smaller
    // row index). All bounds 0 here.
    virtual OstrelNative::PixelRect visibleRect() const;
    // A copy the caller keeps. Here: the range 0 to 16.
    virtual OstrelNative::ImageTransform imageTransform() const;
    // Here: the default grey ramp whose last entry is red.
    virtual OstrelNative::ImageColormap imageColormap() const;
    virtual bool showAnnotations() const;
    virtual bool showLanesAndBands() const;
    virtual bool showVolumes() const;
};
