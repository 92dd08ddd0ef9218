// The histogram of an image's values, one bin per value 0..maximum value, over
// the whole image or a rectangle of it, and the statistics taken from it: the
// clipped low and high values of automatic display ranges, a percentile, the
// most frequent value and the mean of the darker part, counts near a value and
// a resampled histogram for display. Values above the image's maximum value are
// left out of the bins (they still count in the mean).
#pragma once

#include "model/Geometry.h"

#include <cstdint>
#include <memory>

namespace OstrelNative {

class RawImage;

class PixelDistribution
{
public:
    enum EStatistic { MostFrequentValue = 0, DarkMean = 1, PercentileValue = 2 };

    // Throws FileErrorException for a null image. The bin count is fixed by
    // the image's maximum value now.
    explicit PixelDistribution(const RawImage* image);
    ~PixelDistribution();
    PixelDistribution(const PixelDistribution&) = delete;
    PixelDistribution& operator=(const PixelDistribution&) = delete;

    void compute();
    // Only the part of the rectangle inside the image counts.
    void compute(const PixelRect& rect);
    // Zeroes the bins and marks the distribution computed, for callers that
    // fill the bins themselves.
    void clear();
    // Counts n values; values above the maximum are summed but not binned, and
    // a full bin stays at 4294967295. Returns the sum of the values.
    int64_t addPixels(const uint16_t* values, int64_t n);

    void setPercentile(double fraction) { mPercentile = fraction; }
    void setLowClip(double fraction) { mLowClip = fraction; }
    void setHighClip(double fraction) { mHighClip = fraction; }
    double percentile() const { return mPercentile; }
    double lowClip() const { return mLowClip; }
    double highClip() const { return mHighClip; }

    // Kinds of EStatistic, over the values 0 to the stored mean for the first
    // two. The percentile answers one below the first value whose cumulative
    // count exceeds its share. Any other kind gives 0.
    uint16_t statistic(int kind);
    // The value at which the count from the bottom first reaches
    // round(fraction x total); fraction 0 takes the low clip fraction.
    uint16_t lowValue(double fraction = 0.0);
    // The same from the top down, with the high clip fraction.
    uint16_t highValue(double fraction = 0.0);
    // Pixels within fraction x (high value - low value) of the value, the
    // window limited to the histogram.
    uint64_t countAround(uint16_t value, double fraction);
    // Count-weighted mean of all bins; 0 for an empty histogram.
    uint16_t meanBin() const;
    // Every value has a bin of its own, so the mode changes nothing.
    uint32_t binOf(uint32_t value, int mode) const { return value; }
    uint32_t binOfMean(int mode) const { return binOf(meanBin(), mode); }
    // Fills n display bins with the histogram between two fractions of the
    // value range; false, leaving the destination alone, when nothing was
    // computed or there are no bins.
    bool resample(uint32_t* destination, int32_t n, float lowFraction, float highFraction) const;

    const RawImage* image() const { return mImage; }
    uint32_t* bins() const { return mBins.get(); }
    uint32_t binCount() const { return mBinCount; }
    uint32_t mean() const { return mMean; }
    bool isComputed() const { return mComputed; }

private:
    uint64_t total() const;
    uint16_t maximum() const { return static_cast<uint16_t>(mBinCount - 1); }
    void ensureComputed();

    const RawImage* mImage;
    std::unique_ptr<uint32_t[]> mBins;
    uint32_t mBinCount;
    uint32_t mMean = 0;
    bool mComputed = false;
    double mPercentile = 0.05;
    double mLowClip = 0.01;
    double mHighClip = 0.01;
};

} // namespace OstrelNative
