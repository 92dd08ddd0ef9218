// Hood protocol runs as the protocol window drives them, on a hood imager
// that posts what the simulated hood posts: the filter prompt before a run,
// positioning with the alignment grid, and the choice among the images of a
// signal accumulation series. Candidates the user does not keep are freed
// exactly once (the sanitizer build checks it).
#include "DeviceLineWidth.h"
#include "FakeApplicationWindow.h"
#include "HoodFakes.h"
#include "ProtocolRunFakes.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "document/ScanDataItem.h"
#include "protocols/StateMachine.h"
#include "protocols/ui/FilterPositionDialog.h"
#include "protocols/ui/PositionControlWidget.h"
#include "protocols/ui/ProtocolWindow.h"
#include "protocols/ui/RunControlWidget.h"
#include "protocols/ui/RunPositionWidget.h"
#include "protocols/ui/RunSamListWidget.h"
#include "protocols/ui/RunStatusWidget.h"
#include "protocols/ui/SamControlWidget.h"
#include "settings/FKSettings.h"
#include "views/ImageZoomViewWidget.h"
#include "widgets/StatusBar.h"

#include <QCheckBox>
#include <QGraphicsLineItem>
#include <QLabel>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace LumistoTest;

namespace {

// Manages a single hood that is held by value, so pointers to it stay valid as long as the
// manager. Requests for another imager type get null.
class HoodRunManager : public ImagerManagerIF
{
public:
    // Registers itself on construction, so the manager must exist before a protocol window looks
    // for an imager.
    HoodRunManager(int type, bool simulated) : hood(type, simulated) { setInstance(this); }
    ~HoodRunManager() override { setInstance(nullptr); }
    Imager* imager(int type) const override
    {
        // The method is const but its result is not, hence the cast. It is allowed because the
        // manager itself is not created const.
        return type == hood.imagerType() ? const_cast<FakeHoodImager*>(&hood) : nullptr;
    }
    bool isImagerOpen(int) const override { return hood.isOpen(); }
    bool allImagersClosed() const override { return !hood.isOpen(); }
    ImagerSettingsAccessor* imagerSettings(int type) override
    {
        return type == hood.imagerType() ? hood.settingsAccessor() : nullptr;
    }
    QList<ImagerStatusRecord> imagerStatusList() const override { return {}; }
    Imager* openImager(int type) override
    {
        // Another type is refused before anything is opened or counted.
        if (type != hood.imagerType())
            return nullptr;
        hood.open();
        ++opened;
        return &hood;
    }
    void closeImager(Imager* imager) override
    {
        imager->close();
        ++closed;
    }
    int defaultImagerType() const override { return hood.imagerType(); }
    void setDefaultImager(int) override {}

    FakeHoodImager hood;
    int opened = 0;
    int closed = 0;
};

// Takes the place of the main window and keeps the documents that runs hand over, so a test can
// count and inspect them after the run.
class KeepingApplicationWindow : public FakeApplicationWindow
{
public:
    // The status bar is a child of this window, and Qt deletes it with its parent.
    KeepingApplicationWindow() : bar(new StatusBar(this)) {}
    // Handed-over documents belong to this window from then on. A document that the run also freed
    // would be deleted twice here, and one it kept would leak if this were left out.
    ~KeepingApplicationWindow() override { qDeleteAll(opened); }
    StatusBar* appStatusBar() override { return bar; }
    StatusBar* bar;
    DocumentWindow* createDocumentWindow(ScanDataItem* document, bool, bool) override
    {
        opened.append(document);
        return windowOf(document);
    }
    // Agrees to the closing without destroying anything: HoodRun owns the protocol window, and the
    // tests go on reading it after the run.
    bool closeProtocolWindow(ProtocolWindow*) override { return true; }
    QList<ScanDataItem*> opened;
};

// One hood, one protocol window and their surroundings for a single run. The window is declared
// last and so destroyed first, before the manager and the main window it works with.
struct HoodRun
{
    HoodRun(int type, bool simulated, Application* application) : manager(type, simulated)
    {
        // These settings end with the constructor. Tests change the window's own through
        // protocol().
        ProtocolSettings protocol(type);
        protocol.setApplication(application);
        protocol.setEnableDetection(false);
        protocol.setEnableMwAnalysis(false);
        protocol.setEnableReport(false);
        // Created in the body, when the manager member has already registered itself.
        window = std::make_unique<ProtocolWindow>(protocol, QStringLiteral("Hood"), QString(), false, false, &main);
    }
    ~HoodRun()
    {
        // A failed ASSERT can leave a test in mid-run. The machine is then stopped and events are
        // handled until the window reports the end, so that no run is left working on members
        // about to be destroyed.
        if (window->isRunning() && window->stateMachine()) {
            window->stateMachine()->stopMachine();
            processUntil([this] { return !window->isRunning(); });
        }
    }
    ProtocolSettings& protocol() { return *window->protocolSettings(); }
    bool ended() const
    {
        // The machine is null before the first run, and that does not count as ended. The window
        // and the machine must both be finished, because a test looks at the results of both.
        StateMachine* machine = window->stateMachine();
        return machine && !window->isRunning() &&
               (machine->threadState() == MachineIdle || machine->threadState() == MachineStopped);
    }
    // The times are spread evenly with both ends included: 10, 60 and 6 give steps of (60 - 10) /
    // 5 = 10 seconds.
    void setUpSeries(int first, int last, int count)
    {
        protocol().setExposureMode(2);
        protocol().setFirstImageTime(first);
        protocol().setLastImageTime(last);
        protocol().setSamImageCount(count);
    }

    TemporaryHome home;
    ScriptedDialogs dialogs;
    KeepingApplicationWindow main;
    HoodRunManager manager;
    std::unique_ptr<ProtocolWindow> window;
};

double exposureOf(ScanDataItem* document)
{
    QVariant value;
    // A missing attribute gives -1, which cannot be mistaken for an exposure time.
    return document->channelImage(0)->attribute(2, value) ? value.toDouble() : -1.0;
}

TEST(HoodRuns, PickingTheSecondOfSixKeepsOnlyThatImage)
{
    HoodRun run(3, true, new OmbrionApplication(23, 0, 0));
    run.setUpSeries(10, 60, 6);
    run.window->onRunClicked();
    // Two conditions, because the hood works in the run's thread while documents appear only as
    // the test handles events: the hood may be waiting already with images still on their way.
    ASSERT_TRUE(processUntil([&] { return run.manager.hood.waiting && run.window->samDocuments().size() == 6; }));

    // A QPointer turns null when its object is deleted, which makes it possible to see later which
    // candidates were freed without touching them.
    QList<QPointer<ScanDataItem>> candidates;
    QStringList names;
    for (ScanDataItem* document : run.window->samDocuments()) {
        candidates.append(document);
        names << document->name();
    }
    EXPECT_EQ(names, QStringList({"Image_Exposure_10.0sec", "Image_Exposure_20.0sec", "Image_Exposure_30.0sec",
                                  "Image_Exposure_40.0sec", "Image_Exposure_50.0sec", "Image_Exposure_60.0sec"}));
    RunSamListWidget* list = run.window->runStatus()->samList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->list()->count(), 6);
    // Rows count from zero, so row 1 is the second image.
    EXPECT_EQ(list->list()->item(1)->text(), QStringLiteral("20.0 sec"));
    // Untouched, the list follows the newest image.
    EXPECT_EQ(list->currentImageId(), candidates.last()->scanId());
    SamControlWidget* control = run.window->runControl()->samControl();
    EXPECT_EQ(run.window->runControl()->currentPage(), RunControlWidget::AccumulationControls);
    EXPECT_TRUE(control->continueButton()->isEnabled());
    EXPECT_EQ(control->continueButton()->text(), QStringLiteral("Select Image\nand Continue"));

    // A pick by hand replaces the automatic choice of the newest image, and the preview title
    // follows it.
    list->list()->setCurrentRow(1);
    EXPECT_EQ(run.window->runStatus()->previewTitle(), QStringLiteral("Displaying Image: 20.0 sec"));
    // The read-out under the mouse is the picked image's, whole pixels only.
    ScanImage* picked = candidates.at(1)->channelImage(0);
    // The claim lasts until the end of the test. That works because the picked image is the one
    // that is kept, and the main window, which holds it by then, is destroyed after the claim.
    const OstrelNative::RawImageConstClaim claim(*picked->rawImage());
    // Fractions are cut off, not rounded: 3.7 and 2.2 mean column 3 and row 2.
    run.window->onMouseMoved(3.7f, 2.2f);
    EXPECT_EQ(run.main.bar->xLabel()->text().trimmed(), QStringLiteral("3"));
    EXPECT_EQ(run.main.bar->valueLabel()->text(),
              QStringLiteral("%1 %2").arg(claim.pixel(3, 2), 6).arg(picked->units()));
    // The last column is width - 1, so the width itself is just outside the image and the value
    // disappears.
    run.window->onMouseMoved(float(picked->width()), 1.0f);
    EXPECT_TRUE(run.main.bar->valueLabel()->text().isEmpty());
    control->continueButton()->click();
    ASSERT_TRUE(processUntil([&] { return run.ended(); }));

    // first() below needs an entry, so an empty list must end the test here.
    ASSERT_EQ(run.main.opened.size(), 1);
    ScanDataItem* kept = run.main.opened.first();
    // The very same object is handed over, not a copy of it.
    EXPECT_EQ(kept, candidates.at(1).data());
    EXPECT_EQ(kept->name(), QStringLiteral("Image_Exposure_20.0sec"));
    EXPECT_DOUBLE_EQ(exposureOf(kept), 20.0);
    // Holds for both outcomes at once: the pointer at index 1 must still be set and the other five
    // must be null.
    for (int i = 0; i < candidates.size(); ++i)
        EXPECT_EQ(candidates.at(i).isNull(), i != 1) << i;
    EXPECT_TRUE(run.window->samDocuments().isEmpty());
    // The imager was given back exactly once.
    EXPECT_EQ(run.manager.closed, 1);
}

TEST(HoodRuns, ImagesAfterTheChoiceAndStoppedSeriesAreFreed)
{
    const struct
    {
        bool stop;
        int opened;
    } cases[] = {{false, 1}, {true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stop);
        HoodRun run(3, true, new OmbrionApplication(23, 0, 0));
        run.setUpSeries(10, 60, 6);
        // Makes the hood pause after three of the six images, which gives the test a fixed point
        // for the choice or the stop.
        run.manager.hood.postBeforePause = 3;
        run.window->onRunClicked();
        // The three images are in the window before anything is chosen, so the candidates
        // collected below are a known set.
        ASSERT_TRUE(processUntil([&] { return run.window->samDocuments().size() == 3; }));
        QList<QPointer<ScanDataItem>> candidates;
        for (ScanDataItem* document : run.window->samDocuments())
            candidates.append(document);
        RunSamListWidget* list = run.window->runStatus()->samList();
        list->list()->setCurrentRow(0);
        if (c.stop) {
            // The Cancel button ignores a press right after Run; the machine stops the same way.
            run.window->stateMachine()->stopMachine();
        } else {
            // The remaining images of the series arrive after the choice.
            run.window->onSkipAndContinue();
            // Set after the choice, so the last three images arrive when there is already a chosen
            // one. They are not among the candidates; the empty document list and the count of
            // opened documents account for them.
            run.manager.hood.resume = true;
        }
        ASSERT_TRUE(processUntil([&] { return run.ended(); }));
        EXPECT_EQ(run.main.opened.size(), c.opened);
        // The first image was selected in both cases, but a stopped run keeps nothing, so it
        // survives only when the series was continued.
        EXPECT_EQ(candidates.at(0).isNull(), c.stop);
        EXPECT_TRUE(candidates.at(1).isNull());
        EXPECT_TRUE(candidates.at(2).isNull());
        EXPECT_TRUE(run.window->samDocuments().isEmpty());
        // The list goes with the page.
        EXPECT_EQ(run.window->runStatus()->samList(), nullptr);
    }
}

TEST(HoodRuns, PositioningShowsTheGridAndTakesTheFieldTheUserLeft)
{
    const struct
    {
        float leftAt; // the field the lens shows when the user continues
        // The protocol starts with gel 4 at 21.0. Leaving the lens at 21.05 is too small a change
        // and keeps both; leaving it at 21.2 makes the gel id 1 and the width 21.2.
        int gelAfter;
        float widthAfter;
    } cases[] = {{21.05f, 4, 21.0f}, {21.2f, 1, 21.2f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leftAt);
        HoodRun run(2, true, new OmbrionApplication(1, 1, 1));
        run.protocol().setGelId(4);
        run.protocol().setImageAreaWidth(21.0f);
        // Needed on each turn, because the check box below switches the stored setting off. The
        // run is created first, so its temporary home is already in place.
        FKSettings().setShowAlignmentGrid(true);
        run.manager.hood.fieldNow = c.leftAt;
        run.window->onPosClicked();
        ASSERT_TRUE(processUntil([&] { return run.manager.hood.live.load(); }));
        // The hood posts its live frame before it reports live; the frame
        // resets the preview's image rectangle when it is shown, so the
        // grid is looked at only after that.
        ASSERT_TRUE(processUntil([&] { return run.window->previewView()->hasImage(); }));
        EXPECT_FLOAT_EQ(run.manager.hood.liveWidth, 21.0f);
        EXPECT_EQ(run.window->runControl()->currentPage(), RunControlWidget::PositionControls);
        RunPositionWidget* zoom = run.window->runStatus()->positionPage();
        EXPECT_TRUE(zoom->isVisibleTo(run.window.get()));
        EXPECT_EQ(zoom->slider()->value(), 210);

        QGraphicsScene* scene = run.window->previewView()->scene();
        QList<QRectF> rects;
        QList<QLineF> lines;
        for (QGraphicsItem* item : scene->items()) {
            // This cast answers null for items of another type, so rectangles and lines can be
            // sorted out and anything else is skipped.
            if (auto* rect = qgraphicsitem_cast<QGraphicsRectItem*>(item))
                rects << rect->rect();
            else if (auto* line = qgraphicsitem_cast<QGraphicsLineItem*>(item))
                lines << line->line();
        }
        EXPECT_EQ(rects.size(), 6);
        // The cross sits in the middle of this rectangle: 300 + 793 / 2 gives 696 and 300 + 441 /
        // 2 gives 520 in whole numbers, and its arms reach 10 to each side.
        EXPECT_TRUE(rects.contains(QRectF(300, 300, 793, 441)));
        EXPECT_TRUE(lines.contains(QLineF(686, 520, 706, 520)));
        EXPECT_TRUE(lines.contains(QLineF(696, 510, 696, 530)));
        // The grid lines stay one screen pixel wide when the preview zooms in.
        QGraphicsView* preview = run.window->previewView();
        for (QGraphicsItem* item : scene->items()) {
            const auto* rect = qgraphicsitem_cast<QGraphicsRectItem*>(item);
            const auto* line = qgraphicsitem_cast<QGraphicsLineItem*>(item);
            // One rectangle and one arm of the cross are measured. The point (696, 300) lies on
            // the top edge and (690, 520) on the horizontal arm, clear of the vertical one. A line
            // that scaled with the view would be about 8 pixels wide at zoom 8.
            if (rect && rect->rect() == QRectF(300, 300, 793, 441)) {
                for (double zoom : {1.0, 8.0})
                    EXPECT_EQ(LumistoTest::deviceLineWidth(*preview, *item, zoom, {696, 300}, Qt::Horizontal, Qt::blue), 1)
                        << "grid rectangle at zoom " << zoom;
            } else if (line && line->line() == QLineF(686, 520, 706, 520)) {
                for (double zoom : {1.0, 8.0})
                    EXPECT_EQ(LumistoTest::deviceLineWidth(*preview, *item, zoom, {690, 520}, Qt::Horizontal, Qt::red), 1)
                        << "cross at zoom " << zoom;
            }
        }

        // The grid box hides it and remembers the choice.
        PositionControlWidget* position = run.window->runControl()->positionControl();
        // The box starts out checked because of the setting made above, so a single click turns
        // the grid off.
        position->gridCheckBox()->click();
        EXPECT_TRUE(scene->items().isEmpty());
        EXPECT_FALSE(FKSettings().showAlignmentGrid());

        // Run ends the positioning and lets the same run go on to imaging; the field the lens
        // shows is taken over in between.
        position->runButton()->click();
        ASSERT_TRUE(processUntil([&] { return run.ended(); }));
        EXPECT_EQ(run.protocol().gelId(), c.gelAfter);
        EXPECT_NEAR(run.protocol().imageAreaWidth(), c.widthAfter, 1e-4);
        EXPECT_EQ(run.main.opened.size(), 1);
    }
}

TEST(HoodRuns, RealHoodAsksForTheFilterOnlyWhenItChanges)
{
    // The confirmed position outlives a single window, so one left by an earlier test could
    // suppress the first prompt.
    FilterPositionDialog::forgetConfirmedPosition();
    // Not simulated, unlike the other runs here, so the user has to be asked about the filter.
    HoodRun run(2, false, new OmbrionApplication(1, 1, 5)); // filter 5 sits in position 2
    // Cancel: the run is refused and the imager given back.
    run.window->onRunClicked();
    EXPECT_EQ(run.dialogs.dialogRunCount(), 1);
    EXPECT_FALSE(run.window->isRunning());
    // The imager is reserved before the question is asked, so a refusal has to release it.
    EXPECT_EQ(run.manager.closed, 1);

    for (int i = 0; i < 2; ++i) {
        // Only the first turn prepares an answer. The second must find position 2 already
        // confirmed and open no dialog.
        if (i == 0)
            run.dialogs.work([](QDialog&) { return QDialog::Accepted; });
        run.window->onRunClicked();
        ASSERT_TRUE(processUntil([&] { return run.ended(); }));
        // One dialog from the cancelled attempt and one from the confirmed run make 2, and the
        // second run must not raise the count.
        EXPECT_EQ(run.dialogs.dialogRunCount(), 2) << "run " << i;
    }
    EXPECT_EQ(FilterPositionDialog::lastConfirmedPosition(), 2);
    // The two completed runs delivered a document each; the cancelled attempt delivered none.
    EXPECT_EQ(run.main.opened.size(), 2);
}

} // namespace
