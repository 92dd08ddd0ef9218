/*
 * Runs the window around a print view: it places and sizes the window, builds the tool bar, passes
 * zoom and paging on to the view and leaves the printing itself to the subclass. Whatever may
 * change the paper (page set-up, or a file chosen in the print dialog) calls rebuildView and then
 * fits the page and updates the page buttons, as both read the new view. PDF output from either
 * way goes through writePdf to PrintView::printPdfFile, which points the printer at the file and
 * calls back printToCurrentPrinter.
 */
#include "output/PrintPreview.h"

#include "document/ScanDataItem.h"
#include "output/PrintTarget.h"
#include "settings/DataFolders.h"
#include "settings/FKSettings.h"
#include "settings/RememberedFolder.h"
#include "settings/SettingsTransaction.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"
#include "widgets/WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A title bar with only the system menu. An X11 window manager draws no title
// bar and no close button for a customized window that does not ask for them,
// which leaves a window that cannot be moved and closes only with Esc; here
// they are asked for, still without minimize and maximize buttons.
constexpr Qt::WindowFlags kPreviewWindowFlags = Qt::Window | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint
                                              | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

} // namespace

// fitToWindow and the add... operations are virtual, but while this constructor runs the versions
// of this class are called. A subclass that overrides them has to call buildToolBar or fitToWindow
// again from its own constructor to see its versions take effect.
PrintPreview::PrintPreview(PrintView* view, QWidget* parent) : QDialog(parent, kPreviewWindowFlags), mView(view)
{
    // Not framed yet: its frame will be as the main window's, whose title
    // bar it keeps clear of, as a window above it would keep those buttons
    // out of reach.
    const QWidget* main = theApplicationWindow;
    const bool framedMain = main && main->isVisible();
    const QRect placed = placedGeometry(FKSettings().printPreviewGeometry(), WindowPlacement::availableAreas(),
                                        framedMain ? WindowPlacement::frameMargins(main) : QMargins(),
                                        framedMain ? WindowPlacement::titleBar(main->frameGeometry(), main->geometry())
                                                   : QRect());
    move(placed.topLeft());
    resize(placed.size());
    // Set before fitToWindow, which scales the page by this size and not by the current one.
    mFitSize = placed.size();
    fitToWindow();

    mToolBar = new QToolBar(this);
    mToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    buildToolBar();

    mLayout = new QVBoxLayout(this);
    mLayout->setContentsMargins(0, 0, 0, 0);
    mLayout->setSpacing(0);
    mLayout->addWidget(mToolBar);
    addView();
    setWindowTitle(tr("Image Print Preview: %1").arg(mView ? mView->title() : QString()));
}

// Deleting the view here also takes it out of its parent's list of children, so it is not deleted
// a second time with the window.
PrintPreview::~PrintPreview()
{
    delete mView;
}

void PrintPreview::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Its first show: the window manager frames it some time after.
    if (!event->spontaneous() && !mFitWatched) {
        // Set once, so that showing the window again after hiding it starts no second watch.
        mFitWatched = true;
        WindowPlacement::watchFrame(this, [this] { return fitFrameToWorkArea(); });
    }
}

// False means the frame is to be judged again: it is not known yet, or the window has just been
// resized. True ends the adjustment.
bool PrintPreview::fitFrameToWorkArea()
{
    const std::optional<WindowPlacement::Framed> framed = WindowPlacement::framed(this);
    if (!framed)
        return false;
    const QRect& work = framed->workArea;
    // Shrinking moves the right and bottom edges alone, so it cannot help a frame whose top-left
    // corner lies outside the work area.
    const QRect& outer = framed->frame;
    // Once whole, the user places and sizes the window.
    if (work.contains(outer) || !work.contains(outer.topLeft()))
        return true;
    // A frame ending at 1929 on a work area ending at 1919 is 10 pixels too wide; an edge inside
    // the area counts as 0, so the window is never enlarged to fill the space.
    const QSize over(std::max(0, outer.right() - work.right()), std::max(0, outer.bottom() - work.bottom()));
    const QSize fitted = (size() - over).expandedTo(minimumSizeHint());
    // Already at its smallest size: without this exit the same resize would be asked for again and
    // again.
    if (fitted == size())
        return true;
    resize(fitted);
    // The page at 80 % of the window the user sees.
    mFitSize = size();
    fitToWindow();
    // Judged again once the window system has the new size.
    return false;
}

QRect PrintPreview::placedGeometry(const QRect& stored, const QList<QRect>& screens, const QMargins& frame,
                                   const QRect& keepClearOf)
{
    // An invalid rectangle means no place is remembered; 800 by 600 at (200, 100) is the first
    // place.
    const QRect wanted = stored.isValid() ? stored : QRect(200, 100, 800, 600);
    if (screens.isEmpty())
        return wanted;
    // The place is the frame's corner, the size the client area's.
    const QRect asStored(wanted.topLeft(), wanted.size().grownBy(frame));
    // Where the user closed it, it opens again.
    if (stored.isValid() && WindowPlacement::wholeOnScreens(asStored, screens))
        return wanted;
    const QRect framed = WindowPlacement::onScreen(asStored, screens, screens.first());
    const QRect clear = WindowPlacement::clearOf(
        framed, keepClearOf, WindowPlacement::areaHolding(framed.topLeft(), screens, screens.first()));
    // The frame added above is taken off again, as the caller sets the client size. With borders
    // of 4 and a title bar of 30, 800 by 600 is placed as 808 by 634 and comes back as 800 by 600
    // if it was not cut down.
    return QRect(clear.topLeft(), clear.size().shrunkBy(frame));
}

// The text has to match exactly, in the current translation and with its ampersand and dots, as in
// "&Print...".
QAction* PrintPreview::action(const QString& text) const
{
    for (QAction* action : mToolBar->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The tool bar owns the action, while the slot runs on this window.
QAction* PrintPreview::addAction(const QString& text, const QString& icon, void (PrintPreview::*slot)())
{
    auto* action = new QAction(text, mToolBar);
    if (!icon.isEmpty())
        action->setIcon(QIcon(icon));
    connect(action, &QAction::triggered, this, slot);
    mToolBar->addAction(action);
    return action;
}

// The groups are virtual, so a subclass can replace one and keep the order and the separators.
void PrintPreview::buildToolBar()
{
    mToolBar->clear();
    addPrintActions();
    mToolBar->addSeparator();
    addZoomActions();
    mToolBar->addSeparator();
    addPageActions();
    addToolBarSpacer();
}

void PrintPreview::addPrintActions()
{
    QAction* printAction = addAction(tr("&Print..."), QStringLiteral(":/commonQt/Print.png"), &PrintPreview::print);
    printAction->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_P));
    addAction(tr("Print to PDF..."), QStringLiteral(":/commonQt/PrintPDF.png"), &PrintPreview::printPDF);
    addAction(tr("Page Setup..."), QStringLiteral(":/commonQt/PageSetup.png"), &PrintPreview::pageSetup);
}

void PrintPreview::addZoomActions()
{
    addAction(tr("Zoom In"), QStringLiteral(":/commonQt/ZoomIn.png"), &PrintPreview::zoomIn);
    addAction(tr("Zoom Out"), QStringLiteral(":/commonQt/ZoomOut.png"), &PrintPreview::zoomOut);
}

void PrintPreview::addPageActions()
{
    mFirstPage = addAction(tr("First Page"), QString(), &PrintPreview::firstPage);
    mFirstPage->setIcon(style()->standardIcon(QStyle::SP_MediaSkipBackward));
    mPreviousPage = addAction(tr("Previous Page"), QString(), &PrintPreview::previousPage);
    mPreviousPage->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    mNextPage = addAction(tr("Next Page"), QString(), &PrintPreview::nextPage);
    mNextPage->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    mLastPage = addAction(tr("Last Page"), QString(), &PrintPreview::lastPage);
    mLastPage->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));
    // Comes after all four buttons exist, as updatePageActions tests the first one alone.
    updatePageActions();
}

void PrintPreview::addToolBarSpacer()
{
    // An expanding spacer takes up the free width, which pushes actions added later to the right
    // end.
    auto* filler = new QWidget(mToolBar);
    auto* fillerLayout = new QHBoxLayout(filler);
    fillerLayout->setContentsMargins(0, 0, 0, 0);
    fillerLayout->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mToolBar->addWidget(filler);
}

// Pages count from 1. On page 1 of 3 the buttons for next and last are enabled; on page 3 those
// for first and previous. Without a view the count is 0 and the four are disabled. Does nothing
// when addPageActions made no buttons.
void PrintPreview::updatePageActions()
{
    if (!mFirstPage)
        return;
    const int count = mView ? mView->pageCount() : 0;
    const int page = mView ? mView->currentPage() : 0;
    mFirstPage->setEnabled(count >= 2 && page >= 2);
    mPreviousPage->setEnabled(count >= 2 && page >= 2);
    mNextPage->setEnabled(count >= 2 && page < count);
    mLastPage->setEnabled(count >= 2 && page < count);
}

void PrintPreview::fitToWindow()
{
    if (!mView || !mView->scene())
        return;
    const QRectF scene = mView->sceneRect();
    // An empty scene would make the divisions below divide by zero.
    if (scene.width() <= 0.0 || scene.height() <= 0.0)
        return;
    // The smaller factor lets both sides fit. A scene of 4000 by 5000 in an 800 by 600 window
    // gives 0.16 and 0.096, so 0.096 is used.
    const double z = std::min(0.8 * mFitSize.width() / scene.width(), 0.8 * mFitSize.height() / scene.height());
    // Replaces the view's transform, so a zoom made with zoomIn or zoomOut is lost.
    mView->setTransform(QTransform::fromScale(z, z));
}

// Has to run before addView puts in a new view. The pointer is cleared, so the other methods see
// that there is no view and the destructor does not delete it again.
void PrintPreview::removeView()
{
    if (!mView)
        return;
    mLayout->removeWidget(mView);
    delete mView;
    mView = nullptr;
}

void PrintPreview::addView()
{
    if (mView)
        mLayout->addWidget(mView);
}

void PrintPreview::print()
{
    doPrint();
}

// When the dialog is cancelled the view stays, with its page and zoom.
void PrintPreview::pageSetup()
{
    if (!mView || mView->printerHolder().pageSetup(this) != QDialog::Accepted)
        return;
    rebuildView();
    updatePageActions();
    fitToWindow();
}

void PrintPreview::printPDF()
{
    const SettingsTransaction settings;
    if (!mView)
        return;
    const ScanDataItem* document = mView->document();
    const QString folder = documentStartFolder(document ? document->fileDirectory() : QString(),
                                               document ? document->fileMedium() : FolderMedium(),
                                               diskLastSaveFolder());
    // Without a document the view's title serves as the suggested file name.
    const QString name = mView->document() ? mView->document()->name() : mView->title();
    const QString suggested = QDir(folder).absoluteFilePath(name);
    const QString fileName =
        Dialogs::getSaveFileName(this, tr("Save PDF File"), suggested, tr("Adobe PDF Files (*.pdf)"));
    if (fileName.isEmpty())
        return;
    // Stored before the file is written, so the folder is remembered even when the writing fails.
    FKSettings().setDiskLastSaveDir(QFileInfo(fileName).absolutePath());
    writePdf(fileName);
}

// False both for a failed and for a stopped print; printPdfFile itself tells the user about a
// failure.
bool PrintPreview::writePdf(const QString& fileName)
{
    if (!mView)
        return false;
    return mView->printPdfFile(fileName, this, [this] { return printToCurrentPrinter(); }) == PrintView::Printed;
}

bool PrintPreview::askPrintDialog(const QString& title)
{
    QPrinter* printer = mView ? mView->printerHolder().printer() : nullptr;
    if (!printer)
        return false;
    // What the dialog may change on the shared printer besides its paper: a
    // file chosen here is for this print only.
    const QPrinter::OutputFormat format = printer->outputFormat();
    const QString outputFile = printer->outputFileName();
    if (!PrintView::showPrintDialog(title, this))
        return false;
    switch (printTarget(printer)) {
    case PrintTarget::File: {
        // Read before the old name is put back, which overwrites it. The format follows the name,
        // because setOutputFileName can change the format as well.
        const QString chosen = printer->outputFileName();
        printer->setOutputFileName(outputFile);
        printer->setOutputFormat(format);
        // The dialog may have changed the paper: the page is laid out anew.
        rebuildView();
        fitToWindow();
        updatePageActions();
        writePdf(chosen);
        // The file has been dealt with by now, written or not; false keeps the caller from
        // printing once more to paper.
        return false;
    }
    case PrintTarget::NoPrinter:
        Dialogs::warning(this, tr("Print Error"), noPrinterText(), QMessageBox::Ok);
        return false;
    case PrintTarget::Queue:
        break;
    }
    return true;
}

// Multiplies the current zoom. One step in and one step out give 1.5 x 0.6667 = 1.00005, so the
// page comes back to practically its old size.
void PrintPreview::zoomIn()
{
    if (mView)
        mView->scale(1.5, 1.5);
}

void PrintPreview::zoomOut()
{
    if (mView)
        mView->scale(0.6667, 0.6667);
}

void PrintPreview::firstPage()
{
    if (mView)
        mView->setCurrentPage(1);
    updatePageActions();
}

// The number is not checked here; the button is disabled on page 1, and updatePageActions renews
// that after the move.
void PrintPreview::previousPage()
{
    if (mView)
        mView->setCurrentPage(mView->currentPage() - 1);
    updatePageActions();
}

void PrintPreview::nextPage()
{
    if (mView)
        mView->setCurrentPage(mView->currentPage() + 1);
    updatePageActions();
}

void PrintPreview::lastPage()
{
    if (mView)
        mView->setCurrentPage(mView->pageCount());
    updatePageActions();
}

// Pairs the frame's corner with the client area's size, as placedGeometry expects. Storing
// geometry() instead would move the window by its frame each time it is opened.
void PrintPreview::storePlace()
{
    FKSettings().setPrintPreviewGeometry(QRect(pos(), size()));
}

// Does not call QDialog::closeEvent, which would end the dialog through done() and store the place
// there too.
void PrintPreview::closeEvent(QCloseEvent* event)
{
    storePlace();
    event->accept();
}

void PrintPreview::done(int result)
{
    // Stored before QDialog::done hides the window, and not for a window that is not on screen.
    if (isVisible())
        storePlace();
    QDialog::done(result);
}
