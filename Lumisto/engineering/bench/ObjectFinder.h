// Band objects found from edges: the gel region is normalised and brought to
// a working copy about 640 pixels wide, three difference images of it (to a
// disk median, a disk mean and a floating-square background) are edge-detected
// twice, the areas the edges enclose are kept when their size and flatness
// suit a band, and their boxes are scaled back to the image.
#pragma once

#include "model/Geometry.h"

#include <cstdint>
#include <vector>

namespace OstrelNative {
class RawImage;
}

class ObjectFinder
{
public:
    using ObjectList = std::vector<OstrelNative::PixelRect>;

    // One closed area of the combined mask, in working-copy pixels.
    struct Region
    {
        uint16_t top = 0;
        uint16_t left = 0;
        uint16_t bottom = 0;
        uint16_t right = 0;
        uint16_t seedX = 0;
        uint16_t seedY = 0;
        // The whole count: a region too large for 16 bits must not pass for a small one.
        uint32_t count = 0;
    };

    ObjectFinder();
    virtual ~ObjectFinder();

    // Appends the objects inside the gel rectangle, in image coordinates.
    bool findObjects(const OstrelNative::PixelRect& gelRect, const OstrelNative::RawImage& image, ObjectList& objects);

    // The resize percentage that brings a region of this width to about 640
    // pixels (negative: CImg reads it as a percentage), and the width it gives.
    static int workingPercent(int regionWidth);
    static int workingWidth(int regionWidth);
    // Whether a region of the removal survives the limits.
    bool keepsRegion(const Region& region) const;
    // Labels the 0-regions of a mask in scan order, turns those that fail the
    // limits into background (1) and returns the kept ones.
    std::vector<Region> labelRegions(std::vector<uint16_t>& mask, int w, int h) const;
    // One edge pass over the three sources; boxes in region pixels.
    ObjectList edgePass(const std::vector<const std::vector<uint16_t>*>& sources, int w, int h, double high,
                        double low, double sigma, double scale) const;

    int32_t minPixels = 50;
    int32_t maxPixels = 400;
    double hwRatio = 0.5;
    double tHigh1 = 0.1;
    double tHigh2 = 0.1;
    double tLow1 = 0.0;
    double tLow2 = 0.0;
    double sigma1 = 2.5;
    double sigma2 = 3.0;
};
