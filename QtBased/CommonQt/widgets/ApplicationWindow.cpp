/*
 * Ties the global pointer to the window's lifetime: the window built last holds it, and destroying
 * an earlier one leaves it pointing at the newer.
 */
#include "widgets/ApplicationWindow.h"

ApplicationWindow* theApplicationWindow = nullptr;

ApplicationWindow::ApplicationWindow(QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags)
{
    theApplicationWindow = this;
}

ApplicationWindow::~ApplicationWindow()
{
    // Nobody may reach a destroyed window through the pointer.
    if (theApplicationWindow == this)
        theApplicationWindow = nullptr;
}

ScanDataItem* ApplicationWindow::documentOf(DocumentWindow* window) const
{
    Q_UNUSED(window);
    return nullptr;
}
