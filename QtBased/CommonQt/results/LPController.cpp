/*
 * Turns the selected lane of the active document into a drawn profile and keeps the drawing
 * current. Document signals lead to setLane, which copies the whole lane frame, points mLane into
 * the copy and has redraw make a fresh LPScene. Changes of scaling or background go through
 * onRedrawForLocal instead, which keeps the scene and rebuilds its trace. mLane is valid only
 * while mFrameCopy holds its frame, so the slots reset the two together. mDocument must be set
 * before setLane, because the image maximum is read from it.
 */
#include "results/LPController.h"

#include "results/LPScene.h"
#include "results/LPView.h"
#include "results/LPWindow.h"

#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/LaneAndBandUndo.h"
#include "document/ScanChannelData.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "settings/FKSettings.h"
#include "widgets/ApplicationWindow.h"

#include "image/ImageColormap.h"
#include "image/ImageTransform.h"
#include "image/RawImage.h"
#include "model/Band.h"
#include "model/Lane.h"
#include "model/LaneFrame.h"
#include "profiles/LaneTrace.h"
#include "system/Exception.h"

#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <vector>

using OstrelNative::Band;
using OstrelNative::Lane;
using OstrelNative::LaneFrame;

namespace {

// The straightened lane through the channel's display transform and colormap,
// scaled by the factor.
QImage renderLanePicture(const OstrelNative::RawImage& image, const OstrelNative::ImageColormap& colormap,
                         const OstrelNative::ImageTransform& transform, double factor)
{
    const int w = image.width(), h = image.height();
    if (w <= 0 || h <= 0)
        return QImage();
    QImage picture(w, h, QImage::Format_Indexed8);
    if (picture.isNull())
        return QImage();
    QVector<QRgb> colours(colormap.size());
    for (int i = 0; i < colormap.size(); ++i)
        colours[i] = qRgb(colormap.red(i), colormap.green(i), colormap.blue(i));
    picture.setColorTable(colours);
    {
        // The claim lasts for this block only and is released before the scaling. Rows go one at a
        // time because QImage pads each scan line to a multiple of four bytes: a lane of 801
        // samples takes 804 bytes per row.
        OstrelNative::RawImageConstClaim claim(image);
        for (int y = 0; y < h; ++y)
            transform.apply(claim.row(y), w, 1, picture.scanLine(y), w, 1);
    }
    // Neither side falls below one pixel, so a small factor can't give an empty picture. With a
    // factor of 3.75 a lane of 800 by 50 becomes 3000 by 188.
    const int sw = std::max(1, static_cast<int>(std::lround(w * factor)));
    const int sh = std::max(1, static_cast<int>(std::lround(h * factor)));
    if (sw == w && sh == h)
        return picture;
    return picture.scaled(sw, sh, Qt::IgnoreAspectRatio,
                          factor < 1.0 ? Qt::SmoothTransformation : Qt::FastTransformation);
}

} // namespace

// Connects to the document that is already active but draws nothing yet; that waits for a signal,
// a resize or showLane. The application window may be null, and then a lane can come only through
// showLane or setLane.
LPController::LPController(ApplicationWindow* applicationWindow, LPWindow* window, LPView* view, QObject* parent)
    : QObject(parent), mApplicationWindow(applicationWindow), mWindow(window), mView(view)
{
    const FKSettings settings;
    mIncludeBackground = settings.includeLaneBackground();
    mLocalScaling = settings.laneProfileLocalScaling();
    const int attribute = settings.laneProfileBandAttribute();
    mBandAttribute = attribute >= 0 && attribute < BandAttributes::kColumnCount
                         ? static_cast<BandAttributes::EBandAttribute>(attribute)
                         : BandAttributes::BandNumber;
    if (mApplicationWindow && mApplicationWindow->activeDocumentWindow())
        connectDocument(mApplicationWindow->activeDocumentWindow());
}

// The scene is a child of this object, and QObject deletes children only after the members,
// mFrameCopy included, are gone. Dropping it here lets the band items go while their lane still
// exists. The view must still be alive, since dropScene detaches the scene from it.
LPController::~LPController()
{
    dropScene();
}

void LPController::dropScene()
{
    if (!mScene)
        return;
    mScene->disconnect(this);
    disconnect(mScene);
    if (mView) {
        const QSignalBlocker blocker(mView);
        mView->setScene(nullptr);
    }
    delete mScene;
    mScene = nullptr;
}

// Documents ------------------------------------------------------------------

void LPController::connectDocument(DocumentWindow* window)
{
    // The signals must match those in disconnectDocument: one added only here would go on
    // reporting a document that is no longer active.
    ScanDataItem* document = mApplicationWindow ? mApplicationWindow->documentOf(window) : nullptr;
    if (!document)
        return;
    connect(document, &ScanDataItem::imageColormapChanged, this, &LPController::onImageColormapChanged);
    connect(document, &ScanDataItem::imageTransformChanged, this, &LPController::onImageTransformChanged);
    connect(document, &ScanDataItem::imageDataChanged, this, &LPController::onImageDataChanged);
    if (LaneAndBandManager* manager = document->laneAndBandManager()) {
        connect(manager, &LaneAndBandManager::laneFrameModified, this, &LPController::onLaneFrameModified);
        connect(manager, &LaneAndBandManager::laneSelected, this, &LPController::onLaneSelected);
    }
}

void LPController::disconnectDocument(DocumentWindow* window)
{
    ScanDataItem* document = mApplicationWindow ? mApplicationWindow->documentOf(window) : nullptr;
    if (!document)
        return;
    disconnect(document, &ScanDataItem::imageColormapChanged, this, &LPController::onImageColormapChanged);
    disconnect(document, &ScanDataItem::imageTransformChanged, this, &LPController::onImageTransformChanged);
    disconnect(document, &ScanDataItem::imageDataChanged, this, &LPController::onImageDataChanged);
    if (LaneAndBandManager* manager = document->laneAndBandManager()) {
        disconnect(manager, &LaneAndBandManager::laneFrameModified, this, &LPController::onLaneFrameModified);
        disconnect(manager, &LaneAndBandManager::laneSelected, this, &LPController::onLaneSelected);
    }
}

void LPController::showNothing()
{
    // Its band items point into the frame copy, which is gone.
    dropScene();
    mLane = nullptr;
    mDocument = nullptr;
    emit emptyDisplay(true, 0);
}

void LPController::onActiveDocumentWindowChanged(DocumentWindow* current, DocumentWindow* previous)
{
    // The previous document is let go before the new one is connected, so a change in a background
    // window can't redraw this one.
    disconnectDocument(previous);
    connectDocument(current);
    if (current) {
        onLaneFrameModified(0);
        return;
    }
    mLane = nullptr;
    mFrameCopy.reset();
    showNothing();
}

// Reloads from the active document whichever frame changed, since the copy may be out of date and
// the lane may be gone. The manager's selection decides what to show, and a negative id means
// none. Without a document, a selection or a matching lane, mLane stays null and the display is
// emptied.
void LPController::onLaneFrameModified(int)
{
    mLane = nullptr;
    mFrameCopy.reset();
    DocumentWindow* active = mApplicationWindow ? mApplicationWindow->activeDocumentWindow() : nullptr;
    ScanDataItem* document = mApplicationWindow ? mApplicationWindow->documentOf(active) : nullptr;
    if (document && document->laneAndBandManager()) {
        mDocument = document;
        int32_t frameId = -1;
        int32_t laneId = -1;
        document->laneAndBandManager()->selectedLane(frameId, laneId);
        if (frameId >= 0 && laneId >= 0) {
            setLane(document, frameId, laneId);
            if (mWindow)
                mWindow->refreshForDocument(document->laneAndBandManager());
            if (mLane)
                return;
        }
    }
    showNothing();
}

void LPController::onLaneSelected(int frameId, int laneId)
{
    mLane = nullptr;
    mFrameCopy.reset();
    DocumentWindow* active = mApplicationWindow ? mApplicationWindow->activeDocumentWindow() : nullptr;
    mDocument = mApplicationWindow ? mApplicationWindow->documentOf(active) : nullptr;
    if (laneId != -1 && mDocument) {
        setLane(mDocument, frameId, laneId);
        if (mLane)
            return;
    }
    showNothing();
}

// Reports a missing frame or lane only through mLane, which is why the slots reset it first and
// test it afterwards.
void LPController::setLane(ScanDataItem* document, int32_t frameId, int32_t laneId)
{
    LaneAndBandManager* manager = document ? document->laneAndBandManager() : nullptr;
    const LaneFrame* frame = manager ? manager->findLaneFrame(frameId) : nullptr;
    if (!frame)
        return;
    // The frame is copied so that dragging a band changes nothing in the document until
    // onBandAdjusted commits it.
    mFrameCopy = std::make_unique<LaneFrame>(*frame);
    mLane = mFrameCopy->lane(laneId);
    if (!mLane)
        return;
    // Both maxima come before redraw, which reads scaleMaximum for the new scene. The axis scales
    // come after it, because onViewChanged measures the finished scene.
    mLocalMaximum = localMaximum();
    updateImageMaximum();
    emit emptyDisplay(false, laneNumber());
    redraw(document, true);
    onViewChanged();
    emit updateTextItems();
}

void LPController::showLane(ScanDataItem* document, int32_t frameId, int32_t laneId)
{
    mDocument = document;
    setLane(document, frameId, laneId);
}

void LPController::updateImageMaximum()
{
    const ScanImage* image = mDocument ? mDocument->channelImage(0) : nullptr;
    const OstrelNative::RawImage* raw = image ? image->rawImage() : nullptr;
    mImageMaximum = raw ? std::max<unsigned>(raw->maxValue(), 1) : 65535;
}

// Drawing --------------------------------------------------------------------

void LPController::redraw(ScanDataItem* document, bool newPicture)
{
    if (!mLane || !mView)
        return;
    const unsigned maximum = scaleMaximum();
    double zoom = 1.0;
    double fraction = 1.0;
    // Zoom, position and cursor width are read while the old scene is still in place, since
    // recreateScene deletes it. They go back after setup, when the new scene has a size, and the
    // zoom limits are updated before the old zoom is restored.
    mView->viewState(zoom, fraction);
    const double cursorWidth = mScene ? mScene->cursorWidth() : 1.0;
    if (newPicture)
        updateLaneImage(document);
    recreateScene();
    mScene->setup(this, mLane, mLanePicture, mPictureFactor, mView->viewport()->height(), maximum, mBandAttribute,
                  mSnapshot);
    mView->updateZoomLimits();
    mView->restoreViewState(zoom, fraction);
    mScene->setCursorWidth(cursorWidth);
    mView->viewport()->update();
}

void LPController::recreateScene()
{
    dropScene();
    mScene = new LPScene(mIncludeBackground, this);
    {
        // The new scene has no size yet; the redraw sets the view up after setup.
        const QSignalBlocker blocker(mView);
        mView->setScene(mScene);
    }
    connect(this, &LPController::updateTextItems, mScene, &LPScene::onUpdateTextItems);
    // Queued as well: the edit deletes the scene that reports it.
    connect(mScene, &LPScene::bandModified, this, &LPController::onBandAdjusted, Qt::QueuedConnection);
}

// Packs the raw bytes of the picture's inputs into one key, so that comparing two byte arrays
// tells whether the picture can stay. An empty key means that there is nothing to draw from. A new
// input to updateLaneImage has to be added here too, or a change to it would leave the old picture
// up.
QByteArray LPController::pictureKey(ScanDataItem* document) const
{
    const ScanImage* image = document && document->channelCount() > 0 ? document->channelImage(0) : nullptr;
    const ScanChannelData* channel = image ? document->channelData(0) : nullptr;
    if (!image || !channel || !mLane || !mView)
        return QByteArray();
    QByteArray key;
    auto add = [&key](const auto& value) { key.append(reinterpret_cast<const char*>(&value), sizeof(value)); };
    add(reinterpret_cast<quintptr>(document));
    // Only the address of the pixel data goes in, not the pixels, so onImageDataChanged has to
    // clear the kept key itself.
    add(reinterpret_cast<quintptr>(image->rawImage()));
    add(image->width());
    add(image->height());
    const OstrelNative::ImageTransformParameters& p = channel->transform;
    add(p.lowFraction);
    add(p.highFraction);
    add(p.gamma);
    add(p.invert);
    add(p.highlightSaturated);
    add(mView->viewport()->width());
    add(mLane->topEnd().x);
    add(mLane->topEnd().y);
    add(mLane->bottomEnd().x);
    add(mLane->bottomEnd().y);
    add(mLane->width());
    for (const OstrelNative::RelativePoint& point : mLane->centreLinePoints()) {
        add(point.t);
        add(point.s);
    }
    // The picture follows the bands' tilt between their peaks, not their limits.
    for (const auto& band : mLane->bands()) {
        add(band->peakPosition());
        add(band->angle());
    }
    key.append(channel->colormapName.toUtf8());
    return key;
}

void LPController::updateLaneImage(ScanDataItem* document)
{
    const QByteArray key = pictureKey(document);
    if (!key.isEmpty() && key == mPictureKey)
        return;
    // The key is stored before the work, so a lane that fails to trace is not tried again until
    // one of its inputs changes.
    mPictureKey = key;
    mLanePicture = QImage();
    mPictureFactor = 1.0;
    if (!document || !mLane || document->channelCount() < 1)
        return;
    const ScanImage* image = document->channelImage(0);
    const ScanChannelData* channel = document->channelData(0);
    if (!image || !image->rawImage() || !channel)
        return;
    std::unique_ptr<OstrelNative::RawImage> straight;
    try {
        straight = OstrelNative::LaneTrace(*image->rawImage()).straightenedImage(*mLane);
    } catch (const std::exception&) {
        // A lane that cannot be traced has no picture; the profile still shows.
        return;
    }
    if (!straight || straight->width() <= 0 || straight->height() <= 0)
        return;
    OstrelNative::ImageTransform transform(*straight);
    transform.setParameters(channel->transform);
    const OstrelNative::ImageColormap colormap =
        OstrelNative::makeStandardColormapByName(channel->colormapName.toStdString());

    const double samples = straight->width();
    const double width = straight->height();
    // The smallest of three limits wins. For 800 samples by 50 and a viewport 600 wide they are
    // 3.75, 13 and 25, so the picture is 3000 pixels long. The last two are rounded up and so are
    // at least 1; only the viewport limit can shrink the picture.
    mPictureFactor = std::min({5.0 * mView->viewport()->width() / samples, std::ceil(10000.0 / samples),
                               std::ceil(1000000.0 / (samples * width))});
    if (!(mPictureFactor > 0.0))
        mPictureFactor = 1.0;
    mLanePicture = renderLanePicture(*straight, colormap, transform, mPictureFactor);
}

unsigned LPController::shownValue(int i) const
{
    if (!mLane || i < 0 || i >= mLane->profileLength() || !mLane->profile())
        return 0;
    const int value = mLane->profile()[i];
    if (mIncludeBackground || !mLane->backgroundProfile())
        return static_cast<unsigned>(value);
    // Signed: a background above the profile must not wrap to a huge value.
    return static_cast<unsigned>(std::max(0, value - int(mLane->backgroundProfile()[i])));
}

// Sample indices are also scene x coordinates, so the visible rectangle gives the first and last
// sample in view. Bands and samples in view both count, and kMinimumScale keeps a nearly flat lane
// from being stretched to full height.
unsigned LPController::localMaximum() const
{
    if (!mLane || !mView)
        return kMinimumScale;
    const int n = mLane->profileLength();
    const QRectF visible = mView->mapToScene(mView->viewport()->rect()).boundingRect();
    const int x0 = static_cast<int>(visible.left());
    const int x1 = static_cast<int>(visible.right());

    unsigned result = 0;
    for (const auto& band : mLane->bands()) {
        const int t = bandEdgeIndex(*band, 0);
        const int b = bandEdgeIndex(*band, 2);
        // A band counts when either edge is in view or when it spans the view. With 100 to 200
        // visible, a band from 90 to 210 is caught by the third test. Its peak counts even when
        // the peak itself is out of view.
        if ((x0 <= t && t <= x1) || (x0 <= b && b <= x1) || (t < x0 && b > x1))
            result = std::max(result, shownValue(bandEdgeIndex(*band, 1)));
    }
    // No band in view gave a value, so the two bands around the middle of the view are tried. The
    // higher peak is picked on the raw profile, but the value taken is the shown one, less the
    // background if that is subtracted. A missing band stands in as sample 0.
    if (result == 0) {
        const Band* above = nullptr;
        const Band* below = nullptr;
        static_cast<const Lane*>(mLane)->bandsAround(relativePositionAt((x0 + x1) / 2), above, below);
        const int ia = above ? bandEdgeIndex(*above, 1) : 0;
        const int ib = below ? bandEdgeIndex(*below, 1) : 0;
        auto raw = [&](int i) -> int {
            return i >= 0 && i < n && mLane->profile() ? mLane->profile()[i] : 0;
        };
        result = shownValue(raw(ia) >= raw(ib) ? ia : ib);
    }
    for (int i = std::max(0, x0); i <= x1 && i < n; ++i)
        result = std::max(result, shownValue(i));
    return std::max(result, kMinimumScale);
}

// Turns the y of a band point into a profile index; k is 0 or 2 for the edges and 1 for the peak.
// Sample 0 lies at the lane's top rounded up: with a top at 10.3 that is 11, and a point at 25
// gives index 14. The result is not clamped to the profile.
int LPController::bandEdgeIndex(const Band& band, int k) const
{
    if (!mLane)
        return 0;
    return static_cast<int>(band.point(k).y - std::ceil(mLane->topEnd().y));
}

double LPController::relativePositionAt(int index) const
{
    if (!mLane)
        return 0.0;
    const OstrelNative::FloatPoint top = mLane->topEnd();
    return mLane->relativePosition(
        OstrelNative::FloatPoint(top.x, static_cast<float>(std::ceil(top.y) + index)));
}

int LPController::laneNumber() const
{
    return mLane ? mLane->number() : 0;
}

LaneAndBandManager* LPController::laneAndBandManager() const
{
    return mDocument ? mDocument->laneAndBandManager() : nullptr;
}

QTransform LPController::viewTransform() const
{
    return mView ? mView->transform() : QTransform();
}

void LPController::setSnapshotMode(bool on)
{
    mSnapshot = on;
    if (mView)
        mView->setSnapshotMode(on);
    if (mScene)
        mScene->setSnapshotMode(on);
}

void LPController::resetZoom()
{
    if (mView)
        mView->resetZoom();
}

// Slots ----------------------------------------------------------------------

void LPController::onCursorChanged(QPointF point)
{
    if (!mScene)
        return;
    mCursor = point;
    mScene->onCursorChanged(point);
    const int n = mScene->sampleCount();
    // 250 of 500 samples gives 0.5. A point off the lane, or a scene without samples, reports -1
    // and an intensity of 0. The intensity is the raw profile value, even when the plot subtracts
    // the background.
    const double rf = n > 0 ? point.x() / n : -1.0;
    if (rf >= 0.0 && rf <= 1.0)
        emit rfChange(static_cast<float>(rf), static_cast<int>(mScene->intensityAt(static_cast<int>(point.x()))));
    else
        emit rfChange(-1.0f, 0);
}

void LPController::onToggleScaling(bool on)
{
    mLocalScaling = on;
    onRedrawForLocal();
}

void LPController::onDisplayBandAttribute(int attribute)
{
    if (attribute < 0 || attribute >= BandAttributes::kColumnCount)
        return;
    mBandAttribute = static_cast<BandAttributes::EBandAttribute>(attribute);
    if (!mScene)
        return;
    mScene->showBandAttribute(mBandAttribute);
    onViewChanged();
}

void LPController::onZoomIn()
{
    if (mView)
        mView->zoomIn(kZoomStep);
}

void LPController::onZoomOut()
{
    if (mView)
        mView->zoomOut(kZoomStep);
}

// The document gets a new copy of the edited frame, because the scene still draws from the lane
// inside mFrameCopy.
void LPController::onBandAdjusted()
{
    DocumentWindow* active = mApplicationWindow ? mApplicationWindow->activeDocumentWindow() : nullptr;
    ScanDataItem* document = mApplicationWindow ? mApplicationWindow->documentOf(active) : nullptr;
    if (!document || !mFrameCopy || !document->laneAndBandController())
        return;
    document->laneAndBandController()->viewModifiedLaneFrame(new LaneFrame(*mFrameCopy), LaneAndBandUndo::AdjustBand);
}

void LPController::onIncludeBackground(bool on)
{
    mIncludeBackground = on;
    if (!mScene)
        return;
    mScene->setIncludeBackground(on);
    onRedrawForLocal();
}

void LPController::onViewChanged()
{
    if (!mView || !mScene)
        return;
    const double n = mScene->sampleCount();
    const QRectF visible = mView->mapToScene(mView->viewport()->rect()).boundingRect();
    auto viewX = [&](double x) { return static_cast<float>(mView->mapFromScene(QPointF(x, 0.0)).x()); };
    auto viewY = [&](double y) { return static_cast<float>(mView->mapFromScene(QPointF(0.0, y)).y()); };

    ScaleParameters_t x;
    // With 500 samples and 100 to 300 in view, the x axis runs from 0.2 to 0.6. Where the view
    // reaches past an end of the lane, the axis stops at 0 or 1 and its pixel is the one where the
    // lane ends.
    if (visible.left() <= 0.0 || n <= 0.0) {
        x.startValue = 0.0f;
        x.startPixel = viewX(0.0);
    } else {
        x.startValue = static_cast<float>(visible.left() / n);
        x.startPixel = viewX(visible.left());
    }
    if (visible.right() < n && n > 0.0) {
        x.endValue = static_cast<float>(visible.right() / n);
        x.endPixel = viewX(visible.right());
    } else {
        x.endValue = 1.0f;
        x.endPixel = viewX(n);
    }
    ScaleParameters_t y;
    y.startValue = 0.0f;
    y.startPixel = viewY(mScene->baselineY());
    y.endValue = static_cast<float>(scaleMaximum());
    y.endPixel = viewY(LPScene::kTopMargin);
    emit updateScales(x, y);
}

// Without a scene, a resize tries to load the selected lane again. Otherwise the scene is rebuilt,
// because its layout depends on the viewport height, while the kept picture is only stretched to
// the new strip.
void LPController::onViewResized()
{
    if (!mScene) {
        onLaneFrameModified(0);
        if (mView)
            mView->resetZoom();
        return;
    }
    redraw(mDocument, false);
}

void LPController::onViewZoomChanged()
{
    emit updateTextItems();
    if (!mScene || !mView)
        return;
    const double f = mView->zoomFraction();
    // The cursor gets thinner in scene units as the fraction grows: 0 gives 1.0, 0.0625 gives 0.5,
    // and 1 is held at 0.02, so the width never reaches 0.
    mScene->setCursorWidth(std::max(0.02, 1.0 - std::sqrt(std::sqrt(f))));
}

// The light path for a change of scale or background: scene, band items and zoom stay. The maxima
// come first because scaleMaximum feeds the rebuild, and the axes last because they report the new
// scale.
void LPController::onRedrawForLocal()
{
    if (!mLane || !mScene || !mView)
        return;
    mLocalMaximum = localMaximum();
    updateImageMaximum();
    mScene->rebuildTrace(scaleMaximum(), mView->viewport()->height(), *mLane);
    onViewChanged();
    emit updateTextItems();
}

void LPController::onImageColormapChanged(ScanDataItem* document, ChannelNumber)
{
    redraw(document, true);
}

void LPController::onImageTransformChanged(ScanDataItem* document, ChannelNumber)
{
    redraw(document, true);
}

void LPController::onImageDataChanged(ScanDataItem* document, ChannelNumber, bool)
{
    // New pixels under an unchanged lane: the kept picture is stale.
    mPictureKey.clear();
    redraw(document, true);
}
