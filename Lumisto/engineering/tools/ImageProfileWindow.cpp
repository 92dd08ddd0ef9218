/*
 * Builds the curves and hands them to the plot. buildCurves walks the open documents and calls
 * addProfile four times for each one that has a channel 0 image; addProfile has the static profile
 * sample the pixels, divides by the centre value when asked, and adds the curve. Along the way it
 * widens mMinX and mMaxX, from which onGridBox later spaces its reference lines. Toggling the
 * normalisation throws the curves away and builds them anew, and the export reads back what the
 * plot holds.
 */
#include "tools/ImageProfileWindow.h"
#include "ui_ImageProfileWindow.h"

#include "tools/ToolSupport.h"

#include "FileManager.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "results/Plot.h"
#include "widgets/ApplicationWindow.h"

#include "image/RawImage.h"

#include <qwt_picker_machine.h>
#include <qwt_plot_marker.h>
#include <qwt_plot_picker.h>
#include <qwt_text.h>

#include <QStringList>

#include <algorithm>
#include <cmath>

using OstrelNative::RawImageConstClaim;

namespace {

const Qt::GlobalColor kColors[] = {Qt::red,     Qt::green,   Qt::blue,       Qt::yellow,
                                   Qt::darkRed, Qt::magenta, Qt::darkYellow, Qt::darkGreen};
// Indexed by Kind, so the order must follow the enum: Vertical 0, Horizontal 1, AntiDiagonal 2,
// Diagonal 3.
const char* const kSuffixes[] = {"-v", "-H", "-DA", "-DD"};

// Halves go away from zero on both sides: 2.5 gives 3 and -0.5 gives -1, where a plain floor(v +
// 0.5) would give 0 for the latter.
int roundHalfAway(double v)
{
    return static_cast<int>(v >= 0.0 ? std::floor(v + 0.5) : -std::floor(-v + 0.5));
}

// Integer mean of one row over a column window.
double rowMean(const RawImageConstClaim& claim, int row, int from, int to)
{
    int64_t sum = 0;
    for (int c = from; c <= to; ++c)
        sum += claim.pixel(c, row);
    // The division is done on integers before the cast, so the fraction is dropped: pixels 10 and
    // 11 give 10. The caller must pass from <= to, or the divisor can become zero.
    return static_cast<double>(sum / (to - from + 1));
}

} // namespace

ImageProfileWindow::ImageProfileWindow(ApplicationWindow* app, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , ui(std::make_unique<Ui::ImageProfileWindow>())
    , mApp(ToolSupport::application(app))
{
    ui->setupUi(this);
    setWindowTitle(tr("Image Profile"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(600, 480);
    ui->plot->setCanvasBackground(Qt::white);
    auto* picker = new QwtPlotPicker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPicker::CrossRubberBand,
                                     QwtPicker::ActiveOnly, ui->plot->canvas());
    // The picker selects nothing without a state machine. With this one a selection lasts from
    // press to release, so under ActiveOnly the coordinates show while the button is held.
    picker->setStateMachine(new QwtPickerDragPointMachine);
    picker->setRubberBandPen(QPen(Qt::yellow));
    picker->setTrackerPen(QPen(Qt::black));
    connect(ui->gridCheckBox, &QCheckBox::toggled, this, &ImageProfileWindow::onGridBox);
    connect(ui->normButton, &QPushButton::toggled, this, &ImageProfileWindow::onNormBtn);
    connect(ui->exportButton, &QPushButton::clicked, this, &ImageProfileWindow::onExport);
    buildCurves(false);
}

// Defined here, where the Ui class is complete; the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
ImageProfileWindow::~ImageProfileWindow() = default;

Plot* ImageProfileWindow::plot() const
{
    return ui->plot;
}

// Appends to xs and ys without clearing them, and leaves both as they were when the document has
// no image or the image is empty.
void ImageProfileWindow::profile(const ScanDataItem& document, Kind kind, QVector<double>& xs, QVector<double>& ys)
{
    const ScanImage* image = document.channelImage(0);
    if (!image)
        return;
    const RawImageConstClaim claim(*image->rawImage());
    const int w = claim.width();
    const int h = claim.height();
    if (w <= 0 || h <= 0)
        return;
    const double W = w;
    const double H = h;

    switch (kind) {
    case Diagonal:
    case AntiDiagonal:
        for (int x = 0; x < w; ++x) {
            // The line is stretched to the image's shape, one sample per column. At 200 x 100 and
            // x = 50 the diagonal is at y = 25 and the antidiagonal at 99 - 25 = 74.
            const double y = kind == Diagonal ? x * H / W : (H - 1.0) - x * H / W;
            // Rounding can step just outside: at 200 x 100 and x = 199 the diagonal gives 99.5,
            // hence row 100, and the antidiagonal -0.5, hence row -1.
            const int row = std::clamp(roundHalfAway(y), 0, h - 1);
            const double sample = rowMean(claim, row, std::max(0, x - 10), std::min(x + 10, w - 1));
            // The abscissa is the signed distance from the centre in pixels, negative in the left
            // half. For the diagonal point (50, 25) of a 200 x 100 image it is -sqrt(50² + 25²),
            // about -55.9.
            double distance = std::sqrt((W / 2 - x) * (W / 2 - x) + (H / 2 - y) * (H / 2 - y));
            if (x < W / 2)
                distance = -distance;
            xs.append(distance);
            ys.append(sample);
        }
        break;
    case Horizontal: {
        // Rows of the band that fall outside a low image are left out.
        const int from = std::max(0, static_cast<int>(H / 2 - 10));
        // Both ends belong to the band: a height of 1000 gives rows 490 to 510, 21 in all, while a
        // height of 5 gives rows 0 to 4.
        const int to = std::min(h - 1, static_cast<int>(std::floor(H / 2 + 10)));
        for (int j = 0; j < w; ++j) {
            int64_t sum = 0;
            for (int r = from; r <= to; ++r)
                sum += claim.pixel(j, r);
            xs.append(j - W / 2);
            ys.append(static_cast<double>(sum / (to - from + 1)));
        }
        break;
    }
    case Vertical: {
        const int from = std::max(0, w / 2 - 10);
        const int to = std::min(static_cast<int>(W / 2 + 10), w - 1);
        for (int i = 0; i < h; ++i) {
            xs.append(i - H / 2);
            ys.append(rowMean(claim, i, from, to));
        }
        break;
    }
    }
}

void ImageProfileWindow::buildCurves(bool normalise)
{
    ui->plot->clearCurves();
    FileManager* files = mApp ? mApp->fileManager() : nullptr;
    const int count = files ? files->documentCount() : 0;
    for (int i = 0; i < count; ++i) {
        ScanDataItem* document = files->document(i);
        if (!document || !document->channelImage(0))
            continue;
        // Any value not above zero means "leave the samples alone", so an image whose centre pixel
        // is 0 is drawn unscaled and not divided by zero.
        double normalisation = -1.0;
        if (normalise) {
            const RawImageConstClaim claim(*document->channelImage(0)->rawImage());
            if (claim.width() > 0 && claim.height() > 0)
                normalisation = claim.pixel(claim.width() >> 1, claim.height() >> 1);
        }
        // The colour follows the document's index and is shared by its four curves; the ninth
        // document is red again.
        const QColor color(kColors[i % 8]);
        for (Kind kind : {Diagonal, AntiDiagonal, Horizontal, Vertical})
            addProfile(document->name(), color, normalisation, kind);
    }
    ui->plot->replot();
}

void ImageProfileWindow::addProfile(const QString& name, const QColor& color, double normalisation, Kind kind)
{
    FileManager* files = mApp ? mApp->fileManager() : nullptr;
    ScanDataItem* document = nullptr;
    for (int i = 0; files && i < files->documentCount() && !document; ++i)
        if (files->document(i) && files->document(i)->name() == name)
            document = files->document(i);
    if (!document)
        return;
    QVector<double> xs, ys;
    profile(*document, kind, xs, ys);
    for (double x : xs) {
        mMinX = std::min(mMinX, x);
        mMaxX = std::max(mMaxX, x);
    }
    if (normalisation > 0.0)
        for (double& y : ys)
            y /= normalisation;
    QwtPlotCurve* curve = ui->plot->addCurve(color, xs, ys, name + QLatin1String(kSuffixes[kind]),
                                             QwtPlotCurve::Lines, QwtSymbol::NoSymbol, false);
    // Only the diagonal starts visible. As toggling the normalisation rebuilds the curves, it also
    // brings back this starting choice.
    if (kind != Diagonal)
        ui->plot->showCurve(curve, false);
}

void ImageProfileWindow::onGridBox(bool on)
{
    if (on) {
        ui->plot->showGrid(false);
        const auto addMarker = [this](int k, double x) {
            auto* marker = new QwtPlotMarker;
            marker->setLineStyle(QwtPlotMarker::VLine);
            marker->setXValue(x);
            marker->setLabel(QwtText(QStringLiteral("%1 (%2)").arg(k + 1).arg(x)));
            marker->setLabelAlignment(Qt::AlignLeft | Qt::AlignBottom);
            marker->setLabelOrientation(Qt::Vertical);
            QPen pen(Qt::black, 0, Qt::DashDotLine, Qt::SquareCap, Qt::BevelJoin);
            pen.setCosmetic(true);
            marker->setLinePen(pen);
            marker->attach(ui->plot);
            mMarkers.append(marker);
        };
        for (int k = 0; k <= 14; ++k) {
            // Fifteen steps from the centre to the widest abscissa, mirrored to the left except at
            // 0. With mMaxX = 700 the step is 50, and k = 3 gives lines at 150 and -150, both
            // numbered 4.
            const double x = k * mMaxX / 14.0;
            addMarker(k, x);
            if (x != 0.0)
                addMarker(k, -x);
        }
    } else {
        ui->plot->showGrid(true);
        for (QwtPlotMarker* marker : mMarkers) {
            // The plot must let go of a marker before it is deleted, and the list is emptied
            // afterwards so that no marker is deleted twice.
            marker->detach();
            delete marker;
        }
        mMarkers.clear();
    }
    ui->plot->replot();
}

void ImageProfileWindow::onNormBtn(bool on)
{
    buildCurves(on);
}

void ImageProfileWindow::onExport()
{
    const QList<QwtPlotCurve*> curves = ui->plot->curves();
    QString titles, headers;
    int rows = 0;
    for (const QwtPlotCurve* curve : curves) {
        // Two tabs, because each curve takes an x and a y column; the title stands above its x.
        titles += curve->title().text() + QStringLiteral("\t\t");
        headers += QStringLiteral("x\ty\t");
        rows = std::max(rows, static_cast<int>(curve->dataSize()));
    }
    QStringList lines{titles, headers};
    for (int r = 0; r < rows; ++r) {
        QString line;
        for (const QwtPlotCurve* curve : curves) {
            if (r < static_cast<int>(curve->dataSize())) {
                const QPointF p = curve->sample(r);
                line += QStringLiteral("%1\t%2\t").arg(p.x(), 0, 'f', 5).arg(p.y(), 0, 'f', 5);
            } else {
                // A curve shorter than the longest still fills its two columns with blanks, so the
                // curves to its right stay under their titles.
                line += QStringLiteral("\t\t");
            }
        }
        lines << line;
    }
    ToolSupport::appendTextExport(this, lines);
}
