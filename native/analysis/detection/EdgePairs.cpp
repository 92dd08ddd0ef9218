// Edge pairs: every raster line is described by a straight fit (its x at a
// quarter, half and three quarters of the search height, and 200 points along
// it); the descriptions are ordered across the gel, and each run of left edges
// is paired with every right edge of the run of right edges that follows it.
// An edge then usually sits in several pairs; the default refinement gives
// every pair the partners that bring its width closest to the median width of
// the pairs that share no edge.
#include "detection/LaneBoundaryFinder.h"

#include "curves/Interpolate.h"

#include <algorithm>
#include <cmath>

namespace OstrelNative {

namespace {

constexpr int kBoundarySamples = 200;

// A partner choice: the two edges and how far their width is from the typical
// width.
struct PartnerRecord
{
    const BoundaryLine* left;
    const BoundaryLine* right;
    double deviation;
};

// The first record with the smallest deviation.
std::size_t firstSmallest(const std::vector<PartnerRecord>& records)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < records.size(); ++i)
        if (records[i].deviation < records[best].deviation)
            best = i;
    return best;
}

bool contains(const std::vector<int32_t>& ids, int32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

double pairWidth(const BoundaryLine& left, const BoundaryLine& right)
{
    return std::fabs(((right.x25 - left.x25) + (right.x50 - left.x50) + (right.x75 - left.x75)) / 3.0);
}

VRasterLine LaneBoundaryFinder::rasterLineById(int32_t id) const
{
    for (const VRasterLine& line : mRasterLines)
        if (line.id() == id)
            return line;
    return VRasterLine();
}

bool LaneBoundaryFinder::hasRasterLine(int32_t id) const
{
    for (const VRasterLine& line : mRasterLines)
        if (line.id() == id)
            return true;
    return false;
}

const BoundaryLine* LaneBoundaryFinder::boundaryLineById(int32_t id) const
{
    for (const BoundaryLine& line : mBoundaryLines)
        if (line.id == id)
            return &line;
    return nullptr;
}

void LaneBoundaryFinder::removeRasterLine(int32_t id)
{
    mRasterLines.remove_if([id](const VRasterLine& l) { return l.id() == id; });
}

void LaneBoundaryFinder::formEdgePairs()
{
    mBoundaryLines.clear();
    int32_t index = 1;
    for (const VRasterLine& line : mRasterLines)
        makeBoundaryLine(line, index++);
    std::stable_sort(mBoundaryLines.begin(), mBoundaryLines.end(),
                     [](const BoundaryLine& a, const BoundaryLine& b) { return a.x50 < b.x50; });
    trimOuterLines(mRasterLines);
    pairBoundaryLines(mPairs);
    if (mPairs.empty())
        return;
    switch (diffMaker) {
    case RefineSimple:
        refineSimple();
        break;
    case RefineOriginal:
        refineOriginal();
        break;
    case RefineTwoPass:
        refineTwoPass();
        break;
    default:
        break;
    }
}

void LaneBoundaryFinder::makeBoundaryLine(const VRasterLine& line, int32_t index)
{
    BoundaryLine b;
    b.index = index;
    b.id = line.id();
    b.isLeft = line.side() == VRasterLine::LeftEdge;
    const IntPoint top = line.firstSegmentPoint();
    const IntPoint bottom = line.lastSegmentPoint();
    b.topX = top.x;
    b.topY = top.y;
    b.bottomX = bottom.x;
    b.bottomY = bottom.y;

    std::vector<IntPoint> points;
    line.points(points);
    std::vector<double> ys(points.size());
    std::vector<double> xs(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        ys[i] = points[i].y;
        xs[i] = points[i].x;
    }
    const Interpolate fit(ys, xs, EInterpolateLinear, 0, 0);

    // The heights are fractions of the search height counted from row 0.
    const double height = static_cast<double>(mSearchRect.bottom) + 1.0 - mSearchRect.top;
    double* const targets[3] = {&b.x25, &b.x50, &b.x75};
    const double fractions[3] = {0.25, 0.5, 0.75};
    for (int k = 0; k < 3; ++k) {
        double x = 0.0;
        *targets[k] = fit.evaluate(fractions[k] * height, x) && x > 0.0 ? x : 0.0;
    }

    double rows[kBoundarySamples];
    double values[kBoundarySamples];
    double lowest = 0.0;
    double highest = 0.0;
    fit.sampleCurve(rows, values, kBoundarySamples, top.y, bottom.y, lowest, highest);
    b.samples.reserve(kBoundarySamples);
    for (int k = 0; k < kBoundarySamples; ++k)
        b.samples.emplace_back(static_cast<float>(values[k]), static_cast<float>(rows[k]));
    mBoundaryLines.push_back(std::move(b));
}

void LaneBoundaryFinder::trimOuterLines(RasterLineList& lines)
{
    // A right edge with no left edge before it, or a left edge with no right
    // edge after it, cannot bound a lane.
    while (!lines.empty() && lines.front().side() == VRasterLine::RightEdge)
        lines.pop_front();
    while (!lines.empty() && lines.back().side() == VRasterLine::LeftEdge)
        lines.pop_back();
}

void LaneBoundaryFinder::pairBoundaryLines(PairList& pairs)
{
    pairs.clear();
    std::vector<BoundaryLine> lefts;
    std::vector<BoundaryLine> rights;
    const std::size_t n = mBoundaryLines.size();
    std::size_t i = 0;
    for (; i < n && mBoundaryLines[i].isLeft; ++i)
        lefts.push_back(mBoundaryLines[i]);
    // A group is a run of left edges and the run of right edges after it; a
    // left edge that follows right edges closes the group.
    bool expectLeft = true;
    for (; i < n; ++i) {
        const BoundaryLine& b = mBoundaryLines[i];
        if (b.isLeft == expectLeft) {
            if (b.isLeft) {
                addAllPairs(pairs, rights, lefts);
                lefts.clear();
                rights.clear();
                lefts.push_back(b);
            } else {
                rights.push_back(b);
            }
            expectLeft = !expectLeft;
        } else if (b.isLeft) {
            lefts.push_back(b);
        } else {
            rights.push_back(b);
        }
    }
    if (!lefts.empty() && !rights.empty())
        addAllPairs(pairs, rights, lefts);
}

void LaneBoundaryFinder::addAllPairs(PairList& pairs, const std::vector<BoundaryLine>& rights,
                                     const std::vector<BoundaryLine>& lefts)
{
    for (const BoundaryLine& r : rights)
        for (const BoundaryLine& l : lefts)
            pairs.emplace_back(l, r);
}

LaneBoundaryFinder::PairList LaneBoundaryFinder::findUniquePairs(const PairList& pairs)
{
    PairList unique;
    for (const BoundaryLinePair& p : pairs) {
        bool shares = false;
        for (const BoundaryLinePair& q : pairs) {
            if ((q.left.index == p.left.index && q.right.index != p.right.index)
                || (q.right.index == p.right.index && q.left.index != p.left.index)) {
                shares = true;
                break;
            }
        }
        if (!shares)
            unique.push_back(p);
    }
    return unique;
}

double LaneBoundaryFinder::medianPairWidth(const PairList& pairs)
{
    std::vector<double> widths;
    widths.reserve(pairs.size());
    for (const BoundaryLinePair& p : pairs)
        widths.push_back(p.width);
    return medianOf(std::move(widths));
}

void LaneBoundaryFinder::refineSimple()
{
    mUniquePairs = findUniquePairs(mPairs);
    const double typical = medianPairWidth(mUniquePairs);
    mPairs = reassignPartners(typical, mPairs);
    std::stable_sort(mPairs.begin(), mPairs.end(), [](const BoundaryLinePair& a, const BoundaryLinePair& b) {
        return a.left.x50 < b.left.x50;
    });
}

LaneBoundaryFinder::PairList LaneBoundaryFinder::reassignPartners(double typicalWidth, const PairList& pairs) const
{
    PairList result;
    if (pairs.size() <= 1)
        return result;
    std::vector<int32_t> used;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const BoundaryLinePair& p = pairs[i];
        const BoundaryLine right = bestRightPartner(p, typicalWidth, pairs, i, used);
        const BoundaryLine left = bestLeftPartner(p, typicalWidth, pairs, i, used);
        result.emplace_back(left, right);
        used.push_back(left.id);
        used.push_back(right.id);
    }
    return result;
}

BoundaryLine LaneBoundaryFinder::bestRightPartner(const BoundaryLinePair& pair, double typicalWidth,
                                                  const PairList& pairs, std::size_t position,
                                                  const std::vector<int32_t>& used) const
{
    // Candidates: the pair's own right edge, then the right edges of the
    // pairs after it.
    std::vector<PartnerRecord> records;
    records.push_back({&pair.left, &pair.right, std::fabs(pairWidth(pair.left, pair.right) - typicalWidth)});
    const bool leftUsed = contains(used, pair.left.id);
    for (std::size_t k = position + 1; k < pairs.size(); ++k) {
        const BoundaryLine& r = pairs[k].right;
        if (!contains(used, r.id) && !leftUsed)
            records.push_back({&pair.left, &r, std::fabs(pairWidth(pair.left, r) - typicalWidth)});
    }
    const std::size_t best = firstSmallest(records);
    if (best == 0 || leftUsed || contains(used, records[best].right->id))
        return pair.right;
    const BoundaryLine* line = boundaryLineById(records[best].right->id);
    return line ? *line : *records[best].right;
}

BoundaryLine LaneBoundaryFinder::bestLeftPartner(const BoundaryLinePair& pair, double typicalWidth,
                                                 const PairList& pairs, std::size_t position,
                                                 const std::vector<int32_t>& used) const
{
    // Candidates: the pair's own left edge, then the left edges of the pairs
    // before it, nearest first; the first pair looks at itself.
    std::vector<PartnerRecord> records;
    records.push_back({&pair.left, &pair.right, std::fabs(pairWidth(pair.left, pair.right) - typicalWidth)});
    const bool rightUsed = contains(used, pair.right.id);
    auto consider = [&](const BoundaryLine& l) {
        if (!contains(used, l.id) && !rightUsed)
            records.push_back({&l, &pair.right, std::fabs(pairWidth(l, pair.right) - typicalWidth)});
    };
    if (position == 0) {
        consider(pairs[0].left);
    } else {
        for (std::size_t k = position; k-- > 0;)
            consider(pairs[k].left);
    }
    const std::size_t best = firstSmallest(records);
    if (best == 0 || rightUsed || contains(used, records[best].left->id))
        return pair.left;
    const BoundaryLine* line = boundaryLineById(records[best].left->id);
    return line ? *line : *records[best].left;
}

} // namespace OstrelNative
