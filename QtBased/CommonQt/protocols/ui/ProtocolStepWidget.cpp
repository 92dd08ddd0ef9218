/*
 * Keeps the record pointer and step number that pages share; refreshing does nothing unless a page
 * overrides it.
 */
#include "protocols/ui/ProtocolStepWidget.h"

ProtocolStepWidget::ProtocolStepWidget(ProtocolSettings* settings, int step, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mSettings(settings), mStep(step)
{
}

ProtocolStepWidget::~ProtocolStepWidget() = default;

void ProtocolStepWidget::refreshFromSettings()
{
}
