#include "toolboxes/ToolBoxTitleWidget.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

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
    mTitleLabel->installEventFilter(this);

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
    fitTitleFont();
}

void ToolBoxTitleWidget::fitTitleFont()
{
    QFont font = mTitleLabel->font();
    font.setPointSize(mTitle.size() > 16 ? mBasePointSize - 1 : mBasePointSize);
    // The label is capped in width, and the bar may give it less than that
    // beside its buttons; a title the system font makes wider than the room
    // it has is set a point smaller at a time rather than cut off.
    const int room = mTitleLabel->testAttribute(Qt::WA_Resized)
        ? std::min(mTitleLabel->contentsRect().width(), mTitleLabel->maximumWidth())
        : mTitleLabel->maximumWidth();
    while (font.pointSize() > 6 && QFontMetrics(font).horizontalAdvance(mTitle) > room)
        font.setPointSize(font.pointSize() - 1);
    if (font != mTitleLabel->font())
        mTitleLabel->setFont(font);
}

bool ToolBoxTitleWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mTitleLabel && event->type() == QEvent::Resize)
        fitTitleFont();
    return QWidget::eventFilter(watched, event);
}

void ToolBoxTitleWidget::setBackButtonEnabled(bool enabled)
{
    mBackButton->setEnabled(enabled);
}
