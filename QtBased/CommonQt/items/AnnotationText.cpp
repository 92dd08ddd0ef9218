/*
 * Lets a text be edited and dragged on the scene and reports the result as a whole record.
 * startEditing turns on the text cursor and takes the focus; Enter, Escape or another loss of
 * focus leads to focusOutEvent, which closes the editing and emits textChanged, textDeleted or
 * nothing. The document's modified flag decides whether an edit is reported and mMoved does so for
 * a drag, so code that sets text or position must leave both flags right.
 */
#include "items/AnnotationText.h"

#include "views/GraphicsScene.h"
#include "widgets/ApplicationWindow.h"

#include <QEvent>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

AnnotationText::AnnotationText(const AnnotationData& data, QGraphicsItem* parent) : QGraphicsTextItem(parent)
{
    // Lines break only where the text breaks them.
    QTextOption option = document()->defaultTextOption();
    option.setWrapMode(QTextOption::ManualWrap);
    option.setFlags(option.flags() | QTextOption::IncludeTrailingSpaces);
    document()->setDefaultTextOption(option);
    document()->setTextWidth(-1);
    setAnnotationData(data);
}

AnnotationText::~AnnotationText() = default;

void AnnotationText::setAnnotationData(const AnnotationData& data)
{
    mId = data.id();
    setPlainText(data.text());
    setFont(data.font());
    setDefaultTextColor(data.textColor());
    // Has to follow setPlainText, because the background is a format on the characters present,
    // not a property of the item.
    setBackgroundColor(data.backgroundColor());
    setTransform(data.transform());
    setPos(data.textPoint());
    // Placing the item is no move of the user's.
    mMoved = false;
    // With the flag cleared, gaining and losing the focus without typing reports nothing.
    if (data.committed())
        document()->setModified(false);
}

void AnnotationText::setAnnotationDataUnmodified(const AnnotationData& data)
{
    setAnnotationData(data);
    document()->setModified(false);
}

AnnotationData AnnotationText::annotationData() const
{
    AnnotationData data(mId);
    data.setType(AnnotationData::kTextKind);
    // Set whatever the loaded record said.
    data.setCommitted(true);
    data.setText(toPlainText());
    data.setBackgroundColor(mBackgroundColor);
    data.setTextColor(defaultTextColor());
    data.setFont(font());
    data.setTextPoint(pos());
    data.setTransform(transform());
    return data;
}

void AnnotationText::setBackgroundColor(const QColor& color)
{
    mBackgroundColor = color;
    QTextCursor whole(document());
    whole.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setBackground(QBrush(color, Qt::SolidPattern));
    whole.mergeCharFormat(format);
    update();
}

void AnnotationText::rotateLeft()
{
    prepareGeometryChange();
    // Turns add up around the item's origin and leave pos() alone: two calls make 180 degrees,
    // four restore the first view. No signal is emitted, so the caller has to record the result.
    QTransform t = transform();
    t.rotate(-90.0);
    setTransform(t);
}

void AnnotationText::rotateRight()
{
    prepareGeometryChange();
    QTransform t = transform();
    t.rotate(90.0);
    setTransform(t);
}

bool AnnotationText::annotationEditing() const
{
    auto* graphicsScene = qobject_cast<GraphicsScene*>(scene());
    return graphicsScene && graphicsScene->editMode == GraphicsScene::AnnotationEditing;
}

void AnnotationText::enableHistoryActions(bool enabled)
{
    // While typing, the document's undo must not run under the text cursor.
    auto* graphicsScene = qobject_cast<GraphicsScene*>(scene());
    if (!graphicsScene || !graphicsScene->applicationWindow)
        return;
    graphicsScene->applicationWindow->setEditActionEnabled(5, enabled);
    graphicsScene->applicationWindow->setEditActionEnabled(1, enabled);
    graphicsScene->applicationWindow->setEditActionEnabled(0, enabled);
}

void AnnotationText::startEditing(bool selectAll)
{
    enableHistoryActions(false);
    // The flags come before the focus: they make a text item focusable, and setFocus does nothing
    // on an item that is not.
    setTextInteractionFlags(Qt::TextEditorInteraction);
    setFocus(Qt::OtherFocusReason);
    if (selectAll) {
        // With everything selected, the first character typed replaces the old text.
        QTextCursor cursor = textCursor();
        cursor.setPosition(0);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        setTextCursor(cursor);
    }
}

void AnnotationText::endEditing()
{
    setTextInteractionFlags(Qt::NoTextInteraction);
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    setTextCursor(cursor);
    enableHistoryActions(true);
}

bool AnnotationText::sceneEvent(QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool shift = key->modifiers() & Qt::ShiftModifier;
        // Shift+Enter falls through to the base class and breaks the line. Clearing the focus is
        // enough here, as focusOutEvent does the reporting.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !shift) {
            clearFocus();
            return true;
        }
        // Escape does not cancel: the typed text is kept and reported just as with Enter.
        if (key->key() == Qt::Key_Escape) {
            clearFocus();
            return true;
        }
        if ((key->modifiers() & Qt::ControlModifier) && (key->key() == Qt::Key_Z || key->key() == Qt::Key_Y)) {
            // Undo belongs to the document, not to the text under the cursor.
            key->accept();
            return true;
        }
    } else if (event->type() == QEvent::GraphicsSceneContextMenu) {
        // Swallowed, so the text item's own editing menu does not open.
        return true;
    }
    return QGraphicsTextItem::sceneEvent(event);
}

void AnnotationText::focusInEvent(QFocusEvent* event)
{
    if (!annotationEditing()) {
        event->ignore();
        return;
    }
    QGraphicsTextItem::focusInEvent(event);
    // focusOutEvent puts this text back if the user empties the item.
    mTextBeforeEdit = toPlainText();
}

void AnnotationText::focusOutEvent(QFocusEvent* event)
{
    // Runs ahead of the early return, so the history actions come back even when nothing was
    // typed.
    endEditing();
    QGraphicsTextItem::focusOutEvent(event);
    if (!document()->isModified())
        return;
    // Blanks and line breaks alone count as empty. Since the old text is restored before the
    // signal, the emitted record carries it too.
    if (toPlainText().trimmed().isEmpty()) {
        // An emptied text is deleted, not recorded empty; it shows its old
        // text until the controller removes it.
        setPlainText(mTextBeforeEdit);
        mTextBeforeEdit.clear();
        emit textDeleted(annotationData());
        return;
    }
    // The record sent below includes the position, so a pending move needs no report of its own.
    mMoved = false;
    // Characters typed since get the background too.
    setBackgroundColor(mBackgroundColor);
    // Comes after the background, whose format change itself marks the document modified.
    document()->setModified(false);
    emit textChanged(annotationData(), false);
}

void AnnotationText::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsTextItem::mouseReleaseEvent(event);
    if (annotationEditing() && mMoved) {
        mMoved = false;
        emit posnChanged(annotationData());
    }
}

void AnnotationText::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    // Done first, so that the base handler finds the item editable and can apply the double click
    // to the text.
    if (annotationEditing())
        startEditing(false);
    QGraphicsTextItem::mouseDoubleClickEvent(event);
}

QVariant AnnotationText::itemChange(GraphicsItemChange change, const QVariant& value)
{
    const QVariant result = QGraphicsTextItem::itemChange(change, value);
    // Marks the move only; mouseReleaseEvent reports it once and clears the flag.
    if (change == ItemPositionChange && scene() && value.toPointF() != QPointF(0.0, 0.0))
        mMoved = true;
    return result;
}
