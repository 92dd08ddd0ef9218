// The Standard Curve window over a synthetic gel: each curve shows the
// analysis library's own fit through the document's standards, the reasons a
// fit fails, and the window follows the active document only with the curve
// of its current tab and only while shown.
#include "results/MWCurveWidget.h"
#include "results/QuantityCurveWidget.h"
#include "results/StandardCurvePlot.h"
#include "results/StandardCurveWindow.h"
#include "results/VolumeCurveWidget.h"

#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "controllers/VolumeController.h"
#include "document/VolumeManager.h"
#include "protocols/ProtocolSettings.h"
#include "settings/FKSettings.h"

#include "curves/Interpolate.h"
#include "curves/QuantityStandardRegression.h"
#include "model/Standard.h"
#include "profiles/LaneBandCalculations.h"

#include "../document/DocumentFixtures.h"
#include "FakeApplicationWindow.h"
#include "TemporaryHome.h"

#include <qwt_plot_marker.h>
#include <qwt_scale_div.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using OstrelNative::Band;
using OstrelNative::Lane;
using OstrelNative::LaneFrame;

// This has to equal the number of points the widgets draw for a regression curve, since
// expectSamePoints compares the sizes before any value.
constexpr int kSamples = 256;

// Parallel arrays: the same index in both is one point. They are kept apart because the library's
// fits take x and y separately.
struct Points
{
    std::vector<double> xs;
    std::vector<double> ys;
};

// A null curve gives no points, so a missing curve shows up as a difference in size and not as a
// crash. An empty curve looks the same here, which is why tests of absence compare curve() with
// nullptr instead.
Points pointsOf(const QwtPlotCurve* curve)
{
    Points points;
    for (size_t i = 0; curve && i < curve->dataSize(); ++i) {
        points.xs.push_back(curve->sample(static_cast<int>(i)).x());
        points.ys.push_back(curve->sample(static_cast<int>(i)).y());
    }
    return points;
}

void expectSamePoints(const Points& actual, const Points& expected, const char* what)
{
    // The sizes must agree before the loop indexes both sides. A fatal failure leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ(actual.xs.size(), expected.xs.size()) << what;
    for (std::size_t i = 0; i < expected.xs.size(); ++i) {
        EXPECT_DOUBLE_EQ(actual.xs[i], expected.xs[i]) << what << " x " << i;
        EXPECT_DOUBLE_EQ(actual.ys[i], expected.ys[i]) << what << " y " << i;
    }
}

void keepScreenshot(QWidget& widget, const QString& name)
{
    // The grab is made even when nothing is saved, so every run paints the widget.
    const QImage shot = widget.grab().toImage();
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        shot.save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath(name));
}

// Fixture with one synthetic gel whose lanes and bands are already detected. A test adds standards
// through analyse() or the controllers, picks a lane with select() and then opens the window,
// which reads the active document from the fake application.
class StandardCurves : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests rely on this particular gel: they read lanes up to index 4, and bands up to
        // index 4 within a lane. Other options may leave them without the bands they pick.
        LumistoTest::SyntheticGelOptions options;
        options.laneCount = 6;
        options.seed = 3;
        document = LumistoTest::documentOnGel(options, 160.0f, 120.0f);
        QString error;
        frameId = document->laneAndBandController()->detectLanes(error, nullptr);
        // A fatal failure here keeps the test body from running, so frame() may rely on a valid
        // frame id.
        ASSERT_GE(frameId, 0) << error.toStdString();
        document->laneAndBandController()->detectBands(ProtocolSettings(), frameId, -1, nullptr);
        // Activated last, so that a window opened later finds the lanes and bands in place.
        app.activate(document.get());
    }

    LaneAndBandManager* manager() const { return document->laneAndBandManager(); }
    // The result of the lookup is dereferenced unchecked, so the frame must still exist whenever
    // this or laneAt() is called.
    const LaneFrame& frame() const { return *manager()->findLaneFrame(frameId); }
    // Takes the position in the frame counted from 0, not the lane's id. Window titles count from
    // 1, so laneAt(2) is shown as "Lane 3".
    const Lane& laneAt(int index) const { return *frame().lanes()[static_cast<std::size_t>(index)]; }

    // A protein ladder of the given number of values, largest first, on the first lane.
    void analyse(int method, int values)
    {
        OstrelNative::Standard ladder(L"Ladder", OstrelNative::Standard::ProteinStandard,
                                      OstrelNative::Standard::UnitsKDa);
        // Six weights are available, so values must lie between 0 and 6. analyse(0, 1) builds a
        // ladder of the 200 alone.
        const float weights[] = {200.0f, 116.0f, 66.0f, 45.0f, 31.0f, 21.5f};
        for (int i = 0; i < values; ++i)
            ladder.addValue({L"", weights[i], false});
        QString error;
        // The lane is named by its number as text, counted from 1. A failure here leaves only
        // analyse(), and the calling test continues.
        ASSERT_TRUE(document->laneAndBandController()->analyzeMolecularWeight(frame(), "1", ladder, method, error))
            << error.toStdString();
    }

    // The manager wants the lane's id, so the index is translated first.
    void select(int laneIndex) { manager()->setSelectedLane(frameId, laneAt(laneIndex).id()); }

    StandardCurveWindow& openWindow(int requested)
    {
        // The new window is built before the assignment destroys an old one, so for a moment both
        // exist. Tests that must not have two call window.reset() first.
        window = std::make_unique<StandardCurveWindow>(&app, requested);
        // The unique_ptr owns the window. If closing deleted it as well, it would be destroyed
        // twice.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(window->sizeHint().expandedTo(QSize(600, 500)));
        // The window follows the document only while shown, so a test can expect a drawn curve
        // only after this.
        window->show();
        return *window;
    }

    // Members are destroyed in reverse order: the window goes first, while the document and the
    // application it refers to still exist, and the temporary home goes last. Keep this order when
    // adding members.
    TemporaryHome home;
    LumistoTest::FakeApplicationWindow app;
    std::unique_ptr<ScanDataItem> document;
    int32_t frameId = -1;
    std::unique_ptr<StandardCurveWindow> window;
};

TEST_F(StandardCurves, MolecularWeightCurveIsTheLibraryFitForEveryMethod)
{
    for (int method = 0; method < 4; ++method) {
        SCOPED_TRACE(method);
        analyse(method, 6);
        select(2);
        StandardCurveWindow& w = openWindow(StandardCurveWindow::MWPage);
        MWCurveWidget& curves = *w.mwCurveWidget();
        EXPECT_EQ(w.pages()->currentIndex(), StandardCurveWindow::MWPage);

        // The standards at this lane's place, and the library's fit through them.
        const Lane& lane = laneAt(2);
        Points standards;
        // Each standard point holds one position per lane, and index 2 is the lane selected above.
        // The same weight may lie at a slightly different place in another lane.
        for (const OstrelNative::StandardPoint& point : frame().standardPoints()) {
            standards.xs.push_back(point.positions[2]);
            standards.ys.push_back(point.value);
        }
        // Guards the front() and back() calls below, which need at least one standard.
        ASSERT_EQ(standards.xs.size(), 6u);
        expectSamePoints(pointsOf(curves.plot()->curve("Standards")), standards, "standards");

        const bool semiLog = OstrelNative::isSemiLogRegression(method);
        // The reference fit has to agree with the widget's in points, method and semi-log flag; a
        // difference in any of them would shift the sampled curve.
        const OstrelNative::Interpolate fit(standards.xs, standards.ys,
                                            OstrelNative::mwRegressionInterpolateMethod(method), 0, semiLog ? 1 : 0);
        ASSERT_TRUE(fit.isValid());
        // The curve covers the standards and the lane's bands alike. With standards from 0.2 to
        // 0.8 and bands from 0.15 to 0.7 it runs from 0.15 to 0.8. This counts on both lists being
        // in order of position.
        const double from = std::min(standards.xs.front(), lane.bands().front()->centroidPosition());
        const double to = std::max(standards.xs.back(), lane.bands().back()->centroidPosition());
        Points expected;
        // sampleCurve writes through raw pointers, so the arrays need their full length
        // beforehand.
        expected.xs.resize(kSamples);
        expected.ys.resize(kSamples);
        double minY = 0.0, maxY = 0.0;
        fit.sampleCurve(expected.xs.data(), expected.ys.data(), kSamples, from, to, minY, maxY);
        expectSamePoints(pointsOf(curves.plot()->curve("Regression")), expected, "regression");

        char equation[256] = {};
        fit.regression()->equation("x", "y", equation, sizeof equation);
        EXPECT_EQ(curves.formulaField()->text(), QString::fromLatin1(equation));
        // An empty style sheet means that the red of a failed fit is not set.
        EXPECT_TRUE(curves.formulaField()->styleSheet().isEmpty());
        EXPECT_EQ(curves.methodField()->text(), QString::fromStdWString(OstrelNative::mwRegressionName(method)));
        const double r2 = fit.regression()->rSquared();
        // A value of 0 or less means that the method yields no R squared, and a sentence takes the
        // place of the number.
        EXPECT_EQ(curves.rSquaredField()->text(),
                  r2 > 0.0 ? QString::number(r2) : QString("Not available for this regression method"));

        // The lane's own bands at the weights the library read off for them.
        Points weights;
        for (const auto& band : lane.bands()) {
            // Bands for which no weight was read off stay at 0 and must not appear as points.
            if (band->mwValue() > 0.0) {
                weights.xs.push_back(band->centroidPosition());
                weights.ys.push_back(band->mwValue());
            }
        }
        EXPECT_FALSE(weights.xs.empty());
        expectSamePoints(pointsOf(curves.plot()->curve("Interpolated Weight")), weights, "weights");
        EXPECT_EQ(w.windowTitle(), QString("Standard Curve - Lane 3"));
        // The axis ends at 1 however far the points reach.
        EXPECT_EQ(curves.plot()->axisScaleDiv(QwtPlot::xBottom).upperBound(), 1.0);
        if (method == 0)
            keepScreenshot(w, "standard_curve_mw_lane3.png");
        // Destroyed before the next analysis, so that each method is drawn by a new window and not
        // by a redraw of the old one.
        window.reset();
    }
}

TEST_F(StandardCurves, StandardLaneShowsItsOwnBandsAndLabelsComeAndGo)
{
    analyse(0, 6);
    select(0);
    StandardCurveWindow& w = openWindow(StandardCurveWindow::MWPage);
    StandardCurvePlot& plot = *w.mwCurveWidget()->plot();
    Points own;
    QStringList numbers;
    // For the ladder's own lane the points come from the bands themselves, at their own centroids,
    // and not from the frame's standard points as for lane 3.
    for (const auto& band : laneAt(0).bands()) {
        if (band->isStandardBand()) {
            own.xs.push_back(band->centroidPosition());
            own.ys.push_back(band->mwValue());
            numbers << QString::number(band->number());
        }
    }
    expectSamePoints(pointsOf(plot.curve("Standards")), own, "own standards");
    // In this lane the curve is left out altogether, not drawn empty.
    EXPECT_EQ(plot.curve("Interpolated Weight"), nullptr);
    // One marker per standard band, labelled with the band's number. The sizes are asserted before
    // the first elements are read.
    ASSERT_EQ(plot.markers().size(), numbers.size());
    EXPECT_EQ(plot.markers()[0]->label().text(), numbers[0]);
    EXPECT_EQ(plot.axisTitle(QwtPlot::yLeft).text(), QString("Mol. Wt. (KDa)"));

    // Labels off detaches every marker; on again brings them back unchanged.
    w.showLabelsCheckBox()->click();
    // The markers must stay in the plot's list while detached: the list is read again here, and
    // the same check box later attaches them again.
    for (QwtPlotMarker* marker : plot.markers())
        EXPECT_EQ(marker->plot(), nullptr);
    w.showLabelsCheckBox()->click();
    for (QwtPlotMarker* marker : plot.markers())
        EXPECT_EQ(marker->plot(), &plot);

    // The logarithmic axis runs from 1 to 1.8 times the largest weight and is remembered.
    if (!w.logYCheckBox()->isChecked())
        w.logYCheckBox()->click();
    // Clicked only when off, so the test holds whichever state the box starts in.
    EXPECT_TRUE(FKSettings().logYAxis());
    EXPECT_DOUBLE_EQ(plot.axisScaleDiv(QwtPlot::yLeft).lowerBound(), 1.0);
    // For a largest y of 200 the logarithmic axis ends at 360, and the linear one checked below at
    // 210.
    EXPECT_DOUBLE_EQ(plot.axisScaleDiv(QwtPlot::yLeft).upperBound(), 1.8 * plot.largestY());
    w.logYCheckBox()->click();
    EXPECT_FALSE(FKSettings().logYAxis());
    EXPECT_DOUBLE_EQ(plot.axisScaleDiv(QwtPlot::yLeft).upperBound(), 1.05 * plot.largestY());

    keepScreenshot(w, "standard_curve_window.png");
}

TEST_F(StandardCurves, TooFewStandardsAreSaidInRed)
{
    // One standard value: the two-point line cannot be fitted.
    analyse(0, 1);
    select(3);
    StandardCurveWindow& w = openWindow(StandardCurveWindow::MWPage);
    MWCurveWidget& mw = *w.mwCurveWidget();
    // A failed fit does not lead to the message page: the reason stands in the formula field, and
    // the standards are still drawn.
    EXPECT_EQ(w.pages()->currentIndex(), StandardCurveWindow::MWPage);
    EXPECT_EQ(mw.formulaField()->text(), "Too few data points for selected regression method");
    EXPECT_EQ(mw.formulaField()->styleSheet(), "QLineEdit {color: red;}");
    EXPECT_TRUE(mw.rSquaredField()->text().isEmpty());
    EXPECT_EQ(mw.plot()->curve("Regression"), nullptr);
    EXPECT_NE(mw.plot()->curve("Standards"), nullptr);

    // One quantity standard band: the manager's reason, in red, no curve and no unknowns.
    const Lane& lane = laneAt(3);
    // Set while the molecular weight tab is current, so the quantity page has to pick it up when
    // its tab is chosen.
    document->laneAndBandController()->setQuantityStandardBand(frameId, lane.id(), lane.bands()[0]->id(), 5.0);
    w.tabBar()->setCurrentIndex(StandardCurveWindow::QuantityPage);
    QuantityCurveWidget& quantity = *w.quantityCurveWidget();
    EXPECT_EQ(w.pages()->currentIndex(), StandardCurveWindow::QuantityPage);
    EXPECT_EQ(quantity.formulaField()->text(), "Too few data points for selected regression method");
    EXPECT_EQ(quantity.formulaField()->styleSheet(), "QLineEdit {color: red;}");
    EXPECT_EQ(quantity.plot()->curve("Regression"), nullptr);
    EXPECT_EQ(quantity.plot()->curve("Unknowns (Band)"), nullptr);
    // The single standard is still drawn, although no line can be fitted through it.
    EXPECT_EQ(pointsOf(quantity.plot()->curve("Standards (Lane, Band)")).xs.size(), 1u);
    // The log axis belongs to the molecular weight page only.
    EXPECT_FALSE(w.logYCheckBox()->isEnabled());
}

TEST_F(StandardCurves, QuantityCurveIsTheLibraryFitForEveryMethod)
{
    // Five standards in two lanes (the spline needs five), quantities rising with their volumes.
    struct Pick { int lane; int band; };
    std::vector<std::pair<double, Pick>> picks;
    for (const Pick p : {Pick{1, 0}, Pick{1, 2}, Pick{1, 4}, Pick{4, 1}, Pick{4, 3}})
        picks.push_back({double(OstrelNative::bandVolume(*laneAt(p.lane).bands()[std::size_t(p.band)])), p});
    // Compares the volumes alone, because Pick has no ordering of its own for the pair's default
    // comparison.
    std::sort(picks.begin(), picks.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < picks.size(); ++i) {
        const Lane& lane = laneAt(picks[i].second.lane);
        // With the bands sorted by volume, the quantities 2, 4, 6, 8 and 10 rise along with them,
        // which gives every method a sensible curve to fit.
        document->laneAndBandController()->setQuantityStandardBand(
            frameId, lane.id(), lane.bands()[std::size_t(picks[i].second.band)]->id(), 2.0 * (i + 1));
    }
    select(2);
    StandardCurveWindow& w = openWindow(StandardCurveWindow::QuantityPage);
    QuantityCurveWidget& curves = *w.quantityCurveWidget();

    for (int method = 0; method < 3; ++method) {
        SCOPED_TRACE(method);
        // The window stays open across the methods, so each round also checks that it redraws when
        // the settings change. The false must match the one passed to the reference fit and to
        // quantityRegressionName below.
        manager()->setQuantitySettings(method, false, 3);
        ASSERT_EQ(w.pages()->currentIndex(), StandardCurveWindow::QuantityPage);

        // Standards in lane order, the shown lane's other bands as unknowns.
        Points standards, unknowns;
        QStringList labels;
        double largest = 0.0;
        for (std::size_t l = 0; l < frame().lanes().size(); ++l) {
            const auto& bands = frame().lanes()[l]->bands();
            for (std::size_t b = 0; b < bands.size(); ++b) {
                const double volume = double(OstrelNative::bandVolume(*bands[b]));
                if (bands[b]->isQuantityStandard()) {
                    standards.xs.push_back(volume);
                    standards.ys.push_back(bands[b]->quantity());
                    // Labels count from 1: lane index 1 and band index 0 give "2,1".
                    labels << QString("%1,%2").arg(l + 1).arg(b + 1);
                    largest = std::max(largest, volume);
                } else if (l == 2) {
                    unknowns.xs.push_back(volume);
                    unknowns.ys.push_back(bands[b]->quantity());
                    largest = std::max(largest, volume);
                }
            }
        }
        ASSERT_EQ(standards.xs.size(), 5u);
        // Decided by the largest volume among standards and unknowns together. At 2500000
        // everything is divided by 1000 and the axis ends at 2500; at exactly 1000000 nothing is
        // scaled.
        const bool thousands = largest > 1000000.0;
        if (thousands) {
            for (double& x : standards.xs) x /= 1000.0;
            for (double& x : unknowns.xs) x /= 1000.0;
            largest /= 1000.0;
        }
        EXPECT_EQ(curves.plot()->axisTitle(QwtPlot::xBottom).text(),
                  thousands ? QString("Band Volume x 1000") : QString("Band Volume"));
        EXPECT_EQ(curves.plot()->axisTitle(QwtPlot::yLeft).text(), QString("Absolute Quantity (ng)"));
        expectSamePoints(pointsOf(curves.plot()->curve("Standards (Lane, Band)")), standards, "standards");
        expectSamePoints(pointsOf(curves.plot()->curve("Unknowns (Band)")), unknowns, "unknowns");
        QStringList shown;
        for (QwtPlotMarker* marker : curves.plot()->markers())
            shown << marker->label().text();
        // Checks only that each standard's label is present, so further markers or another order
        // do no harm.
        for (const QString& label : labels)
            EXPECT_TRUE(shown.contains(label)) << label.toStdString();

        // Fitted through the scaled volumes, because the drawn curve and its equation are in the
        // units of the axis.
        const OstrelNative::QuantityStandardRegression fit(standards.xs, standards.ys, method, false);
        std::string message;
        ASSERT_TRUE(fit.isValid(message)) << message;
        Points expected;
        expected.xs.resize(kSamples);
        expected.ys.resize(kSamples);
        double minY = 0.0, maxY = 0.0;
        // Unlike the molecular weight curve, this one starts at 0 and not at the first point.
        fit.sampleCurve(expected.xs.data(), expected.ys.data(), kSamples, 0.0, largest, minY, maxY);
        expectSamePoints(pointsOf(curves.plot()->curve("Regression")), expected, "regression");

        EXPECT_EQ(curves.methodField()->text(),
                  QString::fromStdWString(OstrelNative::quantityRegressionName(method, false)));
        // Compared with the manager's texts, so that the window and the manager cannot report
        // different results for one fit.
        EXPECT_EQ(curves.formulaField()->text(), manager()->quantityEquationText());
        EXPECT_EQ(curves.rSquaredField()->text(), manager()->quantityRSquaredText());
        EXPECT_TRUE(curves.formulaField()->styleSheet().isEmpty());
    }
}

TEST_F(StandardCurves, VolumeCurveIsTheLibraryFitOfTheStandardVolumes)
{
    // Volumes over four bands of the second lane; the last one is measured.
    VolumeController* volumes = document->volumeController();
    const Lane& lane = laneAt(1);
    // The loop below takes the first four bands unchecked.
    ASSERT_GE(lane.bands().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const OstrelNative::FloatPoint peak = lane.bands()[std::size_t(i)]->peakPoint();
        OstrelNative::Volume volume(-1, OstrelNative::Volume::ShapeRectangle,
                                    i < 3 ? OstrelNative::Volume::KindStandard : OstrelNative::Volume::KindUnknown);
        // A rectangle hangs from its first corner, the bottom left one.
        volume.moveTo({int(peak.x) - 25, int(peak.y) + 6});
        volume.setSize(50, 12);
        // The three standards get 1.5, 3.0 and 4.5; the fourth volume keeps the quantity it was
        // created with.
        if (i < 3)
            volume.setQuantity(1.5 * (i + 1));
        volumes->addVolume(volume, VolumeUndo::AddRectangle);
    }
    StandardCurveWindow& w = openWindow(StandardCurveWindow::VolumePage);
    VolumeCurveWidget& curves = *w.volumeCurveWidget();
    ASSERT_EQ(w.pages()->currentIndex(), StandardCurveWindow::VolumePage);

    VolumeManager& manager = *document->volumeManager();
    Points standards, unknowns;
    double largest = 0.0;
    for (const OstrelNative::Volume& v : manager.volumes()) {
        Points& points = v.kind() == OstrelNative::Volume::KindStandard ? standards : unknowns;
        // The adjusted volume is plotted, so the reference has to ask the manager for it and not
        // the volume itself.
        points.xs.push_back(manager.adjustedVolume(v));
        points.ys.push_back(v.quantity());
        largest = std::max(largest, manager.adjustedVolume(v));
    }
    // The same limit as on the quantity page, again taken over standards and unknowns together.
    const double scale = largest > 1000000.0 ? 1000.0 : 1.0;
    for (Points* p : {&standards, &unknowns})
        for (double& x : p->xs) x /= scale;
    largest /= scale;
    expectSamePoints(pointsOf(curves.plot()->curve("Standards")), standards, "standards");
    expectSamePoints(pointsOf(curves.plot()->curve("Unknowns")), unknowns, "unknowns");

    // No method was chosen in this test, so method 0 stands for the default, which the window
    // names "Linear".
    const OstrelNative::QuantityStandardRegression fit(standards.xs, standards.ys, 0, false);
    Points expected;
    expected.xs.resize(kSamples);
    expected.ys.resize(kSamples);
    double minY = 0.0, maxY = 0.0;
    fit.sampleCurve(expected.xs.data(), expected.ys.data(), kSamples, 0.0, largest, minY, maxY);
    expectSamePoints(pointsOf(curves.plot()->curve("Regression")), expected, "regression");
    EXPECT_EQ(curves.formulaField()->text(), manager.equationText());
    EXPECT_EQ(curves.rSquaredField()->text(), manager.rSquaredText());
    EXPECT_EQ(curves.methodField()->text(), "Linear");
    // Volumes belong to no lane, so the title carries no lane number.
    EXPECT_EQ(w.windowTitle(), "Standard Curve");
    keepScreenshot(w, "standard_curve_volumes.png");
}

TEST_F(StandardCurves, ALaneLetGoKeepsOnlyTheFramesQuantityCurve)
{
    // Both curves drawn for lane 3, then the selection changes: the molecular
    // weight curve is one lane's and goes with its lane; the quantity
    // standards are the whole frame's, and only a frame let go takes them away.
    analyse(0, 6);
    const Lane& standardLane = laneAt(1);
    document->laneAndBandController()->setQuantityStandardBand(frameId, standardLane.id(),
                                                                standardLane.bands()[0]->id(), 5.0);
    // One row: the page opened, the frame and lane announced by the signal, and the page expected
    // afterwards. -2 is replaced by the real frame id when the signal is sent, since the id is
    // known only at run time.
    struct Case
    {
        int page;
        int frame; // -2: the shown frame
        int lane;  // -2: a lane of no frame
        int expectedPage;
    };
    const int message = StandardCurveWindow::MessagePage;
    const int mw = StandardCurveWindow::MWPage;
    const int quantity = StandardCurveWindow::QuantityPage;
    // -1 means none. An unknown lane such as 9999 leaves either curve in place; no lane ends only
    // the molecular weight curve; no frame ends both.
    const Case cases[] = {
        {mw, -2, -1, message},
        {mw, -1, -1, message},
        {mw, -2, 9999, mw},
        {quantity, -2, -1, quantity},
        {quantity, -1, -1, message},
        {quantity, -2, 9999, quantity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " frame " << c.frame << " lane " << c.lane);
        // The manager still holds lane 4 from the case before, so it is cleared first and
        // select(3) is a real change each time.
        manager()->setSelectedLane(-1, -1);
        select(3);
        StandardCurveWindow& w = openWindow(c.page);
        ASSERT_EQ(w.pages()->currentIndex(), c.page);
        ASSERT_EQ(w.windowTitle(), "Standard Curve - Lane 4");
        // Emitted by hand, while the manager's own selection stays on lane 4. The window therefore
        // has to go by the ids in the signal.
        emit manager()->laneSelected(c.frame == -2 ? frameId : c.frame, c.lane);
        EXPECT_EQ(w.pages()->currentIndex(), c.expectedPage);
        // Where the curve stays, the title must keep naming the lane it was drawn for, even though
        // the signal named another.
        if (c.expectedPage != message)
            EXPECT_EQ(w.windowTitle(), "Standard Curve - Lane 4");
        keepScreenshot(w, QString("lane_let_go_page%1_frame%2_lane%3.png").arg(c.page).arg(c.frame).arg(c.lane));
    }
}

TEST_F(StandardCurves, WindowChoosesItsTabAndFollowsOnlyWhileShown)
{
    analyse(0, 6);
    select(2);
    // Lanes only: the molecular weight curve, whatever tab was current.
    StandardCurveWindow& w = openWindow(StandardCurveWindow::MessagePage);
    EXPECT_EQ(w.tabBar()->currentIndex(), StandardCurveWindow::MWPage);
    EXPECT_EQ(w.pages()->currentIndex(), StandardCurveWindow::MWPage);
    EXPECT_TRUE(w.optionBar()->isEnabled());
    EXPECT_TRUE(w.logYCheckBox()->isEnabled());

    // Another lane selected redraws; no active document shows the message.
    manager()->setSelectedLane(frameId, laneAt(4).id());
    emit manager()->laneSelected(frameId, laneAt(4).id());
    EXPECT_EQ(w.windowTitle(), "Standard Curve - Lane 5");
    // Activating the document again further down must bring the curve back without a new
    // selection.
    app.activate(nullptr);
    EXPECT_EQ(w.pages()->currentIndex(), StandardCurveWindow::MessagePage);
    EXPECT_EQ(w.messageLabel()->text(), "No standard curve available");
    EXPECT_EQ(w.windowTitle(), "Standard Curve");
    EXPECT_FALSE(w.optionBar()->isEnabled());
    app.activate(document.get());
    EXPECT_EQ(w.pages()->currentIndex(), StandardCurveWindow::MWPage);

    // Hidden, the window follows nothing: a change of the lanes draws nothing.
    w.hide();
    EXPECT_EQ(w.pages()->currentIndex(), StandardCurveWindow::MessagePage);
    // A redraw by the hidden window would show here as a switch away from the message page.
    // Showing it again has to catch up without another signal.
    emit manager()->laneFrameModified(frameId);
    EXPECT_EQ(w.pages()->currentIndex(), StandardCurveWindow::MessagePage);
    w.show();
    EXPECT_EQ(w.pages()->currentIndex(), StandardCurveWindow::MWPage);

    // Only the current tab's curve follows: the molecular weight curve stops.
    w.tabBar()->setCurrentIndex(StandardCurveWindow::VolumePage);
    EXPECT_EQ(w.pages()->currentIndex(), StandardCurveWindow::MessagePage);
    // The plot is emptied by hand, so that any redraw of the hidden tab would be seen as curves in
    // it.
    w.mwCurveWidget()->plot()->clear();
    emit manager()->laneFrameModified(frameId);
    EXPECT_TRUE(w.mwCurveWidget()->plot()->curves().isEmpty());

    // A document with volumes and no lanes opens on the volume curve.
    window.reset();
    auto volumesOnly = LumistoTest::documentOnGel(LumistoTest::SyntheticGelOptions{}, 100.0f, 80.0f);
    OstrelNative::Volume standard(-1, OstrelNative::Volume::ShapeRectangle, OstrelNative::Volume::KindStandard);
    standard.moveTo({50, 50});
    standard.setSize(20, 20);
    standard.setQuantity(2.0);
    volumesOnly->volumeController()->addVolume(standard, VolumeUndo::AddRectangle);
    app.activate(volumesOnly.get());
    StandardCurveWindow& v = openWindow(StandardCurveWindow::MessagePage);
    EXPECT_EQ(v.tabBar()->currentIndex(), StandardCurveWindow::VolumePage);
    EXPECT_EQ(v.pages()->currentIndex(), StandardCurveWindow::VolumePage);
    EXPECT_FALSE(v.logYCheckBox()->isEnabled());
    // volumesOnly is local and is destroyed at the end of this test, before the fixture's members.
    // The window and the application have to let go of it here, or they would keep a dangling
    // pointer.
    window.reset();
    app.activate(nullptr);
}

} // namespace

TEST(StandardCurvePlot, LogarithmicAxisReachesWeightsBelowOne)
{
    // A ladder in kb has weights below 1: the axis starts at the decade below them.
    StandardCurvePlot plot("Relative Front", "Base Pairs");
    // Switched on before any points exist, so the axis has to be worked out again as they are
    // added.
    plot.setLogY(true);
    plot.addLabelledPoints({0.2, 0.5, 0.8}, {5.0, 1.0, 0.25}, "Standards", {"1", "2", "3"}, Qt::darkCyan,
                           QwtSymbol::Triangle);
    // The smallest weight is 0.25 and the power of ten below it is 0.1. The top is 1.8 times the
    // largest weight: 1.8 * 5 = 9.
    EXPECT_DOUBLE_EQ(plot.axisScaleDiv(QwtPlot::yLeft).lowerBound(), 0.1);
    EXPECT_DOUBLE_EQ(plot.axisScaleDiv(QwtPlot::yLeft).upperBound(), 9.0);
    // Weights of 1 and more keep the axis at 1.
    plot.clear();
    plot.addLabelledPoints({0.2, 0.8}, {200.0, 10.0}, "Standards", {"1", "2"}, Qt::darkCyan, QwtSymbol::Triangle);
    EXPECT_DOUBLE_EQ(plot.axisScaleDiv(QwtPlot::yLeft).lowerBound(), 1.0);
    EXPECT_DOUBLE_EQ(plot.axisScaleDiv(QwtPlot::yLeft).upperBound(), 360.0);
}
