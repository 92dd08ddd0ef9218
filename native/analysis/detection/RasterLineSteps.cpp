// Clean-up of traced raster lines: a lane edge interrupted by a band, a speck
// or a weak stretch falls apart into fragments, and the row peak map also marks
// edges of bands and noise. Joining chains the fragments of one edge (same
// side, close in x, the lower one starting where the straight continuation of
// the upper one arrives); the minimum-length filter drops short lines; the
// non-edge filter keeps the lines whose lane side varies clearly more along the
// line than their outside, as a lane's bands do beside a lane edge.
#include "detection/LaneBoundaryFinder.h"

#include "image/RawImage.h"
#include "curves/Interpolate.h"

#include <algorithm>
#include <cmath>

namespace OstrelNative {

namespace {

// The candidate a join picks: its miss from the projected line and its length.
struct JoinRecord
{
    double miss = 0.0;
    const VRasterLine* line = nullptr;
    int32_t span = 0;
};

std::unique_ptr<Interpolate> straightFit(const VRasterLine& line)
{
    std::vector<IntPoint> points;
    line.points(points);
    std::vector<double> ys(points.size());
    std::vector<double> xs(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        ys[i] = points[i].y;
        xs[i] = points[i].x;
    }
    return std::make_unique<Interpolate>(ys, xs, EInterpolateLinear, 0, 0);
}

// Projects the line straight to each candidate's end point and keeps the
// longest candidate within the allowed miss.
VRasterLine pickJoin(const std::vector<const VRasterLine*>& candidates, const VRasterLine& line,
                     double maxMiss, bool below)
{
    const std::unique_ptr<Interpolate> fit = straightFit(line);
    std::vector<JoinRecord> records;
    records.reserve(candidates.size());
    for (const VRasterLine* candidate : candidates) {
        const FloatPoint end = below ? candidate->firstPoint() : candidate->lastPoint();
        double projected = 0.0;
        if (!fit->evaluate(end.y, projected))
            projected = 0.0;
        records.push_back(JoinRecord{std::fabs(projected - end.x), candidate, candidate->verticalSpan()});
    }
    const JoinRecord* best = nullptr;
    for (const JoinRecord& r : records) {
        if (r.miss > maxMiss)
            continue;
        if (!best || r.span > best->span)
            best = &r;
    }
    return best ? *best->line : VRasterLine();
}

void removeById(LaneBoundaryFinder::RasterLineList& lines, int32_t id)
{
    lines.remove_if([id](const VRasterLine& l) { return l.id() == id; });
}

// Whether a candidate end point lies in the horizontal search window around
// the line's mean x. Negative positions never qualify.
bool inWindow(int32_t rx, int32_t centre, int32_t half, int32_t searchWidth)
{
    if (rx < 0)
        return false;
    const int64_t upper = std::min<int64_t>(static_cast<int64_t>(centre) + half, searchWidth);
    const int64_t lower = std::max<int64_t>(static_cast<int64_t>(centre) - half, 0);
    return rx < upper && rx > lower;
}

} // namespace

void LaneBoundaryFinder::joinLines(RasterLineList& lines)
{
    for (VRasterLine& line : lines)
        line.refit(EInterpolateLinear);
    lines.sort(&VRasterLine::longerSpan); // std::list::sort is stable
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        // Lines absorbed on the way leave the list. An upward join hands the
        // grown line the id of the line above it, so the entry being grown is
        // set apart by an impossible side: it is never offered to itself and
        // never removed, and `it` stays valid.
        VRasterLine grown = *it;
        it->setSide(-1);
        joinBelow(lines, grown, maxSearchWidth, maxSearchHeight);
        joinAbove(lines, grown, maxSearchWidth, maxSearchHeight);
        *it = grown;
    }
}

void LaneBoundaryFinder::joinBelow(RasterLineList& lines, VRasterLine& line, int32_t searchWidth,
                                   int32_t searchHeight)
{
    const int32_t rw = mSearchRect.right - mSearchRect.left + 1;
    const int32_t half = static_cast<int32_t>(searchWidth * 0.5);
    std::vector<const VRasterLine*> candidates;
    for (;;) {
        const FloatPoint last = line.lastPoint();
        const int32_t centre = truncateToInt(line.meanX());
        const int32_t lastRow = truncateToInt(last.y);
        candidates.clear();
        for (const VRasterLine& r : lines) {
            if (r.id() == line.id() || r.side() != line.side())
                continue;
            const FloatPoint start = r.firstPoint();
            const int32_t rx = truncateToInt(start.x);
            const int32_t ry = truncateToInt(start.y);
            if (ry < 0 || ry < lastRow || !(static_cast<float>(ry) < last.y + static_cast<float>(searchHeight)))
                continue;
            if (!inWindow(rx, centre, half, rw))
                continue;
            candidates.push_back(&r);
        }
        if (candidates.empty())
            return;
        const VRasterLine winner = pickJoinBelow(candidates, line);
        if (winner.id() == 0)
            return;
        line.append(winner);
        line.refit(EInterpolateLinear);
        removeById(lines, winner.id());
    }
}

void LaneBoundaryFinder::joinAbove(RasterLineList& lines, VRasterLine& line, int32_t searchWidth,
                                   int32_t searchHeight)
{
    const int32_t rw = mSearchRect.right - mSearchRect.left + 1;
    const int32_t half = static_cast<int32_t>(searchWidth * 0.5);
    std::vector<const VRasterLine*> candidates;
    for (;;) {
        const FloatPoint first = line.firstPoint();
        const int32_t centre = truncateToInt(line.meanX());
        const int32_t firstRow = truncateToInt(first.y);
        const float reach = std::max(first.y - static_cast<float>(searchHeight), 0.0f);
        candidates.clear();
        for (const VRasterLine& r : lines) {
            if (r.id() == line.id() || r.side() != line.side())
                continue;
            const FloatPoint end = r.lastPoint();
            const int32_t rx = truncateToInt(end.x);
            const int32_t ry = truncateToInt(end.y);
            if (ry < 0 || ry > firstRow || !(static_cast<float>(ry) >= reach))
                continue;
            if (!inWindow(rx, centre, half, rw))
                continue;
            candidates.push_back(&r);
        }
        if (candidates.empty())
            return;
        const VRasterLine winner = pickJoinAbove(candidates, line);
        if (winner.id() == 0)
            return;
        VRasterLine merged = winner;
        merged.append(line);
        line = merged;
        line.refit(EInterpolateLinear);
        removeById(lines, winner.id());
    }
}

VRasterLine LaneBoundaryFinder::pickJoinBelow(const std::vector<const VRasterLine*>& candidates,
                                              const VRasterLine& line) const
{
    return pickJoin(candidates, line, maxProjectionMiss, true);
}

VRasterLine LaneBoundaryFinder::pickJoinAbove(const std::vector<const VRasterLine*>& candidates,
                                              const VRasterLine& line) const
{
    return pickJoin(candidates, line, maxProjectionMiss, false);
}

float LaneBoundaryFinder::medianSpan(const RasterLineList& lines)
{
    if (lines.empty())
        return 0.0f;
    std::vector<int32_t> spans;
    spans.reserve(lines.size());
    for (const VRasterLine& l : lines)
        spans.push_back(l.verticalSpan());
    std::sort(spans.begin(), spans.end(), [](int32_t a, int32_t b) { return a > b; });
    return static_cast<float>(spans[static_cast<std::size_t>(static_cast<double>(spans.size()) * 0.5)]);
}

void LaneBoundaryFinder::filterByMinimumLength(RasterLineList& lines, int32_t rule)
{
    int64_t threshold = 0;
    switch (rule) {
    case 0:
        return;
    case 1:
        threshold = static_cast<int64_t>(meanSpan(lines));
        break;
    case 2: {
        const float mean = meanSpan(lines);
        threshold = static_cast<int64_t>(mean + spanStdDev(lines, mean));
        break;
    }
    case 3:
        threshold = static_cast<int64_t>(medianSpan(lines));
        break;
    case 4:
        threshold = static_cast<int64_t>(0.15 * medianSpan(lines));
        break;
    default:
        return;
    }
    lines.remove_if([threshold](const VRasterLine& l) { return l.verticalSpan() < threshold; });
}

float LaneBoundaryFinder::edgeContrast(const VRasterLine& line)
{
    return line.insideDeviation() - line.outsideDeviation();
}

void LaneBoundaryFinder::filterNonEdgeLines(uint16_t radius)
{
    RasterLineList& lines = mRasterLines;
    lines.sort([](const VRasterLine& a, const VRasterLine& b) { return a.meanPointX() < b.meanPointX(); });
    const int32_t width = mImage.width();
    const int32_t height = mImage.height();
    if (lines.empty() || width <= 0 || height <= 0)
        return;
    // The neighbour columns stay inside both the search rectangle's width and
    // the image: a column past the last one has no pixel to read.
    const int32_t lastColumn =
        static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(mSearchRect.right) - mSearchRect.left + 1,
                                               static_cast<int64_t>(width) - 1));
    const int32_t r = radius;
    {
        RawImageConstClaim claim(mImage);
        std::vector<IntPoint> points;
        std::vector<float> inside;
        std::vector<float> outside;
        for (VRasterLine& line : lines) {
            points.clear();
            line.points(points);
            inside.clear();
            outside.clear();
            inside.reserve(points.size());
            outside.reserve(points.size());
            for (const IntPoint& p : points) {
                if (p.y < 0 || p.y >= height)
                    continue;
                const uint16_t* row = claim.row(p.y);
                if (!row)
                    continue;
                int64_t rightSum = 0;
                int64_t leftSum = 0;
                for (int32_t k = 1; k <= r; ++k) {
                    const int64_t rx = std::clamp<int64_t>(static_cast<int64_t>(p.x) + k, 0, std::max(lastColumn, 0));
                    const int64_t lx = std::clamp<int64_t>(static_cast<int64_t>(p.x) - k, 0, width - 1);
                    rightSum += row[rx];
                    leftSum += row[lx];
                }
                const float rightMean = r > 0 ? static_cast<float>(rightSum) / static_cast<float>(r) : 0.0f;
                const float leftMean = r > 0 ? static_cast<float>(leftSum) / static_cast<float>(r) : 0.0f;
                const bool leftEdge = line.side() == VRasterLine::LeftEdge;
                inside.push_back(leftEdge ? rightMean : leftMean);
                outside.push_back(leftEdge ? leftMean : rightMean);
            }
            line.setOutsideValues(outside);
            line.setInsideValues(inside);
        }
    }
    // A lower confidence bound of the mean contrast; one line has no spread
    // to bound it with and is kept.
    const std::size_t n = lines.size();
    if (n < 2)
        return;
    double sum = 0.0;
    for (const VRasterLine& line : lines)
        sum += edgeContrast(line);
    const float mean = static_cast<float>(sum / static_cast<double>(n));
    double squares = 0.0;
    for (const VRasterLine& line : lines) {
        const double d = static_cast<double>(edgeContrast(line)) - mean;
        squares += d * d;
    }
    const float deviation = static_cast<float>(std::sqrt(squares / static_cast<double>(n - 1)));
    const float bound = mean - deviation / std::sqrt(static_cast<float>(n)) * 1.645f;
    lines.remove_if([bound](const VRasterLine& l) { return edgeContrast(l) < bound; });
}

} // namespace OstrelNative
