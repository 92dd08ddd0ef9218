#include "protocols/ui/ActivationControlWidget.h"

ActivationControlWidget::ActivationControlWidget(ProtocolWindow*, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
}

void ActivationControlWidget::reset() {}

void ActivationControlWidget::start() {}

void ActivationControlWidget::stop() {}
