// The print preview of a document image: fitted to one page, or at its
// physical size over several pages ("Actual Size").
#pragma once

#include "output/PrintPreview.h"

#include <QPointer>

class ApplicationWindow;
class ImagePrintView;

class ImagePrintPreview : public PrintPreview
{
    Q_OBJECT

public:
    ImagePrintPreview(ApplicationWindow* applicationWindow, bool actualSize, QWidget* parent = nullptr);

    bool isActualSize() const { return mActualSize; }

    // A new view of a layout on the application's printer: at actual size
    // only for an image of known physical size, fitted otherwise.
    static ImagePrintView* createView(ApplicationWindow* applicationWindow, bool actualSize, int pageFrame,
                                      int frameStyle, QWidget* parent = nullptr);
    // Whether the active document's image has a physical size to print at.
    static bool canPrintActualSize(ApplicationWindow* applicationWindow);

public slots:
    void onActualSize();

protected:
    void doPrint() override;
    void rebuildView() override;
    PrintView::PrintResult printToCurrentPrinter() override;
    void addPrintActions() override;

private:
    ApplicationWindow* mApplicationWindow;
    bool mActualSize = false;
    QAction* mActualSizeAction = nullptr;
};
