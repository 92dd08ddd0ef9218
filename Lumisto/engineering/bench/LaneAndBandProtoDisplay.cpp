// The bench's results drawn on the active document's view: plain scene items,
// each tagged so that the bench removes exactly its own and never the
// document's lane frames, annotations or volumes.
#include "bench/LaneAndBandProto.h"
#include "ui_LaneAndBandProto.h"

#include "document/ScanDataItem.h"
#include "items/GraphicsLaneFrameItem.h"
#include "views/ZoomViewWidget.h"
#include "widgets/ApplicationWindow.h"

#include "model/LaneFrame.h"

#include <QFont>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QPen>

namespace {

// PixelRect's right and bottom edges are inclusive, hence the added 1: left 10 and right 19 give a
// width of 10. A rectangle of four zeros therefore still draws as one pixel.
QRectF rectOf(const OstrelNative::PixelRect& r)
{
    return QRectF(r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1);
}

// Built from width() and height() because QRect::right() is x + width - 1; going through the edges
// would lose a pixel each way.
QRectF rectOf(const QRect& r)
{
    return QRectF(r.x(), r.y(), r.width(), r.height());
}

// A rectangle of zero height shows as a horizontal dash, 6 units long and centred on x: x = 50
// runs from 47 to 53.
QRectF tickAt(float x, float y)
{
    return QRectF(x - 3.0, y, 6.0, 0.0);
}

// Adds tagged items to one scene.
class BenchPainter
{
public:
    explicit BenchPainter(QGraphicsScene* scene)
        : mScene(scene)
    {
    }

    // Everything the painter adds has to pass through here. removeBenchItems knows the bench's
    // items by this data key alone, so an untagged one would stay on the view after the next
    // refresh.
    QGraphicsItem* tag(QGraphicsItem* item, qreal z)
    {
        item->setData(LaneAndBandProto::kBenchItemKey, true);
        item->setZValue(z);
        return item;
    }
    void rect(const QRectF& r, Qt::GlobalColor color, qreal z = 0)
    {
        // A pen of width 0 is cosmetic in Qt: the outline stays one screen pixel wide at any zoom.
        tag(mScene->addRect(r, QPen(QColor(color), 0)), z);
    }
    void line(const QLineF& l, Qt::GlobalColor color, qreal z = 0)
    {
        tag(mScene->addLine(l, QPen(QColor(color), 0)), z);
    }
    void path(const QPainterPath& p, const QColor& color, qreal z)
    {
        tag(mScene->addPath(p, QPen(color, 0)), z);
    }
    void pixmap(const QPixmap& pm, const QPointF& at, qreal z)
    {
        QGraphicsItem* item = mScene->addPixmap(pm);
        item->setPos(at);
        tag(item, z);
    }
    void text(const QString& t, const QPointF& at)
    {
        QGraphicsTextItem* item = mScene->addText(t);
        QFont font = item->font();
        font.setWeight(75);
        item->setFont(font);
        item->setPos(at);
        tag(item, 0);
    }
    void rects(const LaneAndBandProto::ObjectList& list, Qt::GlobalColor color, qreal z)
    {
        for (const OstrelNative::PixelRect& r : list)
            rect(rectOf(r), color, z);
    }
    // A polyline with a tick at each point; the last point's tick only when asked.
    void ticked(const OneDLane::Points& points, Qt::GlobalColor lineColor, bool lastTick)
    {
        if (points.empty())
            return;
        // Written as i + 1 < size so that the unsigned count can't wrap. Three points give two
        // lines with ticks on the first two points; a single point gives no line, and a tick only
        // through lastTick.
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            line(QLineF(points[i].first, points[i].second, points[i + 1].first, points[i + 1].second), lineColor);
            rect(tickAt(points[i].first, points[i].second), Qt::black);
        }
        if (lastTick)
            rect(tickAt(points.back().first, points.back().second), Qt::black);
    }

private:
    // Borrowed; the painter lives only as long as one refreshDisplay call, and the scene owns the
    // items added to it.
    QGraphicsScene* mScene;
};

} // namespace

// Does nothing when the window is null or has no view.
void LaneAndBandProto::removeBenchItems(DocumentWindow* window)
{
    ZoomViewWidget* view = (window && mMainWindow) ? mMainWindow->zoomViewOf(window) : nullptr;
    if (view)
        removeBenchItems(view->graphicsScene());
}

void LaneAndBandProto::removeBenchItems(QGraphicsScene* scene)
{
    if (!scene)
        return;
    // Children of a bench item go with it, so collect the top-most tagged ones first.
    QList<QGraphicsItem*> doomed;
    for (QGraphicsItem* item : scene->items()) {
        if (!item->data(kBenchItemKey).toBool())
            continue;
        bool underTagged = false;
        // Walks the whole chain of parents, since a tagged ancestor may sit several levels up with
        // untagged items between.
        for (QGraphicsItem* p = item->parentItem(); p; p = p->parentItem())
            underTagged = underTagged || p->data(kBenchItemKey).toBool();
        if (!underTagged)
            doomed.append(item);
    }
    for (QGraphicsItem* item : doomed) {
        // removeItem hands ownership back to the caller, so the delete has to follow. Deleting an
        // item deletes its children too, which is why a tagged child must not be in the list as
        // well.
        scene->removeItem(item);
        delete item;
    }
}

// Rebuilds from scratch: old bench items go, then each result whose switch is on is added again
// from the members. Steps therefore only store results and call this. Without an active view it
// returns before removing anything. The z values set the stacking, from the object outlines at 0
// up to the lane difference lines at 30.
void LaneAndBandProto::refreshDisplay()
{
    DocumentWindow* window = mMainWindow ? mMainWindow->activeDocumentWindow() : nullptr;
    ZoomViewWidget* view = window ? mMainWindow->zoomViewOf(window) : nullptr;
    QGraphicsScene* scene = view ? view->graphicsScene() : nullptr;
    if (!scene)
        return;
    removeBenchItems(scene);
    // After a change of document the tool's view may be another one than the active view; its
    // items would otherwise linger there.
    if (mView && mView != view)
        removeBenchItems(mView->graphicsScene());
    BenchPainter draw(scene);
    const QPointF gelOrigin(mGelRect.left, mGelRect.top);

    // The gel rectangle has no switch and is drawn on each refresh.
    draw.rect(rectOf(mGelRect), Qt::blue);
    if (ui->quorinRectCheckBox->isChecked())
        draw.rects(mQuorinObjects, Qt::red, 0);
    if (ui->sarnekRectCheckBox->isChecked())
        draw.rects(mSarnekObjects, Qt::green, 0);
    if (ui->lanesCheckBox->isChecked()) {
        for (const OneDLane& lane : mLanesFrame.lanes)
            draw.ticked(lane.points, Qt::red, true);
    }
    if (ui->laneObjectCheckBox->isChecked()) {
        for (std::size_t k = 0; k < mLaneObjectsFrame.lanes.size(); ++k) {
            const OneDLane::Points& points = mLaneObjectsFrame.lanes[k].points;
            for (std::size_t i = 0; i < points.size(); ++i) {
                const float x = points[i].first;
                const float y = points[i].second;
                draw.rect(QRectF(x - 3.0, y - 2.0, 6.0, 4.0), Qt::green);
                // Only the selected lane's objects are numbered, counting from 1. With
                // mSelectedLane at -1 no lane matches and no numbers appear.
                if (static_cast<int>(k) == mSelectedLane)
                    draw.text(QStringLiteral("%1").arg(i + 1), QPointF(x + 4.0, y - 2.0));
            }
        }
    }
    // The pixmap has the size of the whole image, so it goes to the scene's origin, unlike the
    // peak overlays, which may start at the gel's corner.
    if (ui->bandsCheckBox->isChecked() && mBandsPixmap.width() > 0)
        draw.pixmap(mBandsPixmap, QPointF(0, 0), 15);
    if (ui->peakObjectsCheckBox->isChecked())
        draw.rects(mBelvikObjects, Qt::red, 10);
    if (ui->deletedObjectsCheckBox->isChecked())
        draw.rects(mDeletedObjects, Qt::blue, 11);
    // Peak maps computed on the gel area count from its corner, so their overlays are shifted
    // there; the others lie at the image's origin. One flag serves both overlays.
    const QPointF peaksAt = mPeaksAtGelOrigin ? gelOrigin : QPointF(0, 0);
    if (ui->peaksHorizCheckBox->isChecked() && mHorizontalPeaksPixmap.width() > 0)
        draw.pixmap(mHorizontalPeaksPixmap, peaksAt, 15);
    if (ui->peaksVertCheckBox->isChecked() && mVerticalPeaksPixmap.width() > 0)
        draw.pixmap(mVerticalPeaksPixmap, peaksAt, 15);
    if (ui->interpolatedCheckBox->isChecked())
        draw.ticked(mInterpolatedLane, Qt::magenta, false);
    if (ui->showRasterLaneLinesCB->isChecked() && mRasterLinesPixmap.width() > 0) {
        draw.pixmap(mRasterLinesPixmap, gelOrigin, 20);
        for (const QPainterPath& p : mRasterLanePaths)
            draw.path(p, QColor(Qt::blue), 27);
    }
    if (ui->showInterpLaneLinesCB->isChecked()) {
        // Colours are matched to paths by index, and a path without one turns black: with 5 paths
        // and 3 colours, paths 3 and 4 are black.
        for (int i = 0; i < mInterpLanePaths.size(); ++i)
            draw.path(mInterpLanePaths[i], i < mInterpLaneColors.size() ? mInterpLaneColors[i] : QColor(Qt::black), 25);
    }
    if (ui->laneDiffConnectsCheckBox->isChecked()) {
        for (const QPainterPath& p : mLaneDiffPaths)
            draw.path(p, QColor(Qt::blue), 30);
        for (const QPainterPath& p : mLaneDiffPaths2)
            draw.path(p, QColor(Qt::cyan), 30);
        for (const QLineF& l : mLaneDiffLines)
            draw.line(l, Qt::magenta, 30);
    }
    if (ui->showLaneQuadsCheckBox->isChecked()) {
        for (const QPainterPath& p : mLaneQuadPaths)
            draw.path(p, QColor(Qt::darkGreen), 26);
        for (const QPainterPath& p : mLaneQuadPaths2)
            draw.path(p, QColor(Qt::magenta), 28);
        for (const QRect& r : mLaneQuadRects)
            draw.rect(rectOf(r), Qt::red, 29);
    }
    if (ui->showLaneFrameCheckBox->isChecked() && mLaneFrame) {
        auto* item = new GraphicsLaneFrameItem(*mLaneFrame, mMainWindow->documentOf(window));
        // Tagged directly and not through the painter, which would also set a z value; the item
        // keeps its own. addItem then gives it to the scene.
        item->setData(kBenchItemKey, true);
        scene->addItem(item);
    }
}
