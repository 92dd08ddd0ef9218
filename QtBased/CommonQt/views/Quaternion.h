// Rotations of the 3-D view as quaternions (w the scalar part, x y z the
// vector part, single precision) and the small vector type of the trackball.
#pragma once

namespace View3D {

struct vec3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    vec3() = default;
    vec3(float px, float py, float pz) : x(px), y(py), z(pz) {}

    vec3 operator+(const vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    vec3 operator-(const vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    vec3 operator-() const { return {-x, -y, -z}; }
    vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    friend vec3 operator*(float s, const vec3& v) { return v * s; }

    vec3 cross(const vec3& o) const;
    float dot(const vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    float length() const;
    // Divides by the length and returns it; a zero vector stays as it is.
    float normalize();
    vec3 normalized() const;
    // The fallback when every component's magnitude is below 1e-7.
    vec3 orIfTiny(const vec3& fallback) const;
};

class quaternion
{
public:
    quaternion() = default;
    quaternion(float pw, const vec3& vector) : w(pw), x(vector.x), y(vector.y), z(vector.z) {}
    quaternion(float pw, float px, float py, float pz) : w(pw), x(px), y(py), z(pz) {}
    quaternion(const quaternion&) = default;
    quaternion& operator=(const quaternion&) = default;
    virtual ~quaternion();

    // Sixteen values, column by column as the GL matrix functions read them.
    virtual void toMatrix(float out[16]) const;

    float length() const;
    // Divides all four components by the length and returns it.
    float normalize();
    // this = this * other (Hamilton product).
    void multiply(const quaternion& other);
    vec3 vector() const { return {x, y, z}; }

    float w = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

protected:
    static void matrixOf(float w, float x, float y, float z, float s, float out[16]);
};

class unitquaternion : public quaternion
{
public:
    // The identity.
    unitquaternion() : quaternion(1.0f, 0.0f, 0.0f, 0.0f) {}
    // The turn by angle radians about the axis (which need not be of unit length).
    unitquaternion(float angle, const vec3& axis);
    // The quaternion divided by its length.
    explicit unitquaternion(const quaternion& q);

    void toMatrix(float out[16]) const override;
    // The turn's angle, 2 acos(w), 0 to 2 pi.
    float angle() const;
};

} // namespace View3D
