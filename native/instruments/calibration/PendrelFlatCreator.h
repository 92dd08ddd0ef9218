// Synthetic flats for the compact tray imager. Instead of a measured flat per
// application and tray, the instrument's own flat is bent by a radial
// fall-off table (distance from the centre in pixels, percent: negative
// brightens, positive darkens) through a splined flat. Every table holds the
// same fifteen distances; an application or tray without a table of its own
// gets the table of zeros, which reproduces the base flat.
#pragma once

#include "corrections/FlatFieldImage.h"
#include "model/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

class PendrelFlatCreator
{
public:
    virtual ~PendrelFlatCreator();

    // Ids 2 to 5 have a second table for the Blue Tray (type 2).
    static std::vector<OstrelNative::FloatPoint> applicationFalloff(int applicationId, int trayType);
    static std::vector<OstrelNative::FloatPoint> trayFalloff(int trayType);

    std::unique_ptr<OstrelNative::SplinedFlatFieldImage> createApplicationFlat(int applicationId, int trayType,
                                                                               const OstrelNative::ImageSize& size,
                                                                               uint16_t maxValue,
                                                                               const OstrelNative::RawImage& base);
    std::unique_ptr<OstrelNative::SplinedFlatFieldImage> createTrayFlat(int trayType,
                                                                        const OstrelNative::ImageSize& size,
                                                                        uint16_t maxValue,
                                                                        const OstrelNative::RawImage& base);
};
