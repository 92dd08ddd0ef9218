// A text annotation on a scene: one line or more of plain text in the
// annotation's font, colour and background, at its text point, turned by
// quarter turns. The user edits it in place (double click, or at once for a
// new text) and drags it; leaving the text reports the edit, releasing a drag
// reports the move. The item never writes the document: its reports are
// delivered queued to the document's annotation controller, which may delete
// the item while answering.
#pragma once

#include "document/AnnotationData.h"

#include <QColor>
#include <QGraphicsTextItem>
#include <QString>

class AnnotationText : public QGraphicsTextItem
{
    Q_OBJECT

public:
    enum { Type = QGraphicsItem::UserType + 889 };

    explicit AnnotationText(const AnnotationData& data, QGraphicsItem* parent = nullptr);
    ~AnnotationText() override;

    void setAnnotationData(const AnnotationData& data);
    // The same, and the text counts as unmodified whatever the record says.
    void setAnnotationDataUnmodified(const AnnotationData& data);
    AnnotationData annotationData() const;

    int annotationId() const { return mId; }
    QColor backgroundColor() const { return mBackgroundColor; }
    // Painted behind every character, also those typed later.
    void setBackgroundColor(const QColor& color);

    // Quarter turns about the text point.
    void rotateLeft();
    void rotateRight();

    void startEditing(bool selectAll);
    void endEditing();
    bool isEditing() const { return textInteractionFlags() & Qt::TextEditable; }

    int type() const override { return Type; }

signals:
    // textUnchanged is always false from the item.
    void textChanged(AnnotationData data, bool textUnchanged);
    void posnChanged(AnnotationData data);
    void textDeleted(AnnotationData data);

protected:
    bool sceneEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    // True on an image view's scene while the annotation tool is active.
    bool annotationEditing() const;
    void enableHistoryActions(bool enabled);

    int mId = 0;
    QColor mBackgroundColor;
    bool mMoved = false;
    QString mTextBeforeEdit;
};
