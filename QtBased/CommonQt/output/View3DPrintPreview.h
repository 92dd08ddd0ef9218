// The print preview of a document window's 3-D view.
#pragma once

#include "output/PrintPreview.h"

#include <QPointer>

class ApplicationWindow;
class View3DWidget;

class View3DPrintPreview : public PrintPreview
{
    Q_OBJECT

public:
    View3DPrintPreview(ApplicationWindow* applicationWindow, View3DWidget* view, const QString& title,
                       QWidget* parent = nullptr);

protected:
    void doPrint() override;
    void rebuildView() override;
    PrintView::PrintResult printToCurrentPrinter() override;

private:
    ApplicationWindow* mApplicationWindow;
    QString mTitle;
    // Turns null by itself when the widget is destroyed; a page built after that gets a null view
    // and shows its title without a picture.
    QPointer<View3DWidget> mView3D;
};
