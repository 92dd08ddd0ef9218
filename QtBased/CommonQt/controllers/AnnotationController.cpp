/*
 * Keeps the annotation items of several graphics scenes in step with the document's annotation
 * store and makes changes undoable. User actions and item signals become AnnotationUndo commands
 * holding an old and a new record, pushed on the document's undo stack together with a pointer to
 * this controller. updateAnnotation(), removeAnnotation() and restoreAnnotation() change the store
 * and the scenes directly, without adding to the history. Items are matched to records by id, and
 * each scene has its own item for an annotation. The old record is read from the store, so a
 * change must be pushed before the store takes the new one.
 */
#include "controllers/AnnotationController.h"

#include "document/AnnotationManager.h"
#include "document/AnnotationUndo.h"
#include "document/ScanDataItem.h"
#include "document/UndoStack.h"
#include "items/AnnotationArrow.h"
#include "items/AnnotationLookup.h"
#include "items/AnnotationText.h"
#include "views/GraphicsScene.h"

#include <QDebug>
#include <QGraphicsScene>

#include <cmath>

AnnotationController::AnnotationController(ScanDataItem* document, QObject* parent)
    : QObject(parent)
    , mDocument(document)
{
    // The item signals are connected as queued, and Qt can carry an AnnotationData argument in a
    // queued call only if its type is registered.
    qRegisterMetaType<AnnotationData>("AnnotationData");
}

AnnotationController::~AnnotationController() = default;

AnnotationManager* AnnotationController::manager() const
{
    // Null without a document, so callers check the result before they use it.
    return mDocument ? mDocument->annotationManager() : nullptr;
}

bool AnnotationController::showAnnotations() const
{
    return mDocument && mDocument->displaySettings().showAnnotations;
}

// Takes ownership of the command: the undo stack gets it, or it is deleted here when there is no
// document. Callers must not touch it afterwards.
void AnnotationController::push(AnnotationUndo* command)
{
    if (mDocument)
        mDocument->undoStack()->push(command);
    else
        delete command;
}

void AnnotationController::beginMacro(const QString& text)
{
    if (mDocument)
        mDocument->undoStack()->beginMacro(text);
}

void AnnotationController::endMacro()
{
    if (mDocument)
        mDocument->undoStack()->endMacro();
}

// Scenes -----------------------------------------------------------------------

void AnnotationController::attachScene(QGraphicsScene* scene)
{
    if (!scene)
        return;
    // Attach a scene once. A second call would list it twice and fill it with a second set of
    // items.
    mScenes.append(scene);
    populateScene(scene);
}

void AnnotationController::detachScene(QGraphicsScene* scene)
{
    // The scene only stops receiving updates; the items already in it stay there.
    mScenes.removeAll(scene);
}

// Creates an item for each stored annotation without looking for existing ones, so it suits a
// scene that has none yet. showAnnotationsInScene() is the variant that fills gaps.
void AnnotationController::populateScene(QGraphicsScene* scene)
{
    AnnotationManager* annotations = manager();
    if (!annotations || !showAnnotations())
        return;
    for (int id : annotations->ids())
        createItem(scene, annotations->annotation(id), false);
}

// Adds only the items that are missing, so those already shown keep their selection and state. The
// display setting is not checked here; applyDisplaySettings() does that before it calls.
void AnnotationController::showAnnotationsInScene(QGraphicsScene* scene)
{
    AnnotationManager* annotations = manager();
    if (!annotations)
        return;
    for (int id : annotations->ids()) {
        const AnnotationData data = annotations->annotation(id);
        if (itemCount(scene, data) == 0)
            createItem(scene, data, false);
    }
}

// Works on a list of records, so deleting items does not disturb the loop. The store is untouched,
// which lets showAnnotationsInScene() bring the items back later.
void AnnotationController::clearScene(QGraphicsScene* scene)
{
    for (const AnnotationData& data : sceneRecords(scene, false))
        removeItems(scene, data);
}

void AnnotationController::applyDisplaySettings()
{
    const bool show = showAnnotations();
    for (QGraphicsScene* scene : qAsConst(mScenes)) {
        if (show)
            showAnnotationsInScene(scene);
        else
            clearScene(scene);
    }
}

// Switches the items that exist now; items created later get their flags from the scene's edit
// mode in setItemFlags(). Qt also deselects an item when it stops being selectable.
void AnnotationController::setItemsEditable(bool editable)
{
    for (QGraphicsScene* scene : qAsConst(mScenes)) {
        for (AnnotationText* text : collectAnnotationTextItems(scene, LookupAll, -2)) {
            text->setFlag(QGraphicsItem::ItemIsMovable, editable);
            text->setFlag(QGraphicsItem::ItemIsSelectable, editable);
        }
        for (AnnotationArrow* arrow : collectAnnotationArrowItems(scene, LookupAll, -2)) {
            arrow->setFlag(QGraphicsItem::ItemIsMovable, editable);
            arrow->setFlag(QGraphicsItem::ItemIsSelectable, editable);
        }
    }
}

// Model updates ----------------------------------------------------------------

void AnnotationController::updateAnnotation(const AnnotationData& data, bool edit)
{
    // The store is updated even while annotations are hidden, so the new state appears when they
    // are shown again. In the scenes the item is deleted and built anew, not changed: pointers to
    // the old item become invalid and its selection is lost.
    if (AnnotationManager* annotations = manager())
        annotations->mUpdateAnnotation(data);
    for (QGraphicsScene* scene : qAsConst(mScenes))
        removeItems(scene, data);
    if (!showAnnotations())
        return;
    for (QGraphicsScene* scene : qAsConst(mScenes))
        createItem(scene, data, edit);
}

void AnnotationController::removeAnnotation(const AnnotationData& data)
{
    // Adds nothing to the undo history. viewDeletedText() relies on this for a text that never got
    // a creation command.
    if (AnnotationManager* annotations = manager())
        annotations->mDeleteAnnotation(data);
    for (QGraphicsScene* scene : qAsConst(mScenes))
        removeItems(scene, data);
}

void AnnotationController::restoreAnnotation(const AnnotationData& data)
{
    // Unlike updateAnnotation(), this changes existing items in place, so they survive with their
    // selection. A scene without an item for the annotation does not get one.
    for (QGraphicsScene* scene : qAsConst(mScenes))
        mUpdateAnnotationInScene(scene, data);
    if (AnnotationManager* annotations = manager())
        annotations->mUpdateAnnotation(data);
}

// User actions -----------------------------------------------------------------

void AnnotationController::createAnnotation(AnnotationData data, bool edit)
{
    AnnotationManager* annotations = manager();
    if (!annotations)
        return;
    // The record is a by-value copy, so the caller's keeps its own id; a pasted annotation
    // therefore never takes over the id of its source.
    data.setId(annotations->nextId());
    if (data.isArrow()) {
        push(new AnnotationUndo(data, data, ArrowCreated, this, mGetUndoDescription(ArrowCreated)));
    } else {
        // Stored and shown at once, so that the user can type into it; the
        // command follows with its first text.
        data.setCommitted(false);
        updateAnnotation(data, edit);
        // Without editing, no later text report is awaited, so the text is committed here.
        // viewModifiedText() finds the stored record uncommitted, marks it committed and pushes
        // the TextCreated command, although the text counts as unchanged.
        if (!edit)
            viewModifiedText(data, true);
    }
    // Only the first scene's item is selected. viewModifiedPosition() pushes a command for each
    // selected item in each scene, so selecting the other scenes' items too would record the same
    // annotation repeatedly.
    if (!mScenes.isEmpty())
        selectItem(mScenes.first(), data.id());
}

void AnnotationController::pasteAnnotations(const QList<AnnotationData>& annotations)
{
    if (annotations.isEmpty())
        return;
    beginMacro(tr("Annotation(s) Created", nullptr, annotations.count()));
    // Editing is off so that each text pushes its command at once, inside the macro; with editing
    // on, the command would come only after the macro had ended.
    for (const AnnotationData& data : annotations)
        createAnnotation(data, false);
    endMacro();
}

void AnnotationController::deleteAnnotations(const QList<AnnotationData>& annotations)
{
    // An empty macro would leave a step that does nothing in the history.
    if (annotations.isEmpty())
        return;
    const QString text = tr("Delete Annotation(s)", nullptr, annotations.count());
    // The macro groups the deletions into one undo step, under the same text as its commands.
    beginMacro(text);
    for (const AnnotationData& data : annotations)
        push(new AnnotationUndo(data, data, Deleted, this, text));
    endMacro();
}

void AnnotationController::deleteAllAnnotations()
{
    AnnotationManager* annotations = manager();
    if (!annotations)
        return;
    // Every stored annotation once, whether or not a scene shows it.
    QList<AnnotationData> list;
    for (int id : annotations->ids())
        list.append(annotations->annotation(id));
    deleteAnnotations(list);
}

void AnnotationController::pushAnnotationChanges(const QList<AnnotationData>& annotations, int kind)
{
    AnnotationManager* store = manager();
    if (!store)
        return;
    const QString text = mGetUndoDescription(kind);
    beginMacro(text);
    // The store supplies the old record, so callers pass the new records here without having
    // written them to the store.
    for (const AnnotationData& data : annotations)
        push(new AnnotationUndo(store->annotation(data.id()), data, kind, this, text));
    endMacro();
}

// Aligns the selected items of each scene among themselves. It measures whole-pixel rectangles,
// finds their common bounds, moves the items on screen and then records the result through
// modifyAnnotations() and modifyArrows(). The item lists are collected anew for each scene,
// because commands pushed for one scene may replace items in the others.
void AnnotationController::alignAnnotations(int mode)
{
    for (QGraphicsScene* scene : qAsConst(mScenes)) {
        const QList<AnnotationText*> texts = collectAnnotationTextItems(scene, LookupSelected, -2);
        const QList<AnnotationArrow*> arrows = collectAnnotationArrowItems(scene, LookupSelected, -2);
        // A single item has nothing to align with.
        if (texts.count() + arrows.count() < 2)
            continue;
        // Whole-pixel rectangles of the items, texts first.
        QList<QRect> rects;
        for (AnnotationText* text : texts) {
            const QRectF r = text->mapRectToScene(text->boundingRect());
            const int left = int(std::lround(r.left()));
            const int top = int(std::lround(r.top()));
            // QRect's corner constructor includes the bottom right pixel, hence the -1. A left
            // edge of 10.4 and a width of 50.2 round to 10 and 50, so the right edge is 59.
            rects.append(QRect(QPoint(left, top),
                               QPoint(left + int(std::lround(r.width())) - 1, top + int(std::lround(r.height())) - 1)));
        }
        for (AnnotationArrow* arrow : arrows) {
            const AnnotationData data = arrow->annotationData();
            const QPoint a = data.arrowEnd().toPoint();
            const QPoint b = data.arrowTip().toPoint();
            // An arrow can point in any direction, so its tip may lie left of or above its end;
            // normalized() puts the corners in order.
            rects.append(QRect(a, b).normalized());
        }
        const QRectF sceneRect = scene->sceneRect();
        // The bounds start inside out, left at the scene's right edge and right at its left edge,
        // so that items within the scene replace them in the loop below.
        int left = int(sceneRect.x() + sceneRect.width());
        int right = int(sceneRect.x());
        int top = int(sceneRect.y() + sceneRect.height());
        int bottom = int(sceneRect.y());
        for (const QRect& r : qAsConst(rects)) {
            left = std::min(left, r.left());
            right = std::max(right, r.right());
            top = std::min(top, r.top());
            bottom = std::max(bottom, r.bottom());
        }
        bool moved = false;
        for (int i = 0; i < rects.count(); ++i) {
            const QRect& r = rects[i];
            int dx = 0;
            int dy = 0;
            // Modes 0 to 2 align left edges, horizontal centres and right edges; 3 to 5 do the
            // same for top, middle and bottom. Other values move nothing. For mode 1 with bounds
            // 10 to 109, the centre is 10 + 99 / 2 = 59; an item from 10 to 49 has centre 29,
            // moves by 30 and ends up at 40 to 79.
            switch (mode) {
            case 0: dx = left - r.left(); break;
            case 1: dx = left + (right - left) / 2 - (r.left() + r.right()) / 2; break;
            case 2: dx = right - r.right(); break;
            case 3: dy = top - r.top(); break;
            case 4: dy = top + (bottom - top) / 2 - (r.top() + r.bottom()) / 2; break;
            case 5: dy = bottom - r.bottom(); break;
            default: break;
            }
            // An item already in place is not touched, so its fractional position is not rounded
            // either.
            if (dx == 0 && dy == 0)
                continue;
            moved = true;
            // The rectangles list texts first, then arrows. With two texts, index 3 is therefore
            // arrows[1].
            if (i < texts.count()) {
                AnnotationText* text = texts[i];
                text->setPos(QPointF(std::lround(text->pos().x()) + dx, std::lround(text->pos().y()) + dy));
            } else {
                AnnotationArrow* arrow = arrows[i - texts.count()];
                const AnnotationData data = arrow->annotationData();
                const QPointF offset(dx, dy);
                arrow->setScenePoints(QPointF(data.arrowTip().toPoint()) + offset,
                                      QPointF(data.arrowEnd().toPoint()) + offset);
            }
        }
        // Nothing moved, so no undo step is made.
        if (!moved)
            continue;
        const QString text = mGetUndoDescription(AnnotationsAligned);
        beginMacro(text);
        // The items already stand at their new places while the store still has the old ones, and
        // that difference is what gets recorded. This kind reads nothing from the style, so an
        // empty record will do. The outer macro joins the text and arrow changes into one step.
        modifyAnnotations(texts, AnnotationsAligned, AnnotationData());
        modifyArrows(arrows, AnnotationsAligned, AnnotationData());
        endMacro();
    }
}

namespace {

// Whether the kind's change would alter the record; a step that alters nothing
// would still mark the document modified.
bool changes(const AnnotationData& record, int kind, const AnnotationData& style)
{
    // Text and arrow colour share the textColor field. For a transparent background only alpha
    // counts: a colour with alpha 0 is already transparent, whatever its red, green and blue.
    // Kinds without a case, such as moves and rotations, count as changes without a comparison.
    switch (kind) {
    case AnnotationController::FontChanged:
        return record.font() != style.font();
    case AnnotationController::TextColorChanged:
    case AnnotationController::ArrowColorChanged:
        return record.textColor() != style.textColor();
    case AnnotationController::BackgroundColorChanged:
        return record.backgroundColor() != style.backgroundColor();
    case AnnotationController::TransparentBackground:
        return record.backgroundColor().alpha() != 0;
    default:
        return true;
    }
}

// Has to run before the items are restyled; afterwards they would match the style and nothing
// would seem to change.
template <typename Item>
QList<Item*> itemsChangedBy(const QList<Item*>& items, int kind, const AnnotationData& style)
{
    QList<Item*> changed;
    for (Item* item : items) {
        if (changes(item->annotationData(), kind, style))
            changed.append(item);
    }
    return changed;
}

} // namespace

// Applies the change to the items first, then pushes one command per item, with the old record
// from the store and the new one from the item. Items that the change would not alter are left
// out, and if none remain no macro is opened.
void AnnotationController::modifyAnnotations(const QList<AnnotationText*>& allItems, int kind,
                                             const AnnotationData& style)
{
    AnnotationManager* store = manager();
    const QList<AnnotationText*> items = itemsChangedBy(allItems, kind, style);
    if (!store || items.isEmpty())
        return;
    const QString text = mGetUndoDescription(kind);
    // The items go as the commands update them in place; their records are read first.
    QList<AnnotationData> changed;
    for (AnnotationText* item : items) {
        switch (kind) {
        case FontChanged:
            item->setFont(style.font());
            break;
        case TextColorChanged:
            item->setDefaultTextColor(style.textColor());
            break;
        case BackgroundColorChanged:
            item->setBackgroundColor(style.backgroundColor());
            break;
        case TransparentBackground:
            item->setBackgroundColor(QColor(0, 0, 0, 0));
            break;
        case Rotated90Right:
            item->rotateRight();
            break;
        case Rotated90Left:
            item->rotateLeft();
            break;
        // For kinds such as AnnotationsAligned the caller has already changed the item, so only
        // its present record is taken.
        default:
            break;
        }
        changed.append(item->annotationData());
    }
    beginMacro(text);
    // Runs over the saved records, since an item may be gone once its command has been pushed.
    for (const AnnotationData& data : qAsConst(changed))
        push(new AnnotationUndo(store->annotation(data.id()), data, kind, this, text));
    endMacro();
}

// The arrow counterpart of modifyAnnotations(), with the same order: filter, change the items,
// save their records, push. For ArrowMoved each arrow in the list gets the same two points from
// the style.
void AnnotationController::modifyArrows(const QList<AnnotationArrow*>& allItems, int kind,
                                        const AnnotationData& style)
{
    AnnotationManager* store = manager();
    const QList<AnnotationArrow*> items = itemsChangedBy(allItems, kind, style);
    if (!store || items.isEmpty())
        return;
    const QString text = mGetUndoDescription(kind);
    QList<AnnotationData> changed;
    for (AnnotationArrow* item : items) {
        // The style carries the arrow colour in its text colour, as changes() also assumes.
        if (kind == ArrowColorChanged)
            item->setColor(style.textColor());
        else if (kind == ArrowMoved)
            item->setScenePoints(style.arrowTip(), style.arrowEnd());
        changed.append(item->annotationData());
    }
    beginMacro(text);
    for (const AnnotationData& data : qAsConst(changed))
        push(new AnnotationUndo(store->annotation(data.id()), data, kind, this, text));
    endMacro();
}

// Item signals -----------------------------------------------------------------

void AnnotationController::viewModifiedText(AnnotationData data, bool textUnchanged)
{
    AnnotationManager* annotations = manager();
    if (!annotations)
        return;
    // The stored record, not the reported one, decides what happens. Uncommitted means this is the
    // first report of a new text, which becomes a creation step. A committed text gets an edit
    // step from stored to reported record, but only if its text changed.
    const AnnotationData stored = annotations->annotation(data.id());
    if (!stored.committed()) {
        data.setCommitted(true);
        // Stored as committed before the push, so that a further report counts as an edit and not
        // as a second creation.
        annotations->mUpdateAnnotation(data);
        push(new AnnotationUndo(data, data, TextCreated, this, mGetUndoDescription(TextCreated)));
    } else if (!textUnchanged) {
        push(new AnnotationUndo(stored, data, TextEdited, this, mGetUndoDescription(TextEdited)));
    }
}

void AnnotationController::viewModifiedPosition(AnnotationData data)
{
    AnnotationManager* annotations = manager();
    if (!annotations)
        return;
    // Every command of the move carries the kind of the item that was dragged.
    const int kind = data.isText() ? TextMoved : ArrowMoved;
    const QString text = mGetUndoDescription(kind);
    beginMacro(text);
    // The reported record only selects the kind. The moved annotations are the selected items of
    // all scenes, whose records hold the new positions while the store still has the old ones.
    for (QGraphicsScene* scene : qAsConst(mScenes)) {
        for (const AnnotationData& moved : sceneRecords(scene, true))
            push(new AnnotationUndo(annotations->annotation(moved.id()), moved, kind, this, text));
    }
    endMacro();
}

void AnnotationController::viewDeletedText(AnnotationData data)
{
    AnnotationManager* annotations = manager();
    if (!annotations)
        return;
    // A committed text has a creation step in the history, so its deletion must be undoable too.
    // An uncommitted one is dropped directly and leaves no trace there.
    if (annotations->annotation(data.id()).committed())
        push(new AnnotationUndo(data, data, Deleted, this, mGetUndoDescription(Deleted)));
    else
        removeAnnotation(data);
}

// Scene helpers ------------------------------------------------------------------

void AnnotationController::createItem(QGraphicsScene* scene, const AnnotationData& data, bool edit)
{
    if (!scene)
        return;
    // Queued: answering an item's report may delete the item.
    if (data.isArrow()) {
        auto* arrow = new AnnotationArrow(data);
        // The scene owns the item from here on; removeItems() takes it back before deleting it.
        scene->addItem(arrow);
        arrow->setZValue(8.0);
        setItemFlags(scene, arrow);
        connect(arrow, &AnnotationArrow::posnChanged, this, &AnnotationController::viewModifiedPosition,
                Qt::QueuedConnection);
    } else if (data.isText()) {
        auto* text = new AnnotationText(data);
        scene->addItem(text);
        text->setZValue(8.0);
        // Flags and other settings come before the connections, so signals sent during this setup
        // do not reach the controller.
        setItemFlags(scene, text);
        text->setTabChangesFocus(true);
        connect(text, &AnnotationText::textChanged, this, &AnnotationController::viewModifiedText,
                Qt::QueuedConnection);
        connect(text, &AnnotationText::posnChanged, this, &AnnotationController::viewModifiedPosition,
                Qt::QueuedConnection);
        connect(text, &AnnotationText::textDeleted, this, &AnnotationController::viewDeletedText,
                Qt::QueuedConnection);
        // Starts after the connections are made, so that the reports from this editing session
        // arrive.
        if (edit)
            text->startEditing(true);
    }
    scene->update();
}

void AnnotationController::removeItems(QGraphicsScene* scene, const AnnotationData& data)
{
    if (!scene)
        return;
    if (data.isText()) {
        // Removes one item per call, on the understanding that a scene holds a single item for
        // each id. Having none is fine.
        const QList<AnnotationText*> texts = collectAnnotationTextItems(scene, LookupWithId, data.id());
        if (!texts.isEmpty()) {
            AnnotationText* text = texts.first();
            // Leaving the scene takes its focus, which must not report an edit.
            text->blockSignals(true);
            // removeItem() hands ownership back to the caller, which is why the delete follows.
            scene->removeItem(text);
            delete text;
        }
    } else if (data.isArrow()) {
        const QList<AnnotationArrow*> arrows = collectAnnotationArrowItems(scene, LookupWithId, data.id());
        if (!arrows.isEmpty()) {
            AnnotationArrow* arrow = arrows.first();
            arrow->blockSignals(true);
            scene->removeItem(arrow);
            delete arrow;
        }
    }
    scene->update();
}

void AnnotationController::mUpdateAnnotationInScene(QGraphicsScene* scene, const AnnotationData& data)
{
    if (!scene)
        return;
    if (data.isText()) {
        // Acts only on an unambiguous match. No item is normal, for instance while annotations are
        // hidden; several are reported to the debug output and left unchanged.
        const QList<AnnotationText*> texts = collectAnnotationTextItems(scene, LookupWithId, data.id());
        if (texts.count() == 1)
            texts.first()->setAnnotationDataUnmodified(data);
        else if (texts.count() > 1)
            qDebug() << "AnnotationController::mUpdateAnnotationInScene: More text than expected";
    } else if (data.isArrow()) {
        const QList<AnnotationArrow*> arrows = collectAnnotationArrowItems(scene, LookupWithId, data.id());
        if (arrows.count() == 1)
            arrows.first()->setAnnotationData(data);
        else if (arrows.count() > 1)
            qDebug() << "AnnotationController::mUpdateAnnotationInScene: More arrows than expected";
    }
    scene->update();
}

void AnnotationController::setItemFlags(QGraphicsScene* scene, QGraphicsItem* item)
{
    if (!item)
        return;
    auto* graphicsScene = qobject_cast<GraphicsScene*>(scene);
    // Any scene that is not a GraphicsScene in annotation editing mode gets fixed, unselectable
    // items; the cast yields null for other scene classes.
    const bool editable = graphicsScene && graphicsScene->editMode == GraphicsScene::AnnotationEditing;
    item->setFlag(QGraphicsItem::ItemIsMovable, editable);
    item->setFlag(QGraphicsItem::ItemIsSelectable, editable);
    // Without this flag Qt does not notify an item's itemChange() of position changes.
    item->setFlag(QGraphicsItem::ItemSendsGeometryChanges, true);
}

// A record that is neither text nor arrow counts as 0, and createItem() makes no item for it
// either.
int AnnotationController::itemCount(QGraphicsScene* scene, const AnnotationData& data) const
{
    if (data.isText())
        return collectAnnotationTextItems(scene, LookupWithId, data.id()).count();
    if (data.isArrow())
        return collectAnnotationArrowItems(scene, LookupWithId, data.id()).count();
    return 0;
}

QList<AnnotationData> AnnotationController::sceneRecords(QGraphicsScene* scene, bool selectedOnly) const
{
    // The records come from the items, not from the store, so they include moves that have not
    // been recorded yet.
    return collectAnnotationData(scene, selectedOnly ? LookupSelected : LookupAll, -2);
}

void AnnotationController::selectItem(QGraphicsScene* scene, int id)
{
    // Qt selects only selectable items, so this has no effect unless setItemFlags() or
    // setItemsEditable() made the item selectable. An id without an item in the scene is ignored.
    if (QGraphicsItem* item = findAnnotationItem(scene, id))
        item->setSelected(true);
}

// Texts --------------------------------------------------------------------------

QString AnnotationController::mGetUndoDescription(int kind)
{
    // Indexed by the kind, so the order must match the values of the kind constants; a new kind
    // needs its text at the same position. QT_TR_NOOP only marks the texts for translation, and
    // tr() below looks them up at each call.
    static const char* const texts[] = {
        QT_TR_NOOP("Annotation Arrow Created"),
        QT_TR_NOOP("Annotation Text Created"),
        QT_TR_NOOP("Annotation Deleted"),
        QT_TR_NOOP("Change Annotation Font"),
        QT_TR_NOOP("Annotation Text Color"),
        QT_TR_NOOP("Annotation Background Color"),
        QT_TR_NOOP("Annotation Transparent Background"),
        QT_TR_NOOP("Annotation Text Edit"),
        QT_TR_NOOP("Annotation Text Moved"),
        QT_TR_NOOP("Annotation Rotate 90 Right"),
        QT_TR_NOOP("Annotation Rotate 90 Left"),
        QT_TR_NOOP("Arrow Color Changed"),
        QT_TR_NOOP("Arrow Moved"),
        QT_TR_NOOP("Annotations Moved"),
        QT_TR_NOOP("Annotations Aligned"),
    };
    // The table has 15 texts, so kinds 0 to 14 are valid; -1 or 15 gives the "unknown" text
    // instead of a read outside the table.
    if (kind < 0 || kind >= int(sizeof texts / sizeof texts[0])) {
        qDebug() << "AnnotationController::mGetUndoDescription: no description for" << kind;
        return tr("unknown");
    }
    return tr(texts[kind]);
}
