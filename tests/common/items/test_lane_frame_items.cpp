// The lane frame, lane and band items on a view of a synthetic gel, driven with
// real mouse events: every drag is one undo step, undo gives back the model
// exactly, the items are rebuilt from the stored frame, and what is dragged
// past the image stays on it. The outlines drawn over the gel stay one device
// pixel wide at every zoom.
#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "document/UndoStack.h"
#include "items/GraphicsBandItem.h"
#include "items/GraphicsLaneFrameItem.h"
#include "items/GraphicsLaneItem.h"
#include "document/StandardsManager.h"
#include "protocols/ProtocolSettings.h"
#include "settings/FKSettings.h"
#include "views/CropGraphicsRectItem.h"
#include "views/CropImageHandler.h"
#include "views/ImageOverviewHandler.h"
#include "views/ImageOverviewRect.h"
#include "views/ImageZoomViewWidget.h"
#include "widgets/ProgressDialog.h"

#include "../document/DocumentFixtures.h"
#include "../views/ViewTestTools.h"
#include "DeviceLineWidth.h"
#include "ReportedFailures.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTransform>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

using LumistoTest::describe;
using OstrelNative::FloatPoint;
using OstrelNative::LaneFrame;

// A synthetic gel shown 1:1 in a zoom view whose scene the document knows.
class GelView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The colour preferences exist, as after the program's start-up.
        FKSettings().initDefaults();
        document = LumistoTest::documentOnSixLaneGel();
        view = std::make_unique<ImageZoomViewWidget>();
        view->showChannel(*document, 0);
        ViewTest::setViewportSize(*view, QSize(840, 640));
        view->setZoom(1.0);
        view->centerOnPoint(QPointF(400.0, 300.0), false);
        document->attachScene(view->graphicsScene());
    }

    void TearDown() override
    {
        view.reset();
        document.reset();
    }

    LaneAndBandController* controller() const { return document->laneAndBandController(); }
    LaneAndBandManager* manager() const { return document->laneAndBandManager(); }
    UndoStack* stack() const { return document->undoStack(); }

    // Lanes detected, then bands in every lane.
    int32_t analyse()
    {
        QString error;
        const int32_t id = controller()->detectLanes(error, nullptr);
        EXPECT_GE(id, 0) << error.toStdString();
        controller()->detectBands(ProtocolSettings(), id, -1, nullptr);
        return id;
    }

    QList<GraphicsLaneFrameItem*> frameItems() const
    {
        QList<GraphicsLaneFrameItem*> items;
        for (QGraphicsItem* item : view->graphicsScene()->items()) {
            if (item->type() == GraphicsLaneFrameItem::Type)
                items.append(static_cast<GraphicsLaneFrameItem*>(item));
        }
        return items;
    }

    GraphicsLaneFrameItem* frameItem() const
    {
        const QList<GraphicsLaneFrameItem*> items = frameItems();
        return items.size() == 1 ? items.first() : nullptr;
    }

    QPoint at(const FloatPoint& p) const { return view->mapFromScene(QPointF(p.x, p.y)); }

    // Press, a few moves and a release, then the queued requests are answered.
    void drag(const QPoint& from, const QPoint& to, Qt::MouseButton button = Qt::LeftButton)
    {
        QWidget* viewport = view->viewport();
        ViewTest::press(viewport, from, button);
        for (int step = 1; step <= 4; ++step)
            ViewTest::move(viewport, from + (to - from) * step / 4, button);
        ViewTest::release(viewport, to, button);
        QApplication::processEvents();
    }

    void click(const QPoint& where, Qt::MouseButton button = Qt::LeftButton)
    {
        ViewTest::press(view->viewport(), where, button);
        ViewTest::release(view->viewport(), where, button);
        QApplication::processEvents();
    }

    // The shown item holds what the document holds, and is shown.
    void expectItemsMatchTheModel() const
    {
        ASSERT_EQ(frameItems().size(), manager()->laneFrameCount());
        for (int i = 0; i < manager()->laneFrameCount(); ++i) {
            const LaneFrame& stored = *manager()->laneFrame(i);
            GraphicsLaneFrameItem* item = LaneAndBandController::findLaneFrameItem(view->graphicsScene(), stored.id());
            ASSERT_NE(item, nullptr);
            EXPECT_TRUE(item->isVisible());
            EXPECT_EQ(describe(item->laneFrame()), describe(stored));
            const QList<GraphicsLaneItem*> lanes = item->laneItems();
            ASSERT_EQ(lanes.size(), static_cast<int>(stored.lanes().size()));
            for (GraphicsLaneItem* lane : lanes) {
                ASSERT_NE(stored.lane(lane->laneId()), nullptr);
                EXPECT_EQ(lane->bandItems().size(), static_cast<int>(stored.lane(lane->laneId())->bands().size()));
            }
        }
    }

    // The stored frames (the lane selection is not part of the history).
    QString frames() const
    {
        QStringList parts;
        for (int i = 0; i < manager()->laneFrameCount(); ++i)
            parts << describe(*manager()->laneFrame(i));
        return parts.join('\n');
    }

    // One more step on the stack with the text, and undo restores the state.
    void expectOneStepUndoneExactly(int countBefore, const QString& stateBefore, const char* text)
    {
        EXPECT_EQ(stack()->count(), countBefore + 1);
        EXPECT_EQ(stack()->undoText(), text);
        expectItemsMatchTheModel();
        const QString edited = frames();
        stack()->undo();
        EXPECT_EQ(frames(), stateBefore);
        expectItemsMatchTheModel();
        stack()->redo();
        EXPECT_EQ(frames(), edited);
        expectItemsMatchTheModel();
    }

    // Lanes and bands detected, the third lane selected, and the view shot
    // saved under `name` in the temporary folder: the lane outlines (blue, the
    // selected one red) and the bands (magenta) must be on the gel.
    void expectOverlayColoursOnTheGel(const char* name)
    {
        analyse();
        frameItem()->setToolMode(GraphicsLaneFrameItem::AdjustBand);
        frameItem()->setToolMode(GraphicsLaneFrameItem::None, manager()->laneFrame(0)->lanes()[2]->id());
        const QImage shot = view->viewport()->grab().toImage();
        shot.save(QDir::temp().filePath(QString::fromLatin1(name)));
        int blue = 0, red = 0, magenta = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c.blue() > 200 && c.red() < 60 && c.green() < 60)
                    ++blue;
                else if (c.red() > 200 && c.blue() < 60 && c.green() < 60)
                    ++red;
                else if (c.red() > 200 && c.blue() > 200 && c.green() < 60)
                    ++magenta;
            }
        }
        EXPECT_GT(blue, 1000);
        EXPECT_GT(red, 200);
        EXPECT_GT(magenta, 500);
    }

    TemporaryHome home;
    std::unique_ptr<ScanDataItem> document;
    std::unique_ptr<ImageZoomViewWidget> view;
};

TEST_F(GelView, DetectedLanesAndBandsAppearAsItemsAndUndoInOneStepEach)
{
    ProgressDialog progress;
    EXPECT_EQ(progress.windowModality(), Qt::ApplicationModal);
    QString error;
    const int32_t id = controller()->detectLanes(error, &progress);
    ASSERT_GE(id, 0) << error.toStdString();
    GraphicsLaneFrameItem* item = frameItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->laneItems().size(), 6);
    EXPECT_EQ(item->toolMode(), GraphicsLaneFrameItem::None);

    controller()->detectBands(ProtocolSettings(), id, -1, &progress);
    EXPECT_EQ(stack()->undoText(), "Detected Bands");
    int bandItems = 0;
    for (GraphicsLaneItem* lane : frameItem()->laneItems())
        bandItems += lane->bandItems().size();
    EXPECT_GE(bandItems, 6 * 4);
    expectItemsMatchTheModel();

    stack()->undo();
    for (GraphicsLaneItem* lane : frameItem()->laneItems())
        EXPECT_TRUE(lane->bandItems().isEmpty());
    expectItemsMatchTheModel();
    stack()->undo();
    EXPECT_TRUE(frameItems().isEmpty());
    stack()->redo();
    stack()->redo();
    expectItemsMatchTheModel();
}

// Asks for a second detection and an undo while the first one reports progress.
class MeddlingProgress : public OstrelNative::ProgressIndicator
{
public:
    explicit MeddlingProgress(ScanDataItem* document) : mDocument(document) {}
    void setText(std::wstring) override {}
    void start() override {}
    void finish() override {}
    bool isCancelled() const override { return false; }
    void setProgress(double) override
    {
        ++calls;
        QString error;
        if (mDocument->laneAndBandController()->detectLanes(error, nullptr) != -1)
            ++reentered;
        lastError = error;
        const int index = mDocument->undoStack()->index();
        mDocument->undoStack()->undo();
        if (mDocument->undoStack()->index() != index)
            ++undone;
    }

    int calls = 0;
    int reentered = 0;
    int undone = 0;
    QString lastError;

private:
    ScanDataItem* mDocument;
};

TEST_F(GelView, ARunningDetectionIsNeitherReenteredNorUndone)
{
    const int32_t id = controller()->createLanesManually(6, 0.1f);
    MeddlingProgress progress(document.get());
    controller()->detectBands(ProtocolSettings(), id, -1, &progress);
    EXPECT_GT(progress.calls, 0);
    EXPECT_EQ(progress.reentered, 0);
    EXPECT_EQ(progress.undone, 0);
    EXPECT_EQ(progress.lastError, "A lane or band detection is already running.");
    EXPECT_EQ(stack()->count(), 2);
    EXPECT_EQ(stack()->undoText(), "Detected Bands");
    EXPECT_FALSE(controller()->isDetecting());
    // Afterwards the history works again.
    stack()->undo();
    EXPECT_EQ(stack()->undoText(), "Manual Create Lanes");
}

TEST_F(GelView, DraggingAFrameCornerResizesTheFrameInOneStep)
{
    analyse();
    frameItem()->setToolMode(GraphicsLaneFrameItem::ResizeFrame);
    const int count = stack()->count();
    const QString before = frames();
    const FloatPoint corner = manager()->laneFrame(0)->topLeft();
    drag(at(corner), at(FloatPoint(corner.x - 12.0f, corner.y + 9.0f)));

    const LaneFrame& resized = *manager()->laneFrame(0);
    EXPECT_NEAR(resized.topLeft().x, corner.x - 12.0f, 1.0f);
    EXPECT_NEAR(resized.topLeft().y, corner.y + 9.0f, 1.0f);
    // The geometry of every band changed: they are dropped.
    EXPECT_FALSE(resized.hasBands());
    // The tool mode survives the rebuild.
    EXPECT_EQ(frameItem()->toolMode(), GraphicsLaneFrameItem::ResizeFrame);
    expectOneStepUndoneExactly(count, before, "Resize All Lanes");
}

TEST_F(GelView, ACornerDraggedPastTheImageStopsAtItsEdge)
{
    analyse();
    frameItem()->setToolMode(GraphicsLaneFrameItem::ResizeFrame);
    const FloatPoint corner = manager()->laneFrame(0)->bottomRight();
    drag(at(corner), at(FloatPoint(830.0f, 625.0f)));
    const LaneFrame& resized = *manager()->laneFrame(0);
    EXPECT_EQ(stack()->undoText(), "Resize All Lanes");
    EXPECT_FLOAT_EQ(resized.bottomRight().x, 799.0f);
    EXPECT_FLOAT_EQ(resized.bottomRight().y, 599.0f);
    EXPECT_LE(resized.boundingRect().x2, 799.0f);
    EXPECT_LE(resized.boundingRect().y2, 599.0f);
}

TEST_F(GelView, AFrameMovedPastTheImageKeepsInside)
{
    analyse();
    frameItem()->setToolMode(GraphicsLaneFrameItem::ResizeFrame);
    const LaneFrame before(*manager()->laneFrame(0));
    const OstrelNative::RectF r = before.boundingRect();
    // Grab the frame between two lanes, away from its handles, and throw it far left.
    const FloatPoint inside(0.5f * (before.lanes()[0]->topEnd().x + before.lanes()[1]->topEnd().x),
                            0.5f * (r.y1 + r.y2));
    drag(at(inside), at(FloatPoint(inside.x - 400.0f, inside.y)));
    EXPECT_EQ(stack()->undoText(), "Move All Lanes");
    const LaneFrame& moved = *manager()->laneFrame(0);
    EXPECT_NEAR(moved.boundingRect().x1, std::min(0.0f, r.x1), 1e-3);
    EXPECT_FLOAT_EQ(moved.topLeft().y, before.topLeft().y);
    expectItemsMatchTheModel();
}

TEST_F(GelView, DraggingARailPointBendsTheRailInOneStep)
{
    analyse();
    frameItem()->setToolMode(GraphicsLaneFrameItem::AdjustFrame);
    const int count = stack()->count();
    const QString before = frames();
    const LaneFrame& frame = *manager()->laneFrame(0);
    // A press on the top rail between two corners inserts a point and drags it.
    const FloatPoint onRail = frame.railPointAt(LaneFrame::TopRail, 0.5);
    drag(at(onRail), at(FloatPoint(onRail.x, onRail.y + 8.0f)));

    const LaneFrame& adjusted = *manager()->laneFrame(0);
    EXPECT_EQ(adjusted.topRailPoints().count(), 1);
    EXPECT_NEAR(adjusted.railPointAt(LaneFrame::TopRail, 0.5).y, onRail.y + 8.0f, 1.5f);
    expectOneStepUndoneExactly(count, before, "Adjust All Lanes");

    // A right click on the inner point removes it again, as one more step.
    frameItem()->setToolMode(GraphicsLaneFrameItem::AdjustFrame);
    const OstrelNative::RailReference inner{LaneFrame::TopRail, 1};
    const FloatPoint bend = manager()->laneFrame(0)->topRail().point(inner.index);
    click(at(bend), Qt::RightButton);
    EXPECT_EQ(stack()->undoText(), "Adjust All Lanes");
    EXPECT_EQ(stack()->count(), count + 1);
    EXPECT_FALSE(view->hasRubberBand());
}

TEST_F(GelView, DraggingALaneMovesItInOneStep)
{
    analyse();
    frameItem()->setToolMode(GraphicsLaneFrameItem::MoveLane);
    const int count = stack()->count();
    const QString before = frames();
    const OstrelNative::Lane& lane = *manager()->laneFrame(0)->lanes()[2];
    const int32_t laneId = lane.id();
    const double top = lane.topPosition();
    const float topX = lane.topEnd().x;
    // On a band: the lane takes the press and keeps the drag when its bands go.
    const FloatPoint onBand = lane.bands()[1]->peakPoint();
    drag(at(onBand), at(FloatPoint(onBand.x + 10.0f, onBand.y)));

    const OstrelNative::Lane* moved = manager()->laneFrame(0)->lane(laneId);
    ASSERT_NE(moved, nullptr);
    EXPECT_GT(moved->topPosition(), top);
    EXPECT_NEAR(moved->topEnd().x, topX + 10.0f, 1.0f);
    // The moved lane lost its bands, the others kept theirs.
    EXPECT_TRUE(moved->bands().empty());
    EXPECT_FALSE(manager()->laneFrame(0)->lanes()[0]->bands().empty());
    // The moved lane stays selected in the rebuilt item.
    EXPECT_EQ(frameItem()->selectedLaneId(), laneId);
    expectOneStepUndoneExactly(count, before, "Move Lane");
}

TEST_F(GelView, DraggingABandEdgeAdjustsItInOneStep)
{
    analyse();
    frameItem()->setToolMode(GraphicsLaneFrameItem::AdjustBand);
    const int count = stack()->count();
    const QString before = frames();
    const OstrelNative::Lane& lane = *manager()->laneFrame(0)->lanes()[1];
    ASSERT_GE(lane.bands().size(), 2u);
    const int32_t laneId = lane.id();
    const OstrelNative::Band& band = *lane.bands()[0];
    const int32_t bandId = band.id();
    const double bottom = band.bottomPosition();
    const FloatPoint edge = band.bottomPoint();
    drag(at(edge), at(FloatPoint(edge.x, edge.y + 3.0f)));

    const OstrelNative::Band* adjusted = manager()->laneFrame(0)->lane(laneId)->band(bandId);
    ASSERT_NE(adjusted, nullptr);
    EXPECT_GT(adjusted->bottomPosition(), bottom);
    EXPECT_NEAR(adjusted->bottomPoint().y, edge.y + 3.0f, 1.0f);
    EXPECT_TRUE(manager()->laneFrame(0)->testFlag(LaneFrame::BandsAdjusted));
    expectOneStepUndoneExactly(count, before, "Adjust Band");
}

TEST_F(GelView, LanesAndBandsAddedAndDeletedByClicks)
{
    const int32_t id = analyse();
    frameItem()->setToolMode(GraphicsLaneFrameItem::DeleteBand);
    const OstrelNative::Lane& lane = *manager()->laneFrame(0)->lanes()[3];
    const int32_t laneId = lane.id();
    const std::size_t bands = lane.bands().size();
    click(at(lane.bands()[1]->peakPoint()));
    EXPECT_EQ(stack()->undoText(), "Delete Band");
    EXPECT_EQ(manager()->findLaneFrame(id)->lane(laneId)->bands().size(), bands - 1);
    expectItemsMatchTheModel();

    // A band clicked where one already is: nothing is added and the item comes back.
    frameItem()->setToolMode(GraphicsLaneFrameItem::AddBand);
    const int count = stack()->count();
    const OstrelNative::Lane& kept = *manager()->findLaneFrame(id)->lane(laneId);
    click(at(kept.bands()[0]->peakPoint()));
    EXPECT_EQ(stack()->count(), count);
    ASSERT_NE(frameItem(), nullptr);
    EXPECT_TRUE(frameItem()->isVisible());
    EXPECT_TRUE(frameItem()->isEnabled());

    // A lane clicked away: one step; the last lanes delete the frame.
    frameItem()->setToolMode(GraphicsLaneFrameItem::DeleteLane);
    click(at(manager()->findLaneFrame(id)->lane(laneId)->pointAt(0.05, OstrelNative::Lane::CentreLine)));
    EXPECT_EQ(stack()->undoText(), "Delete Lane");
    EXPECT_EQ(manager()->findLaneFrame(id)->lane(laneId), nullptr);
    EXPECT_EQ(manager()->findLaneFrame(id)->lanes().size(), 5u);
    expectItemsMatchTheModel();

    // A lane added by a click between two lanes is selected in the new item.
    frameItem()->setToolMode(GraphicsLaneFrameItem::AddLane);
    const LaneFrame& frame = *manager()->findLaneFrame(id);
    const FloatPoint gap(0.5f * (frame.lanes()[0]->bottomEnd().x + frame.lanes()[1]->bottomEnd().x),
                         frame.lanes()[0]->pointAt(0.5, OstrelNative::Lane::CentreLine).y);
    const int32_t newLaneId = manager()->nextLaneId() + 1;
    click(at(gap));
    EXPECT_EQ(stack()->undoText(), "Add Lane");
    EXPECT_EQ(manager()->findLaneFrame(id)->lanes().size(), 6u);
    EXPECT_NE(manager()->findLaneFrame(id)->lane(newLaneId), nullptr);
    EXPECT_EQ(frameItem()->selectedLaneId(), newLaneId);
    expectItemsMatchTheModel();
}

TEST_F(GelView, StandardLaneCheckBoxTogglesInOneStep)
{
    const int32_t id = analyse();
    // A lane becomes a standard lane against the frame's standard.
    QString error;
    ASSERT_TRUE(controller()->analyzeMolecularWeight(*manager()->findLaneFrame(id), QString(),
                                                     StandardsManager::standard("Varnel Tessaro"), 0, error));
    // Small enough that the boxes below the lanes are on screen.
    view->setZoom(0.8);
    frameItem()->setToolMode(GraphicsLaneFrameItem::PickStandardLanes);
    const int count = stack()->count();
    const int32_t laneId = manager()->findLaneFrame(id)->lanes()[0]->id();
    GraphicsLaneItem* lane = nullptr;
    for (GraphicsLaneItem* candidate : frameItem()->laneItems())
        lane = candidate->laneId() == laneId ? candidate : lane;
    ASSERT_NE(lane, nullptr);
    const QRectF box = lane->checkBoxRect();
    ASSERT_FALSE(box.isEmpty());

    // Elsewhere on the lane: nothing.
    click(at(manager()->findLaneFrame(id)->lane(laneId)->pointAt(0.5, OstrelNative::Lane::CentreLine)));
    EXPECT_EQ(stack()->count(), count);

    click(view->mapFromScene(box.center()));
    EXPECT_EQ(stack()->count(), count + 1);
    EXPECT_EQ(stack()->undoText(), "Modify Standards");
    EXPECT_TRUE(manager()->findLaneFrame(id)->lane(laneId)->isStandardLane());
    EXPECT_EQ(frameItem()->toolMode(), GraphicsLaneFrameItem::PickStandardLanes);
    expectItemsMatchTheModel();
    stack()->undo();
    EXPECT_FALSE(manager()->findLaneFrame(id)->lane(laneId)->isStandardLane());
}

TEST_F(GelView, LibraryFailuresOnADamagedFrameAreReportedNotThrown)
{
    ScriptedDialogs dialogs;
    // A frame as a damaged file could hold it: far below the image.
    LaneFrame damaged(OstrelNative::RectF(100.0f, 9000.0f, 700.0f, 9400.0f));
    damaged.setId(manager()->nextLaneFrameId());
    damaged.addLane(manager()->nextLaneId(), 0.5, 0.5, 40);
    ASSERT_TRUE(manager()->mAddLaneFrame(damaged));

    controller()->detectBands(ProtocolSettings(), damaged.id(), -1, nullptr);
    EXPECT_EQ(stack()->count(), 0);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].title, "Error");
    EXPECT_TRUE(dialogs.lastText().startsWith("Detected Bands\nA lane reaches too far beyond the image"));
    EXPECT_FALSE(controller()->isDetecting());
}

TEST_F(GelView, LabelsFollowTheZoomAndSceneWithoutViewUsesItsOwnSize)
{
    const int32_t id = controller()->createLanesManually(3, 0.1f);
    GraphicsLaneItem* lane = frameItem()->laneItems().first();
    const struct
    {
        double zoom;
        int points;
    } cases[] = {{2.0, 10}, {0.5, 20}, {0.05, 100}, {0.001, 100}};
    for (const auto& c : cases) {
        view->setZoom(c.zoom);
        EXPECT_EQ(lane->labelFont().pointSize(), c.points) << c.zoom;
    }

    // An off-screen scene gets the labels of zoom 0.4, and its own items.
    QGraphicsScene offscreen;
    controller()->attachScene(&offscreen);
    controller()->attachScene(&offscreen);
    GraphicsLaneFrameItem* item = LaneAndBandController::findLaneFrameItem(&offscreen, id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->laneItems().first()->labelFont().pointSize(), 25);
    int frames = 0;
    for (QGraphicsItem* any : offscreen.items())
        frames += any->type() == GraphicsLaneFrameItem::Type ? 1 : 0;
    EXPECT_EQ(frames, 1);
    // Both scenes follow the next change.
    controller()->deleteAllLanes();
    EXPECT_TRUE(frameItems().isEmpty());
    EXPECT_EQ(LaneAndBandController::findLaneFrameItem(&offscreen, id), nullptr);
}

// The lane texts are drawn in the lane colour alone: every pixel of a lane
// item is the background, the lane colour or a blend of the two (no ring of
// another colour around the texts), whatever the background, and the item's
// bounds are its lane, its handles and its text rectangles, nothing more.
TEST_F(GelView, LaneTextsAreDrawnInTheLanePenWithinTheBoundsOfTheirRectangles)
{
    const int32_t id = controller()->createLanesManually(3, 0.1f);
    LaneFrame frame(*manager()->findLaneFrame(id));
    ASSERT_EQ(frame.lanes().size(), 3u);
    frame.lanes()[0]->setLabel(L"Ladder gel 1");
    frame.lanes()[1]->setStandardLane(true);
    // The texts alone, so that all ink is theirs.
    DisplaySettings display = document->displaySettings();
    display.showLanes = false;
    display.showLaneLabels = true;
    document->setDisplaySettings(display);

    const struct
    {
        QColor background, lane;
    } cases[] = {{Qt::black, Qt::blue}, {Qt::white, Qt::yellow}, {QColor(128, 128, 128), Qt::red}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lane.name().toStdString() + " on " + c.background.name().toStdString());
        GraphicsLaneFrameItem frameItem(frame, document.get());
        ColorSettings colors = frameItem.colorSettings();
        colors.setDefaultColor(ColorSettings::Lane, c.lane);
        frameItem.updateDisplay(&colors);
        const QList<GraphicsLaneItem*> lanes = frameItem.laneItems();
        ASSERT_EQ(lanes.size(), 3);

        for (GraphicsLaneItem* lane : lanes) {
            SCOPED_TRACE(lane->laneId());
            // The bounds: the lane, the number, the turned label and the mark.
            const OstrelNative::RectF r = lane->lane()->boundingRect();
            QRectF expected = QRectF(QPointF(r.x1, r.y1), QPointF(r.x2, r.y2)) | lane->labelRect();
            QRectF labelBounds;
            if (!lane->lane()->label().empty()) {
                const QRectF text = QFontMetricsF(lane->labelFont())
                                        .boundingRect(QString::fromStdWString(lane->lane()->label()));
                QTransform turn;
                turn.translate(lane->labelRect().center().x(), lane->labelRect().top());
                turn.rotate(-45.0);
                labelBounds = turn.map(QPolygonF(text)).boundingRect();
                expected |= labelBounds;
            }
            EXPECT_EQ(lane->standardMarkRect().isEmpty(), !lane->lane()->isStandardLane());
            expected |= lane->standardMarkRect();
            const QRectF bounds = lane->boundingRect();
            EXPECT_EQ(bounds, expected);

            // Painted as every view, print and export paints it.
            const QRect canvas = bounds.toAlignedRect().adjusted(-4, -4, 4, 4);
            QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(c.background);
            {
                QPainter painter(&image);
                painter.translate(-canvas.topLeft());
                QStyleOptionGraphicsItem option;
                lane->paint(&painter, &option, nullptr);
            }
            const QRect inside = bounds.toAlignedRect().adjusted(-1, -1, 1, 1).translated(-canvas.topLeft());
            const auto between = [](int v, int a, int b) { return v >= std::min(a, b) - 1 && v <= std::max(a, b) + 1; };
            int stray = 0, foreign = 0;
            const auto inkIn = [&](const QRectF& area) {
                int ink = 0;
                const QRect cells = area.toAlignedRect().translated(-canvas.topLeft()) & image.rect();
                for (int y = cells.top(); y <= cells.bottom(); ++y)
                    for (int x = cells.left(); x <= cells.right(); ++x)
                        ink += image.pixelColor(x, y) != c.background;
                return ink;
            };
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor p = image.pixelColor(x, y);
                    if (p == c.background)
                        continue;
                    stray += !inside.contains(x, y);
                    foreign += !(between(p.red(), c.background.red(), c.lane.red())
                                 && between(p.green(), c.background.green(), c.lane.green())
                                 && between(p.blue(), c.background.blue(), c.lane.blue()));
                }
            }
            EXPECT_EQ(stray, 0);
            EXPECT_EQ(foreign, 0);
            EXPECT_GT(inkIn(lane->labelRect()), 10);
            if (!labelBounds.isEmpty())
                EXPECT_GT(inkIn(labelBounds), 50);
            if (!lane->standardMarkRect().isEmpty())
                EXPECT_GT(inkIn(lane->standardMarkRect()), 20);
        }
    }

    // A selected lane adds its end handles; the standard lane check boxes take
    // the place of the mark.
    QGraphicsScene scene;
    GraphicsLaneFrameItem frameItem(frame, document.get());
    scene.addItem(&frameItem);
    frameItem.setToolMode(GraphicsLaneFrameItem::BendLane, frame.lanes()[2]->id());
    GraphicsLaneItem* selected = frameItem.laneItems()[2];
    ASSERT_TRUE(selected->isSelected());
    std::vector<FloatPoint> points;
    selected->lane()->controlPoints(points);
    const OstrelNative::RectF r = selected->lane()->boundingRect();
    EXPECT_EQ(selected->boundingRect(), QRectF(QPointF(r.x1, r.y1), QPointF(r.x2, r.y2)) | selected->labelRect()
                                            | frameItem.handleRect(QPointF(points.front().x, points.front().y))
                                            | frameItem.handleRect(QPointF(points.back().x, points.back().y)));
    frameItem.setToolMode(GraphicsLaneFrameItem::PickStandardLanes);
    GraphicsLaneItem* standard = frameItem.laneItems()[1];
    EXPECT_TRUE(standard->standardMarkRect().isEmpty());
    ASSERT_FALSE(standard->checkBoxRect().isEmpty());
    const OstrelNative::RectF s = standard->lane()->boundingRect();
    EXPECT_EQ(standard->boundingRect(),
              QRectF(QPointF(s.x1, s.y1), QPointF(s.x2, s.y2)) | standard->labelRect() | standard->checkBoxRect());
}

// The molecular-weight legend writes a standard's values as the standard
// keeps them: the 2.5 kb ruler's 17.5 is no 18, and a kDa ladder's whole
// numbers stay as they were.
TEST_F(GelView, TheLegendShowsTheValuesWithTheirDecimals)
{
    analyse();
    const LaneFrame stored(*manager()->laneFrame(0));
    const auto legendOf = [&](const QString& standardName) {
        LaneFrame frame(stored);
        std::vector<OstrelNative::StandardPoint> points;
        const std::vector<OstrelNative::StandardValue> values = StandardsManager::standard(standardName).values();
        for (std::size_t i = 0; i < values.size(); ++i)
            points.push_back({std::vector<double>(frame.lanes().size(), (i + 0.5) / values.size()),
                              static_cast<double>(values[i].value)});
        frame.setStandardPoints(points);
        GraphicsLaneFrameItem item(frame, document.get());
        QStringList texts;
        for (QGraphicsItem* legend : item.legendItems())
            if (auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(legend))
                texts << text->text();
        texts.removeDuplicates(); // each value is written left and right
        return texts;
    };
    EXPECT_EQ(legendOf(QStringLiteral("Varnel 2.5 kb Kestrin Ruler")),
              QStringList({"35", "32.5", "30", "27.5", "25", "22.5", "20", "17.5", "15", "12.5", "10", "7.5", "5",
                           "2.5"}));
    EXPECT_EQ(legendOf(QStringLiteral("Varnel Tessaro")),
              QStringList({"250", "150", "100", "75", "50", "37", "25", "20", "15", "10"}));
}

// The frame's rails, its handles and its standard lines, the band edges shown
// while bands are edited, the crop rectangle and the overview's rectangle are
// each one device pixel wide at zoom 1 and at zoom 8.
TEST_F(GelView, OutlinesOverTheImageStayOneDevicePixelAtEveryZoom)
{
    analyse();
    // Nothing else over the lines being measured.
    DisplaySettings display = document->displaySettings();
    display.showLanes = false;
    display.showLaneLabels = false;
    display.showMWLegend = false;
    document->setDisplaySettings(display);
    frameItem()->hide();
    // The stored frame with a standard line through the middle of its lanes.
    LaneFrame frame(*manager()->laneFrame(0));
    frame.setStandardPoints({{std::vector<double>(frame.lanes().size(), 0.5), 50000.0}});
    GraphicsLaneFrameItem item(frame, document.get());
    view->graphicsScene()->addItem(&item);
    const ColorSettings colours = item.colorSettings();

    // The band whose top edge lies farthest from its centre line.
    GraphicsBandItem* band = nullptr;
    for (GraphicsLaneItem* lane : item.laneItems())
        for (GraphicsBandItem* candidate : lane->bandItems())
            if (!band || candidate->band()->peakPoint().y - candidate->band()->topPoint().y
                             > band->band()->peakPoint().y - band->band()->topPoint().y)
                band = candidate;
    ASSERT_NE(band, nullptr);
    ASSERT_GE(band->band()->peakPoint().y - band->band()->topPoint().y, 4.0f);

    auto* crop = new CropImageHandler(OstrelNative::PixelRect{200, 400, 500, 150});
    crop->init(nullptr, view.get(), document.get());
    view->addHandler(crop);
    crop->cropItem()->hide();

    // The overview marks what the master view shows at zoom 2.
    ImageZoomViewWidget overview;
    ViewTest::setViewportSize(overview, QSize(200, 150));
    overview.setImage(view->image(), 0.0f, 0.0f, true);
    auto* navigator = new ImageOverviewHandler();
    overview.addHandler(navigator);
    navigator->overviewView = &overview;
    view->setZoom(2.0);
    navigator->masterViewChanged(view.get(), document.get());
    ASSERT_NE(navigator->rectItem(), nullptr);

    const FloatPoint corner = frame.topLeft();
    const FloatPoint rail = frame.railPointAt(LaneFrame::TopRail, 0.5);
    const auto topMiddle = [](const QGraphicsRectItem* r) {
        return r->pos() + QPointF(r->rect().width() / 2.0, 0.0);
    };
    const struct
    {
        const char* what;
        int mode;
        QGraphicsView* view;
        QGraphicsItem* item;
        std::function<QPointF(double zoom)> onLine;
        Qt::Orientation line;
        QColor colour;
    } cases[] = {
        {"frame rail", GraphicsLaneFrameItem::None, view.get(), &item,
         [&](double) { return QPointF(rail.x, rail.y); }, Qt::Horizontal,
         colours.defaultColor(ColorSettings::LaneFrame)},
        {"selected frame rail", GraphicsLaneFrameItem::ResizeFrame, view.get(), &item,
         [&](double) { return QPointF(rail.x, rail.y); }, Qt::Horizontal,
         colours.selectedColor(ColorSettings::LaneFrame)},
        // The top side of the corner's handle square, five device pixels wide.
        {"corner handle", GraphicsLaneFrameItem::ResizeFrame, view.get(), &item,
         [&](double zoom) { return QPointF(corner.x, corner.y - 2.5 / zoom); }, Qt::Horizontal,
         colours.selectedColor(ColorSettings::LaneFrame)},
        {"standard line", GraphicsLaneFrameItem::PickStandardLanes, view.get(), nullptr,
         [&](double) {
             const QPainterPath path = item.standardLineItems().value(0)->path();
             return (QPointF(path.elementAt(1)) + QPointF(path.elementAt(2))) / 2.0;
         },
         Qt::Horizontal, QColor(Qt::red)},
        {"band edge", GraphicsLaneFrameItem::AdjustBand, view.get(), band,
         [&](double) { return QPointF(band->band()->topPoint().x, band->band()->topPoint().y); }, Qt::Horizontal,
         colours.defaultColor(ColorSettings::Band)},
        {"crop rectangle", GraphicsLaneFrameItem::None, view.get(), crop->cropItem(),
         [&](double) { return topMiddle(crop->cropItem()); }, Qt::Horizontal, QColor(Qt::red)},
        {"overview rectangle", GraphicsLaneFrameItem::None, &overview, navigator->rectItem(),
         [&](double) { return topMiddle(navigator->rectItem()); }, Qt::Horizontal, QColor(Qt::red)},
    };
    for (const auto& c : cases) {
        item.setToolMode(c.mode);
        QGraphicsItem* measured = c.item;
        if (c.mode == GraphicsLaneFrameItem::PickStandardLanes) {
            ASSERT_EQ(item.standardLineItems().size(), 1);
            measured = item.standardLineItems().first();
        }
        for (double zoom : {1.0, 8.0}) {
            SCOPED_TRACE(std::string(c.what) + " at zoom " + std::to_string(zoom));
            EXPECT_EQ(LumistoTest::deviceLineWidth(*c.view, *measured, zoom, c.onLine(zoom), c.line, c.colour), 1);
        }
    }

    // The frame's bounds: the frame grown by half a handle (the hairline adds
    // nothing) with its children.
    item.setToolMode(GraphicsLaneFrameItem::ResizeFrame);
    const OstrelNative::RectF r = frame.boundingRect();
    for (double zoom : {1.0, 8.0}) {
        view->setTransform(QTransform::fromScale(zoom, zoom));
        view->centerOn(QPointF(rail.x, rail.y));
        view->viewport()->grab();
        const double half = 5.0 / zoom / 2.0;
        EXPECT_EQ(item.boundingRect(), QRectF(QPointF(r.x1, r.y1), QPointF(r.x2, r.y2))
                                           .adjusted(-half, -half, half, half)
                                           .united(item.childrenBoundingRect()))
            << zoom;
    }
}

TEST_F(GelView, ScreenshotOfDetectedLanesAndBands)
{
    expectOverlayColoursOnTheGel("lumisto_lane_items.png");
}

// The same gel where no settings file can be written at start (a file stands
// where each settings folder should be): the start's defaults are in effect
// unwritten, without a word, so the overlays keep their colours and the
// annotation font.
class GelViewWithoutSettingsFiles : public GelView
{
protected:
    void SetUp() override
    {
        TemporaryHome::writeFile(home.path("blocked"), QByteArray());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path("blocked")));
        qputenv("LUMISTO_DATA_DIR", QFile::encodeName(home.path("blocked")));
        GelView::SetUp();
    }

    ReportedFailures reported;
};

TEST_F(GelViewWithoutSettingsFiles, OverlaysKeepTheirDefaultColoursAndFont)
{
    EXPECT_TRUE(reported.messages.isEmpty()) << "defaults nobody asked for are told unwritten";
    expectOverlayColoursOnTheGel("lumisto_lane_items_unwritable_settings.png");
    const QFont font = FKSettings().annotationSettings().font(AnnotationSettings::Font);
    EXPECT_EQ(font.family(), QFont(QStringLiteral("Arial")).family());
}

} // namespace
