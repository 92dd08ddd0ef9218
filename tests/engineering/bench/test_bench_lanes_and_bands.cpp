// The bench's lane detection, plots, band detection, image interactions and
// interpolation dialog, on synthetic gels opened as documents.
#include "../EngineeringFixture.h"

#include "SyntheticGel.h"

#include "bench/InterpolationDialog.h"
#include "bench/LaneAndBandProto.h"
#include "bench/LaneAndBandProtoHandler.h"
#include "bench/PlotTrace.h"
#include "bench/PlotTraceDialog.h"

#include "controllers/LaneAndBandController.h"
#include "detection/LaneBoundaryFinder.h"
#include "detection/LaneDetector.h"
#include "document/LaneAndBandManager.h"
#include "model/Lane.h"
#include "model/LaneFrame.h"
#include "results/Plot.h"
#include "results/PlotDialog.h"
#include "views/ZoomViewWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// A synthetic gel opened as a document in the main window, with the bench on top. The gel stays
// beside the document as the truth to compare with: lane centres, lane widths and band rows.
struct Bench
{
    EngineeringWindow shown;
    LumistoTest::SyntheticGel gel;
    ScanDataItem* document = nullptr;
    LaneAndBandProto* bench = nullptr;

    explicit Bench(const LumistoTest::SyntheticGelOptions& o) : gel(LumistoTest::makeSyntheticGel(o))
    {
        // The claim must outlive the open call, whose callback reads from it for each pixel. The
        // document gets its own copy of the pixels.
        OstrelNative::RawImageConstClaim claim(*gel.image);
        document = shown.open(QStringLiteral("Gel"), o.width, o.height,
                              [&claim](int x, int y) { return claim.pixel(x, y); });
        bench = new LaneAndBandProto(&shown.window, &shown.window);
        bench->show();
        QApplication::processEvents();
    }
    // Runs before the members are destroyed, so the bench goes while the main window it was given
    // still exists.
    ~Bench() { delete bench; }

    // Finds the button by its object name in the form; the result is used at once, so the name
    // must exist there.
    void click(const char* name) { bench->findChild<QPushButton*>(name)->click(); }
    // The tab chooses the method the lane button runs: 0 the correlation finder, 1 the lanes built
    // from objects, 2 the boundary finder.
    void setTab(int index) { bench->findChild<QTabWidget*>("laneDetectionTabWidget")->setCurrentIndex(index); }
    void check(const char* name, bool on) { bench->findChild<QCheckBox*>(name)->setChecked(on); }
    void wholeImageIsTheGel()
    {
        // The limits are inclusive: the last column is width - 1 and the last row height - 1.
        bench->setGelRect(OstrelNative::PixelRect{0, gel.image->height() - 1, gel.image->width() - 1, 0});
    }
    // One band object around every band of the generator.
    void bandObjects()
    {
        // Written straight into the bench's own list, so lane tests do not depend on object
        // detection.
        LaneAndBandProto::ObjectList& objects = bench->quorinObjectsRef();
        for (std::size_t lane = 0; lane < gel.laneCentres.size(); ++lane)
            for (const float row : gel.bandRows[lane]) {
                // Keeps the object inside its lane: a lane 60 wide gives 30 - 3 = 27 columns to
                // each side of the centre. Each object reaches three rows above and below the
                // band.
                const int half = static_cast<int>(gel.laneWidths[lane] / 2) - 3;
                const int cx = static_cast<int>(gel.laneCentres[lane]);
                objects.push_back({cx - half, static_cast<int>(row) + 3, cx + half, static_cast<int>(row) - 3});
            }
    }
};

// The common gel; tests change single fields of the returned copy. The fixed seed is meant to give
// the same gel on each run.
LumistoTest::SyntheticGelOptions sevenLanes()
{
    LumistoTest::SyntheticGelOptions o;
    o.width = 700;
    o.height = 400;
    o.laneCount = 7;
    o.laneSpacing = 90.0f;
    o.laneWidth = 60.0f;
    o.bandsPerLane = 5;
    o.seed = 66;
    return o;
}

TEST(BenchLanes, CorrelationLanesLandOnTheWholeImageAndLeaveTheLaneFrameAlone)
{
    Bench b(sevenLanes());
    b.bandObjects();
    b.wholeImageIsTheGel();
    b.setTab(1);
    b.click("detectLanesButton");
    // Kept to show later that the correlation finder neither replaces this frame nor changes its
    // lane count.
    const OstrelNative::LaneFrame* frame = b.bench->laneFrame();
    ASSERT_TRUE(frame);
    const std::size_t frameLanes = frame->lanes().size();
    EXPECT_EQ(b.bench->lanesFrame().lanes.size(), 7u);

    // The gel cut out at columns 80.. and rows 30..: lanes move back by both.
    b.bench->setGelRect(OstrelNative::PixelRect{80, 380, 690, 30});
    b.setTab(0);
    b.click("detectLanesButton");
    EXPECT_TRUE(b.shown.dialogs.messages().isEmpty());
    EXPECT_EQ(b.bench->laneFrame(), frame);
    EXPECT_EQ(frame->lanes().size(), frameLanes);
    const OneDLaneFrame& lanes = b.bench->lanesFrame();
    std::vector<float> truth(b.gel.laneCentres.begin(), b.gel.laneCentres.end());
    // Lanes are 60 wide, so one whose centre minus 30 lies left of column 80 is cut by the new
    // rectangle and not expected. A centre at 100 would go, one at 120 would stay.
    truth.erase(std::remove_if(truth.begin(), truth.end(), [](float x) { return x - 30.0f < 80.0f; }), truth.end());
    // Must hold before the loop, which indexes both lists together.
    ASSERT_EQ(lanes.lanes.size(), truth.size());
    for (std::size_t j = 0; j < truth.size(); ++j) {
        ASSERT_FALSE(lanes.lanes[j].points.empty());
        // Points are (column, row). A first row of at least 30 and columns near the true centres
        // show that both offsets of the cut-out were added back.
        EXPECT_GE(lanes.lanes[j].points.front().second, 30.0f);
        for (const auto& p : lanes.lanes[j].points)
            EXPECT_NEAR(p.first, truth[j], 1.5) << "lane " << j;
    }
}

TEST(BenchLanes, WithEveryObjectListOffQuorinsMethodEmptiesBothLaneFrames)
{
    Bench b(sevenLanes());
    b.bandObjects();
    b.wholeImageIsTheGel();
    b.setTab(1);
    // With this box off no LaneFrame is built, so the pointer stays null, while the bench's two
    // own frames are still filled.
    b.check("laneBuilderCheckBox", false);
    b.click("detectLanesButton");
    EXPECT_EQ(b.bench->lanesFrame().lanes.size(), 7u);
    EXPECT_EQ(b.bench->laneObjectsFrame().lanes.size(), 7u);
    EXPECT_EQ(b.bench->laneFrame(), nullptr);

    for (const char* box : {"useQuorinsObjectsCheckBox", "useSarneksObjectsCheckBox", "usePeakObjectsCheckBox"})
        b.check(box, false);
    // The second run has no input, and must clear the seven lanes of the first instead of leaving
    // them in place.
    b.click("detectLanesButton");
    EXPECT_TRUE(b.bench->lanesFrame().lanes.empty());
    EXPECT_TRUE(b.bench->laneObjectsFrame().lanes.empty());
}

TEST(BenchLanes, AnImageTooSmallForTheCorrelationFinderShowsTheErrorBox)
{
    LumistoTest::SyntheticGelOptions o = sevenLanes();
    o.width = 100;
    o.height = 39;
    o.laneCount = 2;
    o.laneSpacing = 40;
    o.laneWidth = 20;
    Bench b(o);
    b.wholeImageIsTheGel();
    b.setTab(0);
    b.click("detectLanesButton");
    // The message box is recorded by the fixture, so the test can read it afterwards. The
    // assertion also guards the index below.
    ASSERT_EQ(b.shown.dialogs.messages().size(), 1);
    EXPECT_EQ(b.shown.dialogs.messages()[0].title, "Error");
    EXPECT_EQ(b.shown.dialogs.messages()[0].text, "Lane Finder was unable to find lanes :-(");
    EXPECT_TRUE(b.bench->lanesFrame().lanes.empty());
}

TEST(BenchLanes, TheBoundaryMethodSearchesTheMiddleRowsInTheListedStepOrder)
{
    LumistoTest::SyntheticGelOptions o = sevenLanes();
    o.height = 250;
    Bench b(o);
    b.setTab(2);
    auto* list = b.bench->findChild<QListWidget*>("execOrderListWidget");
    // The form lists Join, Non-Edge, Minimum Length; Minimum Length goes to the top.
    list->setCurrentRow(2);
    b.click("moveUpPushButton");
    // The first move left Minimum Length in the middle, at row 1; it is selected again there
    // before the second move.
    list->setCurrentRow(1);
    b.click("moveUpPushButton");
    b.bench->findChild<QCheckBox*>("crookedLineFilterCheckBox")->setChecked(false);
    b.bench->findChild<QComboBox*>("diffMakerComboBox")->setCurrentIndex(0);
    b.click("detectLanesButton");

    const OstrelNative::LaneBoundaryFinder* finder = b.bench->boundaryFinder();
    ASSERT_TRUE(finder);
    // In the order left, bottom, right, top: rows 50 to 200 of 250, leaving out 50 rows at each
    // end, over the full width.
    EXPECT_EQ(finder->searchRect(), (OstrelNative::PixelRect{0, 200, 700, 50}));
    // The list now reads Minimum Length, Join, Non-Edge. The finder numbers Join 0, Minimum Length
    // 1 and Non-Edge 2, which differs from their places in the form.
    EXPECT_EQ(finder->executionOrder, (std::vector<int32_t>{1, 0, 2}));
    // Without line differences the simple refinement runs whatever the list shows.
    EXPECT_EQ(finder->diffMaker, OstrelNative::LaneBoundaryFinder::RefineSimple);
    // This test sets none of the following values, so they pin what the bench passes on when the
    // form is left alone.
    EXPECT_EQ(finder->maxLanes, 999);
    EXPECT_EQ(finder->lineFindMethod, OstrelNative::LaneBoundaryFinder::NoIterating);
    EXPECT_EQ(finder->laneSideRegression, 1);
    EXPECT_EQ(finder->lanePeakParameters.sizeScale, 12);
    EXPECT_EQ(finder->objectPeakParameters.sizeScale, 5);
}

TEST(BenchBands, DetectBandsIsOneUndoStepInTheDocumentsLaneFrame)
{
    Bench b(sevenLanes());
    // The document has no lane frame yet, so this click must end in an error box.
    b.click("detectBandsButton");
    ASSERT_EQ(b.shown.dialogs.messages().size(), 1);
    EXPECT_EQ(b.shown.dialogs.messages()[0].text, "No lane frame found.");
    EXPECT_EQ(b.shown.dialogs.messages()[0].title, "Error");
    EXPECT_EQ(b.shown.dialogs.messages()[0].parent, &b.shown.window);
    // Emptied so that the check after the second click sees just that click's messages.
    b.shown.dialogs.clear();

    auto* lanes = new OstrelNative::LaneFrame(OstrelNative::LaneDetector().detectLanes(
        *b.gel.image, false, false, 100.0f, 60.0f, 60, OstrelNative::LaneDetector::BandObjects, false, nullptr));
    ASSERT_FALSE(lanes->lanes().empty());
    LaneAndBandManager* manager = b.document->laneAndBandManager();
    // The frame and its lanes get their ids from the document's manager before the controller
    // takes the frame over.
    lanes->setId(manager->nextLaneFrameId());
    for (const auto& lane : lanes->lanes())
        lane->setId(manager->nextLaneId());
    b.document->laneAndBandController()->viewModifiedLaneFrame(lanes, LaneAndBandUndo::ManualCreateLanes);
    // Looks the frame up through the manager at each call, so the count stays right even if a step
    // or its undo puts another frame in place.
    const auto bandCount = [manager] {
        std::size_t n = 0;
        for (const auto& lane : manager->laneFrame(0)->lanes())
            n += lane->bands().size();
        return n;
    };
    const std::size_t before = bandCount();
    // Taken after the lanes were added, so whatever that step put on the stack is not counted as
    // band detection.
    const int steps = b.document->undoStack()->count();

    b.click("detectBandsButton");
    EXPECT_TRUE(b.shown.dialogs.messages().isEmpty());
    ASSERT_EQ(b.document->undoStack()->count(), steps + 1);
    // Commands are numbered from zero, so the index equal to the old count is the newly added one.
    EXPECT_EQ(b.document->undoStack()->text(steps), "Detected Bands");
    EXPECT_GT(bandCount(), before);
    EXPECT_FALSE(b.bench->bandsPixmap().isNull());

    b.document->undoStack()->undo();
    // Undo must remove exactly the detected bands and leave what the lanes had before.
    EXPECT_EQ(bandCount(), before);
}

TEST(BenchImage, ARubberBandBecomesTheGelRectangleInsideTheImage)
{
    Bench b(sevenLanes());
    ZoomViewWidget* view = b.bench->benchView();
    ASSERT_TRUE(view);
    const auto drag = [&](const QRectF& scene) {
        // Emits the handler's signal directly in place of a mouse drag. The signal carries view
        // coordinates, so the scene rectangle is mapped to whole view pixels first; that rounding
        // is why inner edges are compared with a tolerance of 2.
        emit b.bench->handler()->areaOfInterestDefined(view->mapFromScene(scene).boundingRect());
        return b.bench->gelRect();
    };
    // Past the right and bottom edges: the rectangle ends at the last column and row.
    OstrelNative::PixelRect r = drag(QRectF(100, 50, 2000, 2000));
    EXPECT_EQ(r.right, 699);
    EXPECT_EQ(r.bottom, 399);
    EXPECT_NEAR(r.left, 100, 2);
    EXPECT_NEAR(r.top, 50, 2);
    // Dragged from the bottom right to the top left, and past the top left.
    r = drag(QRectF(QPointF(300, 200), QPointF(-50, -40)));
    // The rectangle passed in has a negative width and height; the bounding rectangle of its
    // mapped corners puts them in order. The edges at -50 and -40 are then cut to 0.
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_NEAR(r.right, 300, 2);
    EXPECT_NEAR(r.bottom, 200, 2);
    // Wholly beside the image: the gel rectangle stays.
    const OstrelNative::PixelRect kept = r;
    // Columns -300 to -200 share nothing with the image, so there is nothing to cut to. The old
    // rectangle must stay exactly, without tolerance.
    EXPECT_EQ(drag(QRectF(-300, 20, 100, 100)), kept);
    EXPECT_EQ(drag(QRectF(900, 500, 50, 50)), kept);
}

TEST(BenchImage, AClickOnABandTracesItsRidgeAndAClickBesideTheImageNothing)
{
    Bench b(sevenLanes());
    b.wholeImageIsTheGel();
    ZoomViewWidget* view = b.bench->benchView();
    // Returns how many trace dialogs the bench holds so far, not how many this click opened; 0
    // therefore means no earlier click opened one either.
    const auto clickAt = [&](double x, double y) {
        emit b.bench->handler()->clickedOnImage(view->mapFromScene(QPointF(x, y)));
        return b.bench->findChildren<PlotTraceDialog*>().size();
    };
    // No peak map drawn yet: a click does nothing.
    const float cx = b.gel.laneCentres[3], row = b.gel.bandRows[3][2];
    // Lane 3 and band 2 count from zero: the middle one of seven lanes.
    EXPECT_EQ(clickAt(cx, row), 0);

    // This page's detection draws the peak map that a click needs for tracing.
    b.bench->findChild<QTabWidget*>("objectDectionTabWidget")->setCurrentIndex(2);
    b.click("detectObjectsButton");
    ASSERT_FALSE(b.bench->verticalPeaksPixmap().isNull());
    // The image is 700 x 400, so column -40 and row 900 lie outside it, even with a peak map
    // present.
    EXPECT_EQ(clickAt(-40.0, row), 0);
    EXPECT_EQ(clickAt(cx, 900.0), 0);

    // Asserted, since the next line takes the first dialog of the list.
    ASSERT_EQ(clickAt(cx, row), 1);
    const PlotTraceDialog* trace = b.bench->findChildren<PlotTraceDialog*>().first();
    ASSERT_EQ(trace->plot()->curves().size(), 1);
    const QwtPlotCurve* curve = trace->plot()->curves()[0];
    // The ridge runs to the right from near the click, across the band.
    EXPECT_NEAR(curve->sample(0).x(), cx, 3.0);
    EXPECT_GE(curve->dataSize(), 10u);
}

TEST(BenchPlots, LaneSpacingPlotsEveryLaneAndAFitThroughThem)
{
    Bench b(sevenLanes());
    for (const float x : {40.0f, 70.0f, 100.0f, 130.0f})
        b.bench->lanesFrameRef().addLane({{x, 10.0f}, {x + 1.0f, 300.0f}});
    QList<QwtPlotCurve*> curves;
    // Queued before the button is clicked: the callback runs while the dialog is open and its
    // return value ends it.
    b.shown.dialogs.work([&curves](QDialog& dialog) {
        curves = static_cast<PlotDialog&>(dialog).plot()->curves();
        // The gtest ASSERT macros return without a value, which the outer lambda cannot do because
        // it returns int; hence the inner void one.
        [&] {
            ASSERT_EQ(curves.size(), 2);
            EXPECT_EQ(curves[0]->title().text(), "Bottom");
            EXPECT_EQ(curves[1]->title().text(), "Interpolated");
            // Lanes are plotted 10 apart on the x axis, against the column of each lane's first
            // point: the third lane gives (20, 100). As the four lie on a straight line, the fit
            // must pass through them.
            const double xs[] = {0, 10, 20, 30}, ys[] = {40, 70, 100, 130};
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(curves[0]->sample(i), QPointF(xs[i], ys[i]));
                EXPECT_NEAR(curves[1]->sample(i).y(), ys[i], 1e-6);
            }
        }();
        return 0;
    });
    b.click("smoothLaneSpacingButton");
    // Without this, a dialog that never opened would skip the checks in the callback unnoticed.
    EXPECT_EQ(b.shown.dialogs.dialogRunCount(), 1);
    EXPECT_EQ(b.bench->lanesFrame().lanes.size(), 4u);
    // Plotting must leave the lanes as they were, despite the button's name.
    EXPECT_EQ(b.bench->lanesFrame().lanes[0].points.front().first, 40.0f);
}

TEST(BenchPlots, RowAndColumnSumsOpenTwoWindowsOverTheWorkingCopy)
{
    LumistoTest::SyntheticGelOptions o = sevenLanes();
    // Twice the 640 columns of the working copy, so the sums must have 640 and 100 points, half of
    // each side.
    o.width = 1280;
    o.height = 200;
    Bench b(o);
    b.click("gelSumsButton");
    QMap<QString, int> points;
    for (PlotDialog* dialog : topLevels<PlotDialog>()) {
        for (const QwtPlotCurve* curve : dialog->plot()->curves())
            points[curve->title().text()] = static_cast<int>(curve->dataSize());
        // The dialogs are top-level windows that free themselves on closing, so closing them here
        // is enough.
        EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
        dialog->close();
    }
    // A curve that is missing reads as 0 and fails the comparison.
    EXPECT_EQ(points.value("Left/Right"), 640);
    EXPECT_EQ(points.value("Up/Down"), 100);
}

TEST(BenchInterpolation, TheDialogFitsTheTickedPointsOfOneLane)
{
    OneDLaneFrame frame;
    frame.addLane({{10.0f, 0.0f}, {12.0f, 100.0f}});
    frame.addLane({{50.0f, 10.0f}, {52.0f, 70.0f}, {55.0f, 130.0f}, {59.0f, 190.0f}});
    auto* dialog = new InterpolationDialog(frame, nullptr);
    int sent = 0;
    OneDLane::Points last;
    // Neither a lane index nor the -1 that stands for no lane, so a signal that never came can be
    // told apart.
    int lastLane = -2;
    QObject::connect(dialog, &InterpolationDialog::laneInterpolated, [&](const OneDLane::Points& p, int lane) {
        ++sent;
        last = p;
        lastLane = lane;
    });
    dialog->show();
    EXPECT_EQ(dialog->laneList()->count(), 2);
    EXPECT_EQ(dialog->methodList()->currentText(), "Quadratic");

    dialog->laneList()->setCurrentIndex(1);
    int shown = 0;
    // Boxes are counted by visibility: the chosen lane has four points, so four must show.
    for (QCheckBox* box : dialog->pointBoxes())
        shown += box->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 4);
    // Showing the dialog sent nothing; the change of lane sent one curve.
    ASSERT_EQ(sent, 1);
    EXPECT_EQ(lastLane, 1);
    // The curve has 32 points, however many the lane itself has.
    ASSERT_EQ(last.size(), 32u);
    // The curve spans the lane's first to last rows.
    EXPECT_EQ(last.front().second, 10.0f);
    EXPECT_EQ(last.back().second, 190.0f);
    EXPECT_NE(dialog->rSquaredField()->text(), "N/A");

    // Unticking the end points keeps the span; changing the method refits.
    dialog->pointBoxes()[0]->click();
    dialog->methodList()->setCurrentIndex(0);
    // One for the change of lane, one for the unticked box and one for the new method.
    EXPECT_EQ(sent, 3);
    EXPECT_EQ(last.front().second, 10.0f);
    EXPECT_EQ(last.back().second, 190.0f);

    // One point left: nothing is sent, the view keeps the last curve.
    dialog->pointBoxes()[1]->click();
    dialog->pointBoxes()[2]->click();
    EXPECT_EQ(dialog->rSquaredField()->text(), "N/A");
    // Points 1 to 3 were still ticked. Unticking the first of them leaves two and sends the fourth
    // curve; unticking the next leaves one and sends nothing.
    EXPECT_EQ(sent, 4);

    // Two points are too few for a cubic spline: no curve, no lane.
    dialog->laneList()->setCurrentIndex(0);
    dialog->methodList()->setCurrentIndex(5);
    EXPECT_EQ(dialog->rSquaredField()->text(), "N/A");
    // Unlike the single ticked point above, this case does send a signal, with no points and lane
    // -1, so a receiver can drop its old curve.
    EXPECT_TRUE(last.empty());
    EXPECT_EQ(lastLane, -1);
    dialog->close();
}

TEST(BenchInterpolation, TheBenchOpensOneDialogAndForgetsItsLaneWhenItCloses)
{
    Bench b(sevenLanes());
    b.bench->laneObjectsFrameRef().addLane({{100.0f, 20.0f}, {102.0f, 120.0f}, {105.0f, 220.0f}});
    b.click("interpolationButton");
    QDialog* dialog = b.bench->interpolationDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(b.bench->selectedLane(), 0);
    // Opening the dialog is enough: the first lane is chosen and its curve reaches the bench
    // without any further input.
    EXPECT_EQ(b.bench->interpolatedLane().size(), 32u);
    b.click("interpolationButton");
    // A second click keeps the open dialog instead of adding another.
    EXPECT_EQ(b.bench->interpolationDialog(), dialog);
    EXPECT_EQ(b.bench->findChildren<InterpolationDialog*>().size(), 1);

    dialog->close();
    // The closed dialog is deleted later through the event queue; delivering those events now
    // makes the deletion happen before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(b.bench->interpolationDialog(), nullptr);
    // With the dialog gone, the bench must hold neither its lane nor its curve.
    EXPECT_EQ(b.bench->selectedLane(), -1);
    EXPECT_TRUE(b.bench->interpolatedLane().empty());
}

TEST(BenchAll, DetectAllRunsEveryStepUpToTheLanesAndDetectsNoBands)
{
    Bench b(sevenLanes());
    b.setTab(1);
    b.click("detectAllButton");
    EXPECT_TRUE(b.shown.dialogs.messages().isEmpty()) << b.shown.dialogs.lastText().toStdString();
    // The test never sets the rectangle, so it must come from the run itself.
    EXPECT_FALSE(b.bench->gelRect().isEmpty());
    EXPECT_FALSE(b.bench->lanesFrame().lanes.empty());
    // The band button fills this pixmap, so a null one shows that the band step did not run.
    EXPECT_TRUE(b.bench->bandsPixmap().isNull());
}

} // namespace
