// The bench's lane and band steps: lane detection, lane spacing, row and
// column sums, band detection, "Detect All" and the clicks and areas picked
// on the image.
#include "bench/LaneAndBandProto.h"
#include "ui_LaneAndBandProto.h"

#include "bench/BoundaryLaneMethod.h"
#include "bench/CImageLaneFinder.h"
#include "bench/CImageLaneFinderResults.h"
#include "bench/InterpolationDialog.h"
#include "bench/PlotTraceDialog.h"
#include "tools/KeptNumberValidator.h"
#include "tools/ToolSupport.h"

#include "bands/BandDetector.h"
#include "controllers/LaneAndBandController.h"
#include "curves/Regression.h"
#include "detection/GelAreaFinder.h"
#include "detection/LaneBuilder.h"
#include "detection/LaneDetector.h"
#include "detection/LaneFinder.h"
#include "document/LaneAndBandManager.h"
#include "document/LaneAndBandUndo.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "widgets/ApplicationWindow.h"
#include "image/ImageTools.h"
#include "image/PeakMap.h"
#include "image/RawImage.h"
#include "model/Band.h"
#include "model/Lane.h"
#include "model/LaneFrame.h"
#include "results/Plot.h"
#include "results/PlotDialog.h"
#include "system/Exception.h"
#include "toolkit/Profile.h"
#include "views/ZoomViewWidget.h"
#include "widgets/Dialogs.h"

#include <QListWidget>
#include <QPainter>

#include <cmath>

namespace {

double numberOf(QLineEdit* field)
{
    return KeptNumberValidator::numberOf(field);
}

// Copies the candidate's points in their order, which matters later: the first point of a lane is
// the one the lane spacing plot uses.
OneDLane::Points pointsOf(const OstrelNative::LaneCandidate& candidate)
{
    OneDLane::Points points;
    for (const OstrelNative::FloatPoint& p : candidate.points)
        points.emplace_back(p.x, p.y);
    return points;
}

// Pixels of a scene rectangle that lie in an image of that size, as an image
// rectangle; false when the rectangle covers none of them.
bool clampToImage(const QRect& area, int32_t width, int32_t height, OstrelNative::PixelRect& clamped)
{
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // getCoords yields inclusive corners, matching PixelRect. In an image of 100 by 15, an area at
    // (-5, 10) of size 20 by 8 has corners (-5, 10) and (14, 17) and is clamped to left 0, top 10,
    // right 14, bottom 14.
    area.normalized().getCoords(&x1, &y1, &x2, &y2);
    OstrelNative::PixelRect r;
    r.left = std::max(x1, 0);
    r.top = std::max(y1, 0);
    r.right = std::min(x2, width - 1);
    r.bottom = std::min(y2, height - 1);
    if (r.isEmpty())
        return false;
    // Written only on success, so a caller may pass its current rectangle and keep it when the
    // area misses the image.
    clamped = r;
    return true;
}

} // namespace

// Lanes -----------------------------------------------------------------------

void LaneAndBandProto::on_detectLanesButton_clicked()
{
    runGuarded([this] { detectLanes(); });
}

// The selected tab chooses the method. Each one overwrites only the results it produces, so those
// of another method stay until that method runs again or their display switch is turned off. An
// exception skips the refresh here, but runGuarded makes one itself.
void LaneAndBandProto::detectLanes()
{
    switch (ui->laneDetectionTabWidget->currentIndex()) {
    case 0:
        if (OstrelNative::RawImage* image = activeImage())
            runCorrelationLaneFinder(*image);
        break;
    case 1:
        runQuorinsMethod();
        break;
    case 2:
        runBoundaryLaneMethod();
        break;
    default:
        break;
    }
    refreshDisplay();
}

void LaneAndBandProto::runCorrelationLaneFinder(const OstrelNative::RawImage& image)
{
    // The gel rectangle, when there is one, is searched on its own; the lanes
    // are then moved back to their place on the whole image.
    const OstrelNative::RawImage* searched = &image;
    std::unique_ptr<OstrelNative::RawImage> cropped;
    int32_t left = 0, top = 0;
    if (mGelRect.right - mGelRect.left + 1 > 0) {
        cropped = OstrelNative::ImageTools(const_cast<OstrelNative::RawImage*>(&image))
                      .crop(mGelRect.left, mGelRect.bottom, mGelRect.right, mGelRect.top);
        if (cropped) {
            searched = cropped.get();
            // The crop keeps only what lies inside the image.
            left = std::max(mGelRect.left, 0);
            top = std::max(mGelRect.top, 0);
        }
    }

    std::unique_ptr<CImageLaneFinderResults> results;
    bool found = false;
    try {
        // The claim covers the search only and ends with the try block; the results are read
        // afterwards without it.
        OstrelNative::RawImageConstClaim claim(*searched);
        const CImageLaneFinder finder(claim.data(), static_cast<uint32_t>(searched->height()),
                                      static_cast<uint32_t>(searched->width()));
        CImageLaneFinderResults* raw = nullptr;
        found = finder.mFindLanes(&raw, 0.75, 20.0, 7, 1);
        // The finder hands its results out through a raw pointer, and the unique_ptr takes them
        // over so that each return below frees them.
        results.reset(raw);
    } catch (const OstrelNative::CError&) {
        // An image too small to search finds no lanes either.
        found = false;
    }
    if (!found || !results) {
        ToolSupport::showError(this, tr("Lane Finder was unable to find lanes :-("));
        return;
    }

    // Cleared only after a successful search, so the lanes of an earlier run survive a failed one.
    mLanesFrame = OneDLaneFrame();
    // The getters give the last index and not a count, hence <= in both loops: a last lane number
    // of 3 means four lanes.
    for (int32_t j = 0; j <= results->mGetLastLaneNumber(); ++j) {
        OneDLane::Points points;
        // All lanes share the same heights: k picks the row, and j and k together the lane's x on
        // it. With the crop's left edge at 120, a control point at 35 lands at x = 155 on the
        // image.
        for (int32_t k = 0; k <= results->mGetLastInterpolationNumber(); ++k)
            points.emplace_back(static_cast<float>(results->mGetLaneControlPoint(j, k) + left),
                                static_cast<float>(results->mGetLaneInterpolationNumber(k) + top));
        mLanesFrame.addLane(points);
    }
}

// Works from the object lists of the earlier steps and the gel rectangle, without reading the
// image, so objects must have been detected first. Fills the lanes and the objects they were made
// from, and with the builder switched on also the lane frame.
void LaneAndBandProto::runQuorinsMethod()
{
    // The ticked lists are joined without removing duplicates: an object found by two methods goes
    // in twice.
    ObjectList objects;
    if (ui->useQuorinsObjectsCheckBox->isChecked())
        objects = mQuorinObjects;
    if (ui->useSarneksObjectsCheckBox->isChecked())
        objects.insert(objects.end(), mSarnekObjects.begin(), mSarnekObjects.end());
    if (ui->usePeakObjectsCheckBox->isChecked())
        objects.insert(objects.end(), mBelvikObjects.begin(), mBelvikObjects.end());

    OstrelNative::LaneFinder finder;
    finder.setFilterAngles(ui->filterAnglesCheckBox->isChecked());
    finder.run(objects, mGelRect);
    // Fetched before the old frames are cleared, so a failure in the finder leaves the previous
    // lanes in place.
    const std::vector<OstrelNative::LaneCandidate> candidates = finder.lanes();

    mLanesFrame = OneDLaneFrame();
    mLaneObjectsFrame = OneDLaneFrame();
    if (ui->laneBuilderCheckBox->isChecked()) {
        // The builder works on its list in place, so it gets a copy. Afterwards built holds the
        // finished lanes, while builder.candidates() supplies the objects shown beside them.
        std::vector<OstrelNative::LaneCandidate> built = candidates;
        OstrelNative::LaneBuilder builder;
        builder.setAddMissingLanes(ui->addMissingLanesCheckBox->isChecked());
        OstrelNative::RectF frameRect;
        builder.build(frameRect, built, mGelRect);
        const OstrelNative::LaneDetector detector;
        mLaneFrame = std::make_unique<OstrelNative::LaneFrame>(detector.makeLaneFrame(built));
        for (const OstrelNative::LaneCandidate& lane : built)
            mLanesFrame.addLane(pointsOf(lane));
        for (const OstrelNative::LaneCandidate& lane : builder.candidates())
            mLaneObjectsFrame.addLane(pointsOf(lane));
    } else {
        // Without the builder there is no lane frame; dropping the old one keeps refreshDisplay
        // from showing a frame that belongs to other lanes. Both lists then hold the same points.
        mLaneFrame.reset();
        for (const OstrelNative::LaneCandidate& lane : candidates) {
            mLanesFrame.addLane(pointsOf(lane));
            mLaneObjectsFrame.addLane(pointsOf(lane));
        }
    }
}

// Collects the form's settings, runs a new boundary finder over the whole image and keeps both the
// finder and its drawings. The finder has to outlive this call because clicks on the image read
// its peak map.
void LaneAndBandProto::runBoundaryLaneMethod()
{
    ScanDataItem* document = ToolSupport::activeDocument(mMainWindow);
    ScanImage* scan = document ? document->channelImage(0) : nullptr;
    const OstrelNative::RawImage* image = scan ? scan->rawImage() : nullptr;
    if (!image)
        return;

    BoundaryLaneSettings settings;
    // The values are matched to the struct's fields by position, here and in the next block, so
    // their order must follow its declaration. This set drives the lane peaks and comes from the
    // lane fields; the other comes from the object fields. The int casts cut off decimals: 7.9
    // becomes 7.
    settings.lanePeaks = OstrelNative::PeakSearchParameters{
        ui->laneStretchContrastCheckBox->isChecked(), int(numberOf(ui->laneMeanLineEdit)),
        int(numberOf(ui->laneSizeScaleLineEdit)), float(numberOf(ui->laneSensLineEdit)),
        float(numberOf(ui->laneNoiseLineEdit)), float(numberOf(ui->laneShoulderLineEdit))};
    settings.objectPeaks = OstrelNative::PeakSearchParameters{
        ui->stretchContrastCheckBox->isChecked(), int(numberOf(ui->meanLineEdit)),
        int(numberOf(ui->sizeScaleLineEdit_2)), float(numberOf(ui->sensLineEdit_2)),
        float(numberOf(ui->noiseLineEdit_2)), float(numberOf(ui->shoulderLineEdit_2))};
    settings.lineJoining = ui->lineJoiningCheckBox->isChecked();
    settings.minJoinLength = int32_t(numberOf(ui->laneMinJoinLineEdit));
    settings.maxSearchWidth = int32_t(numberOf(ui->laneMaxSrchWLineEdit));
    settings.maxSearchHeight = int32_t(numberOf(ui->laneMaxSrchHLineEdit));
    settings.maxProjectionMiss = float(numberOf(ui->maxProjectDistLineEdit));
    settings.lineFindMethod = BoundaryLaneMethod::lineFindMethodCode(ui->lineFindMethodComboBox->currentText());
    QStringList steps;
    // The steps run in the order of the list from top to bottom, as the user arranged it with the
    // move buttons; their texts are what gets translated into codes, so a renamed entry needs a
    // matching change there.
    for (int i = 0; i < ui->execOrderListWidget->count(); ++i)
        steps << ui->execOrderListWidget->item(i)->text();
    settings.executionOrder = BoundaryLaneMethod::executionOrderCodes(steps);
    settings.formLineDifferences = ui->crookedLineFilterCheckBox->isChecked();
    // The combo box counts only while line differences are formed; otherwise RefineSimple is used
    // whatever it shows.
    settings.diffMaker = settings.formLineDifferences
                             ? BoundaryLaneMethod::diffMakerCode(ui->diffMakerComboBox->currentText())
                             : OstrelNative::LaneBoundaryFinder::RefineSimple;
    settings.groupAndCull = ui->groupAndCullCheckBox->isChecked();
    settings.laneExpansion = ui->laneExpansionCheckBox->isChecked();
    settings.filterBandObjects = ui->filterBandObjectsCheckBox->isChecked();
    settings.onlyGoodPairs = ui->goodLanePairsCheckBox->isChecked();
    settings.laneSideRegression = BoundaryLaneMethod::regressionCode(ui->regressionTypeComboBox->currentText());

    // The click inspection points into the finder that goes now.
    mClickPeakMap = nullptr;
    mBoundaryFinder.reset();
    mBoundaryFinder = BoundaryLaneMethod::makeFinder(*image, scan->widthMm(), scan->heightMm(), settings);
    mBoundaryFinder->run(nullptr);

    BoundaryLaneDisplay display;
    BoundaryLaneMethod::renderRasterLines(*mBoundaryFinder, QSize(image->width(), image->height()), display);
    BoundaryLaneMethod::renderBoundaryResults(*mBoundaryFinder, settings.onlyGoodPairs,
                                              ui->laneDiffConnectsCheckBox->isChecked(), display);
    // The drawings are copied into members because display ends with this function, while
    // refreshDisplay needs them each time a switch changes.
    mRasterLinesPixmap = display.rasterLinesPixmap;
    mRasterLanePaths = display.rasterLanePaths;
    mInterpLanePaths = display.interpLanePaths;
    mInterpLaneColors = display.interpLaneColors;
    mLaneQuadPaths = display.laneQuadPaths;
    mLaneQuadPaths2 = display.laneQuadPaths2;
    mLaneQuadRects = display.laneQuadRects;
    mLaneDiffPaths = display.laneDiffPaths;
    mLaneDiffPaths2 = display.laneDiffPaths2;
    mLaneDiffLines = display.laneDiffLines;

    // Two different maps feed the overlays: the finder's own gives the row peaks, that of its band
    // objects finder the column peaks. Both are placed at the gel's corner.
    renderRowPeaks(mBoundaryFinder->peakMap(), true);
    // Borrowed from mBoundaryFinder and valid only until that is replaced. Set after the run, so a
    // click can't reach a map that is still being filled.
    mClickPeakMap = &mBoundaryFinder->bandObjectsFinder().peakMap();
    renderColumnPeaks(*mClickPeakMap, true);
}

// Plots the x of each lane's first point against the lane's index and lays a quadratic fit over
// it, so that uneven spacing shows as points off the curve. The lanes themselves are not changed.
void LaneAndBandProto::on_smoothLaneSpacingButton_clicked()
{
    QVector<double> xs, ys;
    for (std::size_t i = 0; i < mLanesFrame.lanes.size(); ++i) {
        const OneDLane::Points& points = mLanesFrame.lanes[i].points;
        if (points.empty())
            continue;
        // The index is kept when an empty lane is skipped, so the gap stays visible: lanes 0, 1
        // and 3 are plotted at 0, 10 and 30.
        xs.append(10.0 * static_cast<double>(i));
        ys.append(points.front().first);
    }
    PlotDialog dialog(this);
    Plot* plot = dialog.plot();
    plot->addCurve(Qt::green, xs, ys, QStringLiteral("Bottom"), QwtPlotCurve::NoCurve, QwtSymbol::XCross, true);
    QVector<double> fitted(xs.size(), 0.0);
    // The regression is built only when there is a point to fit; without lanes the dialog opens
    // with empty curves.
    if (!xs.isEmpty()) {
        const OstrelNative::QuadraticRegression fit(xs.constData(), ys.constData(), xs.size());
        for (int i = 0; i < xs.size(); ++i)
            fit.evaluate(xs[i], fitted[i]);
    }
    plot->addCurve(Qt::red, xs, fitted, QStringLiteral("Interpolated"), QwtPlotCurve::Lines, QwtSymbol::NoSymbol,
                   true);
    Dialogs::exec(dialog);
}

// Plots the mean of each row and of each column of the gel finder's working image, whose size, and
// not that of the document's image, sets the length of both profiles.
void LaneAndBandProto::on_gelSumsButton_clicked()
{
    const OstrelNative::RawImage* image = activeImage();
    if (!image)
        return;
    runGuarded([this, image] {
        const std::unique_ptr<OstrelNative::RawImage> working = OstrelNative::GelAreaFinder(*image).workingImage();
        if (!working || working->width() <= 0 || working->height() <= 0)
            return;
        const int width = working->width(), height = working->height();
        QVector<double> rowMeans(height, 0.0), columnMeans(width, 0.0), rows(height), columns(width);
        {
            OstrelNative::RawImageConstClaim claim(*working);
            // One pass serves both profiles: a row's mean is finished at the end of its row, while
            // the columns gather sums that are divided by the height afterwards. A row of 10, 20
            // and 30 has the mean 20 and adds one value to each of three columns.
            for (int y = 0; y < height; ++y) {
                const uint16_t* row = claim.row(y);
                double sum = 0.0;
                for (int x = 0; x < width; ++x) {
                    sum += row[x];
                    columnMeans[x] += row[x];
                }
                rowMeans[y] = sum / width;
                rows[y] = y;
            }
        }
        for (int x = 0; x < width; ++x) {
            columnMeans[x] /= height;
            columns[x] = x;
        }
        const auto open = [this](const QVector<double>& xs, const QVector<double>& ys, const QString& title) {
            // Shown without blocking, so it can't live on the stack; it deletes itself when
            // closed, or goes with the bench.
            auto* dialog = new PlotDialog(this, Qt::Tool);
            dialog->plot()->hideAxes(true);
            dialog->plot()->addCurve(Qt::green, xs, ys, title, QwtPlotCurve::Lines, QwtSymbol::NoSymbol, false);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->show();
        };
        // The row profile runs down the window like the gel's rows.
        open(rowMeans, rows, QStringLiteral("Up/Down"));
        open(columns, columnMeans, QStringLiteral("Left/Right"));
    });
}

// Bands -----------------------------------------------------------------------

void LaneAndBandProto::on_detectBandsButton_clicked()
{
    runGuarded([this] { detectBands(); });
}

// Finds bands in the lanes of the document's first lane frame, not in those of the bench, so a
// frame must exist there already. All work is done on a copy, and the document changes only in the
// last call; a failure before that leaves its lanes untouched.
void LaneAndBandProto::detectBands()
{
    ScanDataItem* document = ToolSupport::activeDocument(mMainWindow);
    ScanImage* scan = document ? document->channelImage(0) : nullptr;
    const OstrelNative::RawImage* image = scan ? scan->rawImage() : nullptr;
    LaneAndBandManager* manager = document ? document->laneAndBandManager() : nullptr;
    LaneAndBandController* controller = document ? document->laneAndBandController() : nullptr;
    if (!image || !manager || !controller)
        return;
    if (manager->laneFrameCount() == 0 || !manager->laneFrame(0)) {
        ToolSupport::showError(mMainWindow, tr("No lane frame found."));
        return;
    }

    // Sized like the image, so that the detector's points can be drawn at their own coordinates.
    // It is replaced before the search, and after a failure it holds the points of the lanes done
    // so far.
    mBandsPixmap = QPixmap(image->width(), image->height());
    mBandsPixmap.fill(Qt::transparent);
    {
        // The painter must end before refreshDisplay uses the pixmap; the block around it sees to
        // that.
        QPainter painter(&mBandsPixmap);
        painter.setPen(Qt::red);
        // A deep enough copy to work on is the precondition here: the detector adds bands to the
        // lanes it is given, and the document's frame must change only through the controller.
        auto frame = std::make_unique<OstrelNative::LaneFrame>(*manager->laneFrame(0));
        OstrelNative::BandDetector detector(*image, frame.get());
        OstrelNative::BandFinderParameters& parameters = detector.parameters();
        parameters.sensitivity = static_cast<float>(ui->sensSpinBox->value());
        parameters.sizeScale = static_cast<uint8_t>(ui->sizeSpinBox->value());
        parameters.noiseFilter = static_cast<float>(ui->noiseSpinBox->value());
        parameters.shoulder = static_cast<float>(ui->shoulderSpinBox->value());
        for (const std::unique_ptr<OstrelNative::Lane>& lane : frame->lanes()) {
            std::vector<OstrelNative::IntPoint> points;
            detector.detectBands(*lane, true, true, &points);
            for (const OstrelNative::IntPoint& p : points)
                painter.drawPoint(p.x, p.y);
            // The ids come from the document's manager, which hands them out for its bands, so the
            // new ones are drawn from the same source before the frame goes back.
            for (const std::unique_ptr<OstrelNative::Band>& band : lane->bands())
                band->setId(manager->nextBandId());
        }
        // One undoable change of the document's lanes; the controller takes the frame.
        controller->viewModifiedLaneFrame(frame.release(), LaneAndBandUndo::DetectBands);
    }
    // Places the overlays at the image's origin, which also switches the shared origin flag away
    // from the gel's corner.
    if (mPeakMap) {
        renderRowPeaks(*mPeakMap, false);
        renderColumnPeaks(*mPeakMap, false);
    }
    refreshDisplay();
}

void LaneAndBandProto::on_detectAllButton_clicked()
{
    // One failure stops the rest: later steps would only work on stale results.
    runGuarded([this] {
        // The plain steps are called and not the button slots: each slot has its own guard, which
        // would swallow a failure and let the next step run. The order matters, as each step reads
        // what the one before stored.
        detectGel();
        detectObjects();
        filterObjects();
        detectLanes();
    });
}

// The image -------------------------------------------------------------------

void LaneAndBandProto::onRubberbandDone(const QRect& area)
{
    // The previous map is dropped along with the area it was made for; mClickPeakMap is left
    // alone, since it belongs to the boundary finder.
    mPeakMap = std::make_unique<OstrelNative::PeakMap>(nullptr);
    ZoomViewWidget* view = benchView();
    const OstrelNative::RawImage* image = activeImage();
    if (view && image) {
        // The area arrives in viewport pixels. The view may be zoomed or scrolled, so it is mapped
        // to the scene, whose coordinates are image pixels, before it is clamped.
        const QRect scene = view->mapToScene(area).boundingRect().toRect();
        // A rectangle reaching past the image keeps the part inside it; one
        // that covers no pixel at all leaves the gel rectangle as it was.
        clampToImage(scene, image->width(), image->height(), mGelRect);
    }
    refreshDisplay();
}

// Follows a column peak from the clicked spot to the right and opens a plot of the trace. It needs
// a vertical overlay and a peak map; the map of the last boundary run is preferred to the bench's
// own.
void LaneAndBandProto::onClickedOnImage(const QPoint& position)
{
    if (mVerticalPeaksPixmap.isNull())
        return;
    const OstrelNative::PeakMap* map = mClickPeakMap ? mClickPeakMap : mPeakMap.get();
    ZoomViewWidget* view = benchView();
    const OstrelNative::RawImage* image = activeImage();
    if (!map || !view || !image || !map->workingImage())
        return;
    const QPointF scene = view->mapToScene(position);
    const long sx = std::lround(scene.x()), sy = std::lround(scene.y());
    // A click on the view's margin, beside the image, traces nothing.
    if (sx < 0 || sy < 0 || sx >= image->width() || sy >= image->height())
        return;
    // The map counts from the gel's corner. With the gel at left 40 and top 25, a click at scene
    // (100.4, 60.7) is rounded to (100, 61) and looked up at (60, 36).
    int32_t x = static_cast<int32_t>(sx) - mGelRect.left;
    int32_t y = static_cast<int32_t>(sy) - mGelRect.top;
    const int32_t columns = static_cast<int32_t>(map->columns());
    const int32_t rows = static_cast<int32_t>(map->rows());
    // Tests against the map's own size, which may be smaller than the image; a click beside the
    // gel ends here.
    const auto inside = [columns, rows](int32_t px, int32_t py) {
        return px >= 0 && py >= 0 && px < columns && py < rows;
    };
    if (!inside(x, y))
        return;

    const uint16_t peak = OstrelNative::PeakMap::ColumnPeak;
    if (!map->hasFlagMap() || !map->hasFlags(x, y, peak)) {
        int32_t cx = x, cy = y;
        bool found = false;
        for (int dx = -2; dx <= 2; ++dx) {
            const int32_t column = cx + dx;
            if (column < 0 || column >= columns)
                continue;
            for (int dy = -2; dy <= 2; ++dy) {
                const int32_t row = cy + dy;
                if (row < 0 || row >= rows)
                    continue;
                if (map->hasFlags(column, row, peak)) {
                    cx = column;
                    cy = row;
                    found = true;
                }
            }
        }
        // No peak close to the click means there is nothing to follow, so no dialog opens.
        if (!found)
            return;
        x = cx;
        y = cy;
    }

    // The trace starts at the peak pixel and gains at most one point per column. If the next
    // column has no peak nearby, it stays a single point.
    std::vector<OstrelNative::IntPoint> points{{x, y}};
    for (int32_t next = x + 1; next < columns; ++next) {
        bool found = map->hasFlags(next, y, peak);
        // The same row is tried first, then the nearest rows, upward before downward. From y = 50
        // with peaks at 49 and 52, the trace moves to 49, and the next column is searched from 47
        // to 51. Since y moves along, a sloping band can be followed far from its starting row.
        for (const int dy : {-1, 1, -2, 2}) {
            if (found)
                break;
            if (inside(next, y + dy) && map->hasFlags(next, y + dy, peak)) {
                y += dy;
                found = true;
            }
        }
        // The first column without a peak within two rows ends the trace; gaps are not bridged.
        if (!found)
            break;
        points.push_back({next, y});
    }

    auto* dialog = new PlotTraceDialog(this);
    // The points are still relative to the gel's corner, so the rectangle is passed along with
    // them.
    dialog->setTrace(map->workingImage(), mGelRect, points);
    dialog->show();
}

// Interpolation ---------------------------------------------------------------

void LaneAndBandProto::on_interpolationButton_clicked()
{
    // One dialog at a time: while it exists, the button just shows it again. The lane objects are
    // handed over only when it is created.
    if (!mInterpolationDialog) {
        auto* dialog = new InterpolationDialog(mLaneObjectsFrame, this);
        mInterpolationDialog = dialog;
        // Tied to the dialog's destruction, not to its being hidden, so the fitted lane stays on
        // the view as long as the dialog exists.
        connect(dialog, &QObject::destroyed, this, &LaneAndBandProto::onInterDialogClosed);
    }
    mInterpolationDialog->show();
}

// The lane number is an index into mLaneObjectsFrame and decides whose objects get numbers in
// refreshDisplay; -1 selects none.
void LaneAndBandProto::setInterpolatedLane(const OneDLane::Points& points, int lane)
{
    mInterpolatedLane = points;
    mSelectedLane = lane;
    refreshDisplay();
}

// Takes the fitted lane and the object numbers off the view again, since both belong to the dialog
// that has gone.
void LaneAndBandProto::onInterDialogClosed()
{
    mInterpolationDialog = nullptr;
    mInterpolatedLane.clear();
    mSelectedLane = -1;
    refreshDisplay();
}
