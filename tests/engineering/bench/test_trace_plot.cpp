// The bench's trace plot and its trace window.
#include "ScriptedDialogs.h"

#include "bench/PlotTrace.h"
#include "bench/PlotTraceDialog.h"

#include "image/RawImage.h"

#include <qwt_plot_curve.h>
#include <qwt_plot_marker.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Gives n values starting at base and rising by step, so the last is base + step * (n - 1):
// ramp(201) runs from 0 to 200. The constant slope lets the tests work out derivatives and means
// by hand.
std::vector<float> ramp(int n, float step = 1.0f, float base = 0.0f)
{
    std::vector<float> values(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        values[static_cast<size_t>(i)] = base + step * i;
    return values;
}

// Copies the y values out in sample order, so a result taken before the plot is changed can still
// be compared with the curve afterwards.
std::vector<double> ysOf(const QwtPlotCurve* curve)
{
    std::vector<double> ys;
    for (size_t i = 0; i < curve->dataSize(); ++i)
        ys.push_back(curve->sample(i).y());
    return ys;
}

// Titles come in the order the plot keeps its curves, hidden ones included, so one comparison
// checks the number, names and order of the curves.
QStringList titlesOf(const PlotTrace& plot)
{
    QStringList titles;
    for (const QwtPlotCurve* curve : plot.curves())
        titles << curve->title().text();
    return titles;
}

TEST(PlotTrace, EveryCurveRaisesTheTopOfTheRangeByATenth)
{
    PlotTrace plot;
    plot.addCurve(Qt::red, ramp(201), 20, "A");
    EXPECT_DOUBLE_EQ(plot.xMin(), 20.0);
    // The range ends one past the last sample: 201 samples from x = 20 end at x = 220, and the
    // maximum is 221.
    EXPECT_DOUBLE_EQ(plot.xMax(), 221.0);
    EXPECT_DOUBLE_EQ(plot.yMin(), 0.0);
    EXPECT_DOUBLE_EQ(plot.yMax(), 220.0);
    plot.addCurve(Qt::green, ramp(201), 20, "B");
    // The raise works on the top already reached, not on the new curve's own maximum: 200 becomes
    // 220 with the first curve, then 220 becomes 242, although the second curve also peaks at 200.
    EXPECT_DOUBLE_EQ(plot.yMax(), 242.0);
    EXPECT_EQ(plot.axisScaleDiv(QwtPlot::yLeft).upperBound(), 242.0);
    EXPECT_EQ(plot.curves()[0]->sample(0).x(), 20.0);
    EXPECT_TRUE(plot.curves()[1]->isVisible());
}

TEST(PlotTrace, InvertingTwiceGivesTheValuesBackForHiddenCurvesToo)
{
    PlotTrace plot;
    plot.addCurve(Qt::red, ramp(30, 100.0f), 5, "A");
    plot.addCurve(Qt::blue, ramp(10, 7.0f, 50.0f), 9, "B");
    plot.showCurve(plot.curves()[1], false);
    // Both sets of values must be taken before the first inversion, as they are the reference for
    // the state after the second. B is hidden by now and has to come back just the same.
    const std::vector<double> a = ysOf(plot.curves()[0]), b = ysOf(plot.curves()[1]);

    plot.invertCurves();
    ASSERT_EQ(plot.curves().size(), 2);
    // Inversion takes each value from 4096, so sample 3 of A, which is 300, becomes 3796.
    EXPECT_DOUBLE_EQ(plot.curves()[0]->sample(3).y(), 4096.0 - 300.0);
    plot.invertCurves();
    ASSERT_EQ(titlesOf(plot), QStringList({"A", "B"}));
    // Exact equality is fair here: the samples are small whole numbers, which float and double
    // hold without rounding, so 4096 - (4096 - v) gives v again.
    EXPECT_EQ(ysOf(plot.curves()[0]), a);
    EXPECT_EQ(ysOf(plot.curves()[1]), b);
    EXPECT_EQ(plot.curves()[1]->sample(0).x(), 9.0);
    EXPECT_EQ(plot.curves()[1]->pen().color(), QColor(Qt::blue));
}

TEST(PlotTrace, DerivedCurvesComeOnlyFromShownCurvesAndKeepTheOthers)
{
    PlotTrace plot;
    plot.addCurve(Qt::red, ramp(40, 3.0f), 10, "A");
    plot.addCurve(Qt::blue, ramp(40), 0, "B");
    plot.showCurve(plot.curves()[1], false);

    plot.addDerivatives(3);
    // One call adds both the first and the second derivative of A, and none for the hidden B. The
    // assertion also guards the indexes 2 and 3 used below.
    ASSERT_EQ(titlesOf(plot), QStringList({"A", "B", "A_D", "A_D_D"}));
    // A ramp of step 3 has slope 3 everywhere and no curvature.
    for (const double y : ysOf(plot.curves()[2]))
        EXPECT_NEAR(y, 3.0, 1e-4);
    for (const double y : ysOf(plot.curves()[3]))
        EXPECT_NEAR(y, 0.0, 1e-3);
    // A derived curve takes its colour and its first x from its source, even at the second step.
    EXPECT_EQ(plot.curves()[3]->pen().color(), QColor(Qt::red));
    EXPECT_EQ(plot.curves()[3]->sample(0).x(), 10.0);

    plot.addMovingAverages(5);
    // The three shown curves each get one; the hidden one none.
    EXPECT_EQ(titlesOf(plot), QStringList({"A", "B", "A_D", "A_D_D", "A_W", "A_D_W", "A_D_D_W"}));
}

TEST(PlotTrace, MovingAverageLengthsAndStart)
{
    struct Case
    {
        int samples;
        int window;
        int means; // -1: no curve
    };
    // A window that fits gives samples - window means, but at least one: 20 samples with window 5
    // give 15, while 10 with window 10 still give 1. A window longer than the data, or of length
    // 0, adds no curve.
    for (const Case c : {Case{10, 10, 1}, Case{11, 10, 1}, Case{20, 5, 15}, Case{5, 6, -1}, Case{5, 0, -1}}) {
        PlotTrace plot;
        plot.addCurve(Qt::red, ramp(c.samples, 2.0f), 7, "A");
        plot.addMovingAverages(c.window);
        SCOPED_TRACE(testing::Message() << c.samples << " samples, window " << c.window);
        if (c.means < 0) {
            EXPECT_EQ(plot.curves().size(), 1);
            continue;
        }
        ASSERT_EQ(plot.curves().size(), 2);
        const QwtPlotCurve* means = plot.curves()[1];
        EXPECT_EQ(static_cast<int>(means->dataSize()), c.means);
        // The means start half a window into the source, by integer division: window 5 puts the
        // first at 7 + 2 = 9, window 10 at 7 + 5 = 12.
        EXPECT_EQ(means->sample(0).x(), 7.0 + c.window / 2);
        // The mean of 2j .. 2(j + w - 1) is 2j + w - 1.
        for (size_t j = 0; j < means->dataSize(); ++j)
            EXPECT_FLOAT_EQ(means->sample(j).y(), 2.0f * j + c.window - 1);
    }
}

// A document-free image whose pixel (x, y) is value(x, y).
std::unique_ptr<OstrelNative::RawImage> imageOf(int width, int height, const std::function<uint16_t(int, int)>& value)
{
    auto image = OstrelNative::createRawImage(OstrelNative::ImageSize{width, height}, 65535);
    // The claim is made on the image itself, not on the pointer that owns it. It ends when the
    // function returns, while the image lives on in the returned pointer.
    OstrelNative::RawImageClaim claim(*image);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            claim.row(y)[x] = value(x, y);
    return image;
}

// Both ends are included, so rowPath(0, 99, 2) gives 100 points; x0 greater than x1 gives an empty
// path.
std::vector<OstrelNative::IntPoint> rowPath(int x0, int x1, int y)
{
    std::vector<OstrelNative::IntPoint> points;
    for (int x = x0; x <= x1; ++x)
        points.push_back({x, y});
    return points;
}

// The button is looked up by object name, which must belong to a QPushButton of this dialog, since
// findChild returns null for any other name.
void click(PlotTraceDialog& dialog, const char* button)
{
    dialog.findChild<QPushButton*>(button)->click();
}

TEST(PlotTraceDialog, PlotsTheImageAlongThePathAndShowsItsForm)
{
    const auto image = imageOf(60, 20, [](int x, int y) { return static_cast<uint16_t>(100 * x + y); });
    // Made with new because the dialog carries WA_DeleteOnClose: close() at the end of the test
    // makes Qt delete it, which a dialog on the stack would not survive.
    auto* dialog = new PlotTraceDialog;
    // The rectangle holds first and last pixel indexes, not sizes: columns 0 to 59 and rows 19 to
    // 0. By the image's formula, point (5, 3) reads 503 and (7, 4) reads 704.
    dialog->setTrace(image.get(), OstrelNative::PixelRect{0, 19, 59, 0}, {{5, 3}, {6, 3}, {7, 4}, {80, 4}});
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), "Plot Trace Dialog");
    EXPECT_EQ(dialog->sizeHint(), QSize(600, 400));
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_FALSE(dialog->grab().isNull());
    for (const char* name : {"invertButton", "derivativeButton", "windowButton", "findPeakButton", "cprofileButton",
                             "backgroundButton", "closeButton"})
        EXPECT_TRUE(dialog->findChild<QPushButton*>(name)) << name;
    EXPECT_EQ(dialog->findChild<QLineEdit*>("diskSizeLineEdit")->text(), "35");

    ASSERT_EQ(dialog->plot()->curves().size(), 1);
    const QwtPlotCurve* trace = dialog->plot()->curves()[0];
    EXPECT_EQ(trace->title().text(), "Trace 1");
    EXPECT_EQ(trace->pen().color(), QColor(255, 0, 0));
    // The point past the image's right edge is not read.
    EXPECT_EQ(ysOf(trace), std::vector<double>({503, 603, 704}));
    EXPECT_EQ(trace->sample(0).x(), 5.0);
    dialog->close();
}

TEST(PlotTraceDialog, PeakButtonsMarkOneBandOnceAndNothingOnAFlatTrace)
{
    // A Gaussian band at x = 40 on a floor above 4096: the floor subtracted
    // is 4096, never the trace's own minimum.
    const auto band = imageOf(100, 5, [](int x, int) {
        return static_cast<uint16_t>(6000 + 20000 * std::exp(-std::pow((x - 40) / 4.0, 2)));
    });
    const auto flat = imageOf(100, 5, [](int, int) { return uint16_t(3000); });
    ScriptedDialogs dialogs;
    for (const bool banded : {true, false}) {
        PlotTraceDialog dialog;
        dialog.setTrace(banded ? band.get() : flat.get(), OstrelNative::PixelRect{0, 4, 99, 0}, rowPath(0, 99, 2));
        click(dialog, "findPeakButton");
        // The count after the first press is the reference for the second, which must replace the
        // markers rather than add to them.
        const int found = dialog.plot()->markers().size();
        click(dialog, "findPeakButton");
        EXPECT_EQ(dialog.plot()->markers().size(), found) << "pressed twice";
        if (banded) {
            ASSERT_GE(found, 2);
            EXPECT_EQ(dialog.plot()->markers()[0]->label().text(), "Peak");
            EXPECT_NEAR(dialog.plot()->markers()[0]->xValue(), 40.0, 2.0);
        } else {
            EXPECT_EQ(found, 0);
        }

        // The profile's marker takes the place of those from the peak search: at least two were
        // there on the band, and exactly one is left.
        click(dialog, "cprofileButton");
        if (banded) {
            // A Gaussian without a floor term settles a little beside the band.
            ASSERT_EQ(dialog.plot()->markers().size(), 1);
            EXPECT_NEAR(dialog.plot()->markers()[0]->xValue(), 40.0, 5.0);
        } else {
            EXPECT_EQ(dialog.plot()->markers().size(), 0);
        }

        // Hidden, the trace takes part in neither.
        dialog.plot()->showCurve(dialog.plot()->curves()[0], false);
        // The band's marker from the previous click must also be gone after these two, not merely
        // have no new one beside it.
        click(dialog, "findPeakButton");
        click(dialog, "cprofileButton");
        EXPECT_EQ(dialog.plot()->markers().size(), 0);
    }
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST(PlotTraceDialog, AProfileErrorIsShownAndTheWindowStays)
{
    // Two spikes with a zero between them: the only peak candidate has
    // height 0, which the profile's peak finder refuses with an error.
    const auto image = imageOf(20, 1, [](int x, int) { return uint16_t(x == 2 || x == 4 ? 10 : 0); });
    ScriptedDialogs dialogs;
    PlotTraceDialog dialog;
    dialog.setTrace(image.get(), OstrelNative::PixelRect{0, 0, 19, 0}, rowPath(0, 19, 0));
    click(dialog, "cprofileButton");
    // An assertion, because the next lines read the first message and would run past the end of an
    // empty list.
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].title, "Error");
    EXPECT_EQ(dialogs.messages()[0].text, "FindPeaks() in CProfile");
    EXPECT_EQ(dialog.plot()->markers().size(), 0);
}

TEST(PlotTraceDialog, BackgroundAddsACurveAndMarksThePathWhereItLiesOnIt)
{
    // A band at x = 30 on a flat floor: the floor points are background,
    // the band's are not, and the five points at either end never count.
    const auto image = imageOf(60, 3, [](int x, int) {
        return static_cast<uint16_t>(1000 + (std::abs(x - 30) < 6 ? 2000 : 0));
    });
    PlotTraceDialog dialog;
    dialog.setTrace(image.get(), OstrelNative::PixelRect{0, 2, 59, 0}, rowPath(0, 59, 1));
    // Set before the click, so that this size is used in place of the 35 the field starts with.
    dialog.findChild<QLineEdit*>("diskSizeLineEdit")->setText("10");
    click(dialog, "backgroundButton");
    ASSERT_EQ(titlesOf(*dialog.plot()), QStringList({"Trace 1", "Trace 1 BKG"}));
    // The background stays at the floor of 1000 under the band too, where the trace itself stands
    // at 3000 for x from 25 to 35.
    for (const double y : ysOf(dialog.plot()->curves()[1]))
        EXPECT_NEAR(y, 1000.0, 1.0);
    QList<double> marked;
    for (const QwtPlotMarker* marker : dialog.plot()->markers()) {
        EXPECT_EQ(marker->label().text(), "S");
        marked << marker->xValue();
    }
    // Without a marker the loop below would check nothing and still pass.
    ASSERT_FALSE(marked.isEmpty());
    for (const double x : marked) {
        EXPECT_GE(x, 5.0);
        // The path has 60 points, x = 0 to 59, so leaving out five at either end allows markers
        // from 5 to 54.
        EXPECT_LT(x, 55.0);
        EXPECT_GE(std::abs(x - 30.0), 6.0);
    }
}

} // namespace
