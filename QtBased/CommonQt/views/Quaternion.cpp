/*
 * Does the vector and quaternion arithmetic behind the rotations of the 3-D view. A general
 * quaternion may have any length and its matrix compensates for that, while a unitquaternion is
 * normalized when built from another quaternion and uses the shorter formula. Both go through
 * matrixOf and differ only in the scale they pass.
 */
#include "views/Quaternion.h"

#include <algorithm>
#include <cmath>

namespace View3D {

vec3 vec3::cross(const vec3& o) const
{
    return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
}

float vec3::length() const
{
    return std::sqrt(x * x + y * y + z * z);
}

float vec3::normalize()
{
    const float l = length();
    if (l > 0.0f) {
        x /= l;
        y /= l;
        z /= l;
    }
    return l;
}

vec3 vec3::normalized() const
{
    vec3 v = *this;
    v.normalize();
    return v;
}

vec3 vec3::orIfTiny(const vec3& fallback) const
{
    constexpr float kTiny = 1e-7f;
    if (std::fabs(x) < kTiny && std::fabs(y) < kTiny && std::fabs(z) < kTiny)
        return fallback;
    return *this;
}

quaternion::~quaternion() = default;

float quaternion::length() const
{
    return std::sqrt(w * w + x * x + y * y + z * z);
}

float quaternion::normalize()
{
    const float l = length();
    if (l > 0.0f) {
        w /= l;
        x /= l;
        y /= l;
        z /= l;
    }
    return l;
}

// Both parts are computed before any member is written, so multiplying a quaternion by itself
// works.
void quaternion::multiply(const quaternion& o)
{
    const vec3 v = vector();
    const vec3 ov = o.vector();
    const float nw = w * o.w - v.dot(ov);
    const vec3 nv = v.cross(ov) + o.w * v + w * ov;
    w = nw;
    x = nv.x;
    y = nv.y;
    z = nv.z;
}

void quaternion::matrixOf(float w, float x, float y, float z, float s, float m[16])
{
    m[0] = 1.0f - s * (y * y + z * z);
    m[1] = s * (x * y - w * z);
    m[2] = s * (x * z + w * y);
    m[3] = 0.0f;
    m[4] = s * (x * y + w * z);
    m[5] = 1.0f - s * (x * x + z * z);
    m[6] = s * (y * z - w * x);
    m[7] = 0.0f;
    m[8] = s * (x * z - w * y);
    m[9] = s * (y * z + w * x);
    m[10] = 1.0f - s * (x * x + y * y);
    m[11] = 0.0f;
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
}

// The scale 2 / |q|² makes the length cancel out: (0, 0, 0, 2) gives 0.5 and m[0] = 1 - 0.5 * 4 =
// -1, as the unit quaternion does with 2. A zero quaternion gets scale 0 and so the identity
// matrix.
void quaternion::toMatrix(float out[16]) const
{
    const float sum = w * w + x * x + y * y + z * z;
    matrixOf(w, x, y, z, sum > 0.0f ? 2.0f / sum : 0.0f, out);
}

unitquaternion::unitquaternion(float angle, const vec3& axis)
{
    const vec3 unit = axis.normalized();
    const float s = std::sin(angle / 2.0f);
    w = std::cos(angle / 2.0f);
    x = s * unit.x;
    y = s * unit.y;
    z = s * unit.z;
}

unitquaternion::unitquaternion(const quaternion& q) : quaternion(q)
{
    // A zero quaternion has no direction to keep and becomes the identity.
    if (normalize() == 0.0f)
        *this = unitquaternion();
}

void unitquaternion::toMatrix(float out[16]) const
{
    matrixOf(w, x, y, z, 2.0f, out);
}

float unitquaternion::angle() const
{
    // Rounding can leave w slightly outside -1 to 1, where acos returns NaN.
    return 2.0f * std::acos(std::clamp(w, -1.0f, 1.0f));
}

} // namespace View3D
