/*
 * Turns mouse points and key codes into changes of one quaternion, rotation. beginDrag stores the
 * first point and the rotation at that moment; drag lifts the stored and the new point onto the
 * trackball, multiplies in the turn between them and stores the new point for the next move.
 */
#include "views/View3DController.h"

#include <Qt>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDegree = 0.01745329251994;

} // namespace

View3DController::View3DController(float r, const View3D::unitquaternion& initial)
    : rotation(initial), radius(std::clamp(r, 0.1f, 1.0f))
{
}

View3DController::~View3DController() = default;

View3D::vec3 View3DController::normalised(const QPoint& p) const
{
    // Before the first paint there is no viewport: every point is the centre.
    if (viewportWidth <= 0.0f || viewportHeight <= 0.0f)
        return {};
    return {(2.0f * p.x() - viewportWidth) / viewportWidth, (viewportHeight - 2.0f * p.y()) / viewportHeight, 0.0f};
}

View3D::vec3 View3DController::trackballPoint(float x, float y) const
{
    const float r2 = radius * radius;
    const float d2 = x * x + y * y;
    // Both formulas give sqrt(r2 / 2) where d2 equals r2 / 2, so the surface has no jump there:
    // for radius 0.8 that height is about 0.566.
    const float z = d2 < r2 / 2.0f ? std::sqrt(r2 - d2) : r2 / (2.0f * std::sqrt(d2));
    return {x, y, z};
}

void View3DController::beginDrag(const QPoint& point)
{
    const View3D::vec3 p = normalised(point);
    lastX = p.x;
    lastY = p.y;
    rotationAtPress = rotation;
    dragging = true;
}

void View3DController::drag(const QPoint& point)
{
    const View3D::vec3 to2 = normalised(point);
    if (!dragging)
        return;
    const View3D::vec3 from = trackballPoint(lastX, lastY);
    const View3D::vec3 to = trackballPoint(to2.x, to2.y);
    // Coinciding points give no axis, and any will do then because the angle is zero.
    const View3D::vec3 axis = to.cross(from).orIfTiny({1.0f, 0.0f, 0.0f});
    // The chord over the diameter is the sine of half the angle: radius 0.8 and chord 0.8 give
    // 0.5, a turn of 60 degrees. Points far outside the sphere can exceed 1, which asin cannot
    // take.
    const float t = std::clamp((from - to).length() / (2.0f * radius), -1.0f, 1.0f);
    const float angle = 2.0f * std::asin(t);
    rotation.multiply(View3D::unitquaternion(angle, axis));
    lastX = to2.x;
    lastY = to2.y;
}

void View3DController::keyPress(int key)
{
    const float step = static_cast<float>(keyStep * kDegree);
    switch (key) {
    case Qt::Key_Up:
        rotation.multiply(View3D::unitquaternion(step, {1.0f, 0.0f, 0.0f}));
        break;
    case Qt::Key_Down:
        rotation.multiply(View3D::unitquaternion(-step, {1.0f, 0.0f, 0.0f}));
        break;
    case Qt::Key_Right:
        rotation.multiply(View3D::unitquaternion(step, {0.0f, 1.0f, 0.0f}));
        break;
    case Qt::Key_Left:
        rotation.multiply(View3D::unitquaternion(-step, {0.0f, 1.0f, 0.0f}));
        break;
    case Qt::Key_PageUp:
        rotation.multiply(View3D::unitquaternion(step, {0.0f, 0.0f, 1.0f}));
        break;
    case Qt::Key_Home:
        rotation.multiply(View3D::unitquaternion(-step, {0.0f, 0.0f, 1.0f}));
        break;
    case Qt::Key_Delete:
        rotation = View3D::unitquaternion();
        break;
    case Qt::Key_Escape:
        rotation = rotationAtPress;
        // With the drag ended, further moves do nothing until the next beginDrag.
        dragging = false;
        lastX = 0.0f;
        lastY = 0.0f;
        break;
    default:
        break;
    }
}
