/*
 * Draws a step button by hand and keeps two separate states. The checked state of QAbstractButton
 * marks the selected step with an orange background, while mEnabled sets the check mark in the box
 * and has nothing to do with QWidget's enabled state. A click in the box flips mEnabled and emits
 * a signal; setEnableState() changes it silently.
 */
#include "protocols/ui/StepSelectorButton.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace {
// A QRect made from two points includes both, so the box covers pixels 2 to 17, 16 each way.
// Painting and the click test share it.
const QRect kBoxRect(QPoint(2, 2), QPoint(17, 17));
}

QFont stepButtonFont()
{
    QFont font(QStringLiteral("Arial"), 10);
    font.setWeight(75);
    return font;
}

StepSelectorButton::StepSelectorButton(const QString& text, QWidget* parent) : QAbstractButton(parent), mText(text)
{
    setCheckable(true);
    // Without tracking, move events arrive only while a button is held, and the hand cursor would
    // not appear on hovering.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setText(text);
}

StepSelectorButton::~StepSelectorButton() = default;

QSize StepSelectorButton::sizeHint() const
{
    const QRect bounds = QFontMetrics(stepButtonFont()).boundingRect(mText);
    // The text starts at x = 23 in paintEvent(), so 26 extra pixels leave 3 to its right.
    return bounds.size() + QSize(26, 5);
}

void StepSelectorButton::setEnableState(bool on)
{
    mEnabled = on;
    update();
}

void StepSelectorButton::setShowBox(bool on)
{
    mShowBox = on;
    update();
}

void StepSelectorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(stepButtonFont());
    painter.setPen(Qt::black);
    // The outline ends one pixel past this rectangle: a button 100 wide gets its lines at x = 0
    // and x = 99.
    const QRect frame(QPoint(0, 0), QPoint(width() - 2, height() - 2));
    if (isChecked()) {
        QLinearGradient gradient(frame.topLeft(), frame.bottomLeft());
        gradient.setColorAt(0, QColor(255, 204, 158));
        gradient.setColorAt(1, QColor(251, 149, 57));
        painter.fillRect(frame, gradient);
    }
    painter.drawText(QPoint(23, height() - 5), mText);
    if (underMouse() || isChecked())
        painter.drawRect(frame);
    if (mShowBox) {
        mBoxRect = kBoxRect;
        painter.setPen(QPen(QColor(10, 10, 10), 1));
        painter.setBrush(QColor(192, 192, 192));
        painter.drawRect(mBoxRect);
        if (mEnabled) {
            // The mark turns grey when the step is on but the user cannot switch it off.
            const QPixmap mark(mToggleable ? QStringLiteral(":/commonQt/GreenCheckMark.png")
                                           : QStringLiteral(":/commonQt/GreyCheckMark.png"));
            painter.drawPixmap(1, 1, mark);
        }
    }
}

void StepSelectorButton::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(Qt::PointingHandCursor);
    QAbstractButton::mouseMoveEvent(event);
}

void StepSelectorButton::leaveEvent(QEvent* event)
{
    unsetCursor();
    // The repaint removes the outline drawn while the mouse was over the button.
    update();
    QAbstractButton::leaveEvent(event);
}

void StepSelectorButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The box is judged by its square even before the first paint, so a click
    // on a button that was never shown still acts as the user sees it.
    if (event->button() == Qt::LeftButton && mToggleable && mShowBox && kBoxRect.contains(event->pos())) {
        mEnabled = !mEnabled;
        update();
        // The id is the one given in the button group; a button outside a group reports -1.
        const int id = group() ? group()->id(this) : -1;
        emit enableStateChanged(id, mEnabled);
    }
    // The base class gets the release after the box has handled it, so a click on the box also
    // counts as a normal click on the button.
    QAbstractButton::mouseReleaseEvent(event);
}
