/*
 * Puts a blue, underlined text label in a row, with an icon label before it once a picture is set,
 * and reports a mouse release by emitting labelClicked with itself, so that one slot can tell
 * several links apart.
 */
#include "widgets/LinkedTextLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>

LinkedTextLabel::LinkedTextLabel(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    mLayout = new QHBoxLayout(this);
    mLayout->setContentsMargins(0, 0, 0, 0);
    mTextLabel = new QLabel(this);
    QPalette palette = mTextLabel->palette();
    // Every colour group is set, so the text stays blue in an inactive window and when disabled.
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        palette.setColor(static_cast<QPalette::ColorGroup>(group), QPalette::WindowText, Qt::blue);
    mTextLabel->setPalette(palette);
    QFont font = mTextLabel->font();
    font.setUnderline(true);
    mTextLabel->setFont(font);
    mLayout->addWidget(mTextLabel);
    // Takes the spare width, so the text stays beside its icon.
    mLayout->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
}

void LinkedTextLabel::setText(const QString& text)
{
    setCursor(Qt::PointingHandCursor);
    mTextLabel->setText(text);
}

QString LinkedTextLabel::text() const
{
    return mTextLabel->text();
}

void LinkedTextLabel::setIcon(const QPixmap& picture)
{
    // Until the first call iconLabel() is null; later calls only swap the picture.
    if (!mIconLabel) {
        mIconLabel = new QLabel(this);
        mLayout->insertWidget(0, mIconLabel);
    }
    mIconLabel->setPixmap(picture);
}

void LinkedTextLabel::mouseReleaseEvent(QMouseEvent*)
{
    emit labelClicked(this);
}
