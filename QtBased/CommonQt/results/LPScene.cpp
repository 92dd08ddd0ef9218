/*
 * Lays out and draws one lane, with the profile trace and its background above and the
 * straightened lane picture in a strip at the bottom. One sample is one scene unit wide, so x is
 * the sample index for trace, picture and cursor alike. setup fills a new scene; after that
 * rebuildTrace replaces only the paths and refreshes the band items. Both work out the layout
 * heights and mScale before they place anything that depends on them.
 */
#include "results/LPScene.h"

#include "results/LPController.h"
#include "results/TraceBandItem.h"

#include "model/Lane.h"

#include <QBrush>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsPolygonItem>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

LPScene::LPScene(bool includeBackground, QObject* parent)
    : QGraphicsScene(parent), mIncludeBackground(includeBackground)
{
}

LPScene::~LPScene() = default;

// The strip takes 15 percent of the viewport, rounded down, but at most 40 units: a height of 210
// gives 31, and 300 gives 40 instead of 45. The trace gets what is left after margin and gap.
double LPScene::stripHeightFor(int viewportHeight)
{
    return std::floor(std::min(0.15 * viewportHeight, 40.0));
}

double LPScene::traceHeightFor(int viewportHeight)
{
    return viewportHeight - kTopMargin - kGap - stripHeightFor(viewportHeight);
}

void LPScene::setLayoutHeight(int viewportHeight)
{
    mHeight = viewportHeight;
    mStripHeight = stripHeightFor(viewportHeight);
    mTraceHeight = traceHeightFor(viewportHeight);
}

void LPScene::setup(LPController* controller, OstrelNative::Lane* lane, const QImage& lanePicture,
                    double pictureFactor, int viewportHeight, unsigned scaleMaximum,
                    BandAttributes::EBandAttribute attribute, bool snapshot)
{
    mScaleMaximum = scaleMaximum;
    mCursorDisabled = snapshot;
    mAttributes = std::make_unique<BandAttributes>(controller ? controller->laneAndBandManager() : nullptr);
    setLayoutHeight(viewportHeight);
    // The band areas follow the trace: samples and scale come first.
    mScale = scaleMaximum > 0 ? mTraceHeight / scaleMaximum : 1.0;
    setProfile(*lane);
    setLaneImage(lanePicture, pictureFactor);
    addBandItems(controller, lane, attribute);

    const double baseline = mTopMargin + mTraceHeight;
    // rebuildTrace does nothing until this line exists, and buildTrace takes the ends of the grey
    // area from it, so it has to be added before that call.
    mBaseline = addLine(0.0, baseline, std::max(0, sampleCount() - 1), baseline, QPen(Qt::black, 0));
    mBaseline->setZValue(6);

    rebuildTrace(scaleMaximum, viewportHeight, *lane);
    setSceneRect(0.0, 0.0, std::max(0, sampleCount() - 1), mHeight);
    onCursorChanged(QPointF(-1.0, -1.0));
}

void LPScene::setLaneImage(const QImage& picture, double pictureFactor)
{
    mLanePicture = addPixmap(QPixmap::fromImage(picture));
    mLanePicture->setZValue(-1);
    // Undoes the controller's enlargement, so that one sample is one unit again: 3000 pixels at a
    // factor of 3.75 take 800 units. The height is fitted to the strip separately, without keeping
    // the aspect ratio.
    const double sx = pictureFactor > 0.0 ? 1.0 / pictureFactor : 1.0;
    const double sy = picture.height() > 0 ? mStripHeight / picture.height() : 1.0;
    mLanePicture->setTransform(QTransform::fromScale(sx, sy));
    mLanePicture->setPos(0.0, mHeight - mStripHeight);
}

void LPScene::addBandItems(LPController* controller, OstrelNative::Lane* lane,
                           BandAttributes::EBandAttribute attribute)
{
    // setLaneImage must have run, as the scaled rectangle of the picture gives the strip and the
    // width of the trace area.
    const QRectF strip = mLanePicture->sceneBoundingRect();
    const QRectF trace(0.0, mTopMargin, strip.width(), mTraceHeight);
    for (const auto& band : lane->bands()) {
        auto* item = new TraceBandItem(controller, this, lane, band.get(), attribute, strip, trace);
        item->setZValue(3);
        addItem(item);
        item->onUpdateBandAttribute(attribute);
        connect(this, &LPScene::updateBandAttributes, item, &TraceBandItem::onUpdateBandAttribute);
        connect(this, &LPScene::onUpdateTextItems, item, &TraceBandItem::onUpdateTextFromView);
        // The drag ends inside the item's own mouse handler; the edit that
        // follows rebuilds the scene and must not run until it has returned.
        connect(item, &TraceBandItem::bandAdjusted, this, &LPScene::bandModified, Qt::QueuedConnection);
        mBandItems.append(item);
    }
}

void LPScene::rebuildTrace(unsigned maximum, int viewportHeight, const OstrelNative::Lane& lane)
{
    if (!mBaseline)
        return;
    // The old paths are deleted and their pointers cleared before buildTrace assigns new ones. The
    // band items stay, and with them their connections to the scene.
    for (QGraphicsItem* item : {static_cast<QGraphicsItem*>(mTrace), static_cast<QGraphicsItem*>(mBackground),
                                static_cast<QGraphicsItem*>(mBackgroundArea)}) {
        if (item) {
            removeItem(item);
            delete item;
        }
    }
    mTrace = nullptr;
    mBackground = nullptr;
    mBackgroundArea = nullptr;
    mScaleMaximum = maximum;
    setLayoutHeight(viewportHeight);
    mScale = maximum > 0 ? mTraceHeight / maximum : 1.0;
    setProfile(lane);
    buildTrace();
    // The band areas lie between trace and background and follow the scale.
    for (TraceBandItem* item : qAsConst(mBandItems))
        item->refreshGeometry();
}

// The values are copied, so drawing doesn't go back to the lane. Without a profile the sample
// count stays but the samples keep their defaults; a lane without background data gets 0 for it.
void LPScene::setProfile(const OstrelNative::Lane& lane)
{
    const int n = std::max(0, lane.profileLength());
    const uint16_t* profile = lane.profile();
    const uint16_t* background = lane.backgroundProfile();
    mSamples.assign(static_cast<std::size_t>(n), ProfileSample());
    for (int i = 0; i < n && profile; ++i) {
        mSamples[static_cast<std::size_t>(i)].profile = profile[i];
        mSamples[static_cast<std::size_t>(i)].background = background ? background[i] : 0;
    }
}

unsigned LPScene::intensityAt(int i) const
{
    if (i < 0 || i >= sampleCount())
        return 0;
    return mSamples[static_cast<std::size_t>(i)].profile;
}

unsigned LPScene::shownValue(int i) const
{
    if (i < 0 || i >= sampleCount())
        return 0;
    const ProfileSample& s = mSamples[static_cast<std::size_t>(i)];
    if (mIncludeBackground)
        return s.profile;
    // A background above the profile would wrap in 16 bits.
    return static_cast<unsigned>(std::max(0, int(s.profile) - int(s.background)));
}

// Measured down from the top of the trace area, not of the scene. With a trace height of 200 and a
// maximum of 1000, mScale is 0.2 and a value of 300 lies at 140. Values above the maximum are held
// at 0 and run flat along the top.
double LPScene::traceY(int i) const
{
    if (i < 0 || i >= sampleCount())
        return 0.0;
    return std::max(0.0, mTraceHeight - shownValue(i) * mScale);
}

double LPScene::backgroundY(int i) const
{
    if (i < 0 || i >= sampleCount())
        return 0.0;
    if (!mIncludeBackground)
        return mTraceHeight;
    return std::max(0.0, mTraceHeight - mSamples[static_cast<std::size_t>(i)].background * mScale);
}

void LPScene::buildTrace()
{
    const int n = sampleCount();
    QPainterPath trace;
    QPainterPath background;
    for (int i = 0; i < n; ++i) {
        if (i == 0) {
            trace.moveTo(i, traceY(i));
            background.moveTo(i, backgroundY(i));
        } else {
            trace.lineTo(i, traceY(i));
            background.lineTo(i, backgroundY(i));
        }
    }
    mTrace = addPath(trace, QPen(Qt::red, 0));
    mTrace->setZValue(5);
    mTrace->setPos(0.0, mTopMargin);
    mBackground = addPath(background, QPen(Qt::blue, 0));
    mBackground->setZValue(4);
    mBackground->setPos(0.0, mTopMargin);

    const QLineF base = mBaseline->line();
    // The area is in scene coordinates, so mTopMargin is added to each sample, while the two paths
    // get it through their position. It follows the background from the left end of the baseline
    // to the right end and closes: n samples plus three points.
    QPolygonF area;
    area.reserve(n + 3);
    area << base.p1();
    for (int i = 0; i < n; ++i)
        area << QPointF(i, backgroundY(i) + mTopMargin);
    area << base.p2() << base.p1();
    const QColor grey(207, 207, 207, 128);
    mBackgroundArea = addPolygon(area, QPen(grey, 0), QBrush(grey));
    mBackgroundArea->setZValue(4);

    if (!mIncludeBackground) {
        mBackground->hide();
        mBackgroundArea->hide();
    }
}

void LPScene::showBandAttribute(BandAttributes::EBandAttribute attribute)
{
    if (!mBandItems.isEmpty())
        emit updateBandAttributes(attribute);
}

void LPScene::onCursorChanged(QPointF point)
{
    // The point (-1, -1) asks for the cursor to be removed. Its width is saved first, so that the
    // next cursor line looks the same.
    if (point == QPointF(-1.0, -1.0)) {
        if (mCursor) {
            mCursorWidth = mCursor->pen().widthF();
            delete mCursor;
            mCursor = nullptr;
        }
        return;
    }
    if (mCursorDisabled)
        return;
    if (!mCursor) {
        mCursor = addLine(QLineF(), QPen(Qt::black, mCursorWidth));
        mCursor->setZValue(100);
    }
    const QRectF r = sceneRect();
    // The scene is one unit narrower than the sample count, hence the extra 1.0: with 500 samples
    // the cursor follows up to x 500. Beyond that the line stays where it was.
    if (point.x() >= r.left() && point.x() <= r.right() + 1.0)
        mCursor->setLine(point.x(), r.top(), point.x(), r.bottom());
}

void LPScene::setSnapshotMode(bool on)
{
    mCursorDisabled = on;
    // A cursor already drawn has to go as well, since the flag only stops later moves from drawing
    // one.
    if (on && mCursor) {
        mCursorWidth = mCursor->pen().widthF();
        delete mCursor;
        mCursor = nullptr;
    }
}

void LPScene::setCursorWidth(double width)
{
    mCursorWidth = width;
    if (mCursor) {
        QPen pen = mCursor->pen();
        pen.setWidthF(width);
        mCursor->setPen(pen);
    }
}

double LPScene::cursorWidth() const
{
    return mCursor ? mCursor->pen().widthF() : mCursorWidth;
}

double LPScene::baselineY() const
{
    return mBaseline ? mBaseline->line().y1() + 1.0 : mTopMargin + mTraceHeight + 1.0;
}

QRectF LPScene::laneImageRect() const
{
    const QRectF r = sceneRect();
    if (!mLanePicture)
        return QRectF(0.0, r.y(), 0.0, r.height());
    const QRectF picture = mLanePicture->boundingRect();
    return QRectF(picture.x(), r.y(), picture.width(), r.height());
}
