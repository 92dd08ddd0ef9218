#include "protocols/ui/ImagingControlWidget.h"

ImagingControlWidget::ImagingControlWidget(ProtocolWindow*, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
}

void ImagingControlWidget::reset() {}

void ImagingControlWidget::startCountdown(float, const QString&) {}

void ImagingControlWidget::completeProgress() {}

void ImagingControlWidget::hideProgress() {}
