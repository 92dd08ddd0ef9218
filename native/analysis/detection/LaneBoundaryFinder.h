// Lane detection by lane edges. Across a row of a gel image a lane is a run of
// brighter pixels; a row peak map marks the steepest rise and the steepest
// fall of every such run. The finder chains those marks down the rows into
// raster lines (left edges from rises, right edges from falls), joins and
// filters them, pairs left edges with the right edges that follow into edge
// pairs of a plausible width, settles pairs that share or overlap edges, turns
// the pairs into full lanes, extends the lanes up and down the gel, gives them
// one common width, and hands them out as lane candidates with a typical lane
// width. A finder serves one search: construct, adjust the public settings,
// run, read the lanes; the working lists stay for inspection until the next
// run. The image is assumed to show lanes running down the rows.
#pragma once

#include "bands/BandObjects.h"
#include "model/Geometry.h"
#include "image/RawImage.h"
#include "detection/LaneCandidate.h"
#include "image/PeakMap.h"
#include "detection/RasterLine.h"

#include <cfloat>
#include <cstdint>
#include <list>
#include <vector>

namespace OstrelNative {

class ProgressIndicator;

// Settings of a peak search along image rows or columns; the names are those
// of the peak map settings they feed.
struct PeakSearchParameters
{
    bool stretchContrast = true;
    int32_t meanRadius = 0;
    int32_t sizeScale = 0;
    float sensitivity = 0.0f;
    float noiseFilter = 0.0f;
    float shoulder = 0.0f;
};

// The peak map settings and the minimum join length of one raster line pass.
struct TracePassSettings
{
    int32_t meanRadius = 0;
    bool stretchContrast = false;
    float sensitivity = 0.0f;
    int32_t sizeScale = 0;
    float noiseFilter = 0.0f;
    float shoulder = 0.0f;
    bool requireOrderedEdges = false;
    int32_t minJoinLength = 0;
};

// One raster line described for pairing: its ends, its x at three heights of
// the search rectangle (never below 0) and 200 points along a straight fit.
struct BoundaryLine
{
    int32_t index = 0; // 1-based position in the raster line list
    int32_t id = 0;
    bool isLeft = false;
    int32_t topX = 0;
    int32_t topY = 0;
    int32_t bottomX = 0;
    int32_t bottomY = 0;
    double x25 = 0.0;
    double x50 = 0.0;
    double x75 = 0.0;
    std::vector<FloatPoint> samples;
};

// Truncation toward zero of a computed position, saturating at the 32-bit
// range; NaN gives 0.
inline int32_t truncateToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The mean horizontal distance of a right edge from a left edge at the three
// heights, as a magnitude.
double pairWidth(const BoundaryLine& left, const BoundaryLine& right);

// A left and a right edge that may bound one lane, with their pairWidth.
struct BoundaryLinePair
{
    BoundaryLine left;
    BoundaryLine right;
    double width = 0.0;

    BoundaryLinePair() = default;
    BoundaryLinePair(const BoundaryLine& l, const BoundaryLine& r) : left(l), right(r), width(pairWidth(l, r)) {}

    // The same two lines, by their positions in the raster line list.
    static bool samePair(const BoundaryLinePair& a, const BoundaryLinePair& b)
    {
        return a.left.index == b.left.index && a.right.index == b.right.index;
    }
};

class LaneBoundaryFinder
{
public:
    using RasterLineList = std::list<VRasterLine>;
    using PairList = std::vector<BoundaryLinePair>;

    // Steps of the raster line clean-up, run in executionOrder.
    enum Step : int32_t { JoinLines = 0, FilterByMinimumLength = 1, FilterNonEdgeLines = 2 };
    // Refinements of the edge pairs.
    enum PairRefinement : int32_t { RefineOriginal = 0, RefineTwoPass = 1, RefineSimple = 2 };
    // How many raster line passes a run makes.
    enum LineFindMethod : int32_t {
        NoIterating = 0,
        StandardDeviation = 1,
        LengthFraction = 2,
        StdPlusMinLine = 3
    };

    // Peak map flag bits that the passes trace.
    static constexpr uint16_t kSteepestRise = 0x0002;
    static constexpr uint16_t kSteepestFall = 0x0008;

    // searchRect: traces start in its rows top to bottom - 1 and columns left
    // to right - 1 and run down to its bottom row.
    LaneBoundaryFinder(const RawImage& image, float widthMm, float heightMm, int32_t maxLanes,
                       const PixelRect& searchRect);
    virtual ~LaneBoundaryFinder();
    LaneBoundaryFinder(const LaneBoundaryFinder&) = delete;
    LaneBoundaryFinder& operator=(const LaneBoundaryFinder&) = delete;

    void setLanePeakParameters(const PeakSearchParameters& parameters) { lanePeakParameters = parameters; }
    void setObjectPeakParameters(const PeakSearchParameters& parameters) { objectPeakParameters = parameters; }

    // The whole search; true when lanes were found and accepted.
    bool run(ProgressIndicator* progress);
    // The lanes of the last run as candidates, appended to the kept candidates
    // (so a second call lists every lane again).
    std::vector<LaneCandidate> lanes();
    // The median lane width plus the mean deviation of the lane pitch from it;
    // call after lanes().
    float typicalLaneWidth() const;

    // Settings, read by run(); callers adjust them between construction and run.
    float widthMm;
    float heightMm;
    int32_t maxLanes;
    bool sizeEstimated = false;
    PeakSearchParameters lanePeakParameters;
    PeakSearchParameters objectPeakParameters;
    int32_t minJoinLength = 5;
    bool lineJoining = true;
    int32_t maxSearchWidth = 26;
    int32_t maxSearchHeight = 150;
    double maxProjectionMiss = 12.0;
    int32_t minimumLengthRule = 3;
    uint16_t nonEdgeRadius = 4;
    std::vector<int32_t> executionOrder;
    int32_t laneSideRegression = 0;
    int32_t diffMaker = RefineSimple;
    bool formLineDifferences = true;
    bool groupCullLines = true;
    bool laneExpansion = true;
    bool filterBandObjects = true;
    bool onlyGoodPairs = false;
    int32_t lineFindMethod = LengthFraction;

    const RawImage& image() const { return mImage; }
    const PixelRect& searchRect() const { return mSearchRect; }
    // The row peak map of the last pass, and a band objects finder on the
    // image for callers that want to show band objects beside the lanes (the
    // finder never runs it).
    PeakMap& peakMap() { return mPeakMap; }
    const PeakMap& peakMap() const { return mPeakMap; }
    BandObjectsFinder& bandObjectsFinder() { return mBandObjectsFinder; }

    // Working lists of the last run, open for display and for running the
    // stages one at a time.
    std::vector<TracePassSettings>& passSettings() { return mPassSettings; }
    RasterLineList& rasterLines() { return mRasterLines; }
    std::vector<BoundaryLine>& boundaryLines() { return mBoundaryLines; }
    PairList& pairs() { return mPairs; }
    PairList& uniquePairs() { return mUniquePairs; }
    std::vector<FullLane>& fullLanes() { return mFullLanes; }
    const std::vector<LaneCandidate>& candidates() const { return mCandidates; }
    // Topmost and bottommost rows of the expanded lanes.
    float lanesTop() const { return mLanesTop; }
    float lanesBottom() const { return mLanesBottom; }

    // Clears the working lists and the lane rows; settings stay.
    void reset();

    // Raster line passes.
    bool findBoundaryLines();
    void buildPassSettings();
    void applyPassSettings(const TracePassSettings& settings);
    void traceRasterLines(PeakMap& map, const PixelRect& rect, int32_t sides, int32_t minimumPoints,
                          RasterLineList& lines);
    bool passIsUsable(const RasterLineList& lines, int32_t imageHeight) const;
    bool continuePasses(const RasterLineList& lines) const;
    static float meanSpan(const RasterLineList& lines);
    static float spanStdDev(const RasterLineList& lines, float mean);

    // Raster line joining and filtering.
    void joinLines(RasterLineList& lines);
    void joinBelow(RasterLineList& lines, VRasterLine& line, int32_t searchWidth, int32_t searchHeight);
    void joinAbove(RasterLineList& lines, VRasterLine& line, int32_t searchWidth, int32_t searchHeight);
    VRasterLine pickJoinBelow(const std::vector<const VRasterLine*>& candidates, const VRasterLine& line) const;
    VRasterLine pickJoinAbove(const std::vector<const VRasterLine*>& candidates, const VRasterLine& line) const;
    void filterByMinimumLength(RasterLineList& lines, int32_t rule);
    static float medianSpan(const RasterLineList& lines);
    void filterNonEdgeLines(uint16_t radius);
    static float edgeContrast(const VRasterLine& line);

    // Boundary lines and edge pairs.
    void formEdgePairs();
    void makeBoundaryLine(const VRasterLine& line, int32_t index);
    static void trimOuterLines(RasterLineList& lines);
    void pairBoundaryLines(PairList& pairs);
    static void addAllPairs(PairList& pairs, const std::vector<BoundaryLine>& rights,
                            const std::vector<BoundaryLine>& lefts);
    static PairList findUniquePairs(const PairList& pairs);
    static double medianPairWidth(const PairList& pairs);
    PairList reassignPartners(double typicalWidth, const PairList& pairs) const;
    VRasterLine rasterLineById(int32_t id) const;

    // Alternative pair refinements.
    bool settleFirstPair(PairList& pairs);
    bool settleLastPair(PairList& pairs);
    int32_t widenInnerPairs(PairList& pairs) const;
    PairList widenPairsForward(PairList& pairs) const;
    // The pair whose right edge, joined to pair p's left edge, comes closest
    // to the typical width; p itself when no neighbour does better.
    std::size_t closestRightWidening(const PairList& pairs, std::size_t p, double typical) const;
    PairList widenPairsBackward(PairList& pairs) const;

    // Grouping and culling.
    void resolveSharedLines(PairList& pairs) const;
    void cullOverlappingPairs(PairList& pairs) const;
    static bool pairsOverlap(const BoundaryLinePair& a, const BoundaryLinePair& b);
    void buildFullLanes(const PairList& pairs);
    static void removeConflictingLanes(std::vector<FullLane>& lanes);
    static bool lanesConflict(const FullLane& a, const FullLane& b, double width);
    static double medianLaneWidth(const std::vector<FullLane>& lanes);
    void removeWidthOutliers(std::vector<FullLane>& lanes);

    // Expansion and lane width.
    void expandLanes(std::vector<FullLane>& lanes);
    static double equaliseLaneWidths(std::vector<FullLane>& lanes);

    // The element at index trunc(count / 2) of the sorted values; 0 for none.
    static double medianOf(std::vector<double> values);
    // Sum over count; 0 for none.
    static double meanOf(const std::vector<double>& values);

private:
    const BoundaryLine* boundaryLineById(int32_t id) const;
    void removeRasterLine(int32_t id);
    void refineSimple();
    void refineOriginal();
    void refineTwoPass();
    BoundaryLine bestRightPartner(const BoundaryLinePair& pair, double typicalWidth, const PairList& pairs,
                                  std::size_t position, const std::vector<int32_t>& used) const;
    BoundaryLine bestLeftPartner(const BoundaryLinePair& pair, double typicalWidth, const PairList& pairs,
                                 std::size_t position, const std::vector<int32_t>& used) const;
    bool hasRasterLine(int32_t id) const;

    const RawImage& mImage;
    PixelRect mSearchRect;
    PeakMap mPeakMap;
    BandObjectsFinder mBandObjectsFinder;
    std::vector<TracePassSettings> mPassSettings;
    int32_t mNextLineId = 1;
    RasterLineList mRasterLines;
    float mLanesTop = FLT_MAX;
    float mLanesBottom = 0.0f;
    std::vector<BoundaryLine> mBoundaryLines;
    PairList mPairs;
    PairList mUniquePairs;
    std::vector<FullLane> mFullLanes;
    std::vector<LaneCandidate> mCandidates;
};

} // namespace OstrelNative
