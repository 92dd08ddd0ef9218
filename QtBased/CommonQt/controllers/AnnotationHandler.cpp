/*
 * Turns mouse, key and Edit-menu events on one scene into calls on the document's
 * AnnotationController, which records them as undo steps. A drag runs through press, move and
 * release, sharing mPressPoint, mDragging and the preview item; only the release creates an
 * annotation. mStyle is the common source of values: new annotations are copies of it, and the
 * style setters write it first and then hand it to the controller for the selected items.
 * Operations on the selection collect it afresh from the scene, while mSelectionOrder only serves
 * the selection signal and the Copy, Cut and Delete states.
 */
#include "controllers/AnnotationHandler.h"

#include "controllers/AnnotationController.h"
#include "document/ScanDataItem.h"
#include "items/AnnotationArrow.h"
#include "items/AnnotationLookup.h"
#include "items/AnnotationText.h"
#include "views/GraphicsScene.h"
#include "views/ZoomViewWidget.h"
#include "widgets/ApplicationWindow.h"

#include "model/Geometry.h"

#include <QClipboard>
#include <QGraphicsTextItem>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QSet>

namespace {

// Compares type numbers without casting, so it can be asked of whatever item a scene lookup
// returns.
bool isAnnotationItem(const QGraphicsItem* item)
{
    return item->type() == AnnotationText::Type || item->type() == AnnotationArrow::Type;
}

} // namespace

AnnotationHandler::AnnotationHandler(const AnnotationData& style)
    : EditMenuHandler(kToolId, kDefaultPriority), mStyle(style)
{
}

AnnotationHandler::~AnnotationHandler()
{
    // Ended while the object is still whole: once the base destructor runs, the overrides of this
    // class can no longer be reached.
    stopServingEditMenu();
    deletePreview();
}

QString AnnotationHandler::mimeType()
{
    // Copy writes under this name, and paste and the Paste state look for it, so a changed name
    // would cut a running program off from data copied by another one that still uses the old
    // name.
    return QStringLiteral("application/x-lumisto-annotation-data");
}

AnnotationController* AnnotationHandler::controller() const
{
    // Null while the handler has no document. Callers test the result before using it.
    return document() ? document()->annotationController() : nullptr;
}

// Merges the scene's selection, which comes in no useful order, into the remembered one: first the
// remembered entries that are still selected, in their old order, then the newcomers. With 3, 7
// remembered and 7, 9 selected now, the result is 7, 9.
void AnnotationHandler::onSceneSelectionChanged()
{
    const QList<AnnotationData> current = collectAnnotationData(graphicsScene(), LookupSelected, -2);
    QSet<int> currentIds;
    for (const AnnotationData& data : current)
        currentIds.insert(data.id());
    QList<AnnotationData> order;
    // Holds the ids already placed, so that the second loop adds just the newcomers and an id is
    // not listed twice by it.
    QSet<int> listed;
    for (const AnnotationData& data : qAsConst(mSelectionOrder)) {
        if (currentIds.contains(data.id())) {
            order.append(data);
            listed.insert(data.id());
        }
    }
    for (const AnnotationData& data : current) {
        if (!listed.contains(data.id())) {
            order.append(data);
            listed.insert(data.id());
        }
    }
    mSelectionOrder = order;
    emit selectionsChanged(mSelectionOrder);
    // During text editing the three states stay as they are, since editAction declines the
    // commands then.
    if (!isTextBeingEdited()) {
        const bool any = !mSelectionOrder.isEmpty();
        setEditAction(EditCopy, any);
        setEditAction(EditCut, any);
        setEditAction(EditDelete, any);
    }
}

void AnnotationHandler::onClipboardChanged()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // The clipboard may offer no data at all, hence the null test. Other formats, such as plain
    // text, do not enable Paste.
    setEditAction(EditPaste, data && !data->data(mimeType()).isEmpty());
}

bool AnnotationHandler::isAnnotationAt(const QPoint& viewPoint) const
{
    GraphicsScene* scene = graphicsScene();
    if (!scene || !view())
        return false;
    // Looks through the whole stack of items at the point, not just the topmost, so an annotation
    // covered by another item still counts as hit.
    for (QGraphicsItem* item : scene->items(view()->mapToScene(viewPoint))) {
        if (isAnnotationItem(item))
            return true;
    }
    return false;
}

bool AnnotationHandler::isTextBeingEdited() const
{
    GraphicsScene* scene = graphicsScene();
    QGraphicsItem* focus = scene ? scene->focusItem() : nullptr;
    // Focus alone is not enough: the text must also accept typing. The type test comes first
    // because it is what makes the cast valid.
    return focus && focus->type() == AnnotationText::Type
        && (static_cast<AnnotationText*>(focus)->textInteractionFlags() & Qt::TextEditable);
}

void AnnotationHandler::setAllSelected(bool selected)
{
    GraphicsScene* scene = graphicsScene();
    // Works on the items rather than on records: selection is a state of the scene, changes no
    // annotation and so makes no undo step.
    for (AnnotationText* text : collectAnnotationTextItems(scene, LookupAll, -2))
        text->setSelected(selected);
    for (AnnotationArrow* arrow : collectAnnotationArrowItems(scene, LookupAll, -2))
        arrow->setSelected(selected);
}

// Creating -------------------------------------------------------------------------------

bool AnnotationHandler::mousePressEvent(QMouseEvent* event)
{
    // Starts an arrow drag and declines everything else. A press on an existing annotation is left
    // alone so that it can be selected or dragged, and with the text tool nothing happens until
    // the release.
    GraphicsScene* scene = graphicsScene();
    if (!scene || !view() || event->button() != Qt::LeftButton || !addMode || tool != AddArrow
        || isAnnotationAt(event->pos()))
        return false;
    // Kept in scene coordinates, so the tip stays on the same image point if the view scrolls
    // during the drag.
    mPressPoint = view()->mapToScene(event->pos());
    mDragging = true;
    scene->clearSelection();
    clearTextFocus(scene);
    return true;
}

bool AnnotationHandler::mouseMoveEvent(QMouseEvent* event)
{
    GraphicsScene* scene = graphicsScene();
    if (!scene || !view() || !addMode || !mDragging || tool != AddArrow)
        return false;
    const QPointF p = view()->mapToScene(event->pos());
    // The preview is made by the first move, not by the press. A click without a move therefore
    // leaves none, and the release then creates no arrow.
    if (!mArrowPreview) {
        AnnotationData data(mStyle);
        data.setType(AnnotationData::kArrowKind);
        data.setArrowTip(mPressPoint);
        data.setArrowEnd(p);
        mArrowPreview = new AnnotationArrow(data);
        // The preview is an item of this scene alone. Neither the manager nor the undo stack knows
        // of it until the release turns the drag into an annotation.
        scene->addItem(mArrowPreview);
        mArrowPreview->setZValue(8.0);
    } else {
        mArrowPreview->setScenePoints(mPressPoint, p);
    }
    return true;
}

bool AnnotationHandler::mouseReleaseEvent(QMouseEvent* event)
{
    if (view()) {
        const QPointF p = view()->mapToScene(event->pos());
        // The release point is rounded to whole scene units before it becomes a text position or
        // an arrow end: (12.6, 7.2) becomes (13, 7).
        mReleasePoint = QPointF(OstrelNative::roundToInt(p.x()), OstrelNative::roundToInt(p.y()));
    }
    bool taken = false;
    if (mDragging && tool == AddArrow && mArrowPreview) {
        // Length and head size must be read before deletePreview, which destroys the item they
        // come from. The cast drops the fraction of the head size: with a head of 10 a line of
        // length 10 is refused and one of 10.5 accepted.
        const double length = mArrowPreview->line().length();
        const int head = int(mArrowPreview->arrowSize());
        deletePreview();
        // An arrow no longer than its head would be all head.
        if (head < length) {
            createArrowAnnotation();
            emit annotationCreated();
            taken = true;
        }
    } else if (addMode && tool == AddText && event->button() == Qt::LeftButton && !isAnnotationAt(event->pos())) {
        // Emitted before the style is copied into the new annotation, so a directly connected
        // listener can still change the style that is used.
        emit beginAnnotationCreate();
        createTextAnnotation();
        emit annotationCreated();
        taken = true;
    }
    // Cleared on every release, whichever button or tool, so later moves cannot carry on an ended
    // drag.
    mDragging = false;
    return taken;
}

void AnnotationHandler::deletePreview()
{
    // Deleting a graphics item also takes it out of its scene, and deleting null does nothing. The
    // pointer must become null afterwards, because mouseMoveEvent makes a new preview only then.
    delete mArrowPreview;
    mArrowPreview = nullptr;
}

void AnnotationHandler::createTextAnnotation()
{
    AnnotationData data(mStyle);
    data.setType(AnnotationData::kTextKind);
    // Style comes from the tool box, position from the last release; mouseReleaseEvent has to set
    // mReleasePoint before this runs.
    data.setTextPoint(mReleasePoint);
    if (AnnotationController* annotations = controller())
        annotations->createAnnotation(data, true);
}

void AnnotationHandler::createArrowAnnotation()
{
    AnnotationData data(mStyle);
    data.setType(AnnotationData::kArrowKind);
    // The arrow points at where the drag began: from (10, 10) to (60, 40) the tip is at (10, 10)
    // and the tail at (60, 40).
    data.setArrowEnd(mReleasePoint);
    data.setArrowTip(mPressPoint);
    if (AnnotationController* annotations = controller())
        annotations->createAnnotation(data, true);
}

// Style ----------------------------------------------------------------------------------

void AnnotationHandler::setAnnotationStyle(const AnnotationData& style)
{
    // Takes over just these three properties and leaves the rest of mStyle. Unlike the setters
    // below it does not touch selected annotations.
    mStyle.setTextColor(style.textColor());
    mStyle.setFont(style.font());
    mStyle.setBackgroundColor(style.backgroundColor());
}

void AnnotationHandler::setObjectColor(const QColor& color)
{
    // Set before the controller is looked up, so the colour holds for the next annotation even
    // when nothing can be changed now.
    mStyle.setTextColor(color);
    AnnotationController* annotations = controller();
    if (!annotations)
        return;
    // Texts and arrows chosen together change colour in two steps, texts first.
    const QList<AnnotationText*> texts = collectAnnotationTextItems(graphicsScene(), LookupSelected, -2);
    const QList<AnnotationArrow*> arrows = collectAnnotationArrowItems(graphicsScene(), LookupSelected, -2);
    // An empty list is not passed on, so a selection of one kind asks for one change only.
    if (!texts.isEmpty())
        annotations->modifyAnnotations(texts, AnnotationController::TextColorChanged, mStyle);
    if (!arrows.isEmpty())
        annotations->modifyArrows(arrows, AnnotationController::ArrowColorChanged, mStyle);
}

void AnnotationHandler::setBackgroundColor(const QColor& color)
{
    // Arrows are left out here: a selection of arrows alone changes only the style for later
    // annotations.
    mStyle.setBackgroundColor(color);
    const QList<AnnotationText*> texts = collectAnnotationTextItems(graphicsScene(), LookupSelected, -2);
    if (AnnotationController* annotations = controller(); annotations && !texts.isEmpty())
        annotations->modifyAnnotations(texts, AnnotationController::BackgroundColorChanged, mStyle);
}

void AnnotationHandler::setAnnotationFont(const QFont& font)
{
    // As with the background, the font is remembered in any case and applied to selected texts
    // only.
    mStyle.setFont(font);
    const QList<AnnotationText*> texts = collectAnnotationTextItems(graphicsScene(), LookupSelected, -2);
    if (AnnotationController* annotations = controller(); annotations && !texts.isEmpty())
        annotations->modifyAnnotations(texts, AnnotationController::FontChanged, mStyle);
}

void AnnotationHandler::rotateLeft()
{
    // The turn lies in the kind passed on. mStyle is not written, so a text created afterwards is
    // not affected by it.
    const QList<AnnotationText*> texts = collectAnnotationTextItems(graphicsScene(), LookupSelected, -2);
    if (AnnotationController* annotations = controller(); annotations && !texts.isEmpty())
        annotations->modifyAnnotations(texts, AnnotationController::Rotated90Left, mStyle);
}

void AnnotationHandler::rotateRight()
{
    const QList<AnnotationText*> texts = collectAnnotationTextItems(graphicsScene(), LookupSelected, -2);
    if (AnnotationController* annotations = controller(); annotations && !texts.isEmpty())
        annotations->modifyAnnotations(texts, AnnotationController::Rotated90Right, mStyle);
}

bool AnnotationHandler::hasSelectedArrows() const
{
    return !collectAnnotationArrowItems(graphicsScene(), LookupSelected, -2).isEmpty();
}

bool AnnotationHandler::hasSelectedTexts() const
{
    return !collectAnnotationTextItems(graphicsScene(), LookupSelected, -2).isEmpty();
}

// Keys and the Edit menu ------------------------------------------------------------------

bool AnnotationHandler::keyPressEvent(QKeyEvent* event)
{
    // Must come before the arrow keys are examined: while a text is edited they move its cursor,
    // not the annotation.
    if (isTextBeingEdited())
        return false;
    const QList<AnnotationData> selected = collectAnnotationData(graphicsScene(), LookupSelected, -2);
    // With nothing selected the key is reported as unused and stays available to others.
    if (selected.isEmpty())
        return false;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        nudgeAnnotations(event->key(), selected);
        return true;
    default:
        return false;
    }
}

// Moves the records by one scene unit and passes them to the controller in a single call, so one
// key press shifts the whole selection together. Up lowers y because scene coordinates grow
// downwards: a text at (40, 25) goes to (40, 24).
void AnnotationHandler::nudgeAnnotations(int key, const QList<AnnotationData>& annotations)
{
    QPointF offset;
    switch (key) {
    case Qt::Key_Left: offset = QPointF(-1, 0); break;
    case Qt::Key_Right: offset = QPointF(1, 0); break;
    case Qt::Key_Up: offset = QPointF(0, -1); break;
    case Qt::Key_Down: offset = QPointF(0, 1); break;
    default: return;
    }
    QList<AnnotationData> moved;
    // The loop variable is a copy on purpose: the list is constant, and the scene's items change
    // only through the command.
    for (AnnotationData data : annotations) {
        if (data.isText()) {
            data.setTextPoint(data.textPoint() + offset);
        } else {
            // Both ends get the same offset, which keeps the arrow's length and direction.
            data.setArrowEnd(data.arrowEnd() + offset);
            data.setArrowTip(data.arrowTip() + offset);
        }
        moved.append(data);
    }
    if (AnnotationController* controllerOfDocument = controller())
        controllerOfDocument->pushAnnotationChanges(moved, AnnotationController::AnnotationsMoved);
}

bool AnnotationHandler::editAction(int code)
{
    // The shortcuts belong to the text being edited then, so the caller is told that nothing was
    // done here.
    if (isTextBeingEdited())
        return false;
    const QList<AnnotationData> selected = collectAnnotationData(graphicsScene(), LookupSelected, -2);
    switch (code) {
    case EditCopy:
        if (selected.isEmpty())
            return false;
        copyAnnotations(selected);
        return true;
    case EditCut:
        if (selected.isEmpty())
            return false;
        cutAnnotations(selected);
        return true;
    case EditPaste:
        // Counts as handled even when the clipboard yields nothing, since pasteAnnotations returns
        // no result.
        pasteAnnotations();
        return true;
    case EditDelete:
        if (selected.isEmpty())
            return false;
        if (AnnotationController* annotations = controller())
            annotations->deleteAnnotations(selected);
        return true;
    case EditSelectAll:
        setAllSelected(true);
        return true;
    default:
        return false;
    }
}

void AnnotationHandler::copyAnnotations(const QList<AnnotationData>& annotations)
{
    clearTextFocus(graphicsScene());
    // A new copy starts the stepping again: its first colliding paste moves by one step.
    mPasteCount = 1;
    auto* data = new QMimeData;
    data->setData(mimeType(), annotationClipboardData(annotations));
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void AnnotationHandler::cutAnnotations(const QList<AnnotationData>& annotations)
{
    // The records reach the clipboard before the originals are deleted. As both steps use the same
    // list, what is removed is exactly what was copied.
    copyAnnotations(annotations);
    if (AnnotationController* controllerOfDocument = controller())
        controllerOfDocument->deleteAnnotations(annotations);
}

void AnnotationHandler::pasteAnnotations()
{
    GraphicsScene* scene = graphicsScene();
    AnnotationController* annotations = controller();
    clearTextFocus(scene);
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!scene || !annotations || !clip)
        return;
    const QByteArray data = clip->data(mimeType());
    if (data.isEmpty())
        return;
    setAllSelected(false);

    // Clipboard data come from anywhere: one damaged record refuses them all.
    QList<AnnotationData> list;
    if (!readAnnotationClipboardData(data, &list))
        return;
    // All records are checked before one is changed, so a record of neither kind stops the paste
    // before anything reaches the document.
    for (const AnnotationData& record : qAsConst(list)) {
        if (!record.isText() && !record.isArrow())
            return;
    }
    if (list.isEmpty()) {
        mPasteCount = 1;
        return;
    }

    bool collided = false;
    for (AnnotationData& record : list) {
        // One collision is enough to shift the whole list, so the search stops at the first. The
        // loop itself has to go on, because every record must still lose its id.
        if (!collided) {
            const QPointF anchor = record.isText() ? record.textPoint() : record.arrowTip();
            // Only the anchor point is tested, a text's position or an arrow's tip. Annotations
            // that overlap elsewhere do not count as a collision.
            for (QGraphicsItem* item : scene->items(anchor)) {
                if (isAnnotationItem(item)) {
                    collided = true;
                    break;
                }
            }
        }
        // Drops the id of the original, so the pasted record does not pass for the annotation it
        // was copied from.
        record.setId(-1);
    }
    if (collided) {
        // A copy on top of its original moves down and right, a step further each time.
        for (AnnotationData& record : list) {
            if (record.isText()) {
                // A free-standing item measures the text in its own font without a scene. The step
                // is the full height of the text: at 24 units the first paste moves by 24 and the
                // second by 48.
                QGraphicsTextItem probe(record.text());
                probe.setFont(record.font());
                const double step = mPasteCount * probe.boundingRect().height();
                record.setTextPoint(record.textPoint() + QPointF(step, step));
            } else {
                // Arrows have no text height to go by and use a fixed step: 20, then 40, then 60
                // units.
                const QPointF step(20.0 * mPasteCount, 20.0 * mPasteCount);
                record.setArrowEnd(record.arrowEnd() + step);
                record.setArrowTip(record.arrowTip() + step);
            }
        }
        // Raised only after a collision, so repeated pastes fan out; a paste that lands clear of
        // others starts the count again.
        ++mPasteCount;
    } else {
        mPasteCount = 1;
    }
    annotations->pasteAnnotations(list);
}
