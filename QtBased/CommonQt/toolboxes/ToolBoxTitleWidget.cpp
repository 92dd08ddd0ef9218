#include "toolboxes/ToolBoxTitleWidget.h"

#include <QFontMetrics>

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>

ToolBoxTitleWidget::ToolBoxTitleWidget(const QString& title, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    mHideButton = new QToolButton(this);
    mHideButton->setObjectName(QStringLiteral("ToolBoxHideButton"));
    mHideButton->setIcon(QIcon(QStringLiteral(":/commonQt/HideDockIcon.png")));
    mHideButton->setToolTip(tr("Hide Tool Box"));

    mTitleLabel = new QLabel(this);
    QFont font = mTitleLabel->font();
    font.setWeight(75);
    mTitleLabel->setFont(font);
    mBasePointSize = font.pointSize();
    mTitleLabel->setMaximumWidth(102);
    // A long title is cut rather than pushing the back button out of the bar.
    mTitleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    mTitleLabel->setAlignment(Qt::AlignCenter);
    setTitle(title);

    mBackButton = new QToolButton(this);
    mBackButton->setObjectName(QStringLiteral("ToolBoxBackButton"));
    mBackButton->setIcon(QIcon(QStringLiteral(":/commonQt/UpArrow.png")));
    mBackButton->setToolTip(tr("Back to Tool Box"));

    auto* bar = new QToolBar(this);
    bar->setIconSize(QSize(20, 20));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->addWidget(mHideButton);
    auto* centre = new QWidget(bar);
    centre->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* centreLayout = new QHBoxLayout(centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    // Centred by its alignment, so the whole width is the title's.
    centreLayout->addWidget(mTitleLabel, 1);
    bar->addWidget(centre);
    bar->addWidget(mBackButton);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);

    connect(mHideButton, &QToolButton::clicked, this, &ToolBoxTitleWidget::hideClicked);
    connect(mBackButton, &QToolButton::clicked, this, &ToolBoxTitleWidget::backClicked);
}

void ToolBoxTitleWidget::setTitle(const QString& text)
{
    mTitle = text;
    mTitleLabel->setText(text);
    QFont font = mTitleLabel->font();
    font.setPointSize(text.size() > 16 ? mBasePointSize - 1 : mBasePointSize);
    // The label is capped in width; a title the system font makes wider than
    // that is set a point smaller at a time rather than cut off.
    while (font.pointSize() > 6 && QFontMetrics(font).horizontalAdvance(text) > mTitleLabel->maximumWidth())
        font.setPointSize(font.pointSize() - 1);
    mTitleLabel->setFont(font);
}

void ToolBoxTitleWidget::setBackButtonEnabled(bool enabled)
{
    mBackButton->setEnabled(enabled);
}
