#include "protocols/ui/StepSelectorWidget.h"

StepSelectorWidget::StepSelectorWidget(ProtocolWindow*, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

void StepSelectorWidget::setDefaultProtocolMode(bool) {}

void StepSelectorWidget::selectStep(ProtocolWindow::EProtocolStep) {}

void StepSelectorWidget::onStepStateChanged(ProtocolWindow::EProtocolStep, bool) {}
