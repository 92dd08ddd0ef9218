// Stands between a document's annotations and the scenes that show them:
// every user edit becomes an AnnotationUndo on the document's undo stack, and
// every command done or undone writes the manager first and then the items of
// every registered scene. The items themselves only report edits by signal.
#pragma once

#include "document/AnnotationData.h"
#include "document/AnnotationEditor.h"

#include <QList>
#include <QObject>
#include <QString>

class AnnotationArrow;
class AnnotationManager;
class AnnotationText;
class AnnotationUndo;
class QGraphicsItem;
class QGraphicsScene;
class ScanDataItem;

class AnnotationController : public QObject, public AnnotationEditor
{
    Q_OBJECT

public:
    explicit AnnotationController(ScanDataItem* document, QObject* parent = nullptr);
    ~AnnotationController() override;

    ScanDataItem* document() const { return mDocument; }

    // A document window's scene is registered when the window is built and
    // never leaves; an off-screen scene leaves when it is destroyed.
    void attachScene(QGraphicsScene* scene);
    // Forgets the scene; its items stay the scene's.
    void detachScene(QGraphicsScene* scene);
    QList<QGraphicsScene*> scenes() const { return mScenes; }
    void populateScene(QGraphicsScene* scene);
    void showAnnotationsInScene(QGraphicsScene* scene);
    void clearScene(QGraphicsScene* scene);
    void applyDisplaySettings();
    void setItemsEditable(bool editable);

    // Called by the commands: the manager first, then the scenes.
    void updateAnnotation(const AnnotationData& data, bool edit) override;
    void removeAnnotation(const AnnotationData& data) override;
    void restoreAnnotation(const AnnotationData& data) override;

    // User actions; each pushes commands on the document's undo stack.
    void createAnnotation(AnnotationData data, bool edit);
    void pasteAnnotations(const QList<AnnotationData>& annotations);
    void deleteAnnotations(const QList<AnnotationData>& annotations);
    void deleteAllAnnotations();
    void pushAnnotationChanges(const QList<AnnotationData>& annotations, int kind);
    void alignAnnotations(int mode);
    // Applies the kind's change (from the style's values) to each item and
    // records it; one macro with the kind's text.
    void modifyAnnotations(const QList<AnnotationText*>& items, int kind, const AnnotationData& style);
    void modifyArrows(const QList<AnnotationArrow*>& items, int kind, const AnnotationData& style);

    // Scene helpers.
    void createItem(QGraphicsScene* scene, const AnnotationData& data, bool edit);
    void removeItems(QGraphicsScene* scene, const AnnotationData& data);
    void mUpdateAnnotationInScene(QGraphicsScene* scene, const AnnotationData& data);
    void setItemFlags(QGraphicsScene* scene, QGraphicsItem* item);

    static QString mGetUndoDescription(int kind);

public slots:
    // textUnchanged: the item was left with its text as it was.
    void viewModifiedText(AnnotationData data, bool textUnchanged);
    void viewModifiedPosition(AnnotationData data);
    void viewDeletedText(AnnotationData data);

private:
    AnnotationManager* manager() const;
    bool showAnnotations() const;
    void push(AnnotationUndo* command);
    void beginMacro(const QString& text);
    void endMacro();
    // The number of items in the scene that show the annotation.
    int itemCount(QGraphicsScene* scene, const AnnotationData& data) const;
    // The records of the scene's annotation items (only the selected ones when
    // told), text items first.
    QList<AnnotationData> sceneRecords(QGraphicsScene* scene, bool selectedOnly) const;
    void selectItem(QGraphicsScene* scene, int id);

    ScanDataItem* mDocument;
    QList<QGraphicsScene*> mScenes;
};
