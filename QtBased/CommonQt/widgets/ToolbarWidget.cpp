/*
 * Supplies neutral snapshot defaults that a subclass can override.
 */
#include "widgets/ToolbarWidget.h"

ToolbarWidget::ToolbarWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

ToolbarWidget::~ToolbarWidget() = default;

QRect ToolbarWidget::snapshotRect() const
{
    // Origin is zero, unlike geometry(), which is relative to the parent.
    return QRect(0, 0, width(), height());
}

void ToolbarWidget::setSnapshotMode(bool) {}
