// The printed pages of a document image (or of the 3-D view) as a graphics
// scene in printer device pixels: the scene holds each page exactly as it is
// printed. Every page has a centred title at the top and a footer at the
// bottom (the date printed, the page number and the document's folder); the
// picture fills the space between. The same object is shown by the print
// preview and prints itself page by page.
//
// The subclasses lay out the pages: fitted to one page, at the image's
// physical size over several pages, or the 3-D view on one page.
#pragma once

#include "output/SmartPrinter.h"

#include <QFont>
#include <QGraphicsView>

#include <functional>
#include <QPointer>
#include <QSize>

class ApplicationWindow;
class ImageParamHelper;
class ImageZoomViewWidget;
class QAbstractGraphicsShapeItem;
class ScanDataItem;
class SceneRendering;

class PrintView : public QGraphicsView
{
    Q_OBJECT

public:
    // How a print ended: pages went out, the print stopped and said why
    // (printer not ready, nothing to print), or the job could not start.
    enum PrintResult { Printed, Stopped, Failed };

    // pageFrame 1 draws the paper's outline (previews); printing hides it.
    PrintView(ApplicationWindow* applicationWindow, int pageFrame, QWidget* parent = nullptr);
    ~PrintView() override;

    virtual int pageCount() const = 0;
    virtual int currentPage() const = 0;
    virtual void setCurrentPage(int page) = 0;
    virtual PrintResult print(QWidget* parent);
    virtual PrintResult print() = 0;
    // Prints into a PDF file that replaces fileName only when it is whole
    // (job: the print to run, this view's own by default). Failed when
    // nothing was replaced; the user is told. The printer gets its output back.
    PrintResult printPdfFile(const QString& fileName, QWidget* parent,
                             const std::function<PrintResult()>& job = std::function<PrintResult()>());
    // Builds the page anew; here only the empty scene.
    virtual void updateScene();
    // The title line; returns the height the title takes (0 for no text).
    virtual double addTitle(const QString& text);
    virtual void setTitle(const QString& text);
    // The size the image is rendered at for the page; (-1, -1) for none.
    virtual QSize imageAreaSize() const;
    // The footer lines; returns the height they take with a gap above them.
    virtual double addFooter(const QString& location, int page, int pageCount);
    virtual void addPageFrame();

    QString title() const { return mTitle; }
    ScanDataItem* document() const;
    SmartPrinter& printerHolder() { return mPrinter; }
    QFont titleFont() const { return mTitleFont; }
    QFont footerFont() const { return mFooterFont; }
    double titleHeight() const { return mTitleHeight; }
    double footerHeight() const { return mFooterHeight; }

    // The print dialog on the shared printer; false when refused or when
    // there is no printer.
    static bool showPrintDialog(const QString& windowTitle, QWidget* parent);

protected:
    // Title, date and folder fonts follow the size of the paper.
    static int titlePointSize(const QRectF& pageRect, int resolution);

    void createSceneRendering();
    void deleteSceneRendering();
    // The bounds of the image with its overlays, in image pixels; the
    // rendering is made first when missing.
    QRectF sceneImageRect();
    // The rendered image (or the part of it a source rectangle gives) on the
    // page at a position and scale; the page area it covers.
    QRectF placeImage(double scaleX, double scaleY, const QPointF& position, const QRectF* source = nullptr);
    // Renders every page into a started print job; the paper outline stays
    // off the paper.
    void renderPage(QPainter* painter);
    void setPageFrameVisible(bool visible);

    ApplicationWindow* mApplicationWindow;
    SmartPrinter mPrinter;
    int mPageFrame;
    QGraphicsScene* mScene = nullptr;
    QFont mTitleFont;
    QFont mFooterFont;
    double mTitleHeight = 0.0;
    double mFooterHeight = 0.0;
    QString mTitle;
    SceneRendering* mSceneRendering = nullptr;
    ImageParamHelper* mRenderParams = nullptr;
    QAbstractGraphicsShapeItem* mPageFrameItem = nullptr;
    QPointer<ScanDataItem> mDocument;
    QPointer<ImageZoomViewWidget> mZoomView;
};
