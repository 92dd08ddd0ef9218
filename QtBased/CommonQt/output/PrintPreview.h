// A window that shows a print view with a tool bar for printing, PDF output,
// page set-up, zoom and paging. The window remembers where the user left it,
// however it is closed.
#pragma once

#include "output/PrintView.h"

#include <QDialog>
#include <QList>
#include <QMargins>
#include <QRect>

class QAction;
class QToolBar;
class QVBoxLayout;

class PrintPreview : public QDialog
{
    Q_OBJECT

public:
    // Takes the view.
    PrintPreview(PrintView* view, QWidget* parent = nullptr);
    ~PrintPreview() override;

    PrintView* view() const { return mView; }
    QToolBar* toolBar() const { return mToolBar; }
    // A tool-bar action by its text; null when there is none.
    QAction* action(const QString& text) const;

    // Where a stored geometry (the frame's corner and the client area's size)
    // is put: as stored where its frame, `frame` around the client area, lies
    // whole on an available screen. Otherwise, and for the first place (an
    // invalid `stored`), the frame goes onto the available screen that holds
    // its top-left corner (the first one when none does) and clear of the
    // title bar `keepClearOf`.
    static QRect placedGeometry(const QRect& stored, const QList<QRect>& screens, const QMargins& frame = QMargins(),
                                const QRect& keepClearOf = QRect());

public slots:
    void print();
    void pageSetup();
    void printPDF();
    void zoomIn();
    void zoomOut();
    void firstPage();
    void previousPage();
    void nextPage();
    void lastPage();

protected:
    virtual void doPrint() = 0;
    virtual void rebuildView() = 0;
    // Prints a temporary view without a dialog to the printer as it is set.
    virtual PrintView::PrintResult printToCurrentPrinter() = 0;
    virtual void fitToWindow();
    virtual void addPrintActions();
    virtual void addZoomActions();
    virtual void addPageActions();
    virtual void addToolBarSpacer();

    // Its place is kept however it closes: by its close box or the window
    // menu's Close (a close event) and by Esc (which ends the dialog without one).
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

    // Prints into a PDF file that replaces fileName only when it is whole;
    // tells the user when it could not be written.
    bool writePdf(const QString& fileName);
    // The print dialog with the title. True when the print is to go on to a
    // printer queue; a file chosen in the dialog has then been written, and
    // without any printer the user was told that there is none.
    bool askPrintDialog(const QString& title);

    // Builds the tool bar anew from the add...Actions operations.
    void buildToolBar();
    void removeView();
    void addView();
    void updatePageActions();
    QAction* addAction(const QString& text, const QString& icon, void (PrintPreview::*slot)());

    // Its first place was computed with a frame guessed from the main
    // window's (a maximised one has no borders): once the window system has
    // framed it, the window is made as much smaller as its frame needs to lie
    // whole on the work area, in device pixels. True once it does, or no
    // smaller size would help.
    bool fitFrameToWorkArea();
    void storePlace();
    bool mFitWatched = false;

    QVBoxLayout* mLayout = nullptr;
    PrintView* mView = nullptr;
    QToolBar* mToolBar = nullptr;
    QAction* mFirstPage = nullptr;
    QAction* mPreviousPage = nullptr;
    QAction* mNextPage = nullptr;
    QAction* mLastPage = nullptr;
    // The size the page is fitted to: the remembered window size.
    QSize mFitSize;
};
