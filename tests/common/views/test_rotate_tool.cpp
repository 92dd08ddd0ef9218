// The free rotation tool: the cross follows the pointer around the centre,
// the text and the handed angle describe the clockwise turn of the cross, and
// the right-button menu rotates or cancels.
#include "views/RotateImageHandler.h"
#include "views/ImageZoomViewWidget.h"

#include "document/ScanDataItem.h"
#include "document/ScanImage.h"

#include "ViewTestTools.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSignalSpy>

#include <cmath>
#include <memory>

namespace {

// Stands in for the popup menu, which would otherwise wait for a user: runMenu() records the
// entries' texts and returns the entry whose text equals pick.
class ScriptedRotateHandler : public RotateImageHandler
{
public:
    QString pick;
    QStringList shown;

protected:
    QAction* runMenu(QMenu& menu, const QPoint&) override
    {
        shown.clear();
        QAction* chosen = nullptr;
        for (QAction* action : menu.actions()) {
            shown << (action->isSeparator() ? QString("-") : action->text());
            if (action->text() == pick)
                chosen = action;
        }
        // With no match this is null, the same as QMenu::exec() gives for a menu closed without a
        // choice.
        return chosen;
    }
};

// Calls the handler's event methods directly, so that a test also sees whether an event was taken.
// The document is declared before the view and so outlives it.
struct RotateFixture
{
    RotateFixture()
    {
        document = std::make_unique<ScanDataItem>("gel");
        ScanImage* image = ScanImage::newScanImage(400, 300, 65535, true);
        image->setSizeMm(40.0f, 30.0f);
        document->addChannel(image);
        ViewTest::setViewportSize(view, QSize(800, 600));
        view.showChannel(*document, 0);
        handler = new ScriptedRotateHandler;
        handler->init(nullptr, &view, document.get());
        view.addHandler(handler);
        // The first paint places the cross.
        view.viewport()->grab();
    }
    void press(QPoint p, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(p), QPointF(view.viewport()->mapToGlobal(p)), button,
                          button, Qt::NoModifier);
        EXPECT_TRUE(handler->mousePressEvent(&event));
    }
    void moveTo(QPoint p, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        // A move event has no button of its own, so the button argument is Qt::NoButton and the
        // held ones are passed in buttons.
        QMouseEvent event(QEvent::MouseMove, QPointF(p), Qt::NoButton, buttons, Qt::NoModifier);
        EXPECT_TRUE(handler->mouseMoveEvent(&event));
        view.viewport()->grab();
    }
    std::unique_ptr<ScanDataItem> document;
    ImageZoomViewWidget view;
    ScriptedRotateHandler* handler = nullptr;
};

TEST(RotateImageHandler, CrossFollowsThePointerAroundTheCentre)
{
    RotateFixture f;
    EXPECT_EQ(f.handler->id(), 102);
    // The centre of an 800 x 600 viewport in whole numbers, as QRect::center() gives it: (0 + 799)
    // / 2 = 399 and (0 + 599) / 2 = 299.
    EXPECT_EQ(f.handler->centerX(), 399);
    EXPECT_EQ(f.handler->centerY(), 299);
    EXPECT_EQ(RotateImageHandler::armLength(f.view.viewport()->rect()), 285);
    EXPECT_EQ(f.handler->angleText(), "Angle (degree): 0.00");
    EXPECT_EQ(f.handler->angle(), 0.0);

    // A quarter turn counter-clockwise, from right of the centre to above it.
    f.press(QPoint(499, 299));
    f.moveTo(QPoint(399, 199));
    // crossAngle() counts counter-clockwise, while the text and angle() count clockwise: a quarter
    // turn to the left is 360 - 90 = 270 degrees.
    EXPECT_NEAR(f.handler->crossAngle(), M_PI / 2.0, 1e-9);
    EXPECT_EQ(f.handler->angleText(), "Angle (degree): 270.00");
    EXPECT_NEAR(f.handler->angle(), 3.0 * M_PI / 2.0, 1e-9);

    // A new press continues from there; 10 degrees clockwise from zero.
    f.press(QPoint(399, 199));
    f.moveTo(QPoint(499, 299));
    EXPECT_NEAR(f.handler->angle(), 0.0, 1e-9);
    const double ten = 10.0 * M_PI / 180.0;
    // The point lies 10000 pixels out so that rounding to whole pixels hardly turns it: by about
    // 0.004 degrees at most, too little to change the second decimal. Screen y grows downwards, so
    // adding to it turns clockwise.
    f.moveTo(QPoint(399 + static_cast<int>(std::lround(10000 * std::cos(ten))),
                    299 + static_cast<int>(std::lround(10000 * std::sin(ten)))));
    EXPECT_EQ(f.handler->angleText(), "Angle (degree): 10.00");
    EXPECT_NEAR(f.handler->angle(), 0.1745, 1e-3);

    // Moves without the left button change nothing, but are still taken.
    f.moveTo(QPoint(100, 100), Qt::NoButton);
    EXPECT_EQ(f.handler->angleText(), "Angle (degree): 10.00");
}

TEST(RotateImageHandler, MenuRotatesOrCancels)
{
    RotateFixture f;
    QSignalSpy rotate(f.handler, &RotateImageHandler::rotateImage);
    QSignalSpy cancel(f.handler, &RotateImageHandler::rotateCanceled);
    f.press(QPoint(10, 10), Qt::RightButton);
    EXPECT_EQ(f.handler->shown, QStringList({"Cancel", "Rotate"}));
    // Opening the menu without a choice emits neither signal.
    EXPECT_EQ(rotate.count() + cancel.count(), 0);
    f.handler->pick = "Rotate";
    f.press(QPoint(10, 10), Qt::RightButton);
    EXPECT_EQ(rotate.count(), 1);
    f.handler->pick = "Cancel";
    f.press(QPoint(10, 10), Qt::RightButton);
    EXPECT_EQ(cancel.count(), 1);
}

// This handler has had no init() and so was given no view. Both methods must then return false, so
// that the event does not count as taken.
TEST(RotateImageHandler, DoesNothingOnOtherViews)
{
    RotateImageHandler handler;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(handler.mousePressEvent(&press));
    EXPECT_FALSE(handler.mouseMoveEvent(&press));
}

} // namespace
