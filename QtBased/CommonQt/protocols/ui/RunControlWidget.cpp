#include "protocols/ui/RunControlWidget.h"

#include "protocols/ui/ActivationControlWidget.h"
#include "protocols/ui/ImagingControlWidget.h"

RunControlWidget::RunControlWidget(ProtocolWindow* window, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mActivation(new ActivationControlWidget(window, this)),
      mImaging(new ImagingControlWidget(window, this))
{
}

void RunControlWidget::showControls(int) {}

void RunControlWidget::updateProgress() {}

void RunControlWidget::setResultFileName(const QString&) {}
