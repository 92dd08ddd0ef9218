/*
 * Takes the pixel row under a click and judges how evenly it alternates around its mean.
 * installHandler puts a ChessBoardHandler on the view that is active when the dialog opens; its
 * signal leads to onClickedOnImage, which copies the row, has measureRow find the edges, and fills
 * the text fields, the table of edge distances and a new plot dialog. The view and the marker's
 * scene can go before the dialog, so both are held through QPointer and tested before the tool or
 * the marker is removed.
 */
#include "tools/ChessBoardDialog.h"
#include "ui_ChessBoardDialog.h"

#include "tools/ChessBoardHandler.h"
#include "tools/ToolSupport.h"

#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "results/Plot.h"
#include "results/PlotDialog.h"
#include "views/ImageZoomViewWidget.h"
#include "widgets/ApplicationWindow.h"

#include "image/RawImage.h"
#include "toolkit/ChessBoard.h"

#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QPen>
#include <QTableWidgetItem>

#include <algorithm>
#include <cmath>

ChessBoardDialog::RowMeasure ChessBoardDialog::measureRow(const uint16_t* row, int width)
{
    RowMeasure m;
    if (width <= 0)
        return m;
    int64_t sum = 0;
    for (int i = 0; i < width; ++i)
        sum += row[i];
    // Integer division drops the fraction. A pixel equal to the mean counts as below it, so a row
    // of one single value has no edges.
    m.mean = static_cast<int>(sum / width);
    for (int i = 0; i + 1 < width; ++i) {
        const bool below = row[i] <= m.mean;
        const bool nextBelow = row[i + 1] <= m.mean;
        // An edge is the index of the last pixel before the crossing: the row 0, 0, 10, 10 has
        // mean 5 and its edge at 1.
        if (below != nextBelow)
            m.edges.push_back(i);
    }
    const int n = static_cast<int>(m.edges.size());
    // Fewer than two edges enclose no square; sd and squares then keep their -1.
    if (n < 2)
        return m;
    double s = 0.0, q = 0.0;
    for (int k = 0; k + 1 < n; ++k) {
        const double g = m.edges[k + 1] - m.edges[k];
        s += g;
        q += g * g;
    }
    const double count = n - 1;
    // Standard deviation over all n - 1 gaps; fabs keeps a tiny negative rounding error out of the
    // root.
    m.sd = std::sqrt(std::fabs(q - s * s / count) / count);
    // Only nearly even gaps give a count. The cut squares at both ends are measured in units of
    // the gap next to them: width 100 with edges 9, 29, 49, 69 and 89 gives 4 + 9/20 + 11/20 = 5.
    if (m.sd < 1.5) {
        const double first = m.edges[1] - m.edges[0];
        const double last = m.edges[n - 1] - m.edges[n - 2];
        m.squares = (n - 1) + m.edges[0] / first + (width - m.edges[n - 1]) / last;
    }
    return m;
}

ChessBoardDialog::ChessBoardDialog(ApplicationWindow* app, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , ui(std::make_unique<Ui::ChessBoardDialog>())
    , mApp(ToolSupport::application(app))
{
    ui->setupUi(this);
    setWindowTitle(tr("Box Counter"));
    installHandler();
    setAttribute(Qt::WA_DeleteOnClose);
}

ChessBoardDialog::~ChessBoardDialog()
{
    // A scene deletes its items when it goes, so a marker whose scene is gone must not be deleted
    // again.
    if (mMarker && mMarkerScene)
        delete mMarker;
    // The tool leaves the view it was put on, and only when it is still ours.
    if (mView && mHandler && mView->handler(ChessBoardHandler::kId) == mHandler)
        mView->removeHandler(ChessBoardHandler::kId);
}

ChessBoardHandler* ChessBoardDialog::handler() const
{
    return mHandler;
}

void ChessBoardDialog::installHandler()
{
    DocumentWindow* window = mApp ? mApp->activeDocumentWindow() : nullptr;
    ZoomViewWidget* view = window ? mApp->zoomViewOf(window) : nullptr;
    if (!view)
        return;
    // A tool with this id may still be on the view from an earlier dialog; it makes way for the
    // new one.
    view->removeHandler(ChessBoardHandler::kId);
    mHandler = new ChessBoardHandler;
    mHandler->init(mApp, view, mApp->documentOf(window));
    view->addHandler(mHandler);
    mView = view;
    connect(mHandler, &ChessBoardHandler::clickedOnImage, this, &ChessBoardDialog::onClickedOnImage);
}

void ChessBoardDialog::onClickedOnImage(const QPoint& position)
{
    DocumentWindow* window = mApp ? mApp->activeDocumentWindow() : nullptr;
    auto* view = window ? dynamic_cast<ImageZoomViewWidget*>(mApp->zoomViewOf(window)) : nullptr;
    ScanDataItem* document = window ? mApp->documentOf(window) : nullptr;
    OstrelNative::RawImage* image = view ? view->image() : nullptr;
    if (!image || !document)
        return;
    const QPointF scene = view->mapToScene(position);
    mClickX = static_cast<int>(std::lround(scene.x()));
    mClickY = static_cast<int>(std::lround(scene.y()));
    // Row 0 and rows off the image end here, before the old marker or the fields are touched.
    if (!(0 < mClickY && mClickY < image->height()))
        return;

    if (mMarker && mMarkerScene)
        delete mMarker;
    mMarker = nullptr;
    if (QGraphicsScene* graphicsScene = view->scene()) {
        const int width = document->channelImage(0) ? document->channelImage(0)->width() : image->width();
        // A hairline: one device pixel over the measured row at every zoom.
        mMarker = graphicsScene->addLine(0, mClickY, width, mClickY, QPen(Qt::black, 0));
        mMarkerScene = graphicsScene;
    }

    const int w = image->width();
    std::vector<uint16_t> row(static_cast<std::size_t>(w));
    {
        // The claim lasts just for the copy and has ended before ChessBoard gets the image.
        const OstrelNative::RawImageConstClaim claim(*image);
        std::copy_n(claim.row(mClickY), w, row.begin());
    }
    const RowMeasure m = measureRow(row.data(), w);
    ui->stddevLineEdit->setText(QStringLiteral("%1").arg(m.sd));
    ui->squaresLineEdit->setText(QStringLiteral("%1").arg(m.squares));

    const OstrelNative::ChessBoard board(image);
    ui->cbHLineEdit->setText(QStringLiteral("%1").arg(board.squareSize(mClickY, true)));
    ui->cbVLineEdit->setText(QStringLiteral("%1").arg(board.squareSize(mClickX, false)));

    ui->tableWidget->clear();
    ui->tableWidget->setRowCount(0);
    if (m.edges.size() >= 2) {
        ui->tableWidget->setColumnCount(1);
        ui->tableWidget->setRowCount(static_cast<int>(m.edges.size()) - 1);
        for (std::size_t k = 0; k + 1 < m.edges.size(); ++k)
            ui->tableWidget->setItem(static_cast<int>(k), 0,
                                     new QTableWidgetItem(QString::number(m.edges[k + 1] - m.edges[k])));
    }
    ui->tableWidget->viewport()->update();

    // Each measured click opens another plot. Earlier ones stay until they are closed, and
    // mPlotDialog follows the latest.
    auto* dialog = new PlotDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QVector<double> xs, ys;
    double largest = 0.0;
    for (int i = 0; i < w; ++i) {
        xs.append(i);
        ys.append(row[i]);
        largest = std::max(largest, double(row[i]));
    }
    Plot* plot = dialog->plot();
    plot->addCurve(Qt::green, xs, ys, QStringLiteral("Pixel Values"), QwtPlotCurve::Lines, QwtSymbol::NoSymbol, true);
    plot->addCurve(Qt::red, {0.0, double(w - 1)}, {double(m.mean), double(m.mean)}, QStringLiteral("Average"),
                   QwtPlotCurve::Lines, QwtSymbol::NoSymbol, true);
    for (int e : m.edges)
        plot->addCurve(Qt::blue, {double(e), double(e)}, {0.0, largest}, QStringLiteral("Edge"), QwtPlotCurve::Lines,
                       QwtSymbol::NoSymbol, false);
    dialog->resize(0, 0);
    dialog->show();
    mPlotDialog = dialog;
}
