// The peak map: for every pixel of an image region, where the profile band
// finder found band features when it ran down every column and/or along every
// row of the region (band starts, steepest rises, peaks, steepest falls and
// ends, as bits of a per-pixel flag word), and optionally a label that points
// to the band record found at a peak. Ridges of flagged pixels can then be
// followed across columns or rows. Both maps are indexed [x][y] and are
// relative to the region of the last build. The band finder it calls keeps
// per-thread state only; one map is still used by one thread at a time.
#pragma once

#include "model/Geometry.h"
#include "image/RawImage.h"
#include "profiles/ProfileBandFinder.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace OstrelNative {

class ImageLineProfile;

class PeakMap
{
public:
    enum EFlag : uint16_t {
        RowStart = 0x0001,
        RowRise = 0x0002,
        RowPeak = 0x0004,
        RowFall = 0x0008,
        RowEnd = 0x0010,
        ColumnStart = 0x0020,
        ColumnRise = 0x0040,
        ColumnPeak = 0x0080,
        ColumnFall = 0x0100,
        ColumnEnd = 0x0200,
        Visited = 0x8000
    };
    enum EKind { Columns = 0, Rows = 1, Both = 2 };

    explicit PeakMap(const RawImage* image);
    virtual ~PeakMap();
    PeakMap(const PeakMap&) = delete;
    PeakMap& operator=(const PeakMap&) = delete;

    // Scans the region (clipped to the image) down its columns (kind 0),
    // along its rows (1) or both (2). False for kind 2 with labels (labels
    // describe one direction only), for an unknown kind, for a region outside
    // the image and when a map cannot be allocated.
    bool build(const PixelRect& region, int kind, bool withLabels, bool withFlags);

    // Smoothing and stretching a large image costs more than scanning it.
    // A caller that builds the same, unchanged image several times with
    // other band finder settings (sensitivity, size scale, noise filter,
    // shoulder, ordered edges) may let the next builds scan the working
    // image of the last build again when the region, the mean radius and
    // the stretch flag are the same; the maps are then cleared rather than
    // reallocated. Off by default: the map cannot tell when the image's
    // pixels change.
    void setReuseWorkingImage(bool on) { mReuseWorkingImage = on; }
    bool reuseWorkingImage() const { return mReuseWorkingImage; }

    virtual void scanColumns(ImageLineProfile& reader, const BandFinderParameters& parameters,
                             const BandFinderScale& scale, bool withLabels, bool withFlags);
    virtual void scanRows(ImageLineProfile& reader, const BandFinderParameters& parameters,
                          const BandFinderScale& scale, bool withLabels, bool withFlags);
    void findPeaksInColumn(int32_t x, ImageLineProfile& reader, const BandFinderParameters& parameters,
                           const BandFinderScale& scale, bool withLabels, bool withFlags);
    void findPeaksInRow(int32_t y, ImageLineProfile& reader, const BandFinderParameters& parameters,
                        const BandFinderScale& scale, bool withLabels, bool withFlags);

    // Zeroed maps of the current size; an existing map is freed first. False
    // when memory runs out.
    bool allocLabelMap();
    bool allocFlagMap();
    // A zeroed flag map over columns left..right and rows top..bottom of the
    // map only (clipped to it); flags outside it read as none and are not
    // written, while ridges still end at the edges of the whole map. For a
    // caller whose flags all lie in a small part of a large image.
    bool allocFlagWindow(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void freeLabelMap();
    void freeFlagMap();
    void clearFlags();

    // Flag and label access; coordinates outside the maps read as nothing
    // and are not written.
    void setFlags(int32_t x, int32_t y, uint16_t bits);
    uint16_t flags(int32_t x, int32_t y) const;
    bool hasFlags(int32_t x, int32_t y, uint16_t mask) const;
    bool hasUnvisitedFlags(int32_t x, int32_t y, uint16_t mask) const;
    void markVisited(int32_t x, int32_t y);
    // 1-based index into foundBands() at a band's peak, 0 elsewhere; callers
    // may change its sign to mark it taken.
    int32_t label(int32_t x, int32_t y) const;
    void setLabel(int32_t x, int32_t y, int32_t value);
    bool hasFlagMap() const { return !mFlagMap.empty(); }
    bool hasLabelMap() const { return !mLabelMap.empty(); }

    // Follows a ridge of pixels carrying every bit of mask from start, one
    // step (stepX, stepY) at a time (exactly one of them non-zero) until the
    // running coordinate passes limit, looking up to lookAhead steps ahead
    // and lateral pixels to either side, first to the side the step's sign
    // points to (below or right going forward, above or left going back).
    // A pixel found ahead of the current step is listed twice: once when
    // found and once when reached. Pixels outside the map never qualify, so
    // every trace ends.
    std::vector<IntPoint> traceRidge(const IntPoint& start, int32_t limit, int32_t stepX, int32_t stepY,
                                     uint16_t mask, int32_t lateral, int32_t lookAhead) const;

    // The region of the (smoothed) image, contrast-stretched when asked; null
    // when the region has nothing inside the image.
    std::unique_ptr<RawImage> prepareImage(const RawImage& image, const PixelRect& region) const;
    // Circular mean of the mean radius, edges repeated; same size as the image.
    std::unique_ptr<RawImage> smoothImage(const RawImage& image) const;

    const RawImage* image() const { return mImage; }
    const RawImage* workingImage() const { return mWorkingImage.get(); }
    const std::vector<FoundBand>& foundBands() const { return mFoundBands; }
    uint32_t columns() const { return mColumns; }
    uint32_t rows() const { return mRows; }

    int32_t meanRadius() const { return mMeanRadius; }
    void setMeanRadius(int32_t radius) { mMeanRadius = radius; }
    bool stretchContrast() const { return mStretchContrast; }
    void setStretchContrast(bool on) { mStretchContrast = on; }
    float sensitivity() const { return mSensitivity; }
    void setSensitivity(float value) { mSensitivity = value; }
    int32_t sizeScale() const { return mSizeScale; }
    void setSizeScale(int32_t value) { mSizeScale = value; }
    float noiseFilter() const { return mNoiseFilter; }
    void setNoiseFilter(float value) { mNoiseFilter = value; }
    float shoulder() const { return mShoulder; }
    void setShoulder(float value) { mShoulder = value; }
    bool requireOrderedEdges() const { return mRequireOrderedEdges; }
    void setRequireOrderedEdges(bool on) { mRequireOrderedEdges = on; }

private:
    bool inside(int32_t x, int32_t y) const
    {
        return x >= 0 && y >= 0 && static_cast<uint32_t>(x) < mColumns && static_cast<uint32_t>(y) < mRows;
    }
    std::size_t index(int32_t x, int32_t y) const
    {
        return static_cast<std::size_t>(x) * mRows + static_cast<std::size_t>(y);
    }
    bool insideFlags(int32_t x, int32_t y) const
    {
        return x >= mFlagLeft && y >= mFlagTop && static_cast<uint32_t>(x - mFlagLeft) < mFlagColumns
               && static_cast<uint32_t>(y - mFlagTop) < mFlagRows;
    }
    std::size_t flagIndex(int32_t x, int32_t y) const
    {
        return static_cast<std::size_t>(x - mFlagLeft) * mFlagRows + static_cast<std::size_t>(y - mFlagTop);
    }
    bool flagWindowIsWholeMap() const
    {
        return mFlagLeft == 0 && mFlagTop == 0 && mFlagColumns == mColumns && mFlagRows == mRows;
    }
    void recordBands(const FoundBandList& list, bool alongColumn, int32_t line, bool withLabels, bool withFlags);

    const RawImage* mImage;
    std::vector<FoundBand> mFoundBands;
    std::vector<int32_t> mLabelMap; // columns x rows, column after column
    std::vector<uint16_t> mFlagMap; // likewise, over the flag window only
    int32_t mFlagLeft = 0;
    int32_t mFlagTop = 0;
    uint32_t mFlagColumns = 0;
    uint32_t mFlagRows = 0;
    std::unique_ptr<RawImage> mWorkingImage;
    uint32_t mColumns = 0;
    uint32_t mRows = 0;
    int32_t mMeanRadius = 0;
    bool mStretchContrast = false;
    float mSensitivity = 1000.0f;
    int32_t mSizeScale = 5;
    float mNoiseFilter = 5.0f;
    float mShoulder = 5.0f;
    bool mRequireOrderedEdges = false;

    // What the working image was prepared with.
    bool mReuseWorkingImage = false;
    PixelRect mPreparedRegion{0, 0, 0, 0};
    int32_t mPreparedRadius = 0;
    bool mPreparedStretch = false;
    uint16_t mPreparedMaximum = 0;
};

} // namespace OstrelNative
