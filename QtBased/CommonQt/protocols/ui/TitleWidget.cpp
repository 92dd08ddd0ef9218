/*
 * Draws a gradient bar with a black frame and leaves the text to a child label, centred between
 * two equally stretching spacers. The plain text is kept apart from the label, because the label
 * may hold it wrapped in colour markup.
 */
#include "protocols/ui/TitleWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QSpacerItem>

TitleWidget::TitleWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    mLabel = new QLabel(this);
    QFont font = mLabel->font();
    font.setWeight(75);
    mLabel->setFont(font);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 3, 0, 3);
    layout->addItem(new QSpacerItem(5, 5, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(mLabel);
    layout->addItem(new QSpacerItem(5, 5, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

TitleWidget::~TitleWidget() = default;

void TitleWidget::setText(const QString& text)
{
    mText = text;
    mLabel->setText(text);
}

void TitleWidget::setColors(const QColor& topLeft, const QColor& bottomRight)
{
    mTopLeft = topLeft;
    mBottomRight = bottomRight;
    update();
}

// Call this after setText: it wraps the text stored there, and a later setText puts plain text
// back into the label. Escaping keeps characters such as < from being read as markup.
void TitleWidget::setTextColor(const QString& colorName)
{
    // The text is shown as rich text so a style sheet cannot recolour it.
    mLabel->setText(QStringLiteral("<font color='%1'>%2</font>").arg(colorName, mText.toHtmlEscaped()));
    QFont font = mLabel->font();
    font.setStyleStrategy(QFont::PreferAntialias);
    mLabel->setFont(font);
}

void TitleWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = rect();
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, mTopLeft);
    gradient.setColorAt(1, mBottomRight);
    painter.fillRect(area, gradient);
    painter.setPen(Qt::black);
    // A one-pixel pen draws one pixel past the rectangle's width and height, so without the -1 the
    // right and bottom edges would be cut off.
    painter.drawRect(area.adjusted(0, 0, -1, -1));
}
