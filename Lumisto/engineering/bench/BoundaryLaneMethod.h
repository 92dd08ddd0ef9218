// Lane detection by lane edges on the bench: the library's lane boundary
// finder configured from every field of the bench's "Drummet's Method" tab,
// run over the middle three fifths of the image's rows, and its intermediate
// results (traced edge lines, edge pairs, full lanes with their outlines,
// lane candidates) turned into the pixmap and path lists the bench draws.
#pragma once

#include "detection/LaneBoundaryFinder.h"
#include "model/Geometry.h"

#include <QColor>
#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace OstrelNative {
class RawImage;
}

// Every setting the bench hands the finder, as read from its tab.
struct BoundaryLaneSettings
{
    OstrelNative::PeakSearchParameters lanePeaks;
    OstrelNative::PeakSearchParameters objectPeaks;
    bool lineJoining = true;
    int32_t minJoinLength = 5;
    int32_t maxSearchWidth = 26;
    int32_t maxSearchHeight = 150;
    double maxProjectionMiss = 12.0;
    int32_t lineFindMethod = 0;
    std::vector<int32_t> executionOrder;
    bool formLineDifferences = true;
    int32_t diffMaker = OstrelNative::LaneBoundaryFinder::RefineSimple;
    bool groupAndCull = true;
    bool laneExpansion = true;
    bool filterBandObjects = true;
    bool onlyGoodPairs = false;
    int32_t laneSideRegression = 0;
};

// What the bench draws of one run.
struct BoundaryLaneDisplay
{
    QPixmap rasterLinesPixmap;
    QList<QPainterPath> rasterLanePaths;
    QList<QPainterPath> interpLanePaths;
    QList<QColor> interpLaneColors;
    QList<QPainterPath> laneQuadPaths;
    QList<QPainterPath> laneQuadPaths2;
    QList<QRect> laneQuadRects;
    QList<QPainterPath> laneDiffPaths;
    QList<QPainterPath> laneDiffPaths2;
    QList<QLineF> laneDiffLines;
};

class BoundaryLaneMethod
{
public:
    // Codes of the tab's choices by their texts; unknown texts give the
    // first code (the execution order skips them).
    static int32_t lineFindMethodCode(const QString& text);
    static std::vector<int32_t> executionOrderCodes(const QStringList& texts);
    static int32_t diffMakerCode(const QString& text);
    static int32_t regressionCode(const QString& text);

    // Rows 20 % to 80 % of the image, every column; the right edge is one
    // past the last column.
    static OstrelNative::PixelRect searchRegion(int32_t width, int32_t height);

    // A finder over the image's search region with every setting applied.
    static std::unique_ptr<OstrelNative::LaneBoundaryFinder> makeFinder(const OstrelNative::RawImage& image,
                                                                        float widthMm, float heightMm,
                                                                        const BoundaryLaneSettings& settings);

    // The traced edges as pixels (first point red, left edges cyan, right
    // edges dark cyan) and their fitted curves as paths: the full lanes'
    // edges when there are full lanes, else every raster line.
    static void renderRasterLines(OstrelNative::LaneBoundaryFinder& finder, const QSize& imageSize,
                                  BoundaryLaneDisplay& display);
    // Edge pairs (the good ones when onlyGoodPairs, else all when
    // showConnections, else none), full lanes and lane candidates as paths.
    static void renderBoundaryResults(OstrelNative::LaneBoundaryFinder& finder, bool onlyGoodPairs,
                                      bool showConnections, BoundaryLaneDisplay& display);
};
