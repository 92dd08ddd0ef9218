// Volume items on a view of a synthetic gel, edited with real mouse events:
// every move, resize, rotation and outline edit is one undo step, the stored
// statistics follow the new geometry, and undo gives the old volume back.
#include "document/UndoStack.h"
#include "controllers/VolumeController.h"
#include "document/VolumeManager.h"
#include "items/GraphicsVolumeFreehandItem.h"
#include "items/GraphicsVolumeRectItem.h"
#include "items/GraphicsVolumeRoundItem.h"

#include "volumes/Path.h"

#include "ItemTestTools.h"

#include <gtest/gtest.h>

#include <cmath>

using OstrelNative::IntPoint;
using OstrelNative::Volume;

namespace {

// Mouse presses, moves and releases at image positions, mapped to viewport pixels, edit volumes
// that a test first adds through the controller. The result is then read from the manager's stored
// volume, from the undo stack and, in places, from the item in the scene. The id returned by add()
// ties the three together, and volume and item are looked up by it again after an edit. Steps
// within a test build on each other: the geometry one drag leaves decides where the next must
// press, and undo calls must match the steps pushed so far.
constexpr double kDegree = 3.141592653589793 / 180.0;

class VolumeItems : public ::testing::Test
{
protected:
    // Has to come before any drag, since the tests edit the items with the mouse.
    void SetUp() override { d.document->volumeController()->setVolumeItemsEditable(true); }

    VolumeController* controller() const { return d.document->volumeController(); }
    VolumeManager* manager() const { return d.document->volumeManager(); }
    UndoStack* stack() const { return d.document->undoStack(); }
    // index() counts the steps done, so the latest is at index() - 1. At least one step must have
    // been done; after an undo this names the step before the undone one.
    QString lastStep() const { return stack()->text(stack()->index() - 1); }

    // Takes the volume by value, so the id is set on a copy and the caller's volume keeps its -1.
    // The undo kind must match the shape; anything neither round nor freehand is added as a
    // rectangle.
    int add(Volume volume)
    {
        const int id = manager()->nextId();
        volume.setId(id);
        controller()->addVolume(volume, volume.shape() == Volume::ShapeRound ? VolumeUndo::AddRound
                                        : volume.shape() == Volume::ShapeFreehand ? VolumeUndo::AddFreehand
                                                                                   : VolumeUndo::AddRectangle);
        return id;
    }

    // Returns a copy, so a volume taken before an edit can be compared with the one stored after
    // it. The id must exist, as the result of the search is dereferenced unchecked.
    Volume stored(int id) const { return *manager()->findVolume(id); }

    // Null when the scene has no item for the id or one of another type; the type check is what
    // makes the static_cast valid. Call it again after an edit, because the item is rebuilt and an
    // earlier pointer may be stale.
    template <typename Item>
    Item* item(int id) const
    {
        GraphicsVolumeItem* found = controller()->findVolumeItem(d.view->graphicsScene(), id);
        return found && found->type() == Item::Type ? static_cast<Item*>(found) : nullptr;
    }

    // The result is in whole view pixels, so positions can be rounded; angles made from them are
    // therefore compared with a tolerance.
    QPoint at(double x, double y) const { return d.at(QPointF(x, y)); }

    ItemTest::DocumentView d;
};

// (x, y) is the bottom-left corner with y growing downwards: rectangle(100, 150, 60, 40) spans x
// 100 to 160 and y 110 to 150.
Volume rectangle(int x, int y, int w, int h)
{
    Volume v(-1, Volume::ShapeRectangle, Volume::KindUnknown);
    v.moveTo({x, y});
    v.setSize(w, h);
    return v;
}

} // namespace

TEST_F(VolumeItems, RectangleMoveResizeRotateAreOneStepEach)
{
    const int id = add(rectangle(100, 150, 60, 40));
    ASSERT_NE(item<GraphicsVolumeRectItem>(id), nullptr);
    const Volume before = stored(id);
    ASSERT_TRUE(before.statisticsValid());
    const int steps = stack()->index();

    // Pressed well inside, so this is a move, by (20, 10): the corner goes from (100, 150) to
    // (120, 160).
    d.drag(at(130, 130), at(150, 140));
    EXPECT_EQ(stack()->index(), steps + 1);
    EXPECT_EQ(lastStep(), QStringLiteral("Move Rectangle Volume"));
    EXPECT_EQ(stored(id).position(), (IntPoint{120, 160}));
    EXPECT_TRUE(stored(id).statisticsValid());
    EXPECT_NE(stored(id).volume(), before.volume());
    // The rebuilt item shows the stored volume, unmoved.
    ASSERT_NE(item<GraphicsVolumeRectItem>(id), nullptr);
    // The shift must end up in the anchor and not also in the item's pos(), or the volume would be
    // drawn displaced twice.
    EXPECT_EQ(item<GraphicsVolumeRectItem>(id)->pos(), QPointF(0, 0));
    EXPECT_EQ(item<GraphicsVolumeRectItem>(id)->anchorPos(), QPoint(120, 160));
    stack()->undo();
    EXPECT_EQ(stored(id).position(), (IntPoint{100, 150}));
    EXPECT_EQ(stored(id).volume(), before.volume());

    // The top-right corner; the bottom-left one stays.
    d.drag(at(160, 110), at(170, 100));
    EXPECT_EQ(lastStep(), QStringLiteral("Resize Rectangle Volume"));
    EXPECT_EQ(stored(id).position(), (IntPoint{100, 150}));
    EXPECT_EQ(stored(id).width(), 70);
    EXPECT_EQ(stored(id).height(), 50);
    EXPECT_EQ(stored(id).pixelCount(), 70u * 50u);

    // Shift on a corner turns the rectangle about its centre (135, 125), counter-clockwise on screen.
    const double r = std::hypot(35.0, 25.0);
    const double start = std::atan2(-25.0, 35.0);
    // y is subtracted because the image's y grows downwards while the angle is counter-clockwise.
    // The corner starts at -35.5 degrees, so 30 more is -5.5 and the target is about (177.8,
    // 129.2).
    const QPointF target(135 + r * std::cos(start + 30 * kDegree), 125 - r * std::sin(start + 30 * kDegree));
    d.drag(at(170, 150), at(target.x(), target.y()), Qt::ShiftModifier, 8);
    EXPECT_EQ(lastStep(), QStringLiteral("Rotate Rectangle Volume"));
    const double degrees = stored(id).angle() / kDegree;
    EXPECT_NEAR(degrees, 30.0, 2.0);
    // The angle is stored in whole degrees; the wider tolerance above only allows for the
    // pointer's rounding.
    EXPECT_NEAR(degrees, std::round(degrees), 1e-9);
    EXPECT_EQ(stored(id).width(), 70);
    EXPECT_EQ(stored(id).height(), 50);
    EXPECT_TRUE(stored(id).statisticsValid());
    stack()->undo();
    EXPECT_EQ(stored(id).angle(), 0.0);
}

TEST_F(VolumeItems, SlowRotationsAddUp)
{
    // A long rectangle: one view pixel at its corner turns it by less than half a degree.
    const int id = add(rectangle(50, 160, 300, 20));
    QWidget* viewport = d.viewport();
    const QPoint corner = at(350, 160);
    ViewTest::press(viewport, corner, Qt::LeftButton, Qt::ShiftModifier);
    for (int step = 1; step <= 20; ++step)
        ViewTest::move(viewport, corner - QPoint(0, step), Qt::LeftButton, Qt::ShiftModifier);
    ViewTest::release(viewport, corner - QPoint(0, 20), Qt::LeftButton, Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_EQ(lastStep(), QStringLiteral("Rotate Rectangle Volume"));
    // With one view pixel to an image pixel, the corner goes from 10 below the centre to 10 above
    // it, 150 to the side: 2 * atan(10 / 150) is 7.6 degrees, or 8 when rounded. Rounding each
    // small move by itself would lose them all and leave 0.
    EXPECT_NEAR(stored(id).angle() / kDegree, 8.0, 1.0);
}

TEST_F(VolumeItems, AQuarterTurnAndMoreSwapsTheSides)
{
    const int id = add(rectangle(180, 160, 40, 10));
    GraphicsVolumeRectItem* rect = item<GraphicsVolumeRectItem>(id);
    ASSERT_NE(rect, nullptr);
    // Turn by 100 degrees in small steps round the centre (200, 155).
    const QPointF c(200, 155);
    const double r = std::hypot(20.0, 5.0);
    const double start = std::atan2(-5.0, 20.0);
    QWidget* viewport = d.viewport();
    ViewTest::press(viewport, at(220, 160), Qt::LeftButton, Qt::ShiftModifier);
    for (int step = 1; step <= 20; ++step) {
        const double a = start + step * 5 * kDegree;
        // Four times the corner's distance from the centre, about 82 instead of 21 pixels, so that
        // rounding to a pixel changes the angle less. Only the direction from the centre matters
        // here, not the distance.
        ViewTest::move(viewport, at(c.x() + 4 * r * std::cos(a), c.y() - 4 * r * std::sin(a)), Qt::LeftButton,
                       Qt::ShiftModifier);
    }
    ViewTest::release(viewport, at(c.x() + 4 * r * std::cos(start + 100 * kDegree),
                                   c.y() - 4 * r * std::sin(start + 100 * kDegree)),
                      Qt::LeftButton, Qt::ShiftModifier);
    QApplication::processEvents();
    // 100 degrees is stored as a quarter turn plus 10: the 40 x 10 rectangle becomes 10 x 40 at 10
    // degrees, which covers the same area.
    EXPECT_NEAR(stored(id).angle() / kDegree, 10.0, 1.0);
    EXPECT_EQ(stored(id).width(), 10);
    EXPECT_EQ(stored(id).height(), 40);
}

TEST_F(VolumeItems, RoundResizeAndMove)
{
    Volume round(-1, Volume::ShapeRound, Volume::KindUnknown);
    // For a round volume the position is the centre, not a corner as for rectangles.
    round.moveTo({250, 100});
    round.setRadius(20);
    const int id = add(round);
    ASSERT_NE(item<GraphicsVolumeRoundItem>(id), nullptr);
    // The .5 aims at the middle of a pixel: 270.5 is the radius of 20 away from the centre pixel's
    // middle at 250.5.
    EXPECT_EQ(item<GraphicsVolumeRoundItem>(id)->handleAt(QPointF(270.5, 100.5)), GraphicsVolumeItem::RightEdge);
    EXPECT_EQ(item<GraphicsVolumeRoundItem>(id)->handleAt(QPointF(250.5, 100.5)), GraphicsVolumeItem::Inside);
    EXPECT_EQ(item<GraphicsVolumeRoundItem>(id)->handleAt(QPointF(290.5, 100.5)), GraphicsVolumeItem::Outside);

    d.drag(at(270.5, 100.5), at(280.5, 100.5));
    EXPECT_EQ(lastStep(), QStringLiteral("Resize Round Volume"));
    EXPECT_EQ(stored(id).radius(), 30);

    d.drag(at(250, 100), at(240, 110));
    EXPECT_EQ(lastStep(), QStringLiteral("Move Round Volume"));
    EXPECT_EQ(stored(id).position(), (IntPoint{240, 110}));
    // The first undo takes back the move, the second the resize.
    stack()->undo();
    stack()->undo();
    EXPECT_EQ(stored(id).radius(), 20);
    EXPECT_EQ(stored(id).position(), (IntPoint{250, 100}));
}

TEST_F(VolumeItems, FreehandStrokeReplacesTheOutlineBetweenItsContacts)
{
    OstrelNative::Path square;
    square.append({200, 200});
    square.lineTo({240, 200});
    square.lineTo({240, 240});
    square.lineTo({200, 240});
    square.lineTo({200, 201});
    Volume freehand(-1, Volume::ShapeFreehand, Volume::KindUnknown);
    freehand.setOutline(OstrelNative::Lasso(square));
    const int id = add(freehand);
    // The path ends at (200, 201), one short of its start, yet the area counts as the full 40 x
    // 40.
    ASSERT_EQ(stored(id).pixelCount(), 1600u);
    GraphicsVolumeFreehandItem* shape = item<GraphicsVolumeFreehandItem>(id);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->handleAt(QPointF(220.5, 200.5)), GraphicsVolumeItem::OnOutline);
    EXPECT_EQ(shape->handleAt(QPointF(220.5, 220.5)), GraphicsVolumeItem::Inside);

    // From the outline out over the top edge and back in: a bump of 20 x 10 pixels.
    QWidget* viewport = d.viewport();
    ViewTest::press(viewport, at(210, 200), Qt::LeftButton);
    for (const QPointF& p : {QPointF(210, 205), QPointF(210, 190), QPointF(230, 190), QPointF(230, 205)})
        ViewTest::move(viewport, at(p.x(), p.y()), Qt::LeftButton);
    ViewTest::release(viewport, at(230, 205), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(lastStep(), QStringLiteral("Edit Freehand Volume"));
    // The stroke crosses the top edge at x = 210 and x = 230 and reaches up to y = 190, adding 20
    // x 10 = 200 to the 1600. Its ends inside the square add nothing.
    EXPECT_EQ(stored(id).pixelCount(), 1800u);

    // A stroke that never leaves the inside changes nothing.
    const int steps = stack()->index();
    // (210, 200) is still on the outline, now as the corner where the bump begins, so this starts
    // a stroke and not a move.
    ViewTest::press(viewport, at(210, 200), Qt::LeftButton);
    ViewTest::move(viewport, at(215, 215), Qt::LeftButton);
    ViewTest::release(viewport, at(215, 215), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(stack()->index(), steps);

    d.drag(at(220, 220), at(225, 230));
    EXPECT_EQ(lastStep(), QStringLiteral("Move Freehand Volume"));
    // Less the drag of (5, 10) this is (200, 200): the bump's top at y = 190 did not shift the
    // position.
    EXPECT_EQ(stored(id).position(), (IntPoint{205, 210}));
    stack()->undo();
    // Two undos reach the first outline only because the stroke inside pushed no step.
    stack()->undo();
    EXPECT_EQ(stored(id).pixelCount(), 1600u);
}

TEST_F(VolumeItems, MovesStayOnTheImage)
{
    const int id = add(rectangle(20, 60, 30, 30));
    // The pointer asks for (-135, -145), but the rectangle has only 20 pixels to its left and 30
    // above.
    d.drag(at(35, 45), at(-100, -100));
    EXPECT_EQ(stored(id).boundingRect().left, 0);
    EXPECT_EQ(stored(id).boundingRect().top, 0);
    const int id2 = add(rectangle(300, 290, 30, 30));
    d.drag(at(315, 275), at(600, 600));
    // right and bottom are inclusive, so these are the last column and row of a 400 x 300 image.
    EXPECT_EQ(stored(id2).boundingRect().right, 399);
    EXPECT_EQ(stored(id2).boundingRect().bottom, 299);
}

TEST_F(VolumeItems, APressOffATurnedOutlineGoesToTheItemsBelow)
{
    Volume turned = rectangle(150, 200, 100, 20);
    turned.setAngle(45 * kDegree);
    const int id = add(turned);
    GraphicsVolumeRectItem* rect = item<GraphicsVolumeRectItem>(id);
    ASSERT_NE(rect, nullptr);
    // Inside the bounds, far from the turned band.
    const QRectF bounds = rect->outline().boundingRect();
    // The bounds reach about 42 pixels from the centre (200, 190) each way. The band rises to the
    // right and is 10 pixels wide on either side of its axis, while this point lies about 53 from
    // that axis.
    const QPointF corner(bounds.right() - 5, bounds.bottom() - 5);
    EXPECT_TRUE(bounds.contains(corner));
    EXPECT_EQ(rect->handleAt(corner), GraphicsVolumeItem::Outside);
    const int steps = stack()->index();
    d.drag(at(corner.x(), corner.y()), at(corner.x() - 20, corner.y() - 20));
    EXPECT_EQ(stack()->index(), steps);
}
