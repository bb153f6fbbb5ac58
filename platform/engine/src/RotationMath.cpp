// Rotation mathematics the engine offers the module (conventions in Math3D.h).
#include "EngineCore.h"
#include "Math3D.h"

namespace engine {

void Engine::RotationFromDirection(Rotation* pOut, const Vector& vForward, const Vector* pUp)
{
    if (pOut == nullptr)
        return;
    const Vector f = Normalized(vForward);
    if (Dot(f, f) == 0.0f) {
        *pOut = Rotation{};
        return;
    }
    Vector up = pUp != nullptr ? *pUp : Vector{0.0f, 1.0f, 0.0f};
    Vector r = Cross(up, f);
    if (Dot(r, r) < 1e-12f) {
        // Looking along the up vector: take another reference axis.
        up = std::fabs(f.y) < 0.9f ? Vector{0.0f, 1.0f, 0.0f} : Vector{0.0f, 0.0f, -1.0f};
        if (std::fabs(Dot(up, f)) > 0.999f)
            up = Vector{1.0f, 0.0f, 0.0f};
        r = Cross(up, f);
    }
    r = Normalized(r);
    const Vector u = Cross(f, r);
    *pOut = QFromAxes(r, u, f);
}

void Engine::RotationAxes(const Rotation& rRot, Vector* pUp, Vector* pRight, Vector* pForward)
{
    const Rotation q = QNormalized(rRot);
    if (pUp != nullptr)
        *pUp = QRotate(q, {0.0f, 1.0f, 0.0f});
    if (pRight != nullptr)
        *pRight = QRotate(q, {1.0f, 0.0f, 0.0f});
    if (pForward != nullptr)
        *pForward = QRotate(q, {0.0f, 0.0f, 1.0f});
}

void Engine::RotationFromAngles(Rotation* pOut, float fPitch, float fYaw, float fRoll)
{
    if (pOut != nullptr)
        *pOut = QFromAngles(fPitch, fYaw, fRoll);
}

void Engine::RotateAboutAxis(Rotation* pRot, const Vector& vAxis, float fAngle)
{
    if (pRot != nullptr)
        *pRot = QNormalized(QMul(QAxisAngle(vAxis, fAngle), *pRot));
}

void Engine::PitchRotation(Rotation* pRot, float fAngle)
{
    if (pRot != nullptr)
        *pRot = QNormalized(QMul(*pRot, QAxisAngle({1.0f, 0.0f, 0.0f}, fAngle)));
}

void Engine::YawRotation(Rotation* pRot, float fAngle)
{
    if (pRot != nullptr)
        *pRot = QNormalized(QMul(QAxisAngle({0.0f, 1.0f, 0.0f}, fAngle), *pRot));
}

void Engine::RollRotation(Rotation* pRot, float fAngle)
{
    if (pRot != nullptr)
        *pRot = QNormalized(QMul(*pRot, QAxisAngle({0.0f, 0.0f, 1.0f}, fAngle)));
}

void Engine::BlendRotations(Rotation* pOut, const Rotation& rFrom, const Rotation& rTo, float t)
{
    if (pOut == nullptr)
        return;
    const Rotation a = QNormalized(rFrom);
    Rotation b = QNormalized(rTo);
    float cosom = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (cosom < 0.0f) {  // the shorter way round
        cosom = -cosom;
        b = {-b.x, -b.y, -b.z, -b.w};
    }
    float s0 = 1.0f - t, s1 = t;
    if (cosom < 0.9995f) {
        const float omega = std::acos(cosom);
        const float sinom = std::sin(omega);
        s0 = std::sin((1.0f - t) * omega) / sinom;
        s1 = std::sin(t * omega) / sinom;
    }
    *pOut = QNormalized(
        {s0 * a.x + s1 * b.x, s0 * a.y + s1 * b.y, s0 * a.z + s1 * b.z, s0 * a.w + s1 * b.w});
}

void Engine::UtilityImpl::RotationToMatrix(const Rotation& rRot, CMatrix* pOut)
{
    if (pOut == nullptr)
        return;
    const Rotation q = QNormalized(rRot);
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    CMatrix m;
    m.m[0][0] = 1 - 2 * (yy + zz);
    m.m[0][1] = 2 * (xy - wz);
    m.m[0][2] = 2 * (xz + wy);
    m.m[1][0] = 2 * (xy + wz);
    m.m[1][1] = 1 - 2 * (xx + zz);
    m.m[1][2] = 2 * (yz - wx);
    m.m[2][0] = 2 * (xz - wy);
    m.m[2][1] = 2 * (yz + wx);
    m.m[2][2] = 1 - 2 * (xx + yy);
    *pOut = m;
}

}  // namespace engine
