// The bench's first steps: finding the gel, the peak overlays, band objects
// by the three methods, and filtering the objects by width with its histogram.
#include "bench/LaneAndBandProto.h"
#include "ui_LaneAndBandProto.h"

#include "bench/CDovraBasedObjectFinder.h"
#include "bench/ObjectFinder.h"
#include "tools/HistogramItem.h"
#include "tools/KeptNumberValidator.h"

#include "bands/BandObjects.h"
#include "detection/GelAreaFinder.h"
#include "image/PeakMap.h"
#include "image/RawImage.h"

#include <qwt_plot.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_marker.h>
#include <qwt_samples.h>

#include <algorithm>

namespace {

// The three readers below differ only in the type they return, and all go through
// KeptNumberValidator::numberOf.
double doubleOf(QLineEdit* edit)
{
    return KeptNumberValidator::numberOf(edit);
}

float floatOf(QLineEdit* edit)
{
    return float(KeptNumberValidator::numberOf(edit));
}

// The cast cuts toward zero and does not round, so a field holding 2.9 counts as 2.
int intOf(QLineEdit* edit)
{
    return int(KeptNumberValidator::numberOf(edit));
}

// The edges are inclusive, hence the minus one: an image of 640 by 480 pixels gives the values 0,
// 479, 639, 0.
OstrelNative::PixelRect wholeImage(const OstrelNative::RawImage& image)
{
    return OstrelNative::PixelRect{0, image.height() - 1, image.width() - 1, 0};
}

// Paints one pixel per flag that holds, later colours over earlier ones.
QPixmap renderPeaks(const OstrelNative::PeakMap& map, const std::vector<std::pair<uint16_t, Qt::GlobalColor>>& flags)
{
    const int w = static_cast<int>(map.columns());
    const int h = static_cast<int>(map.rows());
    // Sizes below 0 are clamped, so a map without an area gives an empty picture.
    QImage overlay(std::max(w, 0), std::max(h, 0), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it must be cleared before only the flagged ones are
    // written.
    overlay.fill(Qt::transparent);
    if (map.hasFlagMap()) {
        std::vector<QRgb> colors;
        for (const auto& flag : flags)
            colors.push_back(QColor(flag.second).rgba());
        for (int y = 0; y < h; ++y) {
            // Format_ARGB32 stores one QRgb per pixel, which is what makes this cast and the index
            // by x valid.
            auto* line = reinterpret_cast<QRgb*>(overlay.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const uint16_t bits = map.flags(x, y);
                if (!bits)
                    continue;
                for (std::size_t k = 0; k < flags.size(); ++k) {
                    // All bits of the wanted flag must be set: a flag of 6 is not met by bits of
                    // 2. The loop goes on after a hit, so the last matching entry of the list
                    // gives the colour.
                    if ((bits & flags[k].first) == flags[k].first)
                        line[x] = colors[k];
                }
            }
        }
    }
    return QPixmap::fromImage(overlay);
}

} // namespace

// ---- gel

void LaneAndBandProto::on_detectGelButton_clicked()
{
    runGuarded([this] { detectGel(); });
    refreshDisplay();
}

// Sets mGelRect by the chosen method. Without an image, the rectangle and the peak map stay as
// they were.
void LaneAndBandProto::detectGel()
{
    OstrelNative::RawImage* image = activeImage();
    if (!image)
        return;
    // The former map is dropped before any method runs, so its flags do not outlive the gel they
    // belonged to. Only findGelGeneral puts a built map in its place.
    mPeakMap = std::make_unique<OstrelNative::PeakMap>(nullptr);
    if (!ui->gel1GroupBox->isChecked()) {
        mGelRect = findGelGeneral(*image);
        return;
    }
    const OstrelNative::GelAreaFinder finder(*image);
    // Methods 0 to 2 share one search. The presets for 0 and 1 run before the fields are read, so
    // what they enter there takes effect, while 2 uses the fields as they stand.
    switch (ui->gelMethodComboBox->currentIndex()) {
    case 0:
    case 1:
    case 2:
        if (ui->gelMethodComboBox->currentIndex() == 0)
            applyOldGelPreset();
        else if (ui->gelMethodComboBox->currentIndex() == 1)
            applyNewGelPreset();
        mGelRect = finder.findBySums(doubleOf(ui->gelWidthLineEdit), doubleOf(ui->gelHeightLineEdit),
                                     doubleOf(ui->dyeFrontHeightLineEdit), doubleOf(ui->fingerOffsetLineEdit));
        break;
    case 3:
        mGelRect = finder.findByVariance(true);
        break;
    case 4:
        mGelRect = finder.findByVariance(false);
        break;
    case 5:
        mGelRect = finder.findByThreshold(doubleOf(ui->dyeFrontHeightLineEdit));
        break;
    // A combo box without a selection reports -1 and lands here, which keeps the former rectangle.
    default:
        break;
    }
}

// Does not search for an edge: it returns the full image as the gel and builds the peak map over
// it, so that the row and column peaks can be shown.
OstrelNative::PixelRect LaneAndBandProto::findGelGeneral(const OstrelNative::RawImage& image)
{
    // The map reads its settings when it is built, so all setters come before build().
    mPeakMap = std::make_unique<OstrelNative::PeakMap>(&image);
    mPeakMap->setStretchContrast(ui->stretchContrastCheckBox_2->isChecked());
    mPeakMap->setMeanRadius(intOf(ui->meanLineEdit_2));
    mPeakMap->setSensitivity(floatOf(ui->sensLineEdit_3));
    mPeakMap->setSizeScale(intOf(ui->sizeScaleLineEdit_3));
    mPeakMap->setNoiseFilter(floatOf(ui->noiseLineEdit_3));
    mPeakMap->setShoulder(floatOf(ui->shoulderLineEdit_3));
    const OstrelNative::PixelRect whole = wholeImage(image);
    mPeakMap->build(whole, OstrelNative::PeakMap::Both, false, true);
    // The map covers the full image, so its overlays start at the image origin and not at the
    // gel's corner.
    renderRowPeaks(*mPeakMap, false);
    renderColumnPeaks(*mPeakMap, false);
    return whole;
}

// The origin flag is shared with renderRowPeaks, and the later call decides it, so both must be
// given the same value for one map.
void LaneAndBandProto::renderColumnPeaks(const OstrelNative::PeakMap& map, bool atGelOrigin)
{
    mPeaksAtGelOrigin = atGelOrigin;
    // The peak comes last in the list, so a pixel that is both an edge and a peak shows green.
    mVerticalPeaksPixmap = renderPeaks(map, {{OstrelNative::PeakMap::ColumnRise, Qt::blue},
                                             {OstrelNative::PeakMap::ColumnFall, Qt::blue},
                                             {OstrelNative::PeakMap::ColumnPeak, Qt::green}});
}

void LaneAndBandProto::renderRowPeaks(const OstrelNative::PeakMap& map, bool atGelOrigin)
{
    mPeaksAtGelOrigin = atGelOrigin;
    mHorizontalPeaksPixmap = renderPeaks(map, {{OstrelNative::PeakMap::RowRise, Qt::cyan},
                                               {OstrelNative::PeakMap::RowFall, Qt::darkCyan},
                                               {OstrelNative::PeakMap::RowPeak, Qt::magenta}});
}

// ---- objects

void LaneAndBandProto::on_detectObjectsButton_clicked()
{
    runGuarded([this] { detectObjects(); });
    refreshDisplay();
}

// Each method fills its own list and leaves the other two alone, so results of several methods can
// stand side by side until filterObjects combines them. The rejected objects are forgotten first,
// even when no image is active.
void LaneAndBandProto::detectObjects()
{
    mDeletedObjects.clear();
    OstrelNative::RawImage* image = activeImage();
    if (!image)
        return;
    switch (ui->objectDectionTabWidget->currentIndex()) {
    case 0: {
        ObjectFinder finder;
        finder.minPixels = static_cast<int32_t>(doubleOf(ui->minPixelsLineEdit));
        finder.maxPixels = static_cast<int32_t>(doubleOf(ui->maxPixelsLineEdit));
        finder.hwRatio = doubleOf(ui->hwRatioLineEdit);
        finder.tHigh1 = doubleOf(ui->tHigh1LineEdit);
        finder.tHigh2 = doubleOf(ui->tHigh2LineEdit);
        finder.tLow1 = doubleOf(ui->tLow1LineEdit);
        finder.tLow2 = doubleOf(ui->tLow2LineEdit);
        finder.sigma1 = doubleOf(ui->sigma1LineEdit);
        finder.sigma2 = doubleOf(ui->sigma2LineEdit);
        // ObjectFinder::findObjects appends, so without this a second click would add to the first
        // result.
        mSarnekObjects.clear();
        finder.findObjects(mGelRect, *image, mSarnekObjects);
        break;
    }
    case 1: {
        CDovraBasedObjectFinder finder;
        mQuorinObjects.clear();
        finder.calculateSensitivity = ui->sensCalCheckBox->isChecked();
        finder.sensitivity = doubleOf(ui->objectSensLineEdit);
        finder.sizeScale = intOf(ui->objectSizeLineEdit);
        finder.noiseFilter = doubleOf(ui->objectFilterLineEdit);
        finder.shoulder = doubleOf(ui->objectShoulderLineEdit);
        finder.findObjects(mGelRect, *image, mQuorinObjects);
        // The field is read back from the finder after the run, so a sensitivity changed there
        // becomes visible. Six significant digits are shown: 0.12345678 appears as 0.123457.
        ui->objectSensLineEdit->setText(QString::number(finder.sensitivity, 'g', 6));
        break;
    }
    case 2:
        findBelvikObjects(*image);
        break;
    default:
        break;
    }
}

// Runs the band finder over the gel, then builds a second peak map with the same settings for
// display.
void LaneAndBandProto::findBelvikObjects(const OstrelNative::RawImage& image)
{
    const bool normalise = ui->stretchContrastCheckBox->isChecked();
    const int radius = intOf(ui->meanLineEdit);
    const float threshold = floatOf(ui->sensLineEdit_2);
    const int sizeScale = intOf(ui->sizeScaleLineEdit_2);
    const float noise = floatOf(ui->noiseLineEdit_2);
    const float shoulder = floatOf(ui->shoulderLineEdit_2);
    const int diskSize = intOf(ui->diskSizeLineEdit);
    const bool split = ui->splitCheckBox->isChecked();
    const bool strict = ui->peaksBetweenInflCheckBox->isChecked();
    // One function sets up both maps, so the overlays cannot drift from the settings used for the
    // search. A new setting belongs here and not at one of the two calls.
    const auto configure = [&](OstrelNative::PeakMap& map) {
        map.setMeanRadius(radius);
        map.setStretchContrast(normalise);
        map.setSensitivity(threshold);
        map.setSizeScale(sizeScale);
        map.setNoiseFilter(noise);
        map.setShoulder(shoulder);
        map.setRequireOrderedEdges(strict);
    };

    OstrelNative::BandObjectsFinder finder(&image);
    configure(finder.peakMap());
    finder.setBackgroundRadius(diskSize);
    finder.setSplitAtGaps(split);
    finder.findObjects(mGelRect);
    mBelvikObjects = finder.objects();

    // The finder's own map is reached through a local object, so the display gets a separate map
    // that lives on in mPeakMap.
    mPeakMap = std::make_unique<OstrelNative::PeakMap>(&image);
    configure(*mPeakMap);
    mPeakMap->build(mGelRect, OstrelNative::PeakMap::Both, false, true);
    // This map was built over mGelRect, so its pixel 0, 0 is the gel's corner and the overlays
    // must be shifted there.
    renderRowPeaks(*mPeakMap, true);
    renderColumnPeaks(*mPeakMap, true);
}

// ---- filtering by width

void LaneAndBandProto::on_filterObjectsButton_clicked()
{
    runGuarded([this] { filterObjects(); });
    refreshDisplay();
}

// Derives the size limits from all chosen lists together, applies them to each list, and redraws
// the histogram with the accepted range.
void LaneAndBandProto::filterObjects()
{
    mDeletedObjects.clear();
    // Pointers to the member lists, so that filter() below receives the lists themselves and not
    // copies.
    std::vector<ObjectList*> chosen;
    if (ui->useQuorinsObjectsCheckBox->isChecked())
        chosen.push_back(&mQuorinObjects);
    if (ui->useSarneksObjectsCheckBox->isChecked())
        chosen.push_back(&mSarnekObjects);
    if (ui->usePeakObjectsCheckBox->isChecked())
        chosen.push_back(&mBelvikObjects);
    ObjectList combined;
    for (const ObjectList* list : chosen)
        combined.insert(combined.end(), list->begin(), list->end());

    OstrelNative::BandObjectsFilter filter;
    // The analysis must come before the filtering and sees the joined list, so that one set of
    // limits holds for every method chosen.
    filter.analyseSizes(combined);
    for (ObjectList* list : chosen) {
        const ObjectList rejected = filter.filter(*list);
        mDeletedObjects.insert(mDeletedObjects.end(), rejected.begin(), rejected.end());
    }

    QwtPlot* plot = ui->histoFrame;
    plot->setCanvasBackground(QBrush(Qt::white));
    // The grid is made once and stays attached; the histogram and its markers are replaced on
    // every run.
    if (!mHistogramGrid) {
        mHistogramGrid = new QwtPlotGrid;
        mHistogramGrid->enableXMin(true);
        mHistogramGrid->enableYMin(true);
        mHistogramGrid->setMajorPen(QPen(Qt::black, 0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
        mHistogramGrid->setMinorPen(QPen(Qt::gray, 0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
        mHistogramGrid->attach(plot);
    }
    // The old drawing goes even if this run yields no histogram, so the plot cannot show the
    // result of an earlier one. The pointer is reset because it is set again only in the branch
    // below.
    if (mHistogramItem) {
        mHistogramItem->detach();
        delete mHistogramItem;
        mHistogramItem = nullptr;
    }
    for (QwtPlotItem* item : mHistogramItems) {
        item->detach();
        delete item;
    }
    // The pointers are dangling after the loop, so the list must be emptied before addRangeMarker
    // fills it again.
    mHistogramItems.clear();

    if (const OstrelNative::SizeHistogram* histogram = filter.histogram()) {
        mHistogramItem = new HistogramItem(QString());
        mHistogramItem->setColor(Qt::darkCyan);
        const uint32_t n = histogram->binCount();
        const float step = static_cast<float>(histogram->maximum() - histogram->minimum()) / static_cast<float>(n);
        QVector<QwtIntervalSample> samples;
        double largestCount = 0.0;
        double lastEnd = 0.0;
        for (uint32_t i = 0; i < n; ++i) {
            // Both ends are computed from the bin number, so errors do not add up and neighbours
            // meet. With a minimum of 10 and a step of 2.5, bin 0 runs from 10 to 12 and bin 1
            // from 12 to 15.
            const auto from = static_cast<uint16_t>(histogram->minimum() + static_cast<int>(static_cast<float>(i) * step));
            const auto to = static_cast<uint16_t>(histogram->minimum() + static_cast<int>(static_cast<float>(i) * step + step));
            const double count = histogram->count(i);
            samples.append(QwtIntervalSample(count, from, to));
            largestCount = std::max(largestCount, count);
            lastEnd = to;
        }
        mHistogramItem->setData(samples);
        mHistogramItem->attach(plot);
        // A step of 0 leaves the spacing of the ticks to Qwt. The highest count and the end of the
        // last bin set the upper limits.
        plot->setAxisScale(QwtPlot::yLeft, 0.0, largestCount, 0);
        plot->setAxisScale(QwtPlot::xBottom, 0.0, lastEnd, 0);
        addRangeMarker(filter.acceptedMinimum());
        addRangeMarker(filter.acceptedMaximum());
    }
    plot->replot();
}

// Draws a vertical red line at x and records it in mHistogramItems, through which the next
// filterObjects call removes it.
void LaneAndBandProto::addRangeMarker(float x)
{
    auto* marker = new QwtPlotMarker;
    marker->setLineStyle(QwtPlotMarker::VLine);
    marker->setXValue(x);
    marker->setLinePen(QPen(Qt::red));
    marker->attach(ui->histoFrame);
    mHistogramItems.push_back(marker);
}
