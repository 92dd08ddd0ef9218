/*
 * Finds annotation items in two steps: candidates narrows the scene by mode, then collect keeps
 * one item type and applies the id. The record list is built on these typed lookups, while
 * findAnnotationItem scans the scene itself and stops at the first match of either kind. A null
 * scene gives an empty list or a null item.
 */
#include "items/AnnotationLookup.h"

#include "items/AnnotationArrow.h"
#include "items/AnnotationText.h"

#include <QGraphicsScene>

namespace {

QList<QGraphicsItem*> candidates(QGraphicsScene* scene, int mode)
{
    if (!scene)
        return {};
    switch (mode) {
    case LookupSelected:
    case LookupSelectedExcept:
        return scene->selectedItems();
    case LookupFocus:
        if (QGraphicsItem* focus = scene->focusItem())
            return {focus};
        return {};
    case LookupAll:
    case LookupWithId:
        return scene->items();
    default:
        return {};
    }
}

template <typename Item>
QList<Item*> collect(QGraphicsScene* scene, int mode, int id)
{
    QList<Item*> found;
    for (QGraphicsItem* item : candidates(scene, mode)) {
        // This test is what makes the static_cast below valid, since a scene may hold other kinds
        // of items.
        if (item->type() != Item::Type)
            continue;
        auto* annotation = static_cast<Item*>(item);
        // Selected ids 3, 5 and 8 with id 5 give 3 and 8.
        if (mode == LookupSelectedExcept && annotation->annotationId() == id)
            continue;
        if (mode == LookupWithId && annotation->annotationId() != id)
            continue;
        found.append(annotation);
    }
    return found;
}

} // namespace

QList<AnnotationText*> collectAnnotationTextItems(QGraphicsScene* scene, int mode, int id)
{
    return collect<AnnotationText>(scene, mode, id);
}

QList<AnnotationArrow*> collectAnnotationArrowItems(QGraphicsScene* scene, int mode, int id)
{
    return collect<AnnotationArrow>(scene, mode, id);
}

QList<AnnotationData> collectAnnotationData(QGraphicsScene* scene, int mode, int id)
{
    QList<AnnotationData> records;
    for (AnnotationText* text : collectAnnotationTextItems(scene, mode, id))
        records.append(text->annotationData());
    for (AnnotationArrow* arrow : collectAnnotationArrowItems(scene, mode, id))
        records.append(arrow->annotationData());
    return records;
}

QGraphicsItem* findAnnotationItem(QGraphicsScene* scene, int id)
{
    if (!scene)
        return nullptr;
    // Qt lists the topmost item first, so among items sharing an id the topmost one is returned.
    for (QGraphicsItem* item : scene->items()) {
        if (item->type() == AnnotationText::Type && static_cast<AnnotationText*>(item)->annotationId() == id)
            return item;
        if (item->type() == AnnotationArrow::Type && static_cast<AnnotationArrow*>(item)->annotationId() == id)
            return item;
    }
    return nullptr;
}

void clearTextFocus(QGraphicsScene* scene)
{
    // clearFocus leads into AnnotationText::focusOutEvent, so textChanged or textDeleted can be
    // emitted during this call.
    for (AnnotationText* text : collectAnnotationTextItems(scene, LookupFocus, -2))
        text->clearFocus();
}
