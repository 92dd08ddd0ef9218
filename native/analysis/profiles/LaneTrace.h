// The intensity trace of one lane: for every image row the lane covers, the
// image is sampled across the lane's width, centred on its centre line and
// tilted by the lane's band angle at that row; the row's value is the rounded
// mean of those samples. Laid side by side, the same row samples give a
// straightened image of the lane. Samples that fall outside the image count
// as 0, so a lane partly off the image reads darker there instead of failing.
#pragma once

#include "image/RawImage.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace OstrelNative {

class Lane;

class LaneTrace
{
public:
    explicit LaneTrace(const RawImage& image);
    virtual ~LaneTrace();
    LaneTrace(const LaneTrace&) = delete;
    LaneTrace& operator=(const LaneTrace&) = delete;

    // The lane's width in samples across row y, left to right; empty for a
    // width of 0 or less. As long as the lane is wide: where the width comes
    // from a file, read the part inside the image with the forms below.
    std::vector<uint16_t> rowSamples(const Lane& lane, int32_t row, const RawImageConstClaim& claim) const;
    // Samples first .. first + count - 1 of row y; those outside the lane's
    // width or the image are 0.
    std::vector<uint16_t> rowSamples(const Lane& lane, int32_t row, const RawImageConstClaim& claim, int32_t first,
                                     int32_t count) const;
    // The sum of all the samples of row y.
    int64_t rowSum(const Lane& lane, int32_t row, const RawImageConstClaim& claim) const;
    // The samples of row y that may lie inside the image: first .. last, an
    // empty range (last < first) when none can. All others are 0, and there
    // are never more of these than the image is wide, plus two.
    void insideSamples(const Lane& lane, int32_t row, int32_t& first, int32_t& last) const;

    // A lane is traced over every row it covers, inside the image or not, so
    // that value i is always the lane's row i. To keep that work bounded by
    // the image, a lane is traced only when its rows are finite and lie within
    // the image extended by the image's height (and at least kOverhang rows)
    // above and below it. A lane drawn on the image overhangs it far less;
    // one reaching farther comes from a damaged document.
    static constexpr int32_t kOverhang = 1024;
    static bool isTraceable(const Lane& lane, const RawImage& image);
    // Throws OstrelNative::Exception, saying so, unless the lane is traceable.
    static void requireTraceable(const Lane& lane, const RawImage& image);

    // Replaces the profile by one value per row the lane's centre line
    // covers. On an allocation failure, or for a lane that is not traceable
    // (OstrelNative::Exception), the trace is left empty and the failure
    // propagates.
    void trace(const Lane& lane);

    // The lane lying horizontally: one column per traced row, one row per
    // sample across the lane. Null when the lane covers no row or has no
    // width. Throws OstrelNative::Exception for a lane that is not traceable
    // or is wider than the image by more than kOverhang (or the image's
    // width) on each side, since its picture would be out of all proportion.
    std::unique_ptr<RawImage> straightenedImage(const Lane& lane) const;

    // Null when the trace is empty.
    const uint16_t* values() const { return mValues.empty() ? nullptr : mValues.data(); }
    uint32_t count() const { return static_cast<uint32_t>(mValues.size()); }
    // The image row of every value, in the same order.
    const std::vector<int32_t>& rows() const { return mRows; }

private:
    const RawImage& mImage;
    std::vector<uint16_t> mValues;
    std::vector<int32_t> mRows;
};

} // namespace OstrelNative
