#pragma once
// Vector and quaternion helpers of the engine. Conventions: for the identity
// rotation forward is +z, right is +x and up is +y.
#include "engine/EngineTypes.h"

#include <algorithm>
#include <cmath>

namespace engine {

inline Vector Add(const Vector& a, const Vector& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vector Sub(const Vector& a, const Vector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vector Scale(const Vector& a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline Vector Mul(const Vector& a, const Vector& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
inline float Dot(const Vector& a, const Vector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vector Cross(const Vector& a, const Vector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(const Vector& a)
{
    return std::sqrt(Dot(a, a));
}
inline Vector Normalized(const Vector& a)
{
    const float l = Length(a);
    return l > 0.0f ? Scale(a, 1.0f / l) : Vector{};
}

inline Rotation QMul(const Rotation& a, const Rotation& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
inline Rotation QNormalized(const Rotation& q)
{
    // Scaled by the largest part first, so that huge parts do not overflow
    // the length to infinity (which would leave a zero rotation).
    const float big = std::max(std::max(std::fabs(q.x), std::fabs(q.y)),
                               std::max(std::fabs(q.z), std::fabs(q.w)));
    if (!(big > 0.0f) || !std::isfinite(big))
        return Rotation{};
    const Rotation s{q.x / big, q.y / big, q.z / big, q.w / big};
    const float l = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z + s.w * s.w);
    return {s.x / l, s.y / l, s.z / l, s.w / l};
}
inline Rotation QAxisAngle(const Vector& axis, float angle)
{
    const Vector n = Normalized(axis);
    const float s = std::sin(angle * 0.5f);
    if (Dot(n, n) == 0.0f)
        return Rotation{};
    return {n.x * s, n.y * s, n.z * s, std::cos(angle * 0.5f)};
}
inline Vector QRotate(const Rotation& q, const Vector& v)
{
    // v' = v + 2w (u x v) + 2 u x (u x v), u = (x, y, z)
    const Vector u{q.x, q.y, q.z};
    const Vector t = Scale(Cross(u, v), 2.0f);
    return Add(Add(v, Scale(t, q.w)), Cross(u, t));
}
// Yaw about y, then pitch about x, then roll about z (radians).
inline Rotation QFromAngles(float pitch, float yaw, float roll)
{
    const Rotation qy = QAxisAngle({0, 1, 0}, yaw);
    const Rotation qx = QAxisAngle({1, 0, 0}, pitch);
    const Rotation qz = QAxisAngle({0, 0, 1}, roll);
    return QNormalized(QMul(QMul(qy, qx), qz));
}
// The angles (pitch, yaw, roll) that QFromAngles turns back into q. Pitch
// lies in -pi/2..pi/2; at straight up or down the roll is taken as 0.
inline Vector QToAngles(const Rotation& rRot)
{
    const Rotation q = QNormalized(rRot);
    // Matrix entries of q (column vectors): m12 = -sin(pitch),
    // m02 / m22 give the yaw and m10 / m11 the roll.
    const float m02 = 2.0f * (q.x * q.z + q.w * q.y);
    const float m22 = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    const float m10 = 2.0f * (q.x * q.y + q.w * q.z);
    const float m11 = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    const float m12 = 2.0f * (q.y * q.z - q.w * q.x);
    // cos(pitch) from the roll's entries keeps its precision near straight up or down.
    const float pitch = std::atan2(-m12, std::hypot(m10, m11));
    if (std::fabs(m12) > 0.99999f) {
        // Looking straight up or down: yaw and roll turn about one axis.
        const float m00 = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
        const float m20 = 2.0f * (q.x * q.z - q.w * q.y);
        return {pitch, std::atan2(-m20, m00), 0.0f};
    }
    return {pitch, std::atan2(m02, m22), std::atan2(m10, m11)};
}
// The rotation whose right, up and forward axes are the given orthonormal vectors.
inline Rotation QFromAxes(const Vector& r, const Vector& u, const Vector& f)
{
    // Matrix columns r, u, f.
    const float m00 = r.x, m01 = u.x, m02 = f.x;
    const float m10 = r.y, m11 = u.y, m12 = f.y;
    const float m20 = r.z, m21 = u.z, m22 = f.z;
    const float trace = m00 + m11 + m22;
    Rotation q;
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return QNormalized(q);
}

// Half sizes of the axis-aligned box that holds a box of half sizes d turned
// by q (each axis of the turned box adds its reach along x, y and z).
inline Vector RotatedBoxDims(const Rotation& q, const Vector& d)
{
    const Vector r = QRotate(q, {d.x, 0.0f, 0.0f});
    const Vector u = QRotate(q, {0.0f, d.y, 0.0f});
    const Vector f = QRotate(q, {0.0f, 0.0f, d.z});
    return {std::fabs(r.x) + std::fabs(u.x) + std::fabs(f.x),
            std::fabs(r.y) + std::fabs(u.y) + std::fabs(f.y),
            std::fabs(r.z) + std::fabs(u.z) + std::fabs(f.z)};
}

// Closest-point distance test of a sphere against an axis-aligned box.
inline bool SphereTouchesBox(const Vector& c, float r, const Vector& bmin, const Vector& bmax)
{
    const float px = std::fmax(bmin.x, std::fmin(c.x, bmax.x));
    const float py = std::fmax(bmin.y, std::fmin(c.y, bmax.y));
    const float pz = std::fmax(bmin.z, std::fmin(c.z, bmax.z));
    const Vector d{c.x - px, c.y - py, c.z - pz};
    return Dot(d, d) <= r * r;
}

// Strict overlap of two boxes (touching faces do not overlap).
inline bool BoxesOverlap(const Vector& amin, const Vector& amax, const Vector& bmin,
                         const Vector& bmax)
{
    return amin.x < bmax.x && amax.x > bmin.x && amin.y < bmax.y && amax.y > bmin.y &&
           amin.z < bmax.z && amax.z > bmin.z;
}

}  // namespace engine
