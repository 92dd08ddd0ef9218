/*
 * Gets rough lane candidates and a working rectangle from one of two detection methods, then takes
 * both through a shared tail that builds, smooths and converts them into a frame. detectLanes
 * drives the stages, and each hands its result on through arguments and return values, so nothing
 * is kept between calls. The empty frame is the one answer for unusable input, a failed search, no
 * lanes or too many. Rectangles are written left, bottom, right, top with rows counted downwards,
 * so the larger row comes second.
 */
#include "detection/LaneDetector.h"

#include "bands/BandObjects.h"
#include "detection/GelAreaFinder.h"
#include "detection/LaneBoundaryFinder.h"
#include "detection/LaneBuilder.h"
#include "detection/LaneFinder.h"
#include "system/ProgressIndicator.h"
#include "curves/Regression.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace OstrelNative {

namespace {

// progress may be null; the stages then run without reporting.
void report(ProgressIndicator* progress, double fraction)
{
    if (progress)
        progress->setProgress(fraction);
}

// Truncation toward zero that saturates instead of overflowing.
int32_t truncated(float v)
{
    // NaN is the only value unequal to itself. It has to be caught first, because it fails both
    // range tests below and would reach the cast, which is undefined for it.
    if (!(v == v))
        return 0;
    // The largest float below 2^31. Together with the lower bound it keeps the cast in range: 3e9
    // gives INT32_MAX, -3e9 gives INT32_MIN and -2.7 gives -2.
    if (v >= 2147483520.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

} // namespace

LaneDetector::LaneDetector() = default;
LaneDetector::~LaneDetector() = default;

LaneFrame LaneDetector::emptyFrame()
{
    return LaneFrame(RectF(0.0f, 0.0f, 0.0f, 0.0f));
}

LaneFrame LaneDetector::detectLanes(const RawImage& image, bool useGelArea, bool wholeImage, float widthMm,
                                    float heightMm, int32_t maxLanes, int32_t method, bool sizeEstimated,
                                    ProgressIndicator* progress, const PeakSearchParameters* objectPeakParameters,
                                    const PeakSearchParameters* lanePeakParameters) const
{
    report(progress, 0.1);
    // Stays -1 for the band-object method, so that the builder estimates the width; the boundary
    // method replaces it with the width it measured.
    float expectedWidth = -1.0f;
    const int32_t w = image.width(), h = image.height();

    // Any other method yields no candidates.
    if ((method != BandObjects && method != LaneBoundaries) || w <= 0 || h <= 0)
        return emptyFrame();

    PixelRect rect;
    std::vector<LaneCandidate> candidates;
    if (method == LaneBoundaries) {
        if (!findBoundaryLanes(image, widthMm, heightMm, maxLanes, sizeEstimated, progress, objectPeakParameters,
                               lanePeakParameters, candidates, expectedWidth, rect))
            return emptyFrame();
    } else {
        if (wholeImage) {
            rect = PixelRect{0, h - 1, w - 1, 0};
        } else if (useGelArea) {
            rect = GelAreaFinder(image).findGelArea(0);
            report(progress, 0.3);
            // The all-zero rectangle is the finder's answer for an image without
            // contrast: there is no gel to search.
            if (rect == PixelRect{0, 0, 0, 0})
                return emptyFrame();
        } else {
            // The middle 80 % of the rows over the full width: an image 1000 rows high is searched
            // from row 100 to row 900.
            const int32_t a = static_cast<int32_t>(0.1 * h), b = static_cast<int32_t>(0.9 * h);
            rect = PixelRect{0, std::max(a, b), w, std::min(a, b)};
        }
        // The gel area and the middle rows may end one past the image.
        rect = rect.clippedTo(image.size());
        if (rect.isEmpty())
            return emptyFrame();

        std::vector<PixelRect> objects = findBandObjects(image, rect);
        // A failed search also comes back as an empty list, so both cases end here.
        if (objects.empty())
            return emptyFrame();
        report(progress, 0.6);
        filterBandObjects(objects);
        candidates = findLanes(objects, rect);
    }

    buildLanes(candidates, rect, expectedWidth);
    report(progress, 0.9);
    // Tested after the builder, so the lanes it inserted count too: with maxLanes 11, eleven
    // candidates plus one inserted lane give the empty frame. The 64-bit cast keeps the comparison
    // signed; otherwise a negative maxLanes would turn into a huge limit.
    if (candidates.empty() || static_cast<int64_t>(candidates.size()) > maxLanes)
        return emptyFrame();
    return makeLaneFrame(smoothLanes(candidates));
}

bool LaneDetector::findBoundaryLanes(const RawImage& image, float widthMm, float heightMm, int32_t maxLanes,
                                     bool sizeEstimated, ProgressIndicator* progress,
                                     const PeakSearchParameters* objectPeakParameters,
                                     const PeakSearchParameters* lanePeakParameters,
                                     std::vector<LaneCandidate>& candidates, float& expectedWidth,
                                     PixelRect& builderRect) const
{
    // The edges are traced in the middle rows of the whole width (right is
    // one past the last column for the finder) and followed from there.
    const int32_t w = image.width(), h = image.height();
    // The middle 60 % of the rows: 200 to 800 for a height of 1000.
    const int32_t a = static_cast<int32_t>(0.2 * h), b = static_cast<int32_t>(0.8 * h);
    LaneBoundaryFinder finder(image, widthMm, heightMm, maxLanes, PixelRect{0, std::max(a, b), w, std::min(a, b)});
    finder.sizeEstimated = sizeEstimated;
    // A null record leaves the finder's own parameters in place.
    if (objectPeakParameters)
        finder.setObjectPeakParameters(*objectPeakParameters);
    if (lanePeakParameters)
        finder.setLanePeakParameters(*lanePeakParameters);
    // The three output arguments are written only after a successful run, so on false the caller's
    // values are unchanged.
    if (!finder.run(progress))
        return false;
    candidates = finder.lanes();
    // Worked out from the lanes and candidates that run left in the finder, so it can only be
    // asked for afterwards.
    expectedWidth = finder.typicalLaneWidth();
    // The builder works between the topmost and bottommost rows the lanes
    // reach, inside the image.
    const int32_t top = truncateToInt(finder.lanesTop()), bottom = truncateToInt(finder.lanesBottom());
    builderRect = PixelRect{0, std::max(top, bottom), w, std::min(top, bottom)}.clippedTo(image.size());
    return true;
}

void LaneDetector::applyBandObjectSettings(BandObjectsFinder& finder)
{
    // Bound as a reference, so the setters change the finder's map and not a copy; call this
    // before the search starts.
    PeakMap& map = finder.peakMap();
    map.setMeanRadius(7);
    map.setStretchContrast(true);
    map.setSensitivity(1000.0f);
    map.setSizeScale(5);
    map.setNoiseFilter(5.0f);
    map.setShoulder(5.0f);
    finder.setBackgroundRadius(35);
}

std::vector<PixelRect> LaneDetector::findBandObjects(const RawImage& image, const PixelRect& rect) const
{
    BandObjectsFinder finder(&image);
    applyBandObjectSettings(finder);
    if (!finder.findObjects(rect))
        return {};
    return finder.objects();
}

void LaneDetector::filterBandObjects(std::vector<PixelRect>& objects) const
{
    // The typical width is not used further: the builder estimates the lane
    // width from the candidates.
    BandObjectsFilter filter;
    filter.analyseSizes(objects);
    filter.filter(objects);
}

std::vector<LaneCandidate> LaneDetector::findLanes(const std::vector<PixelRect>& objects, const PixelRect& rect) const
{
    LaneFinder finder;
    // Has to be set before run, which reads it while grouping: steep steps are then cut out and
    // the grouping is repeated without the objects behind them.
    finder.setFilterAngles(true);
    finder.run(objects, rect);
    return finder.lanes();
}

void LaneDetector::buildLanes(std::vector<LaneCandidate>& candidates, const PixelRect& rect,
                              float expectedWidth) const
{
    LaneBuilder builder;
    builder.setAddMissingLanes(true);
    builder.setExpectedWidth(expectedWidth);
    // Filled by build but not used: makeLaneFrame derives the frame's rectangle from the smoothed
    // lanes instead.
    RectF frame;
    builder.build(frame, candidates, rect);
}

std::vector<LaneCandidate> LaneDetector::smoothLanes(const std::vector<LaneCandidate>& candidates) const
{
    // Lane ends and middles lie on smooth curves across the gel: fit each of
    // the three over the lane index.
    std::vector<double> abscissae, tops, middles, bottoms;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::deque<FloatPoint>& p = candidates[i].points;
        if (p.empty())
            continue;
        // The abscissa comes from the lane index, not from the count of entries so far, so a
        // skipped candidate leaves a gap: lanes 0, 1 and 3 give 0, 10 and 30. The evaluation below
        // must use the same factor of 10.
        abscissae.push_back(10.0 * static_cast<double>(i));
        tops.push_back(p.front().x);
        // For an even count this is the lower of the two middle points: index 16 of 32.
        middles.push_back(p[p.size() / 2].x);
        bottoms.push_back(p.back().x);
    }
    std::unique_ptr<Regression> fits[3];
    // A parabola needs three points. With fewer lanes the fits stay null and the x positions are
    // kept as they are.
    if (abscissae.size() >= 3) {
        const int n = static_cast<int>(abscissae.size());
        fits[0] = std::make_unique<QuadraticRegression>(abscissae.data(), tops.data(), n);
        fits[1] = std::make_unique<QuadraticRegression>(abscissae.data(), middles.data(), n);
        fits[2] = std::make_unique<QuadraticRegression>(abscissae.data(), bottoms.data(), n);
    }

    std::vector<LaneCandidate> smoothed;
    smoothed.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const LaneCandidate& c = candidates[i];
        if (c.points.empty()) {
            smoothed.push_back(c);
            continue;
        }
        // Only x is smoothed; the rows stay the candidate's own. A one-point candidate yields the
        // same point three times.
        const FloatPoint own[3] = {c.points.front(), c.points[c.points.size() / 2], c.points.back()};
        LaneCandidate s;
        s.width = c.width;
        for (int k = 0; k < 3; ++k) {
            double x = own[k].x;
            // x is set back to the candidate's own value when there is no fit or it cannot be
            // evaluated, whatever the failed call left in it.
            if (!fits[k] || !fits[k]->evaluate(10.0 * static_cast<double>(i), x))
                x = own[k].x;
            s.points.push_back(FloatPoint(static_cast<float>(x), own[k].y));
        }
        smoothed.push_back(s);
    }
    return smoothed;
}

LaneFrame LaneDetector::makeLaneFrame(const std::vector<LaneCandidate>& candidates) const
{
    // Lanes of width 0 stay out of the mean: widths 40, 0 and 44 average 42, not 28.
    float widthSum = 0.0f;
    int widthCount = 0;
    for (const LaneCandidate& c : candidates)
        if (c.width > 0.0f) {
            widthSum += c.width;
            ++widthCount;
        }
    // Without a measured width the frame's sides are unknown.
    if (widthCount == 0)
        return emptyFrame();
    const float meanWidth = widthSum / static_cast<float>(widthCount);

    // The maxima start at 0, so they never become negative, even if all points lie left of or
    // above the image.
    int32_t minX = INT32_MAX, maxX = 0, minY = INT32_MAX, maxY = 0;
    auto extend = [&](const FloatPoint& p) {
        if (p.x < static_cast<float>(minX))
            minX = truncated(p.x);
        if (p.x > static_cast<float>(maxX))
            maxX = truncated(p.x);
        if (p.y < static_cast<float>(minY))
            minY = truncated(p.y);
        if (p.y > static_cast<float>(maxY))
            maxY = truncated(p.y);
    };
    for (const LaneCandidate& c : candidates)
        if (!c.points.empty()) {
            // Only the lane ends set the rectangle; a middle point that bulges further out does
            // not widen it.
            extend(c.points.front());
            extend(c.points.back());
        }
    // The sides lie three quarters of a mean lane width beyond the outermost lane ends: ends from
    // 100 to 500 with a mean width of 40 give 70 to 530. The result is not clipped to the image,
    // so ends starting at 20 give -10.
    RectF rect(static_cast<float>(truncated(static_cast<float>(minX) - 0.75f * meanWidth)), static_cast<float>(minY),
               static_cast<float>(truncated(static_cast<float>(maxX) + 0.75f * meanWidth)), static_cast<float>(maxY));
    rect.normalize();

    LaneFrame frame(rect);
    for (const LaneCandidate& c : candidates) {
        if (c.points.empty())
            continue;
        const FloatPoint first = c.points.front(), last = c.points.back();
        // Only x places a lane on a rail, which relies on the builder having stretched the lanes
        // to the same rows.
        const double top = frame.railFraction(LaneFrame::TopRail, first.x);
        const double bottom = frame.railFraction(LaneFrame::BottomRail, last.x);
        // Lanes the builder inserted have no width of their own.
        const float width = (c.width == 0.0f ? meanWidth : c.width) * 0.9f;
        // The frame's lanes are a tenth narrower than measured: 40 becomes 36.
        Lane* lane = frame.addLane(-1, top, bottom, roundToInt(width));
        // The end points are already fixed by the rail fractions, so only the points between them
        // become control points, stored relative to the line joining the ends. After smoothing
        // that is one per lane.
        for (std::size_t i = 1; i + 1 < c.points.size(); ++i)
            lane->appendControlPoint(ControlPointList::toRelative(first, last, c.points[i]));
    }
    return frame;
}

} // namespace OstrelNative
