#include "protocols/ui/RunStatusView.h"

RunStatusView::RunStatusView(QWidget* parent) : QGraphicsView(parent) {}

void RunStatusView::showStates(StateMachine*) {}

void RunStatusView::clear() {}

void RunStatusView::refresh() {}
