/*
 * Lays out the status text on the left and the flip check box on the right, and reports changes of
 * the box to the window.
 */
#include "protocols/ui/RunStatusLineWidget.h"

#include "protocols/ui/ProtocolWindow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

RunStatusLineWidget::RunStatusLineWidget(ProtocolWindow* window, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mWindow(window)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    mStatus = new QLabel(this);
    layout->addWidget(mStatus);
    layout->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mFlip = new QCheckBox(tr("Horizontal Flip"), this);
    layout->addWidget(mFlip);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Setting the box from code through setHorizontalFlip also reaches the window, but only if the
    // state really changes. Without a window the box just keeps its state.
    if (mWindow)
        connect(mFlip, &QCheckBox::stateChanged, mWindow, &ProtocolWindow::onHorizontalFlip);
}

RunStatusLineWidget::~RunStatusLineWidget() = default;

bool RunStatusLineWidget::isHorizontalFlip() const
{
    return mFlip->isChecked();
}

void RunStatusLineWidget::setStatusText(const QString& text, bool bold)
{
    QFont font = mStatus->font();
    // The weight is set both ways, so a plain text after a bold one is normal again.
    font.setWeight(bold ? 75 : 50);
    mStatus->setFont(font);
    mStatus->setText(text);
}

void RunStatusLineWidget::setFlipVisible(bool visible)
{
    mFlip->setVisible(visible);
}

void RunStatusLineWidget::setHorizontalFlip(bool flip)
{
    mFlip->setChecked(flip);
}
