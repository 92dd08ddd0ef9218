/*
 * Keeps the annotation store, the attached scenes and the undo history of one document in step.
 * User actions and item notifications become AnnotationUndo commands that receive this controller
 * and go to the document's undo stack, while updateAnnotation, removeAnnotation and
 * restoreAnnotation change the store and the scenes without recording a step. Commands that belong
 * together are wrapped in a macro so that one undo takes them all back. A new text is the
 * exception: it is stored and shown uncommitted first, and enters the history when
 * viewModifiedText commits it.
 */
#include "document/AnnotationController.h"

#include "document/AnnotationManager.h"
#include "document/AnnotationUndo.h"
#include "document/ScanDataItem.h"
#include "document/UndoStack.h"

#include <QDebug>
#include <QGraphicsScene>

AnnotationController::AnnotationController(ScanDataItem* document, QObject* parent)
    : QObject(parent)
    , mDocument(document)
{
    // Registration by name lets queued signal connections copy the type.
    qRegisterMetaType<AnnotationData>("AnnotationData");
}

AnnotationController::~AnnotationController() = default;

AnnotationManager* AnnotationController::manager() const
{
    return mDocument ? mDocument->annotationManager() : nullptr;
}

bool AnnotationController::showAnnotations() const
{
    return mDocument && mDocument->displaySettings().showAnnotations;
}

// Gives the command away in both cases: the undo stack receives it, or it is deleted here when
// there is no document. The caller must not use the pointer afterwards.
void AnnotationController::push(AnnotationUndo* command)
{
    if (mDocument)
        mDocument->undoStack()->push(command);
    else
        delete command;
}

// Needs a matching endMacro. The methods here make their early returns before they open a macro,
// so that none stays open.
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
    mScenes.append(scene);
    populateScene(scene);
}

void AnnotationController::populateScene(QGraphicsScene* scene)
{
    AnnotationManager* annotations = manager();
    if (!annotations || !showAnnotations())
        return;
    for (int id : annotations->ids())
        createItem(scene, annotations->annotation(id), false);
}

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

void AnnotationController::clearScene(QGraphicsScene* scene)
{
    // The records are gathered into a list before the first removal, so removing items does not
    // disturb the loop.
    for (const AnnotationData& data : sceneRecords(scene, false))
        removeItems(scene, data);
}

void AnnotationController::applyDisplaySettings()
{
    // Only the scenes follow this setting; the store keeps its annotations while they are hidden.
    const bool show = showAnnotations();
    for (QGraphicsScene* scene : qAsConst(mScenes)) {
        if (show)
            showAnnotationsInScene(scene);
        else
            clearScene(scene);
    }
}

void AnnotationController::setItemsEditable(bool) {}

// Model updates ----------------------------------------------------------------

void AnnotationController::updateAnnotation(const AnnotationData& data, bool edit)
{
    // The store is written even while annotations are hidden, so it is current when they are shown
    // again.
    if (AnnotationManager* annotations = manager())
        annotations->mUpdateAnnotation(data);
    // Removing comes before creating because both are given the same record: the other way round
    // the new item would go as well.
    for (QGraphicsScene* scene : qAsConst(mScenes))
        removeItems(scene, data);
    if (!showAnnotations())
        return;
    for (QGraphicsScene* scene : qAsConst(mScenes))
        createItem(scene, data, edit);
}

void AnnotationController::removeAnnotation(const AnnotationData& data)
{
    if (AnnotationManager* annotations = manager())
        annotations->mDeleteAnnotation(data);
    for (QGraphicsScene* scene : qAsConst(mScenes))
        removeItems(scene, data);
}

void AnnotationController::restoreAnnotation(const AnnotationData& data)
{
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
    // The record gets a new id whatever it came with, so a pasted copy does not take the id of the
    // annotation it was copied from.
    data.setId(annotations->nextId());
    if (data.isArrow()) {
        push(new AnnotationUndo(data, data, ArrowCreated, this, mGetUndoDescription(ArrowCreated)));
    } else {
        // Stored and shown at once, so that the user can type into it; the
        // command follows with its first text.
        data.setCommitted(false);
        updateAnnotation(data, edit);
        // Without editing, the first commit is made here. The stored record is still uncommitted,
        // so viewModifiedText takes its creation branch although the text is passed as unchanged.
        if (!edit)
            viewModifiedText(data, true);
    }
    if (!mScenes.isEmpty())
        selectItem(mScenes.first(), data.id());
}

void AnnotationController::pasteAnnotations(const QList<AnnotationData>& annotations)
{
    if (annotations.isEmpty())
        return;
    // The macro makes the whole paste one undo step, and the count selects the plural form of its
    // text in a translation.
    beginMacro(tr("Annotation(s) Created", nullptr, annotations.count()));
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
    // Only what the scenes show is deleted, once for each item that shows it.
    QList<AnnotationData> list;
    for (int id : annotations->ids()) {
        const AnnotationData data = annotations->annotation(id);
        for (QGraphicsScene* scene : qAsConst(mScenes)) {
            if (itemCount(scene, data) == 1)
                list.append(data);
        }
    }
    deleteAnnotations(list);
}

void AnnotationController::pushAnnotationChanges(const QList<AnnotationData>& annotations, int kind)
{
    AnnotationManager* store = manager();
    if (!store)
        return;
    const QString text = mGetUndoDescription(kind);
    beginMacro(text);
    // The old state is read from the store at this point, so the store must still hold it: a
    // caller that had already written the new record would leave undo nothing to go back to.
    for (const AnnotationData& data : annotations)
        push(new AnnotationUndo(store->annotation(data.id()), data, kind, this, text));
    endMacro();
}

void AnnotationController::alignAnnotations(int) {}

// Item signals -----------------------------------------------------------------

void AnnotationController::viewModifiedText(AnnotationData data, bool textUnchanged)
{
    AnnotationManager* annotations = manager();
    if (!annotations)
        return;
    // The stored flag decides, not the one in the argument. The first call finds it false, stores
    // it as true and pushes TextCreated; a second call finds it true and pushes TextEdited, but
    // only if the text changed.
    const AnnotationData stored = annotations->annotation(data.id());
    if (!stored.committed()) {
        data.setCommitted(true);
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
    // The scenes supply the new positions while the store still holds the old ones, which is how a
    // command gets both. The argument only settles the kind and its text.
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
    // An uncommitted text has no creation step in the history, so it is dropped directly; a
    // deletion step would let undo bring back a text that the history never created.
    if (annotations->annotation(data.id()).committed())
        push(new AnnotationUndo(data, data, Deleted, this, mGetUndoDescription(Deleted)));
    else
        removeAnnotation(data);
}

// Scene helpers ------------------------------------------------------------------
// The annotation items are not part of the document model; until a scene holds
// them there is nothing to create, find, update or remove.

void AnnotationController::createItem(QGraphicsScene* scene, const AnnotationData&, bool)
{
    if (scene)
        scene->update();
}

void AnnotationController::removeItems(QGraphicsScene* scene, const AnnotationData&)
{
    if (scene)
        scene->update();
}

void AnnotationController::mUpdateAnnotationInScene(QGraphicsScene* scene, const AnnotationData&)
{
    if (scene)
        scene->update();
}

void AnnotationController::setItemFlags(QGraphicsScene*, QGraphicsItem*) {}

int AnnotationController::itemCount(QGraphicsScene*, const AnnotationData&) const
{
    return 0;
}

QList<AnnotationData> AnnotationController::sceneRecords(QGraphicsScene*, bool) const
{
    return {};
}

void AnnotationController::selectItem(QGraphicsScene*, int) {}

// Texts --------------------------------------------------------------------------

QString AnnotationController::mGetUndoDescription(int kind)
{
    // Indexed by kind, so the order has to follow the numbering of the kinds. QT_TR_NOOP only
    // marks the strings for translation; tr below looks them up at the time of the call.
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
    // With 15 texts the kinds 0 to 14 are accepted; -1 and 15 are logged and get the fallback.
    if (kind < 0 || kind >= int(sizeof texts / sizeof texts[0])) {
        qDebug() << "AnnotationController::mGetUndoDescription: no description for" << kind;
        return tr("unknown");
    }
    return tr(texts[kind]);
}
