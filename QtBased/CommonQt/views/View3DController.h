// The orientation of the 3-D surface view and how the mouse and the keys turn
// it. A drag works as a virtual trackball: each mouse position lies on a
// sphere near the centre or on a hyperbolic sheet further out, and each move
// turns the view by the rotation that carries the previous point to the new
// one. Keys turn in steps about the three axes, undo the last drag or reset
// the view to the top-down picture.
#pragma once

#include "views/Quaternion.h"

#include <QPoint>

class View3DController
{
public:
    // The radius is clamped to 0.1..1 (normalised viewport units).
    View3DController(float radius, const View3D::unitquaternion& rotation);
    virtual ~View3DController();

    void beginDrag(const QPoint& point);
    void drag(const QPoint& point);
    void keyPress(int key);

    // The viewport size the view last painted with.
    void setViewportSize(float width, float height)
    {
        viewportWidth = width;
        viewportHeight = height;
    }

    // Normalised viewport coordinates of a widget point: -1 to 1, y upward.
    View3D::vec3 normalised(const QPoint& point) const;
    // The point lifted onto the trackball.
    View3D::vec3 trackballPoint(float x, float y) const;

    int keyStep = 5;
    View3D::unitquaternion rotation;
    View3D::unitquaternion rotationAtPress;
    float radius;
    float viewportWidth = 0.0f;
    float viewportHeight = 0.0f;
    float lastX = 0.0f;
    float lastY = 0.0f;
    bool dragging = false;
};
