// Band objects: rectangles around horizontal, band-like ridges of a gel
// image, i.e. runs of column-scan band peaks that continue from column to
// column. The finder grows a run from every labelled peak of a column peak
// map, splits it where its intensity falls to its rolling background, and
// turns every piece longer than 40 columns into a rectangle. The filter keeps
// the objects of typical width, which estimates the lane width.
#pragma once

#include "model/Geometry.h"
#include "image/RawImage.h"
#include "image/PeakMap.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace OstrelNative {

class BandObjectsFinder
{
public:
    explicit BandObjectsFinder(const RawImage* image);
    virtual ~BandObjectsFinder();
    BandObjectsFinder(const BandObjectsFinder&) = delete;
    BandObjectsFinder& operator=(const BandObjectsFinder&) = delete;

    // Searches the region (clipped to the image); objects are in image
    // coordinates. False when the peak map cannot be built.
    bool findObjects(const PixelRect& region);
    std::vector<PixelRect> objects() const { return mObjects; }

    // The map's finder settings, mean radius and contrast stretch are set
    // here before a search.
    PeakMap& peakMap() { return mPeakMap; }
    const PeakMap& peakMap() const { return mPeakMap; }
    int32_t backgroundRadius() const { return mBackgroundRadius; }
    void setBackgroundRadius(int32_t radius) { mBackgroundRadius = radius; }
    bool splitAtGaps() const { return mSplitAtGaps; }
    void setSplitAtGaps(bool on) { mSplitAtGaps = on; }

protected:
    // Grows a run rightwards from the peak at map point (x, y) and adds the
    // objects it yields.
    void growObject(int32_t x, int32_t y);
    // Columns of the run where its profile meets its background.
    std::vector<int32_t> findGaps(const std::vector<IntPoint>& run) const;
    // Mean top and bottom rows of the bands behind points [first, last).
    void objectExtent(const std::vector<IntPoint>& run, std::size_t first, std::size_t last, int32_t& top,
                      int32_t& bottom) const;

private:
    void addObject(const std::vector<IntPoint>& run, std::size_t first, std::size_t last, int32_t left,
                   int32_t right);

    const RawImage* mImage;
    std::vector<PixelRect> mObjects;
    PeakMap mPeakMap;
    int32_t mBackgroundRadius = 40;
    bool mSplitAtGaps = true;
    PixelRect mRegion; // the searched region, clipped
};

// Histogram of object widths over [minimum, maximum] with equal bins.
class SizeHistogram
{
public:
    // At least one bin.
    SizeHistogram(uint16_t minimum, uint16_t maximum, uint32_t binCount);

    // Throws Exception for a value outside [minimum, maximum].
    uint32_t binOf(uint16_t value) const;
    uint16_t binLower(uint32_t bin) const;
    uint16_t binUpper(uint32_t bin) const;
    void add(uint16_t value);

    uint32_t binCount() const { return static_cast<uint32_t>(mCounts.size()); }
    uint32_t count(uint32_t bin) const { return bin < mCounts.size() ? mCounts[bin] : 0; }
    uint32_t largestCount() const { return mLargestCount; }
    uint16_t minimum() const { return mMinimum; }
    uint16_t maximum() const { return mMaximum; }

private:
    std::vector<uint32_t> mCounts;
    uint16_t mMinimum;
    uint16_t mMaximum;
    float mBinWidth;
    uint32_t mLargestCount = 0;
};

class BandObjectsFilter
{
public:
    BandObjectsFilter();
    virtual ~BandObjectsFilter();
    BandObjectsFilter(const BandObjectsFilter&) = delete;
    BandObjectsFilter& operator=(const BandObjectsFilter&) = delete;

    // The typical object width (0 when it cannot be told), and the accepted
    // range of widths around it.
    uint16_t analyseSizes(const std::vector<PixelRect>& objects);
    // Keeps the objects of accepted width, in order, and returns the others;
    // without an accepted range everything stays.
    std::vector<PixelRect> filter(std::vector<PixelRect>& objects) const;

    uint16_t acceptedMinimum() const { return mAcceptedMinimum; }
    uint16_t acceptedMaximum() const { return mAcceptedMaximum; }
    const SizeHistogram* histogram() const { return mHistogram.get(); }

private:
    std::unique_ptr<SizeHistogram> mHistogram;
    uint16_t mAcceptedMinimum = 0;
    uint16_t mAcceptedMaximum = 0;
};

} // namespace OstrelNative
