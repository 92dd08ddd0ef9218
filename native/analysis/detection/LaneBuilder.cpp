/*
 * Turns rough lane candidates into smooth lane curves tied to one common frame. build() drops
 * candidates without a direction, settles the expected lane width, measures the spacing of
 * neighbours, lengthens lanes inside groups of plausible spacing, ties the lane ends to the frame
 * rows and refits each lane as a curve. If enabled, it then interpolates lanes into gaps wide
 * enough to hold them. Spacing is measured once, before any lane is lengthened, and both grouping
 * and insertion read those values. Neighbours are taken by list position, so candidates must be
 * ordered from left to right.
 */
#include "detection/LaneBuilder.h"

#include "curves/Regression.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace OstrelNative {

namespace {

// Rows kept free above the topmost and below the bottommost lane point, as far as the search
// rectangle allows.
constexpr float kVerticalMargin = 10.0f;

} // namespace

// Lane spacing ---------------------------------------------------------------

LaneSpacing::LaneSpacing() = default;
LaneSpacing::~LaneSpacing() = default;

// Entry i belongs to lanes i and i + 1, so n candidates give n - 1 entries. A pair with an empty
// lane still adds a 0, which keeps later indices in step. Points must run from top to bottom.
void LaneSpacing::compute(const std::vector<LaneCandidate>& candidates)
{
    mSpacings.clear();
    for (std::size_t i = 0; i + 1 < candidates.size(); ++i) {
        const LaneCandidate& a = candidates[i];
        const LaneCandidate& b = candidates[i + 1];
        float spacing = 0.0f;
        if (!a.points.empty() && !b.points.empty()) {
            const float top = std::trunc(std::max(a.points.front().y, b.points.front().y));
            const float bottom = std::trunc(std::min(a.points.back().y, b.points.back().y));
            if (bottom >= top) {
                // Mean distance over three rows inside the common span.
                const float step = std::trunc((bottom - top) / 5.0f);
                float sum = 0.0f;
                for (int k = 1; k <= 3; ++k) {
                    // A common span from row 100 to 600 gives a step of 100 and samples rows 200,
                    // 300 and 400. A span shorter than 5 rows has step 0 and reads its top row
                    // three times.
                    const float y = top + static_cast<float>(k) * step;
                    sum += b.xAt(y) - a.xAt(y);
                }
                spacing = sum / 3.0f;
            } else if (b.points.back().y <= a.points.front().y) {
                // The lanes share no rows and b lies above a, so the two ends nearest each other
                // are compared; the next branch does the same for b below a.
                spacing = b.points.back().x - a.points.front().x;
            } else if (b.points.front().y >= a.points.back().y) {
                spacing = b.points.front().x - a.points.back().x;
            }
        }
        mSpacings.push_back(spacing);
    }
}

float LaneSpacing::spacingAt(int index) const
{
    // An index outside the list reads as 0, the same as an unmeasured pair, and extendGroups()
    // treats that as a break between groups.
    if (index < 0 || index >= static_cast<int>(mSpacings.size()))
        return 0.0f;
    return mSpacings[static_cast<std::size_t>(index)];
}

// Lane builder ---------------------------------------------------------------

LaneBuilder::LaneBuilder() = default;
LaneBuilder::~LaneBuilder() = default;

bool LaneBuilder::hasUsableWidth() const
{
    // Spacing tests, margins and the missing-lane search all divide the gel
    // into multiples of the width: only a positive, finite width means that.
    return std::isfinite(mExpectedWidth) && mExpectedWidth > 0.0f;
}

// frameRect is purely a result, while candidates is read and then replaced. The new list can be
// shorter, as candidates with fewer than two points are dropped, or longer through inserted lanes.
void LaneBuilder::build(RectF& frameRect, std::vector<LaneCandidate>& candidates, const PixelRect& rect)
{
    mRect = rect;
    mCandidates.clear();
    // A lane needs a direction: single points (and empty candidates) carry none.
    for (const LaneCandidate& c : candidates)
        if (c.points.size() >= 2)
            mCandidates.push_back(c);

    // The value -1 asks for a width measured from the candidates: widths 40, 0 and 60 give 1.15 *
    // 50 = 57.5, the 0 being skipped. The result stays in the member, so a later build() uses it
    // again unless it is set anew.
    if (mExpectedWidth == -1.0f) {
        float sum = 0.0f;
        int count = 0;
        for (const LaneCandidate& c : mCandidates)
            if (c.width > 0.0f) {
                sum += c.width;
                ++count;
            }
        // Without any measured width the width stays unknown.
        if (count > 0)
            mExpectedWidth = 1.15f * (sum / static_cast<float>(count));
    }

    LaneSpacing spacing;
    if (mCandidates.size() >= 2) {
        spacing.compute(mCandidates);
        if (hasUsableWidth())
            extendGroups(spacing);
    }

    // The frame is taken after the lanes were lengthened and before the frame points are added,
    // since it must enclose the lanes and supplies the rows for those points.
    frameRect = frameRectangle(hasUsableWidth() ? 0.75f * mExpectedWidth : 0.0f);
    for (LaneCandidate& c : mCandidates) {
        const FloatPoint first = c.points.front();
        const FloatPoint last = c.points.back();
        // Each lane continues straight up and down from its own end points to the frame rows. It
        // then has at least four points, so the refit below takes the quadratic branch.
        c.points.push_front(FloatPoint(first.x, frameRect.y1));
        c.points.push_back(FloatPoint(last.x, frameRect.y2));
    }

    std::vector<LaneCandidate> result;
    result.reserve(mCandidates.size());
    for (const LaneCandidate& c : mCandidates)
        result.push_back(resample(c));
    candidates.swap(result);

    if (mCandidates.size() >= 2 && mAddMissingLanes && hasUsableWidth()) {
        std::vector<LaneCandidate> withMissing;
        // The spacings still match here, because lengthening and resampling change neither the
        // number nor the order of the lanes.
        insertMissingLanes(withMissing, spacing, candidates);
        candidates.swap(withMissing);
    }
}

// Fits a curve through the points and reads it at evenly spaced rows from the first point's row to
// the last one's. With fewer than two points or a failed fit the candidate comes back as it was,
// so callers cannot rely on a count of kResampledPoints.
LaneCandidate LaneBuilder::resample(const LaneCandidate& candidate)
{
    const std::size_t n = candidate.points.size();
    if (n < 2)
        return candidate;
    std::vector<double> xs(n), ys(n);
    for (std::size_t i = 0; i < n; ++i) {
        xs[i] = candidate.points[i].x;
        ys[i] = candidate.points[i].y;
    }
    // x is fitted as a function of y: lanes run down the gel.
    std::unique_ptr<Regression> fit;
    // Two points determine only a line; a quadratic needs at least three.
    if (n == 2)
        fit = std::make_unique<LinearRegression>(ys.data(), xs.data(), 2, false);
    else
        fit = std::make_unique<QuadraticRegression>(ys.data(), xs.data(), static_cast<int>(n));
    if (!fit->isFitted())
        return candidate;

    LaneCandidate out;
    out.width = candidate.width;
    const double first = candidate.points.front().y;
    const double last = candidate.points.back().y;
    for (int i = 0; i < kResampledPoints; ++i) {
        const double y = first + i * (last - first) / (kResampledPoints - 1);
        double x = 0.0;
        if (fit->evaluate(y, x))
            out.points.push_back(FloatPoint(static_cast<float>(x), static_cast<float>(y)));
    }
    return out;
}

// Splits the lanes into runs whose spacings lie between 0.5 and 1.5 widths, and lengthens lanes
// only within a run. With a width of 40 and spacings 42, 90, 38 the runs are lanes 0 to 1 and 2 to
// 3. The width must be usable, which build() checks first.
void LaneBuilder::extendGroups(const LaneSpacing& spacing)
{
    const int n = static_cast<int>(mCandidates.size());
    const float w = mExpectedWidth;
    auto close = [this](int first, int last) {
        // Lanes with a neighbour on both sides go first, since interpolating between two lanes
        // follows the gel more closely than copying one; the pair step then works on the remaining
        // differences in length.
        if (last - first + 1 >= 3)
            extendInner(first, last);
        if (last - first + 1 >= 2)
            extendPairs(first, last);
    };
    int start = 0;
    for (int i = 0; i + 1 < n; ++i) {
        const float s = spacing.spacingAt(i);
        if (s < 0.5f * w || s > 1.5f * w) {
            close(start, i);
            start = i + 1;
        }
    }
    // No gap follows the last run, so it is closed here.
    close(start, n - 1);
}

void LaneBuilder::extendInner(int first, int last)
{
    for (int j = first; j + 2 <= last; ++j) {
        // The lanes are resampled anew for each triple, so a middle lane lengthened in one step
        // already serves as the longer left neighbour in the next.
        const LaneCandidate lr = resample(mCandidates[static_cast<std::size_t>(j)]);
        const LaneCandidate mr = resample(mCandidates[static_cast<std::size_t>(j + 1)]);
        const LaneCandidate rr = resample(mCandidates[static_cast<std::size_t>(j + 2)]);
        LaneCandidate& middle = mCandidates[static_cast<std::size_t>(j + 1)];

        // The middle lane keeps its relative place between its neighbours.
        auto extendedX = [&](float row, float measureRow, float px, float& x) {
            const float l = lr.xAt(measureRow);
            const float span = rr.xAt(measureRow) - l;
            if (span == 0.0f)
                return false;
            // Neighbours at 100 and 200 with the lane's end at 140 give 0.4; where the neighbours
            // stand at 110 and 230, the new x is 158. Neighbours that meet have no ratio, and no
            // point is added.
            const float ratio = (px - l) / span;
            x = lr.xAt(row) + (rr.xAt(row) - lr.xAt(row)) * ratio;
            return true;
        };

        // The lower of the two neighbours' tops: above it only one of them has points and nothing
        // can be interpolated. Both must also span the lane's own end row, where the ratio is
        // measured.
        const float m = std::trunc(std::max(lr.points.front().y, rr.points.front().y));
        const float gTop = std::trunc(mr.points.front().y);
        float x = 0.0f;
        if (mr.points.front().y > m && lr.spansRow(m) && rr.spansRow(m) && lr.spansRow(gTop)
            && rr.spansRow(gTop) && extendedX(m, gTop, std::trunc(mr.points.front().x), x))
            middle.points.push_front(FloatPoint(std::trunc(x), m));

        // The same at the lower end, with the higher of the two neighbours' bottoms as the limit.
        const float q = std::trunc(std::min(lr.points.back().y, rr.points.back().y));
        const float gBottom = std::trunc(mr.points.back().y);
        if (mr.points.back().y < q && lr.spansRow(q) && rr.spansRow(q) && lr.spansRow(gBottom)
            && rr.spansRow(gBottom) && extendedX(q, gBottom, std::trunc(mr.points.back().x), x))
            middle.points.push_back(FloatPoint(std::trunc(x), q));
    }
}

void LaneBuilder::extendPairs(int first, int last)
{
    // Every added point moves a lane end to a row some neighbour already
    // ends on, and ends only move outwards, so the passes come to rest; the
    // cap merely bounds a pathological input.
    const int groupSize = last - first + 1;
    // A group of 3 lanes may take up to 20 passes; a pass that adds nothing ends the loop earlier.
    const int maxPasses = 2 * groupSize * groupSize + 2;
    bool added = true;
    for (int pass = 0; added && pass < maxPasses; ++pass) {
        added = false;
        for (int j = first; j < last; ++j) {
            LaneCandidate& left = mCandidates[static_cast<std::size_t>(j)];
            LaneCandidate& right = mCandidates[static_cast<std::size_t>(j + 1)];
            // Both ends of the pair are judged on these copies, so a point added at the top does
            // not affect the test at the bottom until the next pass.
            const LaneCandidate lr = resample(left);
            const LaneCandidate rr = resample(right);
            const FloatPoint lf = lr.points.front(), ll = lr.points.back();
            const FloatPoint rf = rr.points.front(), rl = rr.points.back();

            if (rf.y < lf.y && rl.y > lf.y) {
                // The left lane is raised to the right lane's top, keeping the distance the two
                // have at the left lane's old top. If that is (100, 50), the right lane passes x =
                // 140 there and starts at (150, 10), then d is 40 and the new point (110, 10).
                const float d = rr.xAt(lf.y) - lf.x;
                left.points.push_front(FloatPoint(rf.x - d, rf.y));
                added = true;
            } else if (rf.y > lf.y && rf.y < ll.y) {
                const float d = rf.x - lr.xAt(rf.y);
                right.points.push_front(FloatPoint(lf.x + d, lf.y));
                added = true;
            }

            // The bottom ends follow the same pattern. Each branch asks for shared rows, because
            // lanes that do not overlap offer no row at which to measure a distance.
            if (rl.y > ll.y && rf.y < ll.y) {
                const float d = rr.xAt(ll.y) - ll.x;
                left.points.push_back(FloatPoint(rl.x - d, rl.y));
                added = true;
            } else if (rl.y < ll.y && rl.y > lf.y) {
                const float d = rl.x - lr.xAt(rl.y);
                right.points.push_back(FloatPoint(ll.x + d, ll.y));
                added = true;
            }
        }
    }
}

RectF LaneBuilder::frameRectangle(float margin) const
{
    // The minima start at the far edges and the maxima at the near ones, so points inside the
    // rectangle replace them.
    float minX = static_cast<float>(mRect.right), maxX = static_cast<float>(mRect.left);
    float minY = static_cast<float>(mRect.bottom), maxY = static_cast<float>(mRect.top);
    for (const LaneCandidate& c : mCandidates)
        for (const FloatPoint& p : c.points) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    // The margins are cut off at the search rectangle: lanes from x = 80 to 500 with a margin of
    // 30 in a rectangle from 60 to 700 give a frame from 60 to 530.
    RectF frame(std::max(static_cast<float>(mRect.left), minX - margin),
                std::max(static_cast<float>(mRect.top), minY - kVerticalMargin),
                std::min(static_cast<float>(mRect.right), maxX + margin),
                std::min(static_cast<float>(mRect.bottom), maxY + kVerticalMargin));
    frame.normalize();
    return frame;
}

void LaneBuilder::insertMissingLanes(std::vector<LaneCandidate>& output, const LaneSpacing& spacing,
                                     const std::vector<LaneCandidate>& lanes) const
{
    const float w = mExpectedWidth;
    // No more lanes fit between two neighbours than the search rectangle has
    // columns; a larger count comes from a width or spacing that cannot be.
    const int64_t maxMissing = std::max<int64_t>(1, static_cast<int64_t>(mRect.right) - mRect.left + 1);
    output.clear();
    // Needs at least one lane; build() calls this with two or more.
    output.push_back(lanes.front());
    for (std::size_t i = 0; i + 1 < lanes.size(); ++i) {
        const float f = spacing.spacingAt(static_cast<int>(i));
        if (std::isfinite(f) && f > 1.5f * w) {
            // The smallest k >= 1 with |f - (k + 1) w| <= w / 2, found near
            // f / w - 1/2 and confirmed with the test itself.
            const double estimate = std::ceil(static_cast<double>(f) / w - 0.5) - 1.0;
            // With w = 40 and f = 125 the estimate is 2. One missing lane would leave |125 - 80| =
            // 45, more than 20, while two leave |125 - 120| = 5, so k becomes 2. Trying the
            // neighbours of the estimate as well absorbs rounding.
            int64_t k = -1;
            if (estimate <= static_cast<double>(maxMissing)) {
                for (int64_t c = std::max<int64_t>(1, static_cast<int64_t>(estimate) - 1);
                     c <= static_cast<int64_t>(estimate) + 1; ++c)
                    if (std::fabs(f - static_cast<float>(c + 1) * w) <= 0.5f * w) {
                        k = c;
                        break;
                    }
            }
            const LaneCandidate& a = lanes[i];
            const LaneCandidate& b = lanes[i + 1];
            if (k >= 1 && !a.points.empty() && !b.points.empty()) {
                const float d = b.points.front().x - a.points.front().x;
                const std::size_t count = std::min(a.points.size(), b.points.size());
                for (int64_t s = 1; s <= k; ++s) {
                    const float fs = static_cast<float>(s), fk = static_cast<float>(k + 1);
                    // The share of the gap at which lane s stands, s / (k + 1): one third and two
                    // thirds for k = 2. The plain ratio is used when both lanes start at the same
                    // x, where dividing by d is impossible.
                    const float t = d != 0.0f ? (fs * d / fk) / d : fs / fk;
                    LaneCandidate inserted;
                    // Points are paired by index and take their row from the left lane. This works
                    // because build() passes lanes resampled between the same two frame rows.
                    for (std::size_t j = 0; j < count; ++j)
                        inserted.points.push_back(FloatPoint(a.points[j].x + (b.points[j].x - a.points[j].x) * t,
                                                             a.points[j].y));
                    output.push_back(inserted);
                }
            }
        }
        // The right neighbour follows the lanes inserted before it, which keeps the output in
        // left-to-right order.
        output.push_back(lanes[i + 1]);
    }
}

} // namespace OstrelNative
