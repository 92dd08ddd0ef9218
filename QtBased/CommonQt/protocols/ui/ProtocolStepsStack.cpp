#include "protocols/ui/ProtocolStepsStack.h"

ProtocolStepsStack::ProtocolStepsStack(ProtocolWindow*, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

void ProtocolStepsStack::refreshCurrentPage() {}

void ProtocolStepsStack::showStep(ProtocolWindow::EProtocolStep) {}

void ProtocolStepsStack::setStepEnabled(ProtocolWindow::EProtocolStep, bool) {}
