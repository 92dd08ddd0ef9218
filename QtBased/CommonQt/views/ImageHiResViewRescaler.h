// Zoomed in, a view would show each image pixel as a block. The rescaler
// replaces that by an interpolated copy of the visible region, made once per
// rendering, in which saturated pixels stay saturated: interpolation may
// neither turn a saturated pixel into a plain value nor widen it.
//
// Developer options, read at every rendering: HIRES_DISABLED ("1" switches the
// copy off), HIRES_TECHNIQUE (the interpolation, -1 to 5, default 3 linear) and
// HIRES_MAX_ZOOM (largest magnification of the copy, default 8; -1 or 0 for none).
#pragma once

#include "image/ViewMapper.h"

#include <cstdint>
#include <memory>

namespace OstrelNative {
class RawImage;
}

class ImageHiResViewRescaler
{
public:
    struct Options
    {
        bool disabled = false;
        int technique = 3;
        // 0 for no limit.
        int32_t maxZoom = 8;
    };

    // Decides whether the view is zoomed in and, when it is, builds the copy,
    // into the spare image when one of the right size is handed in (a view
    // keeps the last copy's image, so panning allocates nothing).
    ImageHiResViewRescaler(const OstrelNative::RawImage& image, const OstrelNative::ViewMapper& mapper,
                           std::unique_ptr<OstrelNative::RawImage> spare = nullptr);
    virtual ~ImageHiResViewRescaler();
    ImageHiResViewRescaler(const ImageHiResViewRescaler&) = delete;
    ImageHiResViewRescaler& operator=(const ImageHiResViewRescaler&) = delete;

    // The options in force, from the developer settings.
    static Options options();

    // A copy of the region magnified to width x height with CImg's technique;
    // pixels at the data ceiling fill their whole destination block with it.
    // A spare image of that size and maximum value is filled instead of a new one.
    static std::unique_ptr<OstrelNative::RawImage> rescaleRegion(const OstrelNative::RawImage& image,
                                                                 const OstrelNative::PixelRect& region,
                                                                 int32_t width, int32_t height, int technique,
                                                                 std::unique_ptr<OstrelNative::RawImage> spare = nullptr);

    // When true, render from rescaledImage through rescaledMapper; otherwise
    // from the image through the view's own mapper.
    bool active = false;
    std::unique_ptr<OstrelNative::RawImage> rescaledImage;
    std::unique_ptr<OstrelNative::ViewMapper> rescaledMapper;
};
