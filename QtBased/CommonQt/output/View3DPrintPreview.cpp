/*
 * Puts a one-page print of the 3-D view on show and prints it. The picture is drawn while a
 * View3DPrintView is being constructed, so both rebuildView() and doPrint() discard the page on
 * show and build a new one to catch the view as it is now.
 */
#include "output/View3DPrintPreview.h"

#include "output/View3DPrintView.h"
#include "views/View3DWidget.h"

#include <QApplication>

View3DPrintPreview::View3DPrintPreview(ApplicationWindow* applicationWindow, View3DWidget* view, const QString& title,
                                       QWidget* parent)
    : PrintPreview(new View3DPrintView(applicationWindow, view, title, 1), parent),
      mApplicationWindow(applicationWindow), mTitle(title), mView3D(view)
{
    setWindowTitle(tr("3D View Print Preview"));
}

void View3DPrintPreview::rebuildView()
{
    removeView();
    mView = new View3DPrintView(mApplicationWindow, mView3D.data(), mTitle, 1);
    addView();
}

void View3DPrintPreview::doPrint()
{
    if (!askPrintDialog(tr("Print 3D Image")))
        return;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    removeView();
    mView = new View3DPrintView(mApplicationWindow, mView3D.data(), mTitle, 1);
    mView->print(this);
    addView();
    fitToWindow();
    QApplication::restoreOverrideCursor();
}

PrintView::PrintResult View3DPrintPreview::printToCurrentPrinter()
{
    // A page of its own for this print, so the one on show stays in place; it takes pageFrame 0
    // where the preview's pages take 1.
    View3DPrintView view(mApplicationWindow, mView3D.data(), mTitle, 0);
    return view.print();
}
