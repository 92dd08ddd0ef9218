#include "document/AnnotationController.h"

#include "document/AnnotationManager.h"

#include <QDebug>
#include <QGraphicsScene>

AnnotationController::AnnotationController(ScanDataItem* document, QObject* parent)
    : QObject(parent)
    , mDocument(document)
{
    qRegisterMetaType<AnnotationData>("AnnotationData");
}

AnnotationController::~AnnotationController() = default;

void AnnotationController::attachScene(QGraphicsScene* scene)
{
    if (!scene)
        return;
    mScenes.append(scene);
    populateScene(scene);
}

void AnnotationController::populateScene(QGraphicsScene*) {}
void AnnotationController::showAnnotationsInScene(QGraphicsScene*) {}
void AnnotationController::clearScene(QGraphicsScene*) {}
void AnnotationController::applyDisplaySettings() {}
void AnnotationController::setItemsEditable(bool) {}
void AnnotationController::updateAnnotation(const AnnotationData&, bool) {}
void AnnotationController::removeAnnotation(const AnnotationData&) {}
void AnnotationController::restoreAnnotation(const AnnotationData&) {}
void AnnotationController::createAnnotation(AnnotationData, bool) {}
void AnnotationController::pasteAnnotations(const QList<AnnotationData>&) {}
void AnnotationController::deleteAnnotations(const QList<AnnotationData>&) {}
void AnnotationController::deleteAllAnnotations() {}
void AnnotationController::pushAnnotationChanges(const QList<AnnotationData>&, int) {}
void AnnotationController::alignAnnotations(int) {}
void AnnotationController::createItem(QGraphicsScene*, const AnnotationData&, bool) {}
void AnnotationController::removeItems(QGraphicsScene*, const AnnotationData&) {}
void AnnotationController::mUpdateAnnotationInScene(QGraphicsScene*, const AnnotationData&) {}
void AnnotationController::setItemFlags(QGraphicsScene*, QGraphicsItem*) {}

QString AnnotationController::mGetUndoDescription(int kind)
{
    return QString();
}

void AnnotationController::viewModifiedText(AnnotationData, bool) {}
void AnnotationController::viewModifiedPosition(AnnotationData) {}
void AnnotationController::viewDeletedText(AnnotationData) {}
