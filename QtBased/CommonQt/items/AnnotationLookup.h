// Finding the annotation items of a scene. Modes: 0 the selected items, 1 the
// selected items except the one with the id, 2 the focus item, 3 all items,
// 4 the items with the id. Callers pass -2 as the id when the mode ignores it.
// Lists follow the order in which the scene lists its items.
#pragma once

#include "document/AnnotationData.h"

#include <QList>

class AnnotationArrow;
class AnnotationText;
class QGraphicsItem;
class QGraphicsScene;

enum EAnnotationLookup {
    LookupSelected = 0,
    LookupSelectedExcept = 1,
    LookupFocus = 2,
    LookupAll = 3,
    LookupWithId = 4
};

QList<AnnotationText*> collectAnnotationTextItems(QGraphicsScene* scene, int mode, int id);
QList<AnnotationArrow*> collectAnnotationArrowItems(QGraphicsScene* scene, int mode, int id);
// The records of the text items, then of the arrow items.
QList<AnnotationData> collectAnnotationData(QGraphicsScene* scene, int mode, int id);
QGraphicsItem* findAnnotationItem(QGraphicsScene* scene, int id);
// Every text item with the focus loses it, which ends and reports its editing.
void clearTextFocus(QGraphicsScene* scene);
