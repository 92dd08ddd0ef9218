// A stacked widget is as large as its largest page, shown or not, so a narrow
// page sits in the room of the widest one. These make a stack take the size
// of the page it shows: the hidden pages ignore their size in both
// directions, the shown one keeps its own size policy.
#pragma once

class QStackedWidget;

// Sizes the stack after the page it shows now (pages added since are included).
void fitStackToCurrentPage(QStackedWidget* stack);
// Sizes the stack after the page it shows now and after every page change.
void followCurrentPageSize(QStackedWidget* stack);
