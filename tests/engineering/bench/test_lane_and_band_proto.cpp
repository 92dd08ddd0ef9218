// The lane-and-band bench in the real main window: opening on the active
// document, following document changes with its tool and its items, the mouse
// tool, gel finding, object filtering and failures shown in the "Error" box.
#include "../EngineeringFixture.h"

#include "bench/CannyEdgeDetector.h"
#include "bench/LaneAndBandProto.h"
#include "bench/LaneAndBandProtoHandler.h"
#include "tools/HistogramItem.h"

#include "bands/BandObjects.h"
#include "system/Exception.h"
#include "views/ImageZoomViewWidget.h"

#include "SyntheticGel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <qwt_plot.h>
#include <qwt_scale_div.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

using OstrelNative::PixelRect;

// Adds the bench to the engineering main window. A test opens its documents first, then the bench
// through the menu, and looks at the graphics scene of a document's view to see what the bench has
// drawn there.
struct Bench : EngineeringWindow
{
    // The bench the menu entry opened, or null.
    LaneAndBandProto* openBench()
    {
        // Benches already open are remembered, because a test may open a second one while the
        // first is still up. The new bench is the one missing from this list.
        const QList<LaneAndBandProto*> before = topLevels<LaneAndBandProto>();
        window.findChild<QAction*>(QStringLiteral("actionLane_and_Band"))->trigger();
        QApplication::processEvents();
        for (LaneAndBandProto* bench : topLevels<LaneAndBandProto>()) {
            if (!before.contains(bench))
                return bench;
        }
        return nullptr;
    }
    // Without activating it (findDocumentWindow would).
    DocumentWindow* windowOf(ScanDataItem* document)
    {
        // Gives null for a document that has no window in the main window, for instance after it
        // was closed.
        for (DocumentWindow* w : window.documentWindows()) {
            if (w->document() == document)
                return w;
        }
        return nullptr;
    }
    // Needs a document whose window is still open, as the result of windowOf() is used without a
    // check.
    ZoomViewWidget* viewOf(ScanDataItem* document) { return windowOf(document)->zoomView(); }
    // The bench's items on a document's view.
    int benchItems(ScanDataItem* document)
    {
        int n = 0;
        // An item without the bench's key returns an invalid QVariant, which converts to false, so
        // the document's own items add nothing.
        for (QGraphicsItem* item : viewOf(document)->graphicsScene()->items())
            n += item->data(LaneAndBandProto::kBenchItemKey).toBool() ? 1 : 0;
        return n;
    }
};

// Finds a widget of the form by object name, at any depth. A missing name is recorded as a failure
// but null is still returned, since GoogleTest's fatal assertions cannot be used in a function
// that returns a value.
template <class T>
T* child(QWidget* parent, const char* name)
{
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Looks the widget up as QAbstractButton so that push buttons and check boxes both work. Unlike
// setChecked(), click() also emits clicked(), and it does nothing on a disabled button. Pending
// events are handled before the test looks at the outcome.
void click(QWidget* parent, const char* name)
{
    child<QAbstractButton>(parent, name)->click();
    QApplication::processEvents();
}

// What a click on a checkable group box's title does.
void toggle(QGroupBox* box)
{
    // setChecked() emits toggled() but not clicked(), so the click signal is sent by name
    // afterwards, carrying the new state as a real click would.
    box->setChecked(!box->isChecked());
    QMetaObject::invokeMethod(box, "clicked", Q_ARG(bool, box->isChecked()));
}

// Builds an object six rows high with a given width. PixelRect is filled as left, bottom, right,
// top with both ends included, so wide(10, 30) covers columns 10 to 39 and rows 10 to 15.
PixelRect wide(int left, int width, int top = 10)
{
    return PixelRect{left, top + 5, left + width - 1, top};
}

} // namespace

TEST(LaneAndBandBench, OpensOnTheActiveDocumentWithItsDefaults)
{
    Bench shown;
    // Without an active document the menu action must leave no new bench behind.
    EXPECT_EQ(shown.openBench(), nullptr); // no document, no bench

    ScanDataItem* document = shown.openFlat(QStringLiteral("A"), 120, 80, 1000);
    LaneAndBandProto* bench = shown.openBench();
    ASSERT_NE(bench, nullptr);
    EXPECT_TRUE(bench->isVisible());
    EXPECT_EQ(bench->windowTitle(), QStringLiteral("Land And Band Prototype"));
    // The gel starts as the whole image. The edges are inclusive, so 120 x 80 pixels give right
    // 119 and bottom 79.
    EXPECT_EQ(bench->gelRect(), (PixelRect{0, 79, 119, 0}));
    ASSERT_NE(bench->handler(), nullptr);
    // The tool registered on the document's view must be the very object the bench holds, since
    // both names are used to remove it later.
    EXPECT_EQ(shown.viewOf(document)->handler(LaneAndBandProtoHandler::kId), bench->handler());

    const std::vector<std::pair<const char*, int>> indexes = {
        {"tabWidget_2", 3}, {"objectDectionTabWidget", 2}, {"laneDetectionTabWidget", 2}};
    for (const auto& tab : indexes)
        EXPECT_EQ(child<QTabWidget>(bench, tab.first)->currentIndex(), tab.second) << tab.first;
    const std::vector<std::pair<const char*, QString>> combos = {
        {"gelMethodComboBox", QStringLiteral("Use non-adaptive method with the above-specified parameters")},
        {"diffMakerComboBox", QStringLiteral("Simple")},
        {"regressionTypeComboBox", QStringLiteral("Quadratic")}};
    for (const auto& combo : combos)
        EXPECT_EQ(child<QComboBox>(bench, combo.first)->currentText(), combo.second) << combo.first;

    // Pictures of the tabs are written when this variable names a directory. The checks above do
    // not depend on it.
    if (!qEnvironmentVariableIsEmpty("LUMISTO_SCREENSHOT_DIR")) {
        auto* tabs = child<QTabWidget>(bench, "tabWidget_2");
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            bench->grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR"))
                                   .filePath(QStringLiteral("lane_and_band_%1.png").arg(i)));
        }
    }
}

TEST(LaneAndBandBench, FitsTheScreenWithItsButtonRowInSightAndItsParametersScrolling)
{
    Bench shown;
    shown.openFlat(QStringLiteral("A"), 120, 80, 1000);
    LaneAndBandProto* bench = shown.openBench();
    ASSERT_NE(bench, nullptr);
    // The form's own layout asks for more than the off-screen screen's 600
    // lines, as it asks for more than a laptop's 768.
    const QRect available = bench->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(bench->geometry()));
    EXPECT_LE(bench->minimumSizeHint().height(), available.height());
    auto* scroller = child<QScrollArea>(bench, "benchScrollArea");
    auto* tabs = child<QTabWidget>(bench, "tabWidget_2");
    // Every tab is tried because each page brings its own size demands. Events are processed after
    // the switch so that the layout has settled before anything is measured.
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
        EXPECT_TRUE(available.contains(bench->geometry())) << i;
        // Nothing is cut off at the side, and the display switches below the
        // tabs can be scrolled to.
        EXPECT_GE(scroller->viewport()->width(), scroller->widget()->minimumSizeHint().width()) << i;
        auto* display = child<QGroupBox>(bench, "groupBox_2");
        scroller->ensureWidgetVisible(display);
        QApplication::processEvents();
        // The box is nested inside the scrolled form, so its position is mapped into viewport
        // coordinates first. Overlapping the viewport is enough, as the box need not fit into it
        // whole.
        const QRect shownDisplay(display->mapTo(scroller->viewport(), QPoint(0, 0)), display->size());
        EXPECT_TRUE(scroller->viewport()->rect().intersects(shownDisplay)) << i;
        // These have to lie inside the bench but outside the scroll area. Otherwise they could be
        // scrolled out of sight with the parameters.
        for (const char* name : {"detectAllButton", "buttonBox"}) {
            auto* button = child<QWidget>(bench, name);
            EXPECT_TRUE(button->isVisible()) << name;
            EXPECT_TRUE(bench->rect().contains(QRect(button->mapTo(bench, QPoint(0, 0)), button->size()))) << name;
            EXPECT_FALSE(scroller->isAncestorOf(button)) << name;
        }
    }
}

TEST(LaneAndBandBench, FollowsTheActiveDocumentAndLeavesTheDocumentsOwnItems)
{
    Bench shown;
    ScanDataItem* a = shown.openFlat(QStringLiteral("A"), 100, 60, 1000);
    LaneAndBandProto* bench = shown.openBench();
    ASSERT_NE(bench, nullptr);
    auto* own = shown.viewOf(a)->graphicsScene()->addRect(0, 0, 10, 10); // the document's, untagged
    // Writing through the reference changes the list without drawing anything. The two clicks that
    // follow leave the box as it was and make the bench redraw.
    bench->belvikObjectsRef() = {wide(10, 30), wide(50, 30)};
    click(bench, "peakObjectsCheckBox"); // off
    click(bench, "peakObjectsCheckBox"); // on again: refreshes
    EXPECT_EQ(shown.benchItems(a), 3);    // gel rectangle and two objects
    bench->refreshDisplay();
    EXPECT_EQ(shown.benchItems(a), 3);    // nothing doubled

    // Opening B makes it the active document. That alone must take the tool and the items off A,
    // put the tool on B and reset the gel to B's full 70 x 50 pixels.
    ScanDataItem* b = shown.openFlat(QStringLiteral("B"), 70, 50, 500);
    EXPECT_EQ(shown.benchItems(a), 0);
    EXPECT_EQ(shown.viewOf(a)->handler(LaneAndBandProtoHandler::kId), nullptr);
    EXPECT_EQ(shown.viewOf(b)->handler(LaneAndBandProtoHandler::kId), bench->handler());
    EXPECT_EQ(bench->gelRect(), (PixelRect{0, 49, 69, 0}));
    // Results survive the change of document, which is why the next refresh draws three items on
    // B: the gel rectangle and two objects.
    EXPECT_EQ(bench->belvikObjects().size(), 2u);
    EXPECT_EQ(shown.benchItems(b), 0); // drawn at the next refresh
    bench->refreshDisplay();
    EXPECT_EQ(shown.benchItems(b), 3);
    EXPECT_TRUE(shown.viewOf(a)->graphicsScene()->items().contains(own));

    // Closing the bench's window, then the bench, leaves nothing behind.
    shown.dialogs.answer(QMessageBox::No);
    // B goes while the bench still has its tool and items on it, so the bench must cope with
    // losing the view it works on.
    shown.window.closeDocumentWindow(shown.windowOf(b));
    QApplication::processEvents();
    bench->close();
    // processEvents() does not reliably deliver deferred deletions, so they are sent explicitly.
    // The bench pointer is dangling from here on and must not be used again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(topLevels<LaneAndBandProto>().isEmpty());
    EXPECT_EQ(shown.benchItems(a), 0);
    // The untagged rectangle is still in the scene, so the clean-up went by the tag and did not
    // clear everything.
    EXPECT_TRUE(shown.viewOf(a)->graphicsScene()->items().contains(own));
}

TEST(LaneAndBandBench, ClosingRemovesToolAndItemsFromTheirOwnView)
{
    Bench shown;
    ScanDataItem* a = shown.openFlat(QStringLiteral("A"), 100, 60, 1000);
    LaneAndBandProto* bench = shown.openBench();
    ASSERT_NE(bench, nullptr);
    bench->refreshDisplay();
    EXPECT_EQ(shown.benchItems(a), 1); // only the gel rectangle with every switch at its default and no results
    // A second bench takes the tool over; closing the first leaves the second's tool alone.
    LaneAndBandProto* second = shown.openBench();
    ASSERT_NE(second, bench);
    // The first bench must know that it lost the tool. If it kept a pointer, closing it could take
    // away the tool that now belongs to the second.
    EXPECT_EQ(bench->handler(), nullptr);
    bench->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Read after the first bench has been deleted, to show that its clean-up left the newer tool
    // registered.
    EXPECT_EQ(shown.viewOf(a)->handler(LaneAndBandProtoHandler::kId), second->handler());
    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shown.viewOf(a)->handler(LaneAndBandProtoHandler::kId), nullptr);
    // The items of both benches are gone, not just those of the last one closed.
    EXPECT_EQ(shown.benchItems(a), 0);
}

TEST(LaneAndBandBench, MouseToolReportsAreasAndClicks)
{
    // The view is not shown. Events are handed straight to the handler, so their positions are
    // exact and no window system is involved.
    ImageZoomViewWidget view;
    struct Case
    {
        const char* name;
        bool drag;
        QPoint from;
        QPoint to;
        Qt::MouseButton releaseButton;
        QRect area;       // null: none
        bool click;
        bool releaseTaken;
    };
    // Sizes count both end pixels, so 10 to 13 is 4 wide and 10 to 11 is 2. The 2 x 30 drag is
    // long enough but too narrow to give an area, yet its release is still taken because it ends a
    // drag. A drag up and to the left reports the same kind of rectangle as any other, with its
    // corners put in order: (20, 12) to (40, 30).
    const Case cases[] = {
        {"shift drag 4 x 4", true, {10, 10}, {13, 13}, Qt::LeftButton, QRect(QPoint(10, 10), QPoint(13, 13)), false, true},
        {"shift drag 2 x 30", true, {10, 10}, {11, 39}, Qt::LeftButton, QRect(), false, true},
        {"shift drag up-left", true, {40, 30}, {20, 12}, Qt::LeftButton, QRect(QPoint(20, 12), QPoint(40, 30)), false, true},
        {"shift click", true, {5, 5}, {5, 5}, Qt::LeftButton, QRect(), false, true},
        {"left release", false, {}, {7, 8}, Qt::LeftButton, QRect(), true, false},
        {"middle release", false, {}, {7, 8}, Qt::MiddleButton, QRect(), true, false},
        {"right release", false, {}, {7, 8}, Qt::RightButton, QRect(), false, false},
    };
    for (const Case& c : cases) {
        // A new handler for every row keeps a drag from one case out of the next. The spies start
        // empty for the same reason.
        LaneAndBandProtoHandler handler(&view);
        QSignalSpy areas(&handler, &LaneAndBandProtoHandler::areaOfInterestDefined);
        QSignalSpy clicks(&handler, &LaneAndBandProtoHandler::clickedOnImage);
        if (c.drag) {
            QMouseEvent press(QEvent::MouseButtonPress, c.from, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
            EXPECT_TRUE(handler.mousePressEvent(&press)) << c.name;
            // In Qt a move event has no button of its own; the held button is passed in the
            // buttons argument.
            QMouseEvent move(QEvent::MouseMove, c.to, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
            EXPECT_TRUE(handler.mouseMoveEvent(&move)) << c.name;
        } else {
            // Without Shift the press is not taken, so it stays available to others.
            QMouseEvent press(QEvent::MouseButtonPress, c.to, c.releaseButton, c.releaseButton, Qt::NoModifier);
            EXPECT_FALSE(handler.mousePressEvent(&press)) << c.name;
        }
        // Shift is no longer held at the release, so a drag has to end properly even when the key
        // is let go first.
        QMouseEvent release(QEvent::MouseButtonRelease, c.to, c.releaseButton, Qt::NoButton, Qt::NoModifier);
        EXPECT_EQ(handler.mouseReleaseEvent(&release), c.releaseTaken) << c.name;
        EXPECT_FALSE(handler.isDragging()) << c.name;
        // Fatal, because first() on an empty spy is not allowed. A drag that yields no area must
        // emit nothing at all.
        ASSERT_EQ(areas.size(), c.area.isNull() ? 0 : 1) << c.name;
        if (!c.area.isNull()) {
            EXPECT_EQ(areas.first().first().toRect(), c.area) << c.name;
        }
        // A plain click is reported although its release is not taken. The right button gives
        // neither a click nor a taken release.
        ASSERT_EQ(clicks.size(), c.click ? 1 : 0) << c.name;
        if (c.click) {
            EXPECT_EQ(clicks.first().first().toPoint(), c.to) << c.name;
        }
    }
}

TEST(LaneAndBandBench, GelFindingPresetsAndTheGeneralFinder)
{
    Bench shown;
    LumistoTest::SyntheticGelOptions o;
    o.width = 300;
    o.height = 200;
    // Leaves a margin around the gel inside the 300 x 200 image, so that a finder which returns
    // the full width can be told from one that found the gel.
    o.gel = PixelRect{30, 180, 270, 20};
    o.laneCount = 3;
    o.laneSpacing = 70;
    o.laneWidth = 40;
    const LumistoTest::SyntheticGel gel = LumistoTest::makeSyntheticGel(o);
    // The pixels are copied out so that the claim on the image ends with this lambda. They are
    // stored row by row, which is why pixel (x, y) is read at y * 300 + x.
    const std::vector<uint16_t> pixels = [&] {
        const OstrelNative::RawImageConstClaim claim(*gel.image);
        return std::vector<uint16_t>(claim.data(), claim.data() + claim.pixelCount());
    }();
    shown.open(QStringLiteral("Gel"), 300, 200, [&](int x, int y) { return pixels[y * 300 + x]; });
    LaneAndBandProto* bench = shown.openBench();
    ASSERT_NE(bench, nullptr);

    // Preset 0 writes its fields before they are read; the other two stay.
    auto* height = child<QLineEdit>(bench, "gelHeightLineEdit");
    auto* width = child<QLineEdit>(bench, "gelWidthLineEdit");
    auto* dye = child<QLineEdit>(bench, "dyeFrontHeightLineEdit");
    // Choosing the preset already fills in 67 and 85, before any detection runs.
    child<QComboBox>(bench, "gelMethodComboBox")->setCurrentIndex(0);
    EXPECT_EQ(height->text(), QStringLiteral("67"));
    EXPECT_EQ(width->text(), QStringLiteral("85"));
    // Spoils the fields to prove that detection writes the preset again first. If it read them as
    // they stand, it would meet 40 and a text that is no number. The dye front is not part of the
    // preset, so its 7 has to remain.
    height->setText(QStringLiteral("40"));
    width->setText(QStringLiteral("abc"));
    dye->setText(QStringLiteral("7"));
    click(bench, "detectGelButton");
    EXPECT_EQ(height->text(), QStringLiteral("67"));
    EXPECT_EQ(width->text(), QStringLiteral("85"));
    EXPECT_EQ(dye->text(), QStringLiteral("7"));
    const PixelRect found = bench->gelRect();
    // Narrower than the image, so the gel's margins were cut off.
    EXPECT_LT(found.width(), 300);
    child<QComboBox>(bench, "gelMethodComboBox")->setCurrentIndex(2);
    EXPECT_EQ(height->text(), QStringLiteral("67")); // entry 2 leaves them

    // The general finder: exclusivity, the whole image, overlays at the origin.
    toggle(child<QGroupBox>(bench, "gel2GroupBox"));
    EXPECT_TRUE(child<QGroupBox>(bench, "gel2GroupBox")->isChecked());
    EXPECT_FALSE(child<QGroupBox>(bench, "gel1GroupBox")->isChecked());
    // Sets a small gel beforehand, so the whole image found below cannot be a leftover of an
    // earlier state.
    bench->setGelRect(PixelRect{5, 50, 60, 5});
    click(bench, "detectGelButton");
    EXPECT_EQ(bench->gelRect(), (PixelRect{0, 199, 299, 0}));
    // Here the overlays cover the full image and are placed at its origin, not at a corner of the
    // gel. Their size must therefore be that of the image, 300 x 200.
    EXPECT_FALSE(bench->peaksAtGelOrigin());
    EXPECT_EQ(bench->verticalPeaksPixmap().size(), QSize(300, 200));
    EXPECT_EQ(bench->horizontalPeaksPixmap().size(), QSize(300, 200));
    // Switching the checked group off turns the other one on, so a gel method stays chosen.
    toggle(child<QGroupBox>(bench, "gel2GroupBox"));
    EXPECT_TRUE(child<QGroupBox>(bench, "gel1GroupBox")->isChecked());
}

TEST(LaneAndBandBench, FilteringTouchesOnlyTheChosenListsAndKeepsTheUpperEnd)
{
    Bench shown;
    shown.openFlat(QStringLiteral("A"), 400, 100, 1000);
    LaneAndBandProto* bench = shown.openBench();
    ASSERT_NE(bench, nullptr);
    // Ten objects 50 wide, one of 60 and one of 20. The order matters, because the last object is
    // looked at after filtering.
    LaneAndBandProto::ObjectList belvik;
    for (int i = 0; i < 10; ++i)
        belvik.push_back(wide(10, 50, 5 + i));
    belvik.push_back(wide(10, 60));
    belvik.push_back(wide(10, 20));
    {
        // Works out the accepted range separately to confirm what the rest relies on: 60 is
        // exactly the upper limit and 20 is below the lower one. If that did not hold, the checks
        // below would prove nothing, hence the fatal assertions.
        OstrelNative::BandObjectsFilter expected;
        expected.analyseSizes(belvik);
        ASSERT_EQ(expected.acceptedMaximum(), 60); // the widest object lies on the upper end
        ASSERT_GT(expected.acceptedMinimum(), 20);
    }
    bench->belvikObjectsRef() = belvik;
    // Widths 300, 3 and 250 all lie outside the accepted range, so the filter would remove them if
    // it touched the lists that are switched off.
    bench->sarnekObjectsRef() = {wide(0, 300), wide(0, 3)};
    bench->quorinObjectsRef() = {wide(0, 250)};
    child<QCheckBox>(bench, "useSarneksObjectsCheckBox")->setChecked(false);
    child<QCheckBox>(bench, "useQuorinsObjectsCheckBox")->setChecked(false);
    click(bench, "filterObjectsButton");

    // Of twelve objects only the one 20 wide goes. The last one left is the 60, which shows that
    // the upper limit itself is accepted and that the order is kept.
    EXPECT_EQ(bench->belvikObjects().size(), 11u);
    EXPECT_EQ(bench->belvikObjects().back().width(), 60);
    // The object removed is kept in the list of deleted ones, so it can still be shown.
    ASSERT_EQ(bench->deletedObjects().size(), 1u);
    EXPECT_EQ(bench->deletedObjects().front().width(), 20);
    EXPECT_EQ(bench->sarnekObjects().size(), 2u);
    EXPECT_EQ(bench->quorinObjects().size(), 1u);
    ASSERT_NE(bench->histogramItem(), nullptr);
    EXPECT_EQ(bench->histogramItems().size(), 2u); // the two range markers
    const QwtScaleDiv& x = child<QwtPlot>(bench, "histoFrame")->axisScaleDiv(QwtPlot::xBottom);
    EXPECT_EQ(x.lowerBound(), 0.0);
    if (!qEnvironmentVariableIsEmpty("LUMISTO_SCREENSHOT_DIR")) {
        child<QTabWidget>(bench, "tabWidget_2")->setCurrentIndex(2);
        bench->grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath("lane_and_band_filter.png"));
    }

    // With no list chosen the histogram and its markers go.
    child<QCheckBox>(bench, "usePeakObjectsCheckBox")->setChecked(false);
    click(bench, "filterObjectsButton");
    EXPECT_EQ(bench->histogramItem(), nullptr);
    EXPECT_TRUE(bench->histogramItems().empty());
    // The object deleted by the first run must not linger when a run has no list to filter.
    EXPECT_TRUE(bench->deletedObjects().empty());
}

TEST(LaneAndBandBench, ObjectDetectionDrawsItsObjectsAndFailuresShowTheErrorBox)
{
    Bench shown;
    LumistoTest::SyntheticGelOptions o;
    // Bands of a few hundred pixels in the edge finder's 640-wide working copy.
    o.width = 900;
    o.height = 500;
    o.laneCount = 6;
    o.laneSpacing = 120;
    o.laneWidth = 70;
    o.bandsPerLane = 5;
    const LumistoTest::SyntheticGel gel = LumistoTest::makeSyntheticGel(o);
    // Has to outlive the call to open() below, which reads its pixels through this claim.
    const OstrelNative::RawImageConstClaim claim(*gel.image);
    ScanDataItem* document = shown.open(QStringLiteral("Gel"), 900, 500, [&](int x, int y) { return claim.pixel(x, y); });
    LaneAndBandProto* bench = shown.openBench();
    ASSERT_NE(bench, nullptr);

    // Detection is limited to a part of the image that starts at column 100 and row 50, so results
    // placed relative to the image can be told from results placed relative to the gel.
    bench->setGelRect(PixelRect{100, 480, 860, 50});
    click(bench, "detectObjectsButton"); // Belvik's method by default
    EXPECT_FALSE(bench->belvikObjects().empty());
    EXPECT_TRUE(bench->peaksAtGelOrigin());
    // The overlay covers the gel and not the image: 860 - 100 + 1 = 761 columns and 480 - 50 + 1 =
    // 431 rows.
    EXPECT_EQ(bench->verticalPeaksPixmap().size(), QSize(761, 431));
    // The gel rectangle plus one item for each object. The peak overlays are still switched off at
    // this point.
    EXPECT_EQ(shown.benchItems(document), 1 + static_cast<int>(bench->belvikObjects().size()));
    // The peak overlay lies over the gel rectangle it was built on.
    click(bench, "peaksVertCheckBox");
    QList<QGraphicsPixmapItem*> overlays;
    for (QGraphicsItem* item : shown.viewOf(document)->graphicsScene()->items()) {
        // The tag is checked as well as the type, so that a pixmap not drawn by the bench is not
        // counted as an overlay.
        if (auto* pixmap = dynamic_cast<QGraphicsPixmapItem*>(item); pixmap && item->data(LaneAndBandProto::kBenchItemKey).toBool())
            overlays.append(pixmap);
    }
    ASSERT_EQ(overlays.size(), 1);
    // Left and top of the gel rectangle. Placed at (0, 0), the peaks would be drawn 100 columns
    // and 50 rows away from the bands they mark.
    EXPECT_EQ(overlays.first()->pos(), QPointF(100, 50));
    click(bench, "peaksVertCheckBox");

    // The current tab decides which method the detect button runs.
    child<QTabWidget>(bench, "objectDectionTabWidget")->setCurrentIndex(1);
    // With the automatic value off, the number typed into the field is used, and the run writes it
    // back with two decimals: 1000.123456 becomes 1000.12.
    child<QCheckBox>(bench, "sensCalCheckBox")->setChecked(false);
    child<QLineEdit>(bench, "objectSensLineEdit")->setText(QStringLiteral("1000.123456"));
    click(bench, "detectObjectsButton");
    EXPECT_EQ(child<QLineEdit>(bench, "objectSensLineEdit")->text(), QStringLiteral("1000.12"));

    // The first tab runs another method, which fills its own list.
    child<QTabWidget>(bench, "objectDectionTabWidget")->setCurrentIndex(0);
    click(bench, "detectObjectsButton");
    EXPECT_FALSE(bench->sarnekObjects().empty());
    if (!qEnvironmentVariableIsEmpty("LUMISTO_SCREENSHOT_DIR")) {
        click(bench, "sarnekRectCheckBox");
        shown.window.grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath("lane_and_band_objects.png"));
    }

    // A failing step is reported and the bench goes on.
    shown.dialogs.clear();
    // The directory "missing" is not created, so opening the file for writing fails with ENOENT
    // whatever the user's rights are.
    const QByteArray unwritable = QDir(shown.dir.path()).filePath(QStringLiteral("missing/d.raw")).toLocal8Bit();
    // The exception must not leave runGuarded(). It comes back as false, with one box showing its
    // text.
    EXPECT_FALSE(bench->runGuarded([&] {
        const std::vector<uint8_t> pixels(30 * 20, 100);
        std::vector<uint8_t> edges;
        detectCannyEdges(pixels.data(), 20, 30, 1.0f, 0.5f, 0.9f, edges, unwritable.constData());
    }));
    // Fatal, because first() below needs a message to look at.
    ASSERT_EQ(shown.dialogs.messages().size(), 1);
    EXPECT_EQ(shown.dialogs.messages().first().title, QStringLiteral("Error"));
    // The second line is the system's own wording, taken from strerror() here too so that the test
    // holds on any platform. Path and reason are converted from the local 8-bit encoding.
    EXPECT_EQ(shown.dialogs.lastText(),
              QStringLiteral("Error opening the file %1 for writing.\n%2")
                  .arg(QString::fromLocal8Bit(unwritable), QString::fromLocal8Bit(std::strerror(ENOENT))));
    EXPECT_TRUE(bench->isVisible());
}

TEST(LaneAndBandBench, ReadOutAndDummyMode)
{
    Bench shown;
    shown.openFlat(QStringLiteral("A"), 50, 40, 1234);
    LaneAndBandProto* bench = shown.openBench();
    ASSERT_NE(bench, nullptr);
    // Coordinates may fall between pixels and are shown with two decimals, the pixel value with
    // one.
    bench->onMouseMoved(10.5f, 3.25f);
    EXPECT_EQ(child<QLabel>(bench, "xLabel")->text(), QStringLiteral("10.50"));
    EXPECT_EQ(child<QLabel>(bench, "yLabel")->text(), QStringLiteral("3.25"));
    EXPECT_EQ(child<QLabel>(bench, "valueLabel")->text(), QStringLiteral("1234.0"));
    // In a 50 x 40 image, column 50 and row 40 are the first ones past the edge and -1 is the one
    // before it. The labels still hold the values read inside, so the first point shows that they
    // are really cleared and not merely left unset.
    for (const QPointF outside : {QPointF(50, 3), QPointF(-1, 3), QPointF(3, 40)}) {
        bench->onMouseMoved(static_cast<float>(outside.x()), static_cast<float>(outside.y()));
        EXPECT_TRUE(child<QLabel>(bench, "xLabel")->text().isEmpty());
        EXPECT_TRUE(child<QLabel>(bench, "valueLabel")->text().isEmpty());
    }

    // Setting this box emits valueChanged(), through which the bench adjusts the size,
    // sensitivity, noise and shoulder boxes. No button is needed.
    auto* dummy = child<QSpinBox>(bench, "dummySpinBox");
    // The size changes between 50 and 51, so the two neighbours pin down where the step lies.
    const std::vector<std::pair<int, int>> sizes = {{50, 7}, {51, 5}};
    for (const auto& c : sizes) {
        dummy->setValue(c.first);
        EXPECT_EQ(child<QSpinBox>(bench, "sizeSpinBox")->value(), c.second) << c.first;
    }
    dummy->setValue(20);
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(bench, "sensSpinBox")->value(), 4.0);
    EXPECT_EQ(child<QSpinBox>(bench, "noiseSpinBox")->value(), 4);
    EXPECT_EQ(child<QSpinBox>(bench, "shoulderSpinBox")->value(), 1);
}

TEST(LaneAndBandBench, FormSlotsOrderTheStepsAndSwitchOverlays)
{
    Bench shown;
    shown.openFlat(QStringLiteral("A"), 50, 40, 1000);
    LaneAndBandProto* bench = shown.openBench();
    ASSERT_NE(bench, nullptr);
    const QRect screen = bench->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(bench->geometry().topLeft()));

    auto* list = child<QListWidget>(bench, "execOrderListWidget");
    // Reads the list anew on each call and joins its texts, so a whole order can be compared as
    // one string.
    auto order = [&] {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts.join(QLatin1Char('|'));
    };
    EXPECT_TRUE(child<QPushButton>(bench, "moveUpPushButton")->isEnabled());
    struct Case
    {
        int current;
        const char* button;
        const char* order;
    };
    // The rows build on each other: each starts from the order the one before has left. With no
    // current row, with the first row moved up or the last moved down, nothing changes. Moving row
    // 0 down swaps it with row 1, and moving row 2 up swaps the last two.
    const Case cases[] = {
        {-1, "moveUpPushButton", "Join Lines|Filter Non-Edge Lines|Filter by Minimum Length"},
        {-1, "moveDownPushButton", "Join Lines|Filter Non-Edge Lines|Filter by Minimum Length"},
        {0, "moveUpPushButton", "Join Lines|Filter Non-Edge Lines|Filter by Minimum Length"},
        {0, "moveDownPushButton", "Filter Non-Edge Lines|Join Lines|Filter by Minimum Length"},
        {2, "moveDownPushButton", "Filter Non-Edge Lines|Join Lines|Filter by Minimum Length"},
        {2, "moveUpPushButton", "Filter Non-Edge Lines|Filter by Minimum Length|Join Lines"},
    };
    for (const Case& c : cases) {
        // Set again for every case, as a move may leave another row current. Row -1 means that no
        // row is current.
        list->setCurrentRow(c.current);
        click(bench, c.button);
        EXPECT_EQ(order(), QString::fromLatin1(c.order)) << c.current << " " << c.button;
    }
    // Without a selection there is nothing to move, so both buttons go grey until a row is chosen
    // again.
    list->clearSelection();
    EXPECT_FALSE(child<QPushButton>(bench, "moveUpPushButton")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(bench, "moveDownPushButton")->isEnabled());
    list->setCurrentRow(1);
    EXPECT_TRUE(child<QPushButton>(bench, "moveDownPushButton")->isEnabled());

    // The overlays that give way while the lane frame is shown.
    const char* covered[] = {"peakObjectsCheckBox", "deletedObjectsCheckBox", "bandsCheckBox",
                             "lanesCheckBox",       "laneObjectCheckBox",     "interpolatedCheckBox"};
    // The first click turns the frame on and must switch all six off; the second turns it off and
    // must switch all six on again.
    for (const bool shownFrame : {true, false}) {
        click(bench, "showLaneFrameCheckBox");
        for (const char* name : covered)
            EXPECT_EQ(child<QCheckBox>(bench, name)->isChecked(), !shownFrame) << name;
    }
}
