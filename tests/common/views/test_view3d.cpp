// The 3-D surface view and its controller. The controller's trackball and
// keys run anywhere; the view itself needs OpenGL and runs on the virtual
// display (xvfb-run), where it must draw a synthetic gel, change its picture
// when turned, and follow its height-scale, pan and cross-hair controls.
#include "views/View3DController.h"
#include "views/View3DWidget.h"

#include "image/ImageColormap.h"
#include "image/ImageTransform.h"

#include "SyntheticGel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSignalSpy>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using View3D::unitquaternion;
using View3D::vec3;

constexpr float kDegree = static_cast<float>(M_PI / 180.0);

View3DController controllerOfSize(float width, float height)
{
    View3DController controller(0.8f, unitquaternion());
    controller.setViewportSize(width, height);
    return controller;
}

TEST(View3DController, TrackballDragsAndKeys)
{
    // A drag to the right of the centre turns about the vertical axis.
    View3DController controller = controllerOfSize(400.0f, 300.0f);
    controller.beginDrag(QPoint(200, 150));
    controller.drag(QPoint(300, 150));
    const unitquaternion& q = controller.rotation;
    EXPECT_NEAR(q.x, 0.0f, 1e-6f);
    EXPECT_NEAR(q.z, 0.0f, 1e-6f);
    EXPECT_GT(std::fabs(q.y), 0.1f);
    EXPECT_NEAR(q.length(), 1.0f, 1e-5f);

    // The same point again turns nothing.
    const unitquaternion before = controller.rotation;
    controller.drag(QPoint(300, 150));
    EXPECT_FLOAT_EQ(controller.rotation.w, before.w);
    EXPECT_FLOAT_EQ(controller.rotation.y, before.y);

    // Escape restores the orientation of the press and ends the drag.
    controller.keyPress(Qt::Key_Escape);
    EXPECT_FLOAT_EQ(controller.rotation.w, 1.0f);
    EXPECT_FALSE(controller.dragging);
    controller.drag(QPoint(10, 10));
    EXPECT_FLOAT_EQ(controller.rotation.w, 1.0f);

    // Delete gives the top-down view; Up then turns 5 degrees about x.
    controller.rotation = unitquaternion(1.0f, vec3(0.2f, 0.4f, 1.0f));
    controller.keyPress(Qt::Key_Delete);
    controller.keyPress(Qt::Key_Up);
    EXPECT_NEAR(controller.rotation.w, std::cos(2.5f * kDegree), 1e-6f);
    EXPECT_NEAR(controller.rotation.x, std::sin(2.5f * kDegree), 1e-6f);
    EXPECT_NEAR(controller.rotation.y, 0.0f, 1e-7f);

    struct KeyCase
    {
        int key;
        vec3 axis;
        float sign;
    };
    for (const KeyCase& c : {KeyCase{Qt::Key_Down, {1, 0, 0}, -1.0f}, KeyCase{Qt::Key_Right, {0, 1, 0}, 1.0f},
                             KeyCase{Qt::Key_Left, {0, 1, 0}, -1.0f}, KeyCase{Qt::Key_PageUp, {0, 0, 1}, 1.0f},
                             KeyCase{Qt::Key_Home, {0, 0, 1}, -1.0f}}) {
        controller.keyPress(Qt::Key_Delete);
        controller.keyPress(c.key);
        const float s = c.sign * std::sin(2.5f * kDegree);
        EXPECT_NEAR(controller.rotation.x, c.axis.x * s, 1e-6f) << c.key;
        EXPECT_NEAR(controller.rotation.y, c.axis.y * s, 1e-6f) << c.key;
        EXPECT_NEAR(controller.rotation.z, c.axis.z * s, 1e-6f) << c.key;
    }
    controller.keyPress(Qt::Key_Delete);
    controller.keyPress(Qt::Key_A);
    EXPECT_FLOAT_EQ(controller.rotation.w, 1.0f);
}

TEST(View3DController, RadiusLimitsAndFarPoints)
{
    EXPECT_FLOAT_EQ(View3DController(2.0f, unitquaternion()).radius, 1.0f);
    EXPECT_FLOAT_EQ(View3DController(0.05f, unitquaternion()).radius, 0.1f);
    View3DController controller = controllerOfSize(100.0f, 100.0f);
    // The sphere and the hyperbolic sheet meet at d^2 = r^2 / 2.
    const float r = controller.radius;
    const float edge = r / std::sqrt(2.0f);
    EXPECT_NEAR(controller.trackballPoint(edge - 1e-4f, 0.0f).z, controller.trackballPoint(edge + 1e-4f, 0.0f).z,
                1e-3f);
    // Far outside the viewport a move stays finite and never exceeds half a turn.
    controller.beginDrag(QPoint(-5000, 50));
    controller.drag(QPoint(5000, 50));
    const unitquaternion& q = controller.rotation;
    EXPECT_TRUE(std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
    EXPECT_LE(q.angle(), static_cast<float>(M_PI) + 1e-4f);
}

TEST(Quaternion, ProductAndMatrix)
{
    // Two quarter turns about z make a half turn.
    unitquaternion a(static_cast<float>(M_PI / 2), vec3(0, 0, 2));
    a.multiply(unitquaternion(static_cast<float>(M_PI / 2), vec3(0, 0, 1)));
    EXPECT_NEAR(a.w, 0.0f, 1e-6f);
    EXPECT_NEAR(a.z, 1.0f, 1e-6f);
    // The quarter turn about z carries x to y; its matrix, column by column.
    float m[16];
    unitquaternion(static_cast<float>(M_PI / 2), vec3(0, 0, 1)).toMatrix(m);
    const float expected[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m[i], expected[i], 1e-6f) << i;
    // The general form scales by the length: a doubled quaternion gives the same matrix.
    float general[16];
    View3D::quaternion(2 * std::cos(0.3f), 0, 0, 2 * std::sin(0.3f)).toMatrix(general);
    float unit[16];
    unitquaternion(0.6f, vec3(0, 0, 1)).toMatrix(unit);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(general[i], unit[i], 1e-6f) << i;
    View3D::quaternion zero(0, 0, 0, 0);
    zero.toMatrix(general);
    EXPECT_FLOAT_EQ(general[0], 1.0f);
}

// ---- the view on the virtual display ----------------------------------------

bool haveOpenGL()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    return context.create() && context.makeCurrent(&surface);
}

#define REQUIRE_OPENGL()                                                                   \
    if (!haveOpenGL())                                                                     \
    GTEST_SKIP() << "no OpenGL display: run under xvfb-run"

// Software rendering under the sanitizers takes a good part of a second a frame.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

struct ViewFixture
{
    explicit ViewFixture(int32_t width = 200, int32_t height = 150, QSize size = QSize(400, 300))
    {
        LumistoTest::SyntheticGelOptions options;
        options.width = width;
        options.height = height;
        options.laneCount = 4;
        options.laneSpacing = width / 5.0f;
        options.laneWidth = width / 8.0f;
        gel = LumistoTest::makeSyntheticGel(options).image;
        transform = std::make_unique<OstrelNative::ImageTransform>(*gel);
        view.resize(size);
        view.setImage(gel.get(), transform.get(), &colormap, QRect(0, 0, width, height));
        view.show();
    }
    void settle() { EXPECT_TRUE(waitFor([this] { return !view.isFadingIn() && view.fade() == 1.0; })); }
    void send(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, QPointF(pos), QPointF(view.mapToGlobal(pos)), button, buttons, modifiers);
        QApplication::sendEvent(&view, &event);
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, k, modifiers);
        QApplication::sendEvent(&view, &event);
    }
    std::unique_ptr<OstrelNative::RawImage> gel;
    std::unique_ptr<OstrelNative::ImageTransform> transform;
    OstrelNative::ImageColormap colormap;
    View3DWidget view;
};

// The share of pixels that differ from the grey background, and between two pictures.
double coverage(const QImage& image, QRgb background)
{
    int64_t differing = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            differing += (image.pixel(x, y) & 0xffffff) != (background & 0xffffff);
    return static_cast<double>(differing) / (image.width() * image.height());
}

double difference(const QImage& a, const QImage& b)
{
    int64_t differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y);
    return static_cast<double>(differing) / (a.width() * a.height());
}

TEST(View3DWidget, DrawsTheGelAndTurnsIt)
{
    REQUIRE_OPENGL();
    ViewFixture f;
    f.settle();
    const QImage tilted = f.view.grabFramebuffer();
    ASSERT_FALSE(tilted.isNull());
    EXPECT_EQ(tilted.size(), QSize(400, 300) * f.view.devicePixelRatioF());
    // The relief covers a good part of the picture, in more than a few shades.
    EXPECT_GT(coverage(tilted, QColor(Qt::gray).rgb()), 0.3);
    QSet<QRgb> shades;
    for (int y = 0; y < tilted.height(); y += 3)
        for (int x = 0; x < tilted.width(); x += 3)
            shades.insert(tilted.pixel(x, y));
    EXPECT_GT(shades.size(), 50);
    EXPECT_GE(f.view.reliefBuildCount(), 1);

    const int builds = f.view.reliefBuildCount();
    for (int i = 0; i < 6; ++i)
        f.key(Qt::Key_Up);
    const QImage turned = f.view.grabFramebuffer();
    EXPECT_GT(difference(tilted, turned), 0.2);
    // Turning reuses the relief list.
    EXPECT_EQ(f.view.reliefBuildCount(), builds);

    // A white background for pictures.
    f.view.background = Qt::white;
    const QImage white = f.view.grabFramebuffer();
    EXPECT_EQ(white.pixel(0, 0) & 0xffffff, 0xffffffu);
    f.view.background = Qt::gray;

    if (!qEnvironmentVariableIsEmpty("LUMISTO_TEST_SCREENSHOTS")) {
        const QString folder = qEnvironmentVariable("LUMISTO_TEST_SCREENSHOTS");
        tilted.save(folder + "/view3d_tilted.png");
        turned.save(folder + "/view3d_turned.png");
    }
}

TEST(View3DWidget, SamplingAndTheTransparentOrder)
{
    REQUIRE_OPENGL();
    ViewFixture f(1200, 500);
    f.view.setRegion(QRect(100, 50, 1000, 400));
    EXPECT_EQ(f.view.sampledWidth(), 250);
    EXPECT_EQ(f.view.sampledHeight(), 100);
    EXPECT_EQ(f.view.step(), 4);
    uint16_t low = 0, high = 0;
    f.gel->minMax(low, high);
    EXPECT_NEAR(f.view.zUnit(), 0.36f / high, 1e-9f);
    EXPECT_FLOAT_EQ(f.view.xyUnit(), 0.02f);
    // A region reaching past the image is clamped into it.
    f.view.setRegion(QRect(-20, 400, 3000, 300));
    EXPECT_EQ(f.view.region(), QRect(QPoint(0, 400), QPoint(1199, 499)));

    f.view.setRegion(QRect(100, 50, 1000, 400));
    f.settle();
    f.view.grabFramebuffer();
    EXPECT_EQ(f.view.lastDrawingOrder(), 1);
    // Seen from above at the initial tilt, the far side is the image's top.
    f.view.transparentDisplay(true);
    const QImage transparent = f.view.grabFramebuffer();
    EXPECT_GE(f.view.lastDrawingOrder(), 1);
    EXPECT_LE(f.view.lastDrawingOrder(), 8);
    EXPECT_GT(coverage(transparent, QColor(Qt::gray).rgb()), 0.2);
    if (!qEnvironmentVariableIsEmpty("LUMISTO_TEST_SCREENSHOTS"))
        transparent.save(qEnvironmentVariable("LUMISTO_TEST_SCREENSHOTS") + "/view3d_transparent.png");
}

TEST(View3DWidget, HeightScaleControls)
{
    REQUIRE_OPENGL();
    ViewFixture f;
    f.settle();
    QSignalSpy scaled(&f.view, &View3DWidget::scaleZChanged);
    // The slider knob: from 0.25, 150 pixels to the right reach 4, and no further.
    f.view.scalingFactor(0.25f);
    f.view.grabFramebuffer();
    // Track from x 125, 150 long; the knob of 0.25 at its left end, grown by 3 for the hit.
    EXPECT_EQ(f.view.knobRect(), QRect(119, 274, 12, 17));
    const QPoint start(125, 280);
    f.send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    f.send(QEvent::MouseMove, start + QPoint(150, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_NEAR(f.view.zScale(), 4.0f, 1e-4f);
    f.send(QEvent::MouseMove, start + QPoint(190, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_FLOAT_EQ(f.view.zScale(), 4.0f);
    f.send(QEvent::MouseButtonRelease, start + QPoint(190, 0), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(scaled.count(), 2);
    // The knob drag resamples: the height unit follows the scale.
    uint16_t low = 0, high = 0;
    f.gel->minMax(low, high);
    EXPECT_NEAR(f.view.zUnit(), 4.0f / high, 1e-9f);

    // Ctrl with the left button: released 100 pixels above the press, the scale grows by e.
    f.view.scalingFactor(1.0f);
    f.send(QEvent::MouseButtonPress, QPoint(200, 200), Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    f.send(QEvent::MouseButtonRelease, QPoint(200, 100), Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
    EXPECT_NEAR(f.view.zScale(), std::exp(1.0f), 1e-4f);
    f.send(QEvent::MouseButtonPress, QPoint(200, 250), Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    f.send(QEvent::MouseButtonRelease, QPoint(200, 50), Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(f.view.zScale(), 4.0f);

    // Ctrl with the right button shifts the relief up and down.
    f.send(QEvent::MouseButtonPress, QPoint(200, 200), Qt::RightButton, Qt::RightButton, Qt::ControlModifier);
    f.send(QEvent::MouseMove, QPoint(200, 150), Qt::NoButton, Qt::RightButton, Qt::ControlModifier);
    EXPECT_NEAR(f.view.zOffset(), 50 * 0.002f * 4.0f, 1e-6f);
    f.send(QEvent::MouseButtonRelease, QPoint(200, 150), Qt::RightButton, Qt::NoButton, Qt::ControlModifier);
}

TEST(View3DWidget, RotationPanAndCrossHair)
{
    REQUIRE_OPENGL();
    ViewFixture f(800, 600, QSize(400, 300));
    f.view.setRegion(QRect(200, 150, 400, 300));
    f.settle();
    f.view.grabFramebuffer();

    // A left drag turns the view and reports the new rotation.
    QSignalSpy rotated(&f.view, &View3DWidget::rotationChanged);
    const unitquaternion before = f.view.controller()->rotation;
    f.send(QEvent::MouseButtonPress, QPoint(200, 150), Qt::LeftButton, Qt::LeftButton);
    f.send(QEvent::MouseMove, QPoint(260, 150), Qt::NoButton, Qt::LeftButton);
    ASSERT_EQ(rotated.count(), 1);
    const unitquaternion& after = f.view.controller()->rotation;
    EXPECT_NE(after.w, before.w);
    EXPECT_FLOAT_EQ(rotated[0][3].toFloat(), after.w);
    f.send(QEvent::MouseButtonRelease, QPoint(260, 150), Qt::LeftButton, Qt::NoButton);

    // The image point under a widget point maps the widget linearly on the region.
    QPoint point;
    ASSERT_TRUE(f.view.imagePointAt(QPoint(0, 0), point));
    EXPECT_EQ(point, QPoint(200, 150));
    ASSERT_TRUE(f.view.imagePointAt(QPoint(200, 150), point));
    EXPECT_EQ(point, QPoint(400, 300));
    EXPECT_FALSE(f.view.imagePointAt(QPoint(-1, 5), point));

    // A right drag pans; past the left edge it stops at column 0.
    QSignalSpy panned(&f.view, &View3DWidget::viewPanned);
    f.send(QEvent::MouseButtonPress, QPoint(10, 100), Qt::RightButton, Qt::RightButton);
    f.send(QEvent::MouseButtonRelease, QPoint(390, 100), Qt::RightButton, Qt::NoButton);
    ASSERT_EQ(panned.count(), 1);
    EXPECT_EQ(f.view.region(), QRect(0, 150, 400, 300));
    EXPECT_EQ(panned[0][0].toRect(), f.view.region());

    // "C" shows the cross hair; it reports the image point under the mouse.
    QSignalSpy cross(&f.view, &View3DWidget::crossHairMoved);
    f.send(QEvent::MouseMove, QPoint(1, 1), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(cross.count(), 0);
    f.key(Qt::Key_C);
    EXPECT_TRUE(f.view.isCrossHairShown());
    ASSERT_EQ(cross.count(), 1);
    EXPECT_FLOAT_EQ(cross[0][0].toFloat(), 0.0f);
    EXPECT_FLOAT_EQ(cross[0][1].toFloat(), 150.0f);
    f.send(QEvent::MouseMove, QPoint(101, 51), Qt::NoButton, Qt::NoButton);
    ASSERT_EQ(cross.count(), 2);
    EXPECT_FLOAT_EQ(cross[1][0].toFloat(), 100.0f);
    EXPECT_FLOAT_EQ(cross[1][1].toFloat(), 200.0f);
    EXPECT_FALSE(f.view.grabFramebuffer().isNull());
    f.key(Qt::Key_C);
    EXPECT_FALSE(f.view.isCrossHairShown());
    EXPECT_FLOAT_EQ(cross.last()[0].toFloat(), -1.0f);
}

TEST(View3DWidget, FadesInAndOut)
{
    REQUIRE_OPENGL();
    ViewFixture f;
    EXPECT_TRUE(f.view.isFadingIn());
    QSignalSpy closed(&f.view, &View3DWidget::closeDone);
    // Closing while it still unfolds folds it back from where it is.
    ASSERT_TRUE(waitFor([&f] { return f.view.fade() >= 0.3; }));
    f.view.closeView();
    EXPECT_FALSE(f.view.isFadingIn());
    EXPECT_TRUE(f.view.isFadingOut());
    const double from = f.view.fade();
    EXPECT_LT(from, 1.0);
    ASSERT_TRUE(waitFor([&closed] { return closed.count() > 0; }));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(f.view.fade(), 0.0);
}

} // namespace
