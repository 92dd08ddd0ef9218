/*
 * Paints an icon, a text and an optional down arrow in one row, and emits clicked on a mouse
 * press. The sizes setText reserves and the places paintEvent draws at rest on the same two
 * constants, so they must change together.
 */
#include "widgets/StatusBarWidget.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace {
constexpr int kIconSide = 16;
constexpr int kTextLeft = 20;
} // namespace

StatusBarWidget::StatusBarWidget(bool showArrow, int widthPolicy, QStatusBar* parent)
    : QWidget(parent), mShowArrow(showArrow), mWidthPolicy(widthPolicy)
{
}

// Finds the size that holds the largest of the texts. A text 50 wide with an average character of
// 7 needs 50 + 7 + 20 = 77, or 93 with the arrow; an empty list gives 16 by 16.
QSize StatusBarWidget::statusAreaSize(const QStringList& texts) const
{
    const QFontMetrics metrics = fontMetrics();
    int width = kIconSide;
    int height = kIconSide;
    for (const QString& text : texts) {
        const QRect box = metrics.boundingRect(text);
        int w = box.width() + metrics.averageCharWidth() + kTextLeft;
        if (mShowArrow)
            w += kIconSide;
        width = std::max(width, w);
        height = std::max(height, std::max(kIconSide, box.height()));
    }
    return QSize(width, height);
}

void StatusBarWidget::setText(const QString& text)
{
    mText = text;
    const QSize size = statusAreaSize(QStringList(text));
    // This policy keeps the widest minimum so far: after 93, a text needing 77 leaves it at 93.
    if (mWidthPolicy == QSizePolicy::MinimumExpanding)
        setMinimumWidth(std::max(size.width(), minimumWidth()));
    else
        setMinimumWidth(size.width());
    setMinimumHeight(std::max(size.height(), minimumHeight()));
    update();
}

void StatusBarWidget::setIcon(const QIcon& icon)
{
    mIcon = icon;
    update();
}

void StatusBarWidget::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    // Sends the widget's top left corner, not the pointer's position, so a menu opens at the same
    // place wherever the press fell.
    emit clicked(mapToGlobal(QPoint(0, 0)));
}

void StatusBarWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Centres the icon and arrow vertically: a height of 22 gives 3.
    const int top = (height() - kIconSide) / 2;
    mIcon.paint(&painter, QRect(0, top, kIconSide, kIconSide), Qt::AlignCenter, QIcon::Normal);
    painter.drawText(QRect(kTextLeft, 0, width() - kTextLeft, height()), Qt::AlignLeft | Qt::AlignVCenter, mText);
    if (mShowArrow) {
        QStyleOption option;
        option.initFrom(this);
        option.rect = QRect(width() - kIconSide, top, kIconSide, kIconSide);
        style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &painter, this);
    }
}
