#pragma once
// Vector operations of the game code (the actor, its clones, the talents).
#include <engine/EngineTypes.h>

#include <cmath>

inline void VecSet(Vector& v, float x, float y, float z)
{
    v.x = x;
    v.y = y;
    v.z = z;
}

inline float VecDot(const Vector& a, const Vector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline Vector VecAdd(const Vector& a, const Vector& b)
{
    return Vector{a.x + b.x, a.y + b.y, a.z + b.z};
}

inline Vector VecSub(const Vector& a, const Vector& b)
{
    return Vector{a.x - b.x, a.y - b.y, a.z - b.z};
}

// Into the vector itself.
inline void VecAddTo(Vector& v, const Vector& b)
{
    v = VecAdd(v, b);
}
inline void VecSubFrom(Vector& v, const Vector& b)
{
    v = VecSub(v, b);
}

inline Vector VecScale(const Vector& v, float s)
{
    return Vector{v.x * s, v.y * s, v.z * s};
}

// All three components exactly equal.
inline bool VecEqual(const Vector& a, const Vector& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

inline float VecMagSqr(const Vector& v)
{
    return VecDot(v, v);
}
inline float VecMag(const Vector& v)
{
    return std::sqrt(VecMagSqr(v));
}

inline float VecDistSqr(const Vector& a, const Vector& b)
{
    return VecMagSqr(VecSub(a, b));
}

// Scales the vector to the given length; a zero vector stays zero.
inline void VecScaleToLength(Vector& v, float fLength)
{
    const float fMag = VecMag(v);
    if (fMag == 0.0f)
        return;
    v = VecScale(v, fLength / fMag);
}

// A vector with the member operations of the game code.
struct Vec3 : Vector {
    // pOut = this x f, component by component -> pOut.
    Vector* Scale(Vector* pOut, float f) const
    {
        *pOut = VecScale(*this, f);
        return pOut;
    }
};
