// The annotation mouse tool: while its tool box has armed it, a click creates
// a text annotation and a drag an arrow; it applies the tool box's colours,
// font and quarter turns to the selected annotations, nudges them with the
// arrow keys, serves the Edit menu with a clipboard format of its own and
// reports the selection in the order the annotations were selected. The items
// themselves are selected, dragged and edited by the scene; every change goes
// through the document's annotation controller as an undo step.
#pragma once

#include "document/AnnotationData.h"
#include "items/EditMenuHandler.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QMetaObject>
#include <QPointF>
#include <QString>

class AnnotationArrow;
class AnnotationController;

class AnnotationHandler : public EditMenuHandler
{
    Q_OBJECT

public:
    static constexpr int kToolId = 104;
    enum ETool { AddText = 0, AddArrow = 1, NoTool = 2 };

    explicit AnnotationHandler(const AnnotationData& style);
    ~AnnotationHandler() override;

    // Written by the annotation tool box.
    int tool = NoTool;
    bool addMode = false;

    bool keyPressEvent(QKeyEvent* event) override;
    bool mousePressEvent(QMouseEvent* event) override;
    bool mouseMoveEvent(QMouseEvent* event) override;
    bool mouseReleaseEvent(QMouseEvent* event) override;
    bool editAction(int code) override;

    static QString mimeType();

    // The tool box's operations on the selection.
    void setAnnotationStyle(const AnnotationData& style);
    void setObjectColor(const QColor& color);
    void setBackgroundColor(const QColor& color);
    void setAnnotationFont(const QFont& font);
    void rotateLeft();
    void rotateRight();
    bool hasSelectedArrows() const;
    bool hasSelectedTexts() const;

    const AnnotationData& style() const { return mStyle; }
    QPointF releasePoint() const { return mReleasePoint; }
    int pasteCount() const { return mPasteCount; }
    bool isDragging() const { return mDragging; }
    AnnotationArrow* arrowPreview() const { return mArrowPreview; }
    // The selected annotations in the order they were selected.
    QList<AnnotationData> selectionOrder() const { return mSelectionOrder; }

    bool isAnnotationAt(const QPoint& viewPoint) const;
    bool isTextBeingEdited() const;
    void setAllSelected(bool selected);
    void copyAnnotations(const QList<AnnotationData>& annotations);
    void cutAnnotations(const QList<AnnotationData>& annotations);
    void pasteAnnotations();
    void nudgeAnnotations(int key, const QList<AnnotationData>& annotations);

signals:
    void beginAnnotationCreate();
    void annotationCreated();
    void selectionsChanged(QList<AnnotationData> selection);

public slots:
    void onSceneSelectionChanged() override;
    void onClipboardChanged() override;

private:
    AnnotationController* controller() const;
    void createTextAnnotation();
    void createArrowAnnotation();
    void deletePreview();

    QPointF mPressPoint;
    QPointF mReleasePoint;
    int mPasteCount = 1;
    AnnotationData mStyle;
    AnnotationArrow* mArrowPreview = nullptr;
    bool mDragging = false;
    // Kept for this tool's scene alone.
    QList<AnnotationData> mSelectionOrder;
};
