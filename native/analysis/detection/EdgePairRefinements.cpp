// Two further refinements of the edge pairs, for comparison with the default.
// Both widen a pair by giving it the right (or left) edge of one of its
// neighbouring pairs when that brings its width closer to the median pair
// width. "Original" first settles the outermost pairs of the gel, dropping the
// edges it rejects, then rebuilds the pairs and widens the inner ones;
// "Two-pass" widens every pair rightwards and then leftwards. A neighbour's
// edge is offered only while its raster line still exists.
#include "detection/LaneBoundaryFinder.h"

#include <algorithm>
#include <cmath>

namespace OstrelNative {

namespace {

// How far the settling and widening steps look along the pair list.
constexpr std::size_t kSettleReach = 5;
constexpr std::size_t kWidenReach = 6;

// A candidate pair made of one edge of the pair under study and one edge of a
// neighbouring pair (the pair under study itself at position 0).
struct WidenRecord
{
    std::size_t pairIndex;
    double deviation;
};

std::size_t firstSmallest(const std::vector<WidenRecord>& records)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < records.size(); ++i)
        if (records[i].deviation < records[best].deviation)
            best = i;
    return best;
}

// Removes every record whose deviation reaches the typical width, the
// largest first, and answers the largest that is left (or none).
const WidenRecord* largestBelow(std::vector<WidenRecord>& records, double typicalWidth)
{
    while (!records.empty()) {
        std::size_t largest = 0;
        for (std::size_t i = 1; i < records.size(); ++i)
            if (records[i].deviation > records[largest].deviation)
                largest = i;
        if (records[largest].deviation < typicalWidth)
            return &records[largest];
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(largest));
    }
    return nullptr;
}

bool holdsPair(const LaneBoundaryFinder::PairList& pairs, const BoundaryLinePair& pair)
{
    for (const BoundaryLinePair& p : pairs)
        if (BoundaryLinePair::samePair(p, pair))
            return true;
    return false;
}

} // namespace

void LaneBoundaryFinder::refineOriginal()
{
    // Each change drops one edge for good, so the loops end; the bound only
    // guards against a list that keeps offering edges without raster lines.
    const std::size_t bound = mBoundaryLines.size() + 1;
    for (std::size_t i = 0; i < bound && settleFirstPair(mPairs); ++i) {
    }
    for (std::size_t i = 0; i < bound && settleLastPair(mPairs); ++i) {
    }
    trimOuterLines(mRasterLines);
    pairBoundaryLines(mPairs);
    widenInnerPairs(mPairs);
}

void LaneBoundaryFinder::refineTwoPass()
{
    trimOuterLines(mRasterLines);
    pairBoundaryLines(mPairs);
    widenPairsForward(mPairs);
    widenPairsBackward(mPairs);
}

bool LaneBoundaryFinder::settleFirstPair(PairList& pairs)
{
    if (pairs.empty())
        return false;
    const BoundaryLinePair first = pairs.front();
    const double typical = medianPairWidth(pairs);
    std::vector<WidenRecord> records;
    records.push_back({0, std::fabs(first.width - typical)});
    for (std::size_t k = 1; k <= kSettleReach && k < pairs.size(); ++k)
        if (hasRasterLine(pairs[k].right.id))
            records.push_back({k, std::fabs(pairWidth(first.left, pairs[k].right) - typical)});
    const WidenRecord* chosen = largestBelow(records, typical);
    if (!chosen)
        return false;
    const BoundaryLine& right = pairs[chosen->pairIndex].right;
    if (right.id == first.right.id)
        return false;
    const BoundaryLinePair settled(first.left, right);
    pairs.front() = settled;
    const int32_t dropped = first.right.id;
    mBoundaryLines.erase(std::remove_if(mBoundaryLines.begin(), mBoundaryLines.end(),
                                        [dropped](const BoundaryLine& b) { return b.id == dropped; }),
                         mBoundaryLines.end());
    removeRasterLine(dropped);
    return true;
}

bool LaneBoundaryFinder::settleLastPair(PairList& pairs)
{
    if (pairs.empty())
        return false;
    const std::size_t lastIndex = pairs.size() - 1;
    const BoundaryLinePair last = pairs.back();
    const double typical = medianPairWidth(pairs);
    std::vector<WidenRecord> records;
    records.push_back({lastIndex, std::fabs(last.width - typical)});
    for (std::size_t k = 1; k <= kSettleReach && k <= lastIndex; ++k) {
        const std::size_t i = lastIndex - k;
        if (hasRasterLine(pairs[i].left.id))
            records.push_back({i, std::fabs(pairWidth(pairs[i].left, last.right) - typical)});
    }
    const WidenRecord* chosen = largestBelow(records, typical);
    if (!chosen)
        return false;
    const BoundaryLine& left = pairs[chosen->pairIndex].left;
    if (left.id == last.left.id)
        return false;
    const BoundaryLinePair settled(left, last.right);
    pairs.back() = settled;
    const int32_t dropped = last.left.id;
    mBoundaryLines.erase(std::remove_if(mBoundaryLines.begin(), mBoundaryLines.end(),
                                        [dropped](const BoundaryLine& b) { return b.id == dropped; }),
                         mBoundaryLines.end());
    removeRasterLine(dropped);
    return true;
}

std::size_t LaneBoundaryFinder::closestRightWidening(const PairList& pairs, std::size_t p, double typical) const
{
    const BoundaryLinePair& pair = pairs[p];
    std::vector<WidenRecord> records;
    records.push_back({p, std::fabs(pair.width - typical)});
    for (std::size_t k = p + 1; k <= p + kWidenReach && k < pairs.size(); ++k)
        if (hasRasterLine(pairs[k].right.id))
            records.push_back({k, std::fabs(pairWidth(pair.left, pairs[k].right) - typical)});
    return records[firstSmallest(records)].pairIndex;
}

int32_t LaneBoundaryFinder::widenInnerPairs(PairList& pairs) const
{
    const int32_t count = static_cast<int32_t>(pairs.size());
    if (pairs.size() < 2)
        return count;
    double typical = medianPairWidth(pairs);
    // The first and the last pair keep their edges.
    for (std::size_t p = 1; p + 1 < pairs.size(); ++p) {
        const BoundaryLinePair& pair = pairs[p];
        const std::size_t match = closestRightWidening(pairs, p, typical);
        if (match == p)
            continue;
        // The match names the pair whose edge was measured.
        const BoundaryLinePair widened(pair.left, pairs[match].right);
        if (holdsPair(pairs, widened))
            continue;
        pairs[p] = widened;
        typical = medianPairWidth(pairs);
    }
    return count;
}

LaneBoundaryFinder::PairList LaneBoundaryFinder::widenPairsForward(PairList& pairs) const
{
    PairList complements;
    if (pairs.size() < 2)
        return complements;
    double typical = medianPairWidth(pairs);
    for (std::size_t p = 1; p < pairs.size(); ++p) {
        const BoundaryLinePair pair = pairs[p];
        const std::size_t match = closestRightWidening(pairs, p, typical);
        if (match == p)
            continue;
        const BoundaryLinePair& neighbour = pairs[match];
        const BoundaryLinePair widened(pair.left, neighbour.right);
        complements.emplace_back(neighbour.left, pair.right);
        if (holdsPair(pairs, widened))
            continue;
        pairs[p] = widened;
        typical = medianPairWidth(pairs);
    }
    return complements;
}

LaneBoundaryFinder::PairList LaneBoundaryFinder::widenPairsBackward(PairList& pairs) const
{
    PairList complements;
    if (pairs.size() < 2)
        return complements;
    double typical = medianPairWidth(pairs);
    for (std::size_t p = pairs.size() - 1; p >= 1; --p) {
        const BoundaryLinePair pair = pairs[p];
        std::vector<WidenRecord> records;
        records.push_back({p, std::fabs(pair.width - typical)});
        for (std::size_t k = 1; k <= kWidenReach && k <= p; ++k) {
            const std::size_t i = p - k;
            if (hasRasterLine(pairs[i].left.id))
                records.push_back({i, std::fabs(pairWidth(pairs[i].left, pair.right) - typical)});
        }
        const std::size_t best = firstSmallest(records);
        if (best == 0)
            continue;
        const BoundaryLinePair& neighbour = pairs[records[best].pairIndex];
        const BoundaryLinePair widened(neighbour.left, pair.right);
        complements.emplace_back(pair.left, neighbour.right);
        if (holdsPair(pairs, widened))
            continue;
        pairs[p] = widened;
        typical = medianPairWidth(pairs);
    }
    return complements;
}

} // namespace OstrelNative
