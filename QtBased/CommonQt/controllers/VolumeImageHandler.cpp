/*
 * Turns mouse, key and edit menu input on the image into volume edits, which it hands to the
 * document's VolumeController. A press arms drawing, the first real movement creates a preview
 * item in the scene, further moves reshape it, and the release reads the finished volume from it,
 * deletes it and calls addVolume. The three preview pointers carry the state of a stroke: at most
 * one is set, and it tells move and release which shape is being drawn. Copy and paste go through
 * clipboard data that is checked before use, and mPasteCount remembers between pastes how far the
 * next copy is shifted.
 */
#include "controllers/VolumeImageHandler.h"

#include "document/ScanDataItem.h"
#include "controllers/VolumeController.h"
#include "document/VolumeManager.h"
#include "items/GraphicsVolumeFreehandItem.h"
#include "items/GraphicsVolumeRectItem.h"
#include "items/GraphicsVolumeRoundItem.h"
#include "items/VolumePropertiesDialog.h"
#include "settings/DeveloperMode.h"
#include "settings/FKSettings.h"
#include "views/GraphicsScene.h"
#include "views/ZoomViewWidget.h"
#include "widgets/ApplicationWindow.h"

#include "model/Geometry.h"

#include <QApplication>
#include <QClipboard>
#include <QDomDocument>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineF>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>
#include <cmath>

using OstrelNative::IntPoint;
using OstrelNative::PixelRect;
using OstrelNative::Volume;

namespace {

QPoint roundedPoint(const QPointF& p)
{
    return QPoint(OstrelNative::roundToInt(p.x()), OstrelNative::roundToInt(p.y()));
}

// Geometry a drawn volume can have; anything else in clipboard data is damage.
bool plausible(const Volume& volume)
{
    // The angle is in radians, from 0 up to but not including a full turn, and is refused rather
    // than wrapped: -0.1 fails. A round volume needs a radius from 1 to 65535, and a freehand one
    // a non-empty outline.
    switch (volume.shape()) {
    case Volume::ShapeRectangle:
        return volume.width() >= 1 && volume.height() >= 1 && std::isfinite(volume.angle()) && volume.angle() >= 0.0
            && volume.angle() < 2.0 * 3.141592653589793;
    case Volume::ShapeRound:
        return volume.radius() >= 1 && volume.radius() <= 0xFFFF;
    case Volume::ShapeFreehand:
        return !volume.lasso().isEmpty();
    default:
        return false;
    }
}

// Moves the volume so that its pixels lie on the image; false when they cannot.
bool keepOnImage(Volume& volume, const QRect& image)
{
    const PixelRect b = volume.boundingRect();
    // The edges are inclusive, so left 10 and right 19 make a width of 10. The 64-bit arithmetic
    // keeps extreme coordinates from clipboard data from overflowing.
    const int64_t width = int64_t(b.right) - b.left + 1;
    const int64_t height = int64_t(b.bottom) - b.top + 1;
    if (width > image.width() || height > image.height())
        return false;
    int64_t dx = 0;
    int64_t dy = 0;
    // The volume is known to fit, so it can stick out on one side of each axis at most. On an
    // image spanning 0 to 99, a volume from 95 to 104 gets dx = 99 - 104 = -5 and ends at 90 to
    // 99.
    if (b.left < image.left())
        dx = int64_t(image.left()) - b.left;
    else if (b.right > image.right())
        dx = int64_t(image.right()) - b.right;
    if (b.top < image.top())
        dy = int64_t(image.top()) - b.top;
    else if (b.bottom > image.bottom())
        dy = int64_t(image.bottom()) - b.bottom;
    if (dx == 0 && dy == 0)
        return true;
    const IntPoint at = volume.position();
    // A move the volume refuses is passed on as false, and the caller leaves that volume out.
    return volume.moveTo(IntPoint{int32_t(at.x + dx), int32_t(at.y + dy)});
}

bool onImage(const Volume& volume, const QRect& image)
{
    const PixelRect b = volume.boundingRect();
    // A QRect built from two corners includes both, which matches the inclusive right and bottom
    // of the bounding box; no 1 has to be added.
    return image.contains(QRect(QPoint(b.left, b.top), QPoint(b.right, b.bottom)));
}

} // namespace

VolumeImageHandler::VolumeImageHandler() : EditMenuHandler(kToolId, kDefaultPriority) {}

VolumeImageHandler::~VolumeImageHandler()
{
    stopServingEditMenu();
    // A preview can still exist if the handler goes away in the middle of a stroke.
    deletePreviews();
}

QString VolumeImageHandler::mimeType()
{
    // Copying, pasting and the test for Paste all ask here, so data copied in one mode is not
    // found in the other. Under the plain text type any copied text can turn up, and hasVolumeData
    // has to sort it out.
    return developerMode() ? QStringLiteral("text/plain") : QStringLiteral("application/x-lumisto-volume-data");
}

VolumeController* VolumeImageHandler::controller() const
{
    return document() ? document()->volumeController() : nullptr;
}

QList<Volume> VolumeImageHandler::selectedVolumes() const
{
    VolumeController* volumes = controller();
    return volumes ? volumes->selectedVolumes(graphicsScene()) : QList<Volume>();
}

void VolumeImageHandler::onSceneSelectionChanged()
{
    const int count = selectedVolumes().count();
    emit selectionChanged(count);
    setEditAction(EditCopy, count > 0);
    setEditAction(EditCut, count > 0);
    setEditAction(EditDelete, count > 0);
}

void VolumeImageHandler::onClipboardChanged()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // The clipboard can have no data object at all, hence the null test before the type is asked
    // for.
    setEditAction(EditPaste, data && hasVolumeData(data->data(mimeType())));
}

// Looks at the structure alone: well-formed XML whose root has a volumes child that is not empty.
// The volumes themselves are read and checked when pasting, so Paste can be enabled for data that
// is then refused.
bool VolumeImageHandler::hasVolumeData(const QByteArray& data)
{
    if (data.isEmpty())
        return false;
    QDomDocument doc;
    if (!doc.setContent(data))
        return false;
    const QDomElement root = doc.documentElement();
    if (root.isNull())
        return false;
    const QDomElement volumes = root.firstChildElement(QStringLiteral("volumes"));
    return !volumes.isNull() && volumes.hasChildNodes();
}

// The position is the bottom left corner, and neither side is ever 0. A drag from (10,10) to
// (10,4) has no width, so its end becomes (11,4), which gives position (10,10) and size 1 by 6.
void VolumeImageHandler::rectFromDrag(const QPoint& start, const QPoint& end, QPoint* position, QSize* size)
{
    QPoint last = end;
    if (last.x() == start.x())
        last.rx() += 1;
    if (last.y() == start.y())
        last.ry() += 1;
    const int left = std::min(start.x(), last.x());
    const int right = std::max(start.x(), last.x());
    const int top = std::min(start.y(), last.y());
    const int bottom = std::max(start.y(), last.y());
    *position = QPoint(left, bottom);
    *size = QSize(std::max(1, right - left), std::max(1, bottom - top));
}

int VolumeImageHandler::volumeIdAt(const QPoint& viewPoint) const
{
    GraphicsScene* scene = graphicsScene();
    if (!scene || !view())
        return -1;
    // Qt lists the topmost item first, so where volumes overlap the one in front is found. A
    // preview has the id -1 itself and therefore reads as no volume.
    for (QGraphicsItem* item : scene->items(view()->mapToScene(viewPoint))) {
        if (GraphicsVolumeItem* volumeItem = volumeItemCast(item))
            return volumeItem->currentVolume(true).id();
    }
    return -1;
}

// Drawing ------------------------------------------------------------------------------

bool VolumeImageHandler::mousePressEvent(QMouseEvent* event)
{
    GraphicsScene* scene = graphicsScene();
    if (!(event->buttons() & Qt::LeftButton) || !scene || !view() || tool == Select)
        return false;
    // A press on an existing volume is left to that item, so it can be selected or dragged instead
    // of having a new one drawn over it.
    if (volumeIdAt(event->pos()) != -1)
        return false;
    const QPoint p = roundedPoint(view()->mapToScene(event->pos()));
    if (!QRectF(scene->imageRect).contains(QPointF(p)))
        return false;
    mPressPoint = p;
    scene->clearSelection();
    // No preview is made yet, so a click without movement adds nothing.
    mDrawing = true;
    return true;
}

bool VolumeImageHandler::mouseMoveEvent(QMouseEvent* event)
{
    GraphicsScene* scene = graphicsScene();
    if (!mDrawing || !scene || !view())
        return false;
    const QPointF s = view()->mapToScene(event->pos());
    const QPoint p(int(s.x() + 0.5), int(s.y() + 0.5));
    // Moves outside the image are ignored, and the preview keeps the last shape it had inside.
    if (!QRectF(scene->imageRect).contains(QPointF(p)))
        return false;
    // Once a preview exists, its type and not the current tool decides how the stroke goes on.
    if (mRectPreview) {
        QPoint position;
        QSize size;
        rectFromDrag(mPressPoint, p, &position, &size);
        mRectPreview->setGeometry(position, size, true);
        return false;
    }
    if (mRoundPreview) {
        // The press point is the centre: pressed at (10,10) and moved to (13,14), the radius is 5.
        mRoundPreview->setRadius(OstrelNative::roundToInt(QLineF(mPressPoint, p).length()));
        return false;
    }
    if (mFreehandPreview) {
        mFreehandPreview->addStrokePoint(p);
        return false;
    }
    // Still on the pressed pixel, so the drawing has not begun.
    if ((mPressPoint - p).manhattanLength() < 1)
        return false;
    startPreview(p);
    return true;
}

void VolumeImageHandler::startPreview(const QPoint& p)
{
    GraphicsScene* scene = graphicsScene();
    const ColorSettings colors = FKSettings().colorSettings();
    GraphicsVolumeItem* preview = nullptr;
    switch (tool) {
    case DrawRectangle: {
        // The id -1 marks a volume that is not stored; addVolume gives it a number when the stroke
        // is finished.
        Volume v(-1, Volume::ShapeRectangle, Volume::KindUnknown);
        QPoint position;
        QSize size;
        rectFromDrag(mPressPoint, p, &position, &size);
        v.moveTo(IntPoint{position.x(), position.y()});
        v.setSize(size.width(), size.height());
        v.setAngle(0.0);
        preview = mRectPreview = new GraphicsVolumeRectItem(v, colors, false);
        break;
    }
    case DrawRound: {
        Volume v(-1, Volume::ShapeRound, Volume::KindUnknown);
        v.moveTo(IntPoint{mPressPoint.x(), mPressPoint.y()});
        // Rounding could bring a very short distance down to 0, which is no valid radius.
        v.setRadius(std::max(1, OstrelNative::roundToInt(QLineF(mPressPoint, p).length())));
        preview = mRoundPreview = new GraphicsVolumeRoundItem(v, colors, false);
        break;
    }
    case DrawFreehand:
        preview = mFreehandPreview =
            new GraphicsVolumeFreehandItem(Volume(-1, Volume::ShapeFreehand, Volume::KindUnknown), colors, false);
        break;
    default:
        return;
    }
    preview->setFlag(QGraphicsItem::ItemIsMovable, true);
    preview->setFlag(QGraphicsItem::ItemIsSelectable, true);
    preview->setEditableOnly(true);
    scene->addItem(preview);
    preview->setSelected(true);
    // The freehand volume starts empty, so the pressed point goes in first; otherwise the outline
    // would begin where the mouse was first seen moving.
    if (mFreehandPreview) {
        mFreehandPreview->setZValue(GraphicsVolumeItem::kZValue);
        mFreehandPreview->addStrokePoint(mPressPoint);
        mFreehandPreview->addStrokePoint(p);
    }
}

bool VolumeImageHandler::mouseReleaseEvent(QMouseEvent*)
{
    mDrawing = false;
    VolumeController* volumes = controller();
    if (mRectPreview) {
        // The volume is copied out before the preview is deleted, and the preview is gone before
        // addVolume builds the real item, so the two are not shown on top of each other.
        const Volume v = mRectPreview->currentVolume(true);
        deletePreviews();
        if (volumes)
            volumes->addVolume(v, VolumeUndo::AddRectangle);
        return true;
    }
    if (mRoundPreview) {
        const Volume v = mRoundPreview->currentVolume(true);
        deletePreviews();
        if (volumes)
            volumes->addVolume(v, VolumeUndo::AddRound);
        return true;
    }
    if (mFreehandPreview) {
        if (graphicsScene())
            graphicsScene()->removeItem(mFreehandPreview);
        // The stroke has to be finished before the volume is read, and the result says whether the
        // outline closed.
        const bool closed = mFreehandPreview->finishStroke();
        const Volume v = mFreehandPreview->currentVolume(true);
        deletePreviews();
        // An outline that does not close is dropped without a step.
        if (closed && volumes)
            volumes->addVolume(v, VolumeUndo::AddFreehand);
        return true;
    }
    return false;
}

// Deleting a graphics item also takes it out of its scene, and deleting null does nothing. The
// pointers must be cleared, because mouse moves and releases test them to see whether a stroke is
// under way.
void VolumeImageHandler::deletePreviews()
{
    delete mRectPreview;
    delete mRoundPreview;
    delete mFreehandPreview;
    mRectPreview = nullptr;
    mRoundPreview = nullptr;
    mFreehandPreview = nullptr;
}

// Keys and double clicks ------------------------------------------------------------------

bool VolumeImageHandler::keyPressEvent(QKeyEvent* event)
{
    const QList<Volume> volumes = selectedVolumes();
    // Without selected volumes the arrow keys are not consumed and stay available to others.
    if (volumes.isEmpty())
        return false;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        nudgeVolumes(event->key(), volumes);
        return true;
    default:
        return false;
    }
}

void VolumeImageHandler::nudgeVolumes(int key, QList<Volume> volumes)
{
    VolumeController* volumeController = controller();
    if (!volumeController || volumes.isEmpty())
        return;
    int dx = 0;
    int dy = 0;
    switch (key) {
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Down: dy = 1; break;
    default: return;
    }
    // A mixed selection takes its undo text from the first volume.
    const int shape = volumes.first().shape();
    const QString text = VolumeUndo::commandText(shape == Volume::ShapeRound      ? VolumeUndo::MoveRound
                                                 : shape == Volume::ShapeFreehand ? VolumeUndo::MoveFreehand
                                                                                  : VolumeUndo::MoveRectangle,
                                                 false);
    // A volume at the image's edge stays where it is.
    GraphicsScene* scene = graphicsScene();
    QList<Volume> moved;
    // Each volume is tested on its own, so one at the edge stays while the others move on. On an
    // image starting at 0, a volume with left edge 0 would go to -1 on the left arrow and is
    // skipped. With an empty image rectangle the test is off.
    for (Volume& volume : volumes) {
        const IntPoint at = volume.position();
        Volume next(volume);
        if (!next.moveTo(IntPoint{at.x + dx, at.y + dy}))
            continue;
        if (scene && !scene->imageRect.isEmpty() && !onImage(next, scene->imageRect))
            continue;
        moved.append(next);
    }
    volumeController->pushModifiedVolumes(moved, text);
}

int VolumeImageHandler::execPropertiesDialog(VolumePropertiesDialog* dialog)
{
    return dialog->exec();
}

bool VolumeImageHandler::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return false;
    const int id = volumeIdAt(event->pos());
    if (id == -1 || !document())
        return false;
    VolumeManager* manager = document()->volumeManager();
    const Volume* found = manager ? manager->findVolume(id) : nullptr;
    if (!found)
        return false;
    // A copy is taken because the pointer leads into the manager's own data, which may change
    // while the dialog runs its event loop.
    const Volume original(*found);

    VolumePropertiesDialog dialog(manager, &original, view());
    dialog.setWindowModality(Qt::ApplicationModal);
    const QPoint global = event->globalPos();
    dialog.move(global);
    dialog.show();
    // Kept on the screen.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // The dialog is already shown at this point, because the size of its window frame is not
        // reliable before. With a right limit of 1919 and a frame 400 wide, a click at x 1800 puts
        // the dialog at 1519.
        const QRect available = screen->availableGeometry();
        const QRect frame = dialog.frameGeometry();
        dialog.move(std::min(global.x(), available.right() - frame.width()),
                    std::min(global.y(), available.bottom() - frame.height()));
    }
    // While the flag is set, editAction swallows every command, so the volume being edited cannot
    // be cut or deleted underneath the dialog.
    mDialogOpen = true;
    const int result = execPropertiesDialog(&dialog);
    mDialogOpen = false;
    // Accepting without a change leaves no undo step.
    if (result == QDialog::Accepted && dialog.volume() != original) {
        if (VolumeController* volumes = controller())
            volumes->setVolumeProperties(dialog.volume());
    }
    return true;
}

// Edit menu -------------------------------------------------------------------------------

bool VolumeImageHandler::editAction(int code)
{
    // Reported as handled although nothing is done, so the command is not offered elsewhere.
    if (mDialogOpen)
        return true;
    const QList<Volume> volumes = selectedVolumes();
    switch (code) {
    case EditCopy:
        if (volumes.isEmpty())
            return false;
        copyVolumes(volumes);
        return true;
    case EditCut:
        if (volumes.isEmpty())
            return false;
        cutVolumes(volumes);
        return true;
    case EditPaste:
        pasteVolumes();
        return true;
    case EditDelete:
        // Unlike copy and cut, this counts as handled with nothing selected; deleteVolumes ignores
        // an empty list.
        if (VolumeController* volumeController = controller())
            volumeController->deleteVolumes(volumes);
        return true;
    case EditSelectAll:
        if (VolumeController* volumeController = controller()) {
            for (GraphicsVolumeItem* item : volumeController->volumeItems(graphicsScene()))
                item->setSelected(true);
        }
        return true;
    default:
        return false;
    }
}

void VolumeImageHandler::copyVolumes(QList<Volume> volumes)
{
    // A fresh copy starts the shifting over, so its first colliding paste moves by 10.
    mPasteCount = 1;
    // The selection comes in no useful order. Sorting by id makes the pasted volumes get their new
    // numbers in the same order as the originals.
    std::sort(volumes.begin(), volumes.end(), [](const Volume& a, const Volume& b) { return a.id() < b.id(); });
    auto* data = new QMimeData;
    data->setData(mimeType(), volumeClipboardData(volumes));
    // The clipboard takes ownership of the data object.
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void VolumeImageHandler::cutVolumes(const QList<Volume>& volumes)
{
    copyVolumes(volumes);
    if (VolumeController* volumeController = controller())
        volumeController->deleteVolumes(volumes);
}

void VolumeImageHandler::pasteVolumes()
{
    GraphicsScene* scene = graphicsScene();
    VolumeController* volumeController = controller();
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!scene || !volumeController || !clip)
        return;
    const QByteArray data = clip->data(mimeType());
    if (!hasVolumeData(data))
        return;
    // addVolume adds each pasted volume to the selection, so the old selection is cleared first to
    // leave the pasted ones alone in it.
    for (GraphicsVolumeItem* item : volumeController->volumeItems(scene))
        item->setSelected(false);

    // Clipboard data come from anywhere: one damaged volume refuses them all.
    QList<Volume> volumes;
    if (!readVolumeClipboardData(data, &volumes))
        return;
    for (const Volume& volume : qAsConst(volumes)) {
        if (!plausible(volume))
            return;
    }
    if (volumes.isEmpty()) {
        mPasteCount = 1;
        return;
    }

    bool collided = false;
    // Each volume is compared before its id and reference flag are overwritten, while it is still
    // as it was copied. One match is enough to shift the whole group, so its volumes move together
    // as far as the image's edges allow.
    for (Volume& volume : volumes) {
        if (!collided) {
            const IntPoint at = volume.position();
            for (QGraphicsItem* item : scene->items(QPointF(at.x, at.y))) {
                GraphicsVolumeItem* volumeItem = volumeItemCast(item);
                if (volumeItem && volumeItem->currentVolume(true) == volume) {
                    collided = true;
                    break;
                }
            }
        }
        // Without this the copy would keep the number of its original, and addVolume would not
        // give it a new one.
        volume.setId(-1);
        // A document has one reference volume; a copy of it is an ordinary
        // volume, or every relative quantity would lose its reference.
        volume.setReference(false);
    }

    const QRect image = scene->imageRect;
    if (collided) {
        // A copy on top of its original moves down and right, a step further each time.
        const int step = 10 * mPasteCount;
        for (Volume& volume : volumes) {
            const PixelRect b = volume.boundingRect();
            // The step is cut short at the image's edge: on the second colliding paste it is 20,
            // but with the image ending at 99 and the volume at 90 it becomes 9. A volume ending
            // beyond the image, say at 105, gets -6 and is pulled back.
            const int dx = int(std::min<int64_t>(step, int64_t(image.right()) - b.right));
            const int dy = int(std::min<int64_t>(step, int64_t(image.bottom()) - b.bottom));
            const IntPoint at = volume.position();
            volume.moveTo(IntPoint{at.x + dx, at.y + dy});
        }
        // Every paste starts from the same clipboard coordinates, so the step must grow, 10, 20,
        // 30, or the copies would land on one another.
        ++mPasteCount;
    } else {
        mPasteCount = 1;
    }

    // Volumes from a larger image are brought onto this one; one larger than it is left out.
    QList<Volume> pasted;
    for (Volume& volume : volumes) {
        // keepOnImage moves the volume as well as testing it, so it must run before the volume is
        // appended. Without an image rectangle the volumes are taken as they are.
        if (image.isEmpty() || keepOnImage(volume, image))
            pasted.append(volume);
    }
    if (pasted.isEmpty())
        return;
    volumeController->pasteVolumes(pasted, tr("Paste Volume(s)", nullptr, pasted.count()));
}
