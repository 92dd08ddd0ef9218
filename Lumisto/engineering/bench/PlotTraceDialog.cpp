/*
 * Runs the experiments of the trace window on the curves of its PlotTrace. setTrace reads the
 * pixels along a path into the first curve and keeps the image and the points inside it for the
 * background search. Each button slot passes its work through guarded, which turns the listed
 * errors into a message. The work loops over the copy that curves() returns and uses the shown
 * curves only, so curves added meanwhile are not visited until the next click. Peak and background
 * runs first clear the markers of the run before.
 */
#include "bench/PlotTraceDialog.h"

#include "ui_PlotTraceDialog.h"

#include "bench/PlotTrace.h"
#include "tools/KeptNumberValidator.h"
#include "tools/ToolSupport.h"

#include "image/RawImage.h"
#include "profiles/ProfileBackground.h"
#include "profiles/ProfileBandFinder.h"
#include "system/Exception.h"
#include "toolkit/Profile.h"

#include <qwt_plot_curve.h>

#include <QDebug>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <new>

namespace {

// Threshold below which a trace sample may carry the rolling disk.
constexpr int32_t kBackgroundCeiling = 3686;
// How far above its background a path point may lie and still count as background.
constexpr int kBackgroundMargin = 10;
// Path points this near either end are never listed as background points.
constexpr int kBackgroundEnds = 5;

// Brings a curve back to the 16-bit samples the profile functions take: fractions are dropped,
// negative values and NaN become 0, and larger values stop at 65535.
std::vector<uint16_t> samples16(const QwtPlotCurve* curve)
{
    std::vector<uint16_t> values(curve->dataSize());
    for (size_t i = 0; i < values.size(); ++i) {
        const double y = curve->sample(i).y();
        values[i] = y <= 0.0 || !(y == y) ? 0 : y >= 65535.0 ? 65535 : static_cast<uint16_t>(y);
    }
    return values;
}

// The first x, limited to 16 bits, is the start for curves laid over this one. The size is tested
// first because an empty curve has no sample 0.
uint16_t startOf(const QwtPlotCurve* curve)
{
    const double x = curve->dataSize() ? curve->sample(0).x() : 0.0;
    return x <= 0.0 || !(x == x) ? 0 : x >= 65535.0 ? 65535 : static_cast<uint16_t>(x);
}

QColor randomColor()
{
    QRandomGenerator* random = QRandomGenerator::global();
    // Each factor is at most 32767, so the product stays below 2^30 and fits an unsigned 32-bit
    // value. fromRgb ignores the alpha byte, so the colour is opaque whatever the product holds
    // there.
    return QColor::fromRgb(random->bounded(32768u) * random->bounded(32768u));
}

// Runs a button's work; a profile or library error is shown, not passed on.
void guarded(QWidget* parent, const std::function<void()>& work)
{
    // Work that throws stops where it is, and curves or markers it has already added stay.
    // Exceptions of other types are not caught here.
    try {
        work();
    } catch (const OstrelNative::CError& e) {
        ToolSupport::showError(parent, QString::fromLatin1(e.where));
    } catch (const OstrelNative::Exception& e) {
        ToolSupport::showError(parent, e.message());
    } catch (const std::bad_alloc&) {
        ToolSupport::showError(parent, QObject::tr("Not enough memory."));
    }
}

} // namespace

PlotTraceDialog::PlotTraceDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), ui(new Ui::PlotTraceDialog)
{
    // The fields used below exist only after setupUi, which also connects the on_..._clicked slots
    // by their names. Renaming a button or its slot breaks that link without a compile error.
    ui->setupUi(this);
    setWindowTitle(tr("Plot Trace Dialog"));
    // The dialog frees itself on closing, so it has to be created with new, and a pointer kept to
    // it dangles after that.
    setAttribute(Qt::WA_DeleteOnClose);
    // A parameter text its reader does not take is never run as 0: the field
    // shows again what it last took.
    // The band finder keeps these in single precision.
    for (QLineEdit* field : {ui->sensLineEdit, ui->noiseLineEdit, ui->shoulderLineEdit})
        new KeptNumberValidator(field, KeptNumberValidator::Single);
    for (QLineEdit* field : {ui->tangentLineEdit, ui->windowLineEdit, ui->diskSizeLineEdit})
        new KeptNumberValidator(field, KeptNumberValidator::Whole);
    // The band finder keeps its slope window in a byte: 256 would run as 0.
    new KeptNumberValidator(ui->sizeScaleLineEdit, KeptNumberValidator::Whole, 0.0,
                            std::numeric_limits<uint8_t>::max());
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::close);
}

PlotTraceDialog::~PlotTraceDialog()
{
    // This frees only the struct of widget pointers; the widgets are children of the dialog and go
    // with it.
    delete ui;
}

PlotTrace* PlotTraceDialog::plot() const
{
    return ui->plot;
}

// Keeps the image pointer without owning it and adds a curve to those already plotted. A null
// image plots nothing, and as mImage is then null too, removeBackground leaves the path part out.
void PlotTraceDialog::setTrace(const OstrelNative::RawImage* image, const OstrelNative::PixelRect& area,
                               const std::vector<OstrelNative::IntPoint>& points)
{
    mImage = image;
    mArea = area;
    mPoints = points;
    if (!image)
        return;
    std::vector<float> values;
    std::vector<OstrelNative::IntPoint> inside;
    {
        // The claim is held only while pixels are read and ends with this block, before any
        // plotting.
        OstrelNative::RawImageConstClaim claim(*image);
        for (const OstrelNative::IntPoint& p : points) {
            if (p.x < 0 || p.y < 0 || p.x >= image->width() || p.y >= image->height())
                continue;
            values.push_back(claim.pixel(p.x, p.y));
            inside.push_back(p);
        }
    }
    // From here on mPoints holds only points inside the image, so removeBackground can read their
    // pixels without testing the bounds again.
    mPoints = inside;
    if (values.empty())
        return;
    // Only the first point's x is used; later samples follow one step apart whatever their own x.
    // A vertical path of 100 points at column 40 is plotted from 40 to 139.
    const int32_t x0 = inside.front().x;
    ui->plot->addCurve(QColor(255, 0, 0), values, static_cast<uint16_t>(std::min(x0, 65535)),
                       QStringLiteral("Trace 1"));
}

void PlotTraceDialog::on_invertButton_clicked()
{
    guarded(this, [this] { ui->plot->invertCurves(); });
}

void PlotTraceDialog::on_derivativeButton_clicked()
{
    guarded(this, [this] { ui->plot->addDerivatives(int(KeptNumberValidator::numberOf(ui->tangentLineEdit))); });
}

void PlotTraceDialog::on_windowButton_clicked()
{
    guarded(this, [this] { ui->plot->addMovingAverages(int(KeptNumberValidator::numberOf(ui->windowLineEdit))); });
}

void PlotTraceDialog::on_findPeakButton_clicked()
{
    guarded(this, [this] { findPeaks(); });
}

void PlotTraceDialog::on_cprofileButton_clicked()
{
    guarded(this, [this] { fitBestPeak(); });
}

void PlotTraceDialog::on_backgroundButton_clicked()
{
    guarded(this, [this] { removeBackground(); });
}

// Runs the band finder on each shown curve and marks each band's peak, with the centre of its
// Gaussian where there is one. The parameters are read once, so they are the same for all curves
// of a click.
void PlotTraceDialog::findPeaks()
{
    PlotTrace* plot = ui->plot;
    plot->clearMarkers();
    OstrelNative::BandFinderParameters parameters;
    parameters.sensitivity = float(KeptNumberValidator::numberOf(ui->sensLineEdit));
    // The field's validator holds this number to 255, so the cast to a byte loses nothing.
    parameters.sizeScale = static_cast<uint8_t>(KeptNumberValidator::numberOf(ui->sizeScaleLineEdit));
    parameters.minimumHeight = 0.0f;
    parameters.noiseFilter = float(KeptNumberValidator::numberOf(ui->noiseLineEdit));
    parameters.shoulder = float(KeptNumberValidator::numberOf(ui->shoulderLineEdit));
    parameters.normalizeSensitivity = false;
    parameters.bandLimit = false;
    parameters.removeShadow = ui->shadowCheckBox->isChecked();
    parameters.bandLimitCount = 0;

    for (QwtPlotCurve* curve : plot->curves()) {
        if (!curve->isVisible() || curve->dataSize() == 0)
            continue;
        std::vector<uint16_t> values = samples16(curve);
        // The traces are taken as 12-bit: the floor never rises above 4096.
        uint16_t low = 4096, high = 0;
        for (const uint16_t v : values) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
        // The curve is moved down to its own floor. Samples from 300 to 2300 become 0 to 2000,
        // while high keeps the 2300 found before the move. As low starts at 4096, a curve lying
        // wholly above that is lowered by 4096 only, and no subtraction can go below 0.
        for (uint16_t& v : values)
            v = static_cast<uint16_t>(v - low);

        OstrelNative::BandFinderScale scale;
        scale.gain = 1.0f;
        scale.unit = 1.0f;
        scale.dataMaximum = high;
        scale.saturationLevel = 0;
        scale.options = OstrelNative::BandFinderGaussianFit;
        const OstrelNative::FoundBandListPtr bands = OstrelNative::find_bands_by_slope(
            values.data(), static_cast<int32_t>(values.size()), parameters, scale);
        if (!bands)
            continue;
        const int32_t x0 = startOf(curve);
        for (int i = 0; i < bands->count(); ++i) {
            // One colour per band, so that a peak and its Gaussian centre can be told as a pair.
            const QColor color = randomColor();
            plot->addMarker(QStringLiteral("Peak"), bands->bands[static_cast<size_t>(i)].peak, color);
            // The list of fits may be shorter than the list of bands, so the index is checked
            // before it is used.
            if (static_cast<size_t>(i) < bands->gaussians.size()) {
                const OstrelNative::BandGaussian& fit = bands->gaussians[static_cast<size_t>(i)];
                plot->addMarker(QStringLiteral("Gauss"), fit.centre, color);
                qDebug() << "center " << fit.centre + x0 << "sigma " << fit.width << "err " << fit.error;
            }
        }
    }
    plot->replot();
}

// Takes trial peaks from FindPeaks and refines them together with FitGaussians, then marks the
// refined positions. Heights and widths serve the fit only and are not shown. A curve without a
// peak is passed over.
void PlotTraceDialog::fitBestPeak()
{
    PlotTrace* plot = ui->plot;
    plot->clearMarkers();
    for (QwtPlotCurve* curve : plot->curves()) {
        if (!curve->isVisible() || curve->dataSize() == 0)
            continue;
        const std::vector<uint16_t> values = samples16(curve);
        const int32_t n = static_cast<int32_t>(values.size());
        // The profile is indexed from 0 and not from the curve's first x, so the positions found
        // are offsets, which is what addMarker takes.
        const OstrelNative::CProfile trace(0, n - 1, values.data(), "Trace", 0);
        std::unique_ptr<OstrelNative::CProfile> positions, heights, widths;
        bool found = false;
        trace.FindPeaks(positions, heights, widths, found, 100.0, 100);
        if (!found)
            continue;
        std::unique_ptr<OstrelNative::CProfile> refined, refinedHeights, refinedWidths;
        // This inner catch keeps a fit that failed but still left positions. If refined is empty
        // there is nothing to mark, and the error goes on to guarded, which ends the loop for the
        // remaining curves too.
        try {
            trace.FitGaussians(*positions, true, *heights, true, *widths, true, refined, refinedHeights,
                               refinedWidths, 0.001);
        } catch (const OstrelNative::CError&) {
            // A refinement that did not converge hands back the trial peaks.
            if (!refined)
                throw;
        }
        for (int32_t i = refined->first(); i <= refined->last(); ++i)
            plot->addMarker(QStringLiteral("Peak"), (*refined)[i], randomColor());
    }
    // Without a replot the markers would wait for the next unrelated redraw.
    plot->replot();
}

// Adds a rolling-disk background to each shown curve, then searches the traced path itself for
// points near its own background. Since the added curves are shown, another click computes
// backgrounds of those as well.
void PlotTraceDialog::removeBackground()
{
    PlotTrace* plot = ui->plot;
    plot->clearMarkers();
    const int32_t radius = int(KeptNumberValidator::numberOf(ui->diskSizeLineEdit));
    for (QwtPlotCurve* curve : plot->curves()) {
        if (!curve->isVisible() || curve->dataSize() == 0)
            continue;
        const std::vector<uint16_t> values = samples16(curve);
        const int32_t n = static_cast<int32_t>(values.size());
        std::vector<uint16_t> background(values.size());
        // A result other than 0 means there is no baseline to draw, and the loop goes on with the
        // next curve.
        if (OstrelNative::rollingDiskBaseline(background.data(), values.data(), n, kBackgroundCeiling, radius,
                                              OstrelNative::kRollingDiskProfileOptions)
            != 0)
            continue;
        const uint16_t x0 = startOf(curve);
        plot->addCurve(curve->pen().color(), std::vector<float>(background.begin(), background.end()), x0,
                       curve->title().text() + QStringLiteral(" BKG"));

        // The points of the traced path that lie on the path's own background.
        if (!mImage || mPoints.size() <= 2 * kBackgroundEnds)
            continue;
        // The path is read from the image again, so its values are the original pixels even after
        // the curves have been inverted.
        std::vector<uint16_t> path(mPoints.size());
        {
            OstrelNative::RawImageConstClaim claim(*mImage);
            for (size_t j = 0; j < mPoints.size(); ++j)
                path[j] = claim.pixel(mPoints[j].x, mPoints[j].y);
        }
        std::vector<uint16_t> pathBackground(path.size());
        // The ceiling follows the image's own depth: a maximum of 4095 gives 3685 and one of 65535
        // gives 58981.
        const int32_t ceiling = static_cast<int32_t>(0.9 * mImage->maxValue());
        if (OstrelNative::rollingDiskBaseline(pathBackground.data(), path.data(), static_cast<int32_t>(path.size()),
                                              ceiling, radius, OstrelNative::kRollingDiskProfileOptions)
            != 0)
            continue;
        // With 11 points only index 5 is tested. A point of 209 over a background of 200 is
        // marked; one of 210 is not, as the difference must stay below 10. The addCurve call above
        // has set the plot's left end to x0, so taking x0 off here puts the marker at the point's
        // image x.
        for (size_t j = kBackgroundEnds; j + kBackgroundEnds < path.size(); ++j)
            if (static_cast<int>(path[j]) - static_cast<int>(pathBackground[j]) < kBackgroundMargin)
                plot->addMarker(QStringLiteral("S"), mPoints[j].x - x0, QColor(0, 0, 255));
    }
    plot->replot();
}
