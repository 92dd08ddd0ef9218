/*
 * Measures how each pixel changed between two neighbouring rows of the cooking list and blanks the
 * later image where the change passes a limit. A new index runs computeHistogram, which fills
 * mDifferences, draws the bins and writes a proposed threshold into the edit field; filter then
 * reads both and shows mResult. The Filter button runs only this second half, on the differences
 * already stored. Both ways go through guarded, which turns library exceptions into messages.
 */
#include "tools/DiffDialog.h"

#include "tools/CookingDialog.h"
#include "tools/HistogramItem.h"
#include "tools/KeptNumberValidator.h"
#include "tools/ToolSupport.h"

#include "document/ScanDataItem.h"
#include "document/ScanImage.h"

#include "image/DovraImageFilter.h"
#include "image/RawImage.h"
#include "system/Exception.h"

#include <qwt_plot.h>
#include <qwt_plot_grid.h>
#include <qwt_samples.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

OstrelNative::RawImage* rawImageOf(const ScanDataItem* document)
{
    ScanImage* image = document ? document->channelImage(0) : nullptr;
    return image ? image->rawImage() : nullptr;
}

// 100 bins of 0.01 starting at −0.5 reach 0.5, so kBins, the width and the lower bound have to
// change together.
constexpr float kBinWidth = 0.01f;
constexpr float kLowest = -0.5f;

} // namespace

DiffDialog::DiffDialog(CookingDialog* cooking, ApplicationWindow* mainWindow, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , mCooking(cooking)
    , mMainWindow(mainWindow)
{
    mPlot = new QwtPlot(this);
    mPlot->setCanvasBackground(Qt::white);
    mPlot->setTitle(tr("Histogram"));
    auto* grid = new QwtPlotGrid;
    grid->enableXMin(true);
    grid->enableYMin(true);
    grid->setMajorPen(QPen(Qt::black, 0, Qt::DotLine));
    grid->setMinorPen(QPen(Qt::gray, 0, Qt::DotLine));
    grid->attach(mPlot);
    mHistogram = new HistogramItem(QString());
    mHistogram->setColor(Qt::darkCyan);

    mIndexBox = new QSpinBox(this);
    mIndexBox->setMinimum(1);
    // The index names the later image of a pair: three rows allow 1 (rows 0 and 1) and 2 (rows 1
    // and 2). With fewer than two rows the box stays at 1 and computeHistogram reports the lack.
    mIndexBox->setMaximum(std::max(1, cooking->rowCount() - 1));
    mIndexBox->setValue(1);
    mThresholdEdit = new QLineEdit(this);
    // The threshold is compared in single precision.
    mThreshold = new KeptNumberValidator(mThresholdEdit, KeptNumberValidator::Single);
    auto* filterButton = new QPushButton(tr("Filter"), this);
    auto* closeButton = new QPushButton(tr("Close"), this);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Index"), this));
    row->addWidget(mIndexBox);
    row->addSpacerItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(new QLabel(tr("Threshold"), this));
    row->addWidget(mThresholdEdit);
    row->addWidget(filterButton);
    row->addSpacerItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mPlot);
    layout->addLayout(row);

    connect(mIndexBox, QOverload<int>::of(&QSpinBox::valueChanged), this, &DiffDialog::onIndexChanged);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(filterButton, &QPushButton::clicked, this, &DiffDialog::onFilter);
    // Runs last because it writes to the plot, the histogram and the threshold field set up above.
    updateHistogram();
}

DiffDialog::~DiffDialog()
{
    // The cooking view may still show the filtered image.
    if (mCooking)
        mCooking->releaseDocument(mResult.get());
    // The plot is a child widget that outlives this body and deletes items still attached to it.
    // Detaching first prevents a second delete, and deleting here also covers a histogram that was
    // never attached.
    mHistogram->detach();
    delete mHistogram;
}

QSize DiffDialog::sizeHint() const
{
    return QSize(600, 400);
}

QSize DiffDialog::minimumSizeHint() const
{
    return QSize(600, 400);
}

void DiffDialog::onIndexChanged(int index)
{
    mIndex = index;
    updateHistogram();
}

std::array<int, DiffDialog::kBins> DiffDialog::binCounts(const std::vector<float>& differences)
{
    std::array<int, kBins> counts{};
    for (float v : differences) {
        // Undefined changes (an earlier pixel of 0) and both bounds stay out.
        if (!(v > kLowest && v < -kLowest))
            continue;
        // A change of 0.123 gives 0.623 / 0.01 = 62.3, hence bin 62, which covers 0.12 to 0.13. A
        // value just under 0.5 can round up to 100 in single precision, so the top is held at 99.
        int bin = static_cast<int>((v + 0.5f) / kBinWidth);
        if (bin >= kBins)
            bin = kBins - 1;
        ++counts[size_t(bin)];
    }
    return counts;
}

float DiffDialog::proposeThreshold(const std::array<int, kBins>& counts)
{
    // Walks up from the lowest bin. With 60000 in bin 50 and 30000 in bin 51 the quotient 0.5
    // stops it at k = 51, giving 0.51 − 0.5 − 0.02 = −0.01. If no bin above 20000 is followed by
    // such a fall, k ends at 100 and the proposal is 0.48.
    int previous = counts[0];
    int k = 1;
    for (; k < kBins; ++k) {
        // An empty neighbour says nothing about the peak's edge.
        if (previous > 20000 && double(counts[size_t(k)]) / double(previous) < 0.7)
            break;
        previous = counts[size_t(k)];
    }
    return float(k) * kBinWidth + kLowest - 0.02f;
}

void DiffDialog::updateHistogram()
{
    guarded([this] {
        if (computeHistogram())
            filter();
    });
}

bool DiffDialog::computeHistogram()
{
    if (mIndex < 1 || mIndex >= mCooking->rowCount()) {
        ToolSupport::showError(this, tr("The comparison needs two images in the list."));
        return false;
    }
    ScanDataItem* earlier = mCooking->documentAt(mIndex - 1);
    ScanDataItem* later = earlier ? mCooking->documentAt(mIndex) : nullptr;
    const OstrelNative::RawImage* a = rawImageOf(earlier);
    const OstrelNative::RawImage* b = rawImageOf(later);
    if (!a || !b)
        return false;
    if (a->width() != b->width() || a->height() != b->height()) {
        ToolSupport::showError(this, tr("The two images differ in size."));
        return false;
    }
    const std::vector<uint16_t> first = ToolSupport::copyPixels(*a);
    const std::vector<uint16_t> second = ToolSupport::copyPixels(*b);
    // Sized for every pair: a pair of another size reads and writes only its own pixels.
    mDifferences.assign(first.size(), 0.0f);
    // 1000 falling to 800 gives 0.2. An earlier pixel of 0 yields −infinity or NaN; neither is
    // greater than a finite threshold, so filter does not blank such pixels.
    for (size_t i = 0; i < first.size(); ++i)
        mDifferences[i] = float((double(first[i]) - double(second[i])) / double(first[i]));

    const std::array<int, kBins> counts = binCounts(mDifferences);
    int maxCount = 0;
    QVector<QwtIntervalSample> samples;
    for (int k = 0; k < kBins; ++k) {
        maxCount = std::max(maxCount, counts[size_t(k)]);
        samples.append(QwtIntervalSample(counts[size_t(k)], float(k) * kBinWidth + kLowest,
                                         float(k + 1) * kBinWidth + kLowest));
    }
    mHistogram->setData(samples);
    mHistogram->attach(mPlot);
    mPlot->setAxisScale(QwtPlot::yLeft, 0, maxCount);
    mPlot->setAxisScale(QwtPlot::xBottom, kLowest, -kLowest);
    mPlot->replot();
    // Set before filter runs, since filter takes its threshold from this field. A number typed for
    // the previous pair is replaced.
    mThresholdEdit->setText(QString::number(double(proposeThreshold(counts)), 'f', 3));
    return true;
}

void DiffDialog::onFilter()
{
    guarded([this] { filter(); });
}

void DiffDialog::guarded(const std::function<void()>& work)
{
    // A library failure (the median refuses images under 10 rows or columns)
    // is the user's to read, not the end of the program.
    try {
        work();
    } catch (const OstrelNative::Exception& error) {
        ToolSupport::showError(this, error.message());
    } catch (const std::exception& error) {
        ToolSupport::showError(this, QString::fromLocal8Bit(error.what()));
    }
}

bool DiffDialog::filter()
{
    const OstrelNative::RawImage* image = rawImageOf(mCooking->documentAt(mIndex));
    if (!image)
        return false;
    const size_t count = size_t(image->width()) * size_t(image->height());
    // The differences belong to the last computed pair, so the image now at this index must have
    // as many pixels.
    if (count != mDifferences.size()) {
        ToolSupport::showError(this, tr("The two images differ in size."));
        return false;
    }
    OstrelNative::RawImage* target = rawImageOf(mResult.get());
    if (!target || target->width() != image->width() || target->height() != image->height()) {
        // The view lets go of the old document before the assignment below destroys it. While the
        // size stays the same, the document is reused and only its pixels are overwritten.
        if (mResult)
            mCooking->releaseDocument(mResult.get());
        mResult = std::make_unique<ScanDataItem>(QStringLiteral("Diff Image"));
        mResult->addChannel(ScanImage::newScanImage(image->width(), image->height(), 65535, true));
        target = rawImageOf(mResult.get());
    }
    target->copyPixels(*image);
    const float threshold = float(mThreshold->number());
    {
        OstrelNative::RawImageClaim claim(*target);
        uint16_t* pixels = claim.data();
        for (size_t i = 0; i < count; ++i) {
            if (threshold < mDifferences[i])
                pixels[i] = 0;
        }
        // The median runs after the blanking, so a single isolated zero can vanish again. Rows are
        // passed before columns.
        OstrelNative::DovraImageFilter median(pixels, uint32_t(image->height()), uint32_t(image->width()));
        median.mMedian(2, nullptr);
    }
    // The claim on the pixels has ended with the block above before the view is given the
    // document.
    mCooking->showDocument(mResult.get());
    return true;
}
