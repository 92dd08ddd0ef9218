/*
 * Builds the single page: title, footer, page frame and a picture of the 3-D view. updateScene()
 * does the work, taking the picture's pixel size from renderSize() and then scaling and centring
 * it in the space between title and footer. The constructor runs it once, so a new object already
 * holds the page that print() draws through renderPage().
 */
#include "output/View3DPrintView.h"

#include "views/View3DWidget.h"

#include <QGraphicsPixmapItem>
#include <QPainter>

#include <algorithm>
#include <cmath>

View3DPrintView::View3DPrintView(ApplicationWindow* applicationWindow, View3DWidget* view, const QString& title,
                                 int pageFrame, QWidget* parent)
    : PrintView(applicationWindow, pageFrame, parent), mView(view), mPageTitle(title)
{
    if (!mScene)
        PrintView::updateScene();
    setScene(mScene);
    setTitle(title);
    updateScene();
}

// The side with the smaller page-to-viewport ratio sets the size and the other follows from the
// aspect. For a viewport of 800 x 400 on a page of 4800 x 6600 at resolution 600, 6 is below 16.5,
// so the width is 150 / 600 * 4800 = 1200 and the height 1200 / 2 = 600.
QSize View3DPrintView::renderSize(const QSizeF& viewport, const QSizeF& page, double resolution)
{
    // The negated comparisons refuse a NaN as well as zero and negative values.
    if (!(viewport.width() > 0.0) || !(viewport.height() > 0.0) || !(resolution > 0.0))
        return QSize();
    const double aspect = viewport.width() / viewport.height();
    double u = 0.0, v = 0.0;
    if (page.width() / viewport.width() < page.height() / viewport.height()) {
        u = std::trunc(150.0 / resolution * page.width());
        v = std::trunc(u / aspect);
    } else {
        v = std::trunc(150.0 / resolution * page.height());
        u = std::trunc(aspect * v);
    }
    // Far above any page; an absurd page gives no picture rather than a huge one.
    if (!(u >= 1.0 && v >= 1.0 && u <= 20000.0 && v <= 20000.0))
        return QSize();
    return QSize(static_cast<int>(u), static_cast<int>(v));
}

void View3DPrintView::updateScene()
{
    if (!mScene)
        return;
    mScene->clear();
    // clear() deletes the scene's items, so the pointer kept to one of them must go too. The
    // rectangle and size stay empty on each early return below.
    mPageFrameItem = nullptr;
    mPlacedRect = QRectF();
    mRenderedSize = QSize();
    mScene->setSceneRect(mPrinter.paperRect());
    const double title = addTitle(mPageTitle);
    const double footer = addFooter(QString(), 1, 1);
    addPageFrame();
    if (!mView || !mPrinter.printer())
        return;

    const QRectF page = mPrinter.pageRect();
    const QSize size = renderSize(QSizeF(mView->viewportWidth, mView->viewportHeight), page.size(),
                                  mPrinter.printer()->resolution());
    if (size.isEmpty())
        return;
    const double areaWidth = page.width() - 2.0;
    const double areaHeight = page.height() - title - footer - 2.0;
    const double sx = areaWidth / size.width();
    const double sy = areaHeight / size.height();
    // The smaller factor makes the whole picture fit, and the slack on the other axis is halved to
    // centre it. A 400 x 400 picture in an area of 1000 x 800 has factors 2.5 and 2, so it is
    // drawn 800 wide and moved 100 to the right.
    const double scale = std::min(sx, sy);
    QPointF origin(page.x() + 1.0, page.y() + title);
    if (sy < sx)
        origin.rx() += (areaWidth - size.width() * scale) / 2.0;
    else
        origin.ry() += (areaHeight - size.height() * scale) / 2.0;

    // The page is white behind the relief whatever the view shows on screen.
    const QColor background = mView->background;
    mView->background = Qt::white;
    const QImage picture = mView->renderOffscreen(size);
    // Restored before the null test, so that a picture that could not be drawn also leaves the
    // view with its own colour.
    mView->background = background;
    if (picture.isNull())
        return;
    mRenderedSize = size;
    auto* item = new QGraphicsPixmapItem(QPixmap::fromImage(picture));
    item->setTransformationMode(Qt::SmoothTransformation);
    item->setPos(origin);
    item->setScale(scale);
    mScene->addItem(item);
    mPlacedRect = QRectF(origin, QSizeF(size.width() * scale, size.height() * scale));
}

PrintView::PrintResult View3DPrintView::print()
{
    if (!mScene || !mPrinter.printer())
        return Stopped;
    QPainter* painter = mPrinter.beginPainting();
    if (!painter->isActive()) {
        mPrinter.endPainting();
        return Failed;
    }
    renderPage(painter);
    bool failed = mPrinter.printer()->printerState() == QPrinter::Error;
    // endPainting() stands first in the expression so that it runs even when the printer has
    // already reported an error.
    failed = !mPrinter.endPainting() || failed;
    return failed ? Failed : Printed;
}
