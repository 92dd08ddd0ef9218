/*
 * Composes a printed page as a graphics scene measured in the printer's pixels and renders it to a
 * painter. Title and footer return the height they take, which leaves the caller the room for the
 * picture; placeImage draws that from a scene rendering made on first use and kept until it is
 * deleted or created anew. The printer belongs to the application window and is shared, so
 * printPdfFile points it at a file for one job and then restores it.
 */
#include "output/PrintView.h"

#include "document/ScanDataItem.h"
#include "output/DocImageParamHelper.h"
#include "output/GraphicsPageText.h"
#include "output/PdfSaveFile.h"
#include "output/SceneRendering.h"
#include "output/ToolkitPrintDialog.h"
#include "views/ImageZoomViewWidget.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QLocale>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace {

// Without an application window there is no printer either, and the view gets no title or footer
// font.
QPrinter* sharedPrinter(ApplicationWindow* window)
{
    return window ? window->printer() : nullptr;
}

} // namespace

PrintView::PrintView(ApplicationWindow* applicationWindow, int pageFrame, QWidget* parent)
    : QGraphicsView(parent), mApplicationWindow(applicationWindow), mPrinter(sharedPrinter(applicationWindow)),
      mPageFrame(pageFrame)
{
    // The view is tied to the document window that is active now; a later change of window does
    // not affect it.
    if (mApplicationWindow) {
        if (DocumentWindow* window = mApplicationWindow->activeDocumentWindow()) {
            mDocument = mApplicationWindow->documentOf(window);
            mZoomView = qobject_cast<ImageZoomViewWidget*>(mApplicationWindow->zoomViewOf(window));
        }
    }
    // Without a document no scene is made here, which is why the methods that add items test for
    // one. The call names this class, as a subclass's version cannot run yet from here.
    if (mDocument)
        PrintView::updateScene();

    const QRectF page = mPrinter.pageRect();
    if (mPrinter.printer() && page.width() >= 1.0 && page.height() >= 1.0) {
        const int size = titlePointSize(page, mPrinter.printer()->resolution());
        QFont title(QStringLiteral("Arial"), size, QFont::Normal, false);
        QFont footer(QStringLiteral("Arial"), size - 2, QFont::Normal, false);
        // Bound to the printer, so that the point sizes are resolved at its resolution and not at
        // the screen's.
        mTitleFont = QFont(title, mPrinter.printer());
        mFooterFont = QFont(footer, mPrinter.printer());
    }
    setScene(mScene);
}

// The rendering goes first, while the document's controllers it is registered with can still be
// reached through it; the scene is detached from the view before it is deleted.
PrintView::~PrintView()
{
    deleteSceneRendering();
    setScene(nullptr);
    delete mScene;
}

// Goes by the page in inches. 4800 by 6600 pixels at 600 dpi are 8 by 11 inches and give 12
// points; a width of 13 inches gives 16, and a side under 5 inches gives 8. The constructor makes
// the footer 2 points smaller. An unknown resolution counts as 1 to avoid dividing by zero.
int PrintView::titlePointSize(const QRectF& pageRect, int resolution)
{
    const double r = resolution > 0 ? resolution : 1;
    if (pageRect.width() / r < 5.0 || pageRect.height() / r < 5.0)
        return 8;
    if (pageRect.width() / r > 12.0)
        return 16;
    return 12;
}

ScanDataItem* PrintView::document() const
{
    return mDocument.data();
}

PrintView::PrintResult PrintView::print(QWidget*)
{
    return print();
}

void PrintView::updateScene()
{
    if (!mScene)
        mScene = new QGraphicsScene(this);
}

QSize PrintView::imageAreaSize() const
{
    return QSize(-1, -1);
}

void PrintView::setTitle(const QString& text)
{
    mTitle = text;
}

// Returns twice the height of the text, which leaves a blank line's worth of space below it, or 0
// when no title is added.
double PrintView::addTitle(const QString& text)
{
    mTitleHeight = 0.0;
    if (text.isEmpty() || !mScene)
        return 0.0;
    const QRectF page = mPrinter.pageRect();
    auto* item = new GraphicsPageText(text, mTitleFont, mPrinter.printer());
    if (item->boundingRect().width() >= page.width()) {
        const QFontMetricsF metrics(mTitleFont, mPrinter.printer());
        item->setPlainText(metrics.elidedText(text, Qt::ElideRight, static_cast<int>(page.width())));
    }
    // Centred after the text may have been shortened, as that changes its width.
    item->setPos(page.x() + page.width() / 2.0 - item->boundingRect().width() / 2.0, page.y() + 1.0);
    mScene->addItem(item);
    mTitleHeight = 2.0 * item->boundingRect().height();
    return mTitleHeight;
}

double PrintView::addFooter(const QString& location, int page, int pageCount)
{
    mFooterHeight = 0.0;
    if (!mScene)
        return 0.0;
    const QRectF area = mPrinter.pageRect();
    const double bottom = area.y() + area.height();
    const QString date = QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    auto* printed = new GraphicsPageText(tr("Printed: %1").arg(date), mFooterFont, mPrinter.printer());
    auto* pageText =
        new GraphicsPageText(tr("Page %1 of %2").arg(page).arg(pageCount), mFooterFont, mPrinter.printer());
    const double lineHeight = pageText->boundingRect().height();
    mFooterHeight += lineHeight;
    printed->setPos(area.x() + 1.0, bottom - mFooterHeight);
    pageText->setPos(area.x() + area.width() - pageText->boundingRect().width() - 1.0, bottom - mFooterHeight);
    mScene->addItem(printed);
    mScene->addItem(pageText);
    if (!location.isEmpty()) {
        auto* where = new GraphicsPageText(tr("Location: %1").arg(location), mFooterFont, mPrinter.printer());
        // Shortened in the middle, so that both the start and the end of the location stay
        // readable.
        if (where->boundingRect().width() >= area.width()) {
            const QFontMetricsF metrics(mFooterFont, mPrinter.printer());
            where->setPlainText(metrics.elidedText(location, Qt::ElideMiddle, static_cast<int>(area.width())));
        }
        mFooterHeight += where->boundingRect().height();
        where->setPos(area.x() + 1.0, bottom - mFooterHeight);
        mScene->addItem(where);
    }
    mFooterHeight += lineHeight / 2.0;
    return mFooterHeight;
}

void PrintView::addPageFrame()
{
    // Cleared first, so that no pointer to an earlier page's frame is kept when none is added now.
    mPageFrameItem = nullptr;
    if (mPageFrame != 1 || !mScene)
        return;
    // Drawn around the whole paper, not the printable page that the other items are placed on.
    auto* frame = new QGraphicsRectItem(mPrinter.paperRect());
    // A hairline: the outline stays thin however far the preview zooms in.
    frame->setPen(QPen(Qt::black, 0));
    mScene->addItem(frame);
    mPageFrameItem = frame;
}

void PrintView::setPageFrameVisible(bool visible)
{
    if (mPageFrameItem)
        mPageFrameItem->setVisible(visible);
}

// Replaces an existing rendering, so it may be called repeatedly. The rendering is given the
// parameter helper and the document, and without a document there is none.
void PrintView::createSceneRendering()
{
    deleteSceneRendering();
    if (!mDocument)
        return;
    mRenderParams = new DocImageParamHelper(mDocument.data(), mZoomView.data());
    const QSize size = imageAreaSize();
    mSceneRendering = new SceneRendering(mRenderParams, mDocument.data(), size.width(), size.height(), false, false);
}

void PrintView::deleteSceneRendering()
{
    // The scene goes first: it unregisters from the document's controllers.
    delete mSceneRendering;
    // Cleared so that sceneImageRect and placeImage create a new one when they next need it.
    mSceneRendering = nullptr;
    delete mRenderParams;
    mRenderParams = nullptr;
}

// Creates the rendering on demand; the rectangle is empty when there is no document.
QRectF PrintView::sceneImageRect()
{
    if (!mSceneRendering)
        createSceneRendering();
    return mSceneRendering ? mSceneRendering->itemsBoundingRect() : QRectF();
}

// Returns the rectangle the picture covers on the page, with an empty size when nothing could be
// placed. With a source only that part of the image is drawn.
QRectF PrintView::placeImage(double scaleX, double scaleY, const QPointF& position, const QRectF* source)
{
    if (!mSceneRendering)
        createSceneRendering();
    if (!mSceneRendering || !mScene)
        return QRectF(position, QSizeF());
    // The picture is drawn at the scale it is placed at on the page (device
    // pixels), never finer than the image item; the renderer draws it coarser
    // still where it would hold too many pixels.
    const double placed = std::max(scaleX, scaleY);
    const double s = placed > 0.0 ? std::min(mSceneRendering->scale(), placed) : mSceneRendering->scale();
    QPointF reached;
    const QPixmap picture =
        source ? mSceneRendering->render(s, s, *source, &reached) : mSceneRendering->renderPixmap(s, s, &reached);
    // The scales reached are divisors below, so zero or less has to be turned away here.
    if (picture.isNull() || reached.x() <= 0.0 || reached.y() <= 0.0)
        return QRectF(position, QSizeF());
    auto* item = new QGraphicsPixmapItem(picture);
    item->setTransformationMode(Qt::SmoothTransformation);
    // Below the default level of 0, so text and frame stay on top whatever the order they are
    // added in.
    item->setZValue(-1.0);
    item->setPos(position);
    // Makes up for a picture drawn coarser than asked. An image 1000 wide, placed at 0.5 but drawn
    // at 0.25, is 250 pixels wide; the factor 2 brings it to the intended 500.
    const double fx = scaleX / reached.x();
    const double fy = scaleY / reached.y();
    item->setTransform(QTransform::fromScale(fx, fy));
    mScene->addItem(item);
    return QRectF(position, QSizeF(picture.width() * fx, picture.height() * fy));
}

// Needs a scene. The page's corner is moved to the painter's origin at the same size, so one scene
// unit stays one printer pixel. The frame is hidden meanwhile, as it marks the paper's edge in the
// preview and does not belong in print.
void PrintView::renderPage(QPainter* painter)
{
    const QRectF page = mPrinter.pageRect();
    setPageFrameVisible(false);
    mScene->render(painter, QRectF(0.0, 0.0, page.width(), page.height()), page, Qt::KeepAspectRatio);
    setPageFrameVisible(true);
}

// Works on the application window's printer, not on a view's, so what the user accepts holds for
// later prints too unless the caller puts it back.
bool PrintView::showPrintDialog(const QString& windowTitle, QWidget* parent)
{
    QPrinter* printer = sharedPrinter(theApplicationWindow);
    if (!printer)
        return false;
    ToolkitPrintDialog dialog(printer, parent);
    dialog.setWindowTitle(windowTitle);
    return Dialogs::exec(dialog) == QDialog::Accepted;
}

PrintView::PrintResult PrintView::printPdfFile(const QString& fileName, QWidget* parent,
                                               const std::function<PrintResult()>& job)
{
    // Written beside the target and put in its place only when whole, so a
    // failed print (a full disk) never leaves half a file or spoils an old one.
    PdfSaveFile pdf(fileName);
    // Stands when the file cannot be opened: the job is then skipped and the failure is reported
    // below.
    PrintResult result = Failed;
    if (pdf.open()) {
        mPrinter.printToFile(pdf.partialFileName());
        result = job ? job() : print();
        // Back to the printer's own output whatever happened.
        mPrinter.restoreSettings(false);
    }
    // Called whatever the result was. For a print that did not end as Printed it marks the save as
    // failed, so the target keeps its old content. A clean print still counts as failed if the
    // file turns out incomplete.
    if (pdf.commit(result == Printed))
        return Printed;
    // A stopped print gets no warning, unlike a failed one.
    if (result == Stopped)
        return Stopped;
    Dialogs::warning(parent, tr("Print Error"), tr("Unable to save '%1'.").arg(fileName) + QLatin1Char('\n') + pdf.errorString(),
                     QMessageBox::Ok);
    return Failed;
}
