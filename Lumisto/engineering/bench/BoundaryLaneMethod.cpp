/*
 * Turns the bench's choices into a configured lane boundary finder and the finder's results into
 * drawable paths and pixels. The text lookups give the integer codes that go into the settings,
 * and makeFinder copies those settings into a new finder limited to the middle rows. The two
 * render methods only read results, so the finder has to have been run before they are called.
 * They fill different members of the same display and each clears its own first, so either can be
 * repeated without leaving old drawings behind.
 */
#include "bench/BoundaryLaneMethod.h"

#include "image/RawImage.h"

#include <QPainter>

#include <cmath>

namespace {

// Works for integer and floating points alike, since it needs only x and y. No points give an
// empty path.
template <class Points>
QPainterPath pathThrough(const Points& points)
{
    QPainterPath path;
    bool first = true;
    for (const auto& p : points) {
        // The first point has to be a move: a line added to an empty path would start at the
        // origin and draw a stray stroke from there.
        if (first)
            path.moveTo(p.x, p.y);
        else
            path.lineTo(p.x, p.y);
        first = false;
    }
    return path;
}

// The code is the text's position in the list, so the order of the names is part of the contract
// with the finder. The match is exact, including case.
int32_t codeOf(const QString& text, const QStringList& names, int32_t otherwise)
{
    const int index = names.indexOf(text);
    return index < 0 ? otherwise : index;
}

} // namespace

int32_t BoundaryLaneMethod::lineFindMethodCode(const QString& text)
{
    return codeOf(text, {"No Iterating", "Standard Deviation", "Length Fraction", "Std plus min line"}, 0);
}

std::vector<int32_t> BoundaryLaneMethod::executionOrderCodes(const QStringList& texts)
{
    // The order of these names fixes the codes, while the order of the incoming texts fixes the
    // sequence of the steps. "Filter Non-Edge Lines" followed by "Join Lines" gives 2, 0. A
    // repeated text is kept as a repeated step.
    const QStringList steps{"Join Lines", "Filter by Minimum Length", "Filter Non-Edge Lines"};
    std::vector<int32_t> codes;
    for (const QString& text : texts) {
        const int code = steps.indexOf(text);
        if (code >= 0)
            codes.push_back(code);
    }
    return codes;
}

int32_t BoundaryLaneMethod::diffMakerCode(const QString& text)
{
    // An unknown text gives RefineSimple, which is also the default in BoundaryLaneSettings.
    return codeOf(text, {"Original", "Two-pass", "Simple"}, OstrelNative::LaneBoundaryFinder::RefineSimple);
}

int32_t BoundaryLaneMethod::regressionCode(const QString& text)
{
    return codeOf(text,
                  {"Linear", "Quadratic", "Cubic", "Logistic", "Point-to-point", "Cubic spline", "Elder Southern"},
                  0);
}

// Fractions are cut off, not rounded: a height of 101 gives top 20 (from 20.2) and bottom 80 (from
// 80.8). Bottom is the larger row number.
OstrelNative::PixelRect BoundaryLaneMethod::searchRegion(int32_t width, int32_t height)
{
    OstrelNative::PixelRect region;
    region.left = 0;
    region.bottom = static_cast<int32_t>(std::trunc(0.8 * height));
    region.right = width;
    region.top = static_cast<int32_t>(std::trunc(0.2 * height));
    // For heights of zero or more the two are already in order; only a negative height makes the
    // swap act.
    if (region.bottom < region.top)
        std::swap(region.bottom, region.top);
    return region;
}

// Only configures: the caller owns the finder and starts the detection. The integer codes are
// passed on unchecked, so they should come from the lookups above. A new field in
// BoundaryLaneSettings has no effect until it is copied here.
std::unique_ptr<OstrelNative::LaneBoundaryFinder>
BoundaryLaneMethod::makeFinder(const OstrelNative::RawImage& image, float widthMm, float heightMm,
                               const BoundaryLaneSettings& settings)
{
    auto finder = std::make_unique<OstrelNative::LaneBoundaryFinder>(
        image, widthMm, heightMm, 999, searchRegion(image.width(), image.height()));
    finder->setLanePeakParameters(settings.lanePeaks);
    finder->setObjectPeakParameters(settings.objectPeaks);
    finder->lineFindMethod = settings.lineFindMethod;
    finder->lineJoining = settings.lineJoining;
    finder->maxProjectionMiss = settings.maxProjectionMiss;
    finder->minJoinLength = settings.minJoinLength;
    finder->maxSearchWidth = settings.maxSearchWidth;
    finder->maxSearchHeight = settings.maxSearchHeight;
    finder->executionOrder = settings.executionOrder;
    finder->laneSideRegression = settings.laneSideRegression;
    finder->formLineDifferences = settings.formLineDifferences;
    finder->diffMaker = settings.diffMaker;
    finder->groupCullLines = settings.groupAndCull;
    finder->laneExpansion = settings.laneExpansion;
    finder->filterBandObjects = settings.filterBandObjects;
    finder->onlyGoodPairs = settings.onlyGoodPairs;
    return finder;
}

void BoundaryLaneMethod::renderRasterLines(OstrelNative::LaneBoundaryFinder& finder, const QSize& imageSize,
                                           BoundaryLaneDisplay& display)
{
    display.rasterLanePaths.clear();
    display.rasterLinesPixmap = QPixmap(imageSize);
    // A new pixmap has undefined contents, so it must be filled before anything is drawn;
    // transparent lets the image below show through.
    display.rasterLinesPixmap.fill(Qt::transparent);
    QPainter painter(&display.rasterLinesPixmap);

    std::vector<OstrelNative::VRasterLine> lines;
    // Full lanes replace the raw traces rather than adding to them. Both sources are copied into
    // one list so that the drawing below treats them alike.
    if (!finder.fullLanes().empty()) {
        for (const OstrelNative::FullLane& lane : finder.fullLanes()) {
            lines.push_back(lane.leftLine());
            lines.push_back(lane.rightLine());
        }
    } else {
        lines.assign(finder.rasterLines().begin(), finder.rasterLines().end());
    }
    for (const OstrelNative::VRasterLine& line : lines) {
        std::vector<OstrelNative::IntPoint> points;
        line.points(points);
        const QColor later = line.side() == OstrelNative::VRasterLine::RightEdge ? QColor(Qt::darkCyan)
                                                                                  : QColor(Qt::cyan);
        for (std::size_t i = 0; i < points.size(); ++i) {
            // Red marks where each line's trace begins; the remaining points carry the colour of
            // the side.
            painter.setPen(i == 0 ? QColor(Qt::red) : later);
            painter.drawPoint(points[i].x, points[i].y);
        }
        // A line without a fitted curve still has its pixels drawn but adds no path, so the path
        // list can be shorter than the list of lines.
        if (!line.curve().empty())
            display.rasterLanePaths.append(pathThrough(line.curve()));
    }
}

void BoundaryLaneMethod::renderBoundaryResults(OstrelNative::LaneBoundaryFinder& finder, bool onlyGoodPairs,
                                               bool showConnections, BoundaryLaneDisplay& display)
{
    display.interpLanePaths.clear();
    display.laneDiffLines.clear();
    display.laneDiffPaths.clear();
    display.laneDiffPaths2.clear();
    display.interpLaneColors.clear();
    display.laneQuadPaths.clear();
    display.laneQuadPaths2.clear();
    display.laneQuadRects.clear();

    // Stands in when neither flag is set, so the loop below needs no special case. It has a name
    // because pairs is a reference and must not outlive what it refers to. When both flags are
    // set, onlyGoodPairs wins.
    const OstrelNative::LaneBoundaryFinder::PairList none;
    const OstrelNative::LaneBoundaryFinder::PairList& pairs =
        onlyGoodPairs ? finder.uniquePairs() : showConnections ? finder.pairs() : none;
    for (const OstrelNative::BoundaryLinePair& pair : pairs) {
        const std::vector<OstrelNative::FloatPoint>& left = pair.left.samples;
        const std::vector<OstrelNative::FloatPoint>& right = pair.right.samples;
        if (!left.empty())
            display.laneDiffPaths.append(pathThrough(left));
        if (!right.empty())
            display.laneDiffPaths2.append(pathThrough(right));
        // The connecting line joins the first samples of the two edges, so both must exist before
        // front() is called. A one-sided pair still shows the edge it has.
        if (!left.empty() && !right.empty())
            display.laneDiffLines.append(QLineF(left.front().x, left.front().y, right.front().x, right.front().y));
    }

    for (const OstrelNative::FullLane& lane : finder.fullLanes()) {
        // Paths and colours are appended in step, because a colour belongs to the path at the same
        // index. Lane n has its left edge at 2n and its right edge at 2n + 1.
        display.interpLanePaths.append(pathThrough(lane.leftSamples()));
        display.interpLaneColors.append(QColor(Qt::blue));
        display.interpLanePaths.append(pathThrough(lane.rightSamples()));
        display.interpLaneColors.append(QColor(Qt::red));
        QPainterPath quad = pathThrough(lane.corners());
        // Draws the side from the last corner back to the first.
        quad.closeSubpath();
        display.laneQuadPaths.append(quad);
    }

    for (const OstrelNative::LaneCandidate& candidate : finder.lanes())
        display.laneQuadPaths2.append(pathThrough(candidate.points));
}
