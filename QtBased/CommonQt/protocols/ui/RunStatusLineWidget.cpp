#include "protocols/ui/RunStatusLineWidget.h"

RunStatusLineWidget::RunStatusLineWidget(ProtocolWindow*, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

bool RunStatusLineWidget::isHorizontalFlip() const
{
    return false;
}

void RunStatusLineWidget::setStatusText(const QString&, bool) {}

void RunStatusLineWidget::setFlipVisible(bool) {}
