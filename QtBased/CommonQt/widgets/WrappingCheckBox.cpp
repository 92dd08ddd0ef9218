#include "widgets/WrappingCheckBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include <algorithm>

namespace {

// Tall enough for any wrapped text this widget shows.
constexpr int kUnbounded = 1 << 20;

} // namespace

WrappingCheckBox::WrappingCheckBox(QWidget* parent) : QCheckBox(parent)
{
    // A plain check box never gets narrower than its text; this one may.
    QSizePolicy policy = sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

WrappingCheckBox::WrappingCheckBox(const QString& text, QWidget* parent) : WrappingCheckBox(parent)
{
    setText(text);
}

int WrappingCheckBox::textFlags() const
{
    return int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter)) | Qt::TextWordWrap
           | Qt::TextShowMnemonic;
}

QSize WrappingCheckBox::sizeFor(const QSize& text) const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_CheckBox, &option, text, this).expandedTo(QApplication::globalStrut());
}

int WrappingCheckBox::boxWidth() const
{
    return sizeFor(QSize(0, fontMetrics().height())).width();
}

QSize WrappingCheckBox::textSize(int width) const
{
    if (text().isEmpty())
        return QSize(0, fontMetrics().height());
    return fontMetrics().boundingRect(QRect(0, 0, std::max(width, 1), kUnbounded), textFlags(), text()).size();
}

QSize WrappingCheckBox::sizeHint() const
{
    // One line, as a plain check box asks.
    return sizeFor(textSize(kUnbounded));
}

QSize WrappingCheckBox::minimumSizeHint() const
{
    // As narrow as the longest word.
    int widest = 0;
    const QFontMetrics metrics = fontMetrics();
    for (const QString& word : text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return sizeFor(textSize(widest));
}

bool WrappingCheckBox::hasHeightForWidth() const
{
    return true;
}

int WrappingCheckBox::heightForWidth(int width) const
{
    return sizeFor(textSize(width - boxWidth())).height();
}

void WrappingCheckBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The box beside the first line, drawn as the style draws a check box
    // without text.
    QStyleOptionButton box = option;
    box.text.clear();
    box.rect.setHeight(std::min(height(), sizeFor(QSize(0, fontMetrics().height())).height()));
    box.state &= ~QStyle::State_HasFocus;
    painter.drawControl(QStyle::CE_CheckBox, box);

    // The text where the style puts a check box's label, broken into the
    // lines its size was measured with.
    const QRect contents = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
    const int textWidth = std::max(0, width() - boxWidth());
    const QRect area = QStyle::visualRect(layoutDirection(), rect(),
                                          QRect(QStyle::visualRect(layoutDirection(), rect(), contents).left(), 0,
                                                textWidth, height()));
    style()->drawItemText(&painter, area, textFlags(), option.palette, isEnabled(), text(), QPalette::WindowText);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = QStyle::alignedRect(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter, textSize(textWidth), area)
                         .adjusted(-1, 0, 1, 0);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

bool WrappingCheckBox::hitButton(const QPoint& pos) const
{
    // The whole text answers, not only the part a single line would cover.
    return rect().contains(pos);
}
