// Raster line passes: each pass builds the row peak map of the whole image
// with one set of settings and chains the steepest-rise marks (left lane
// edges) and the steepest-fall marks (right lane edges) downwards from every
// unvisited mark of the search rectangle. A pass whose lines are mostly short
// scraps ends the search; otherwise a statistic of the line lengths decides
// whether a less sensitive pass follows. Only the last pass's lines are kept;
// the clean-up steps then run in the finder's execution order.
#include "detection/LaneBoundaryFinder.h"


#include <algorithm>
#include <cmath>

namespace OstrelNative {

namespace {

struct PassRow
{
    float sensitivity;
    float noiseFilter;
    int32_t minJoinLength;
};

// Sensitivity falls and noise filtering rises from pass to pass; the first
// row of each table takes the lane peak settings instead.
constexpr PassRow kIteratedPasses[] = {
    {0.0f, 0.0f, 5},     {800.0f, 6.0f, 5},  {600.0f, 8.0f, 5},  {400.0f, 10.0f, 5},
    {200.0f, 12.0f, 5}, {100.0f, 14.0f, 5}, {50.0f, 15.0f, 7},
};
constexpr PassRow kMinLinePasses[] = {
    {0.0f, 0.0f, 5},      {800.0f, 10.0f, 7},  {700.0f, 15.0f, 10}, {600.0f, 20.0f, 15},
    {500.0f, 25.0f, 20}, {400.0f, 35.0f, 25}, {300.0f, 40.0f, 30},
};

// Lines shorter than this many rows are scraps to the pass checks.
constexpr int32_t kShortSpan = 10;
constexpr int32_t kFractionShortSpan = 11;

} // namespace

float LaneBoundaryFinder::meanSpan(const RasterLineList& lines)
{
    if (lines.empty())
        return 0.0f;
    double sum = 0.0;
    for (const VRasterLine& l : lines)
        sum += l.verticalSpan();
    return static_cast<float>(sum / static_cast<double>(lines.size()));
}

float LaneBoundaryFinder::spanStdDev(const RasterLineList& lines, float mean)
{
    // One line has no spread.
    if (lines.size() < 2)
        return 0.0f;
    double squares = 0.0;
    for (const VRasterLine& l : lines) {
        const double d = static_cast<double>(l.verticalSpan()) - mean;
        squares += d * d;
    }
    return static_cast<float>(std::sqrt(squares / static_cast<double>(lines.size() - 1)));
}

void LaneBoundaryFinder::buildPassSettings()
{
    const PassRow* rows = nullptr;
    switch (lineFindMethod) {
    case NoIterating:
    case StandardDeviation:
    case LengthFraction:
        rows = kIteratedPasses;
        break;
    case StdPlusMinLine:
        rows = kMinLinePasses;
        break;
    default:
        return;
    }
    for (int i = 0; i < 7; ++i) {
        TracePassSettings s;
        s.meanRadius = lanePeakParameters.meanRadius;
        s.stretchContrast = lanePeakParameters.stretchContrast;
        s.sizeScale = lanePeakParameters.sizeScale;
        s.shoulder = lanePeakParameters.shoulder;
        s.requireOrderedEdges = false;
        s.sensitivity = i == 0 ? lanePeakParameters.sensitivity : rows[i].sensitivity;
        s.noiseFilter = i == 0 ? lanePeakParameters.noiseFilter : rows[i].noiseFilter;
        s.minJoinLength = rows[i].minJoinLength;
        mPassSettings.push_back(s);
    }
}

void LaneBoundaryFinder::applyPassSettings(const TracePassSettings& settings)
{
    PeakMap& map = mPeakMap;
    map.setMeanRadius(settings.meanRadius);
    map.setStretchContrast(settings.stretchContrast);
    map.setSensitivity(settings.sensitivity);
    map.setSizeScale(settings.sizeScale);
    map.setNoiseFilter(settings.noiseFilter);
    map.setShoulder(settings.shoulder);
    map.setRequireOrderedEdges(settings.requireOrderedEdges);
    PixelRect whole;
    whole.left = 0;
    whole.top = 0;
    whole.right = mImage.width() - 1;
    whole.bottom = mImage.height() - 1;
    if (mImage.width() == 0)
        std::swap(whole.left, whole.right);
    if (mImage.height() == 0)
        std::swap(whole.top, whole.bottom);
    map.build(whole, PeakMap::Rows, false, true);
}

void LaneBoundaryFinder::traceRasterLines(PeakMap& map, const PixelRect& rect, int32_t sides,
                                          int32_t minimumPoints, RasterLineList& lines)
{
    const int64_t rows = map.rows();
    const int64_t columns = map.columns();
    if (rows <= 0 || columns <= 0)
        return;
    // Traces run down to the rectangle's bottom row; a bottom one past the
    // last row means the last row.
    int64_t yEnd = rect.bottom == rows ? rows - 1 : rect.bottom;
    yEnd = std::min<int64_t>(yEnd, rows - 1);
    // Starts lie in the rows top .. bottom - 1 and columns left .. right - 1,
    // clipped to the map.
    const int64_t top = std::max<int64_t>(rect.top, 0);
    const int64_t bottom = std::min<int64_t>(rect.bottom, rows);
    const int64_t left = std::max<int64_t>(rect.left, 0);
    const int64_t right = std::min<int64_t>(rect.right, columns);
    if (top >= bottom || left >= right || yEnd < 0)
        return;
    const bool rises = sides == 0 || sides == 2;
    const bool falls = sides == 1 || sides == 2;
    // A negative minimum compares as a huge unsigned count: nothing qualifies.
    const uint64_t minimum = static_cast<uint32_t>(minimumPoints);
    const int32_t limit = static_cast<int32_t>(yEnd);
    for (int64_t y = top; y < bottom; ++y) {
        for (int64_t x = left; x < right; ++x) {
            const int32_t px = static_cast<int32_t>(x);
            const int32_t py = static_cast<int32_t>(y);
            uint16_t mask = 0;
            int32_t side = 0;
            // A pixel with an unvisited rise is never tried for a fall in the
            // same visit, even when its rise trace was too short.
            if (rises && map.hasUnvisitedFlags(px, py, kSteepestRise)) {
                mask = kSteepestRise;
                side = VRasterLine::LeftEdge;
            } else if (falls && map.hasUnvisitedFlags(px, py, kSteepestFall)) {
                mask = kSteepestFall;
                side = VRasterLine::RightEdge;
            } else {
                continue;
            }
            const std::vector<IntPoint> trace = map.traceRidge(IntPoint{px, py}, limit, 0, 1, mask, 2, 2);
            if (trace.size() <= minimum)
                continue;
            for (const IntPoint& p : trace)
                map.markVisited(p.x, p.y);
            VRasterLine line(mNextLineId++);
            line.setSide(side);
            line.addSegment(trace);
            lines.push_back(std::move(line));
        }
    }
}

bool LaneBoundaryFinder::passIsUsable(const RasterLineList& lines, int32_t imageHeight) const
{
    if (lines.empty())
        return false;
    std::size_t longLines = 0;
    std::size_t shortLines = 0;
    const double longSpan = 0.1 * imageHeight;
    for (const VRasterLine& l : lines) {
        const int32_t span = l.verticalSpan();
        if (span > longSpan)
            ++longLines;
        if (span < kShortSpan)
            ++shortLines;
    }
    const double shortFraction = static_cast<double>(shortLines) / static_cast<double>(lines.size());
    return !(longLines < 4 && shortFraction > 0.4);
}

bool LaneBoundaryFinder::continuePasses(const RasterLineList& lines) const
{
    const std::size_t n = lines.size();
    switch (lineFindMethod) {
    case StandardDeviation: {
        if (n < 450)
            return false;
        return spanStdDev(lines, meanSpan(lines)) <= 95.0f || n >= 600;
    }
    case LengthFraction:
    case StdPlusMinLine: {
        if (n < 400)
            return false;
        std::size_t shortLines = 0;
        for (const VRasterLine& l : lines)
            if (l.verticalSpan() < kFractionShortSpan)
                ++shortLines;
        const float fraction = static_cast<float>(shortLines) / static_cast<float>(n);
        return fraction >= 0.32f || n >= 600;
    }
    default:
        return true;
    }
}

bool LaneBoundaryFinder::findBoundaryLines()
{
    buildPassSettings();
    // A method without a table adds no settings; with none at all there is
    // nothing to trace with.
    if (mPassSettings.empty())
        return false;
    const std::size_t passes = lineFindMethod == NoIterating ? 1 : mPassSettings.size();
    for (std::size_t i = 0; i < passes; ++i) {
        reset();
        const TracePassSettings& settings = mPassSettings[i];
        // The image does not change during a run: later passes scan the
        // first pass's smoothed image again with their own settings.
        mPeakMap.setReuseWorkingImage(i > 0);
        applyPassSettings(settings);
        minJoinLength = settings.minJoinLength;
        traceRasterLines(mPeakMap, mSearchRect, 2, minJoinLength, mRasterLines);
        if (!passIsUsable(mRasterLines, mImage.height())) {
            mPeakMap.setReuseWorkingImage(false);
            return false;
        }
        if (i + 1 == passes || !continuePasses(mRasterLines))
            break;
    }
    mPeakMap.setReuseWorkingImage(false);
    for (int32_t step : executionOrder) {
        switch (step) {
        case JoinLines:
            if (lineJoining)
                joinLines(mRasterLines);
            break;
        case FilterByMinimumLength:
            filterByMinimumLength(mRasterLines, minimumLengthRule);
            break;
        case FilterNonEdgeLines:
            filterNonEdgeLines(nonEdgeRadius);
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace OstrelNative
