// Motion values and collision boxes, and moves with collision.
//
// What stops a moving box: an object with OBJFLAG_WORLDSOLID stops before
// static world boxes, one with OBJFLAG_OBJECTSOLID before other live objects
// that have OBJFLAG_OBJECTSOLID. Boxes that already overlap the object at the
// start do not stop it, so it can leave them. The box stops kContactGap
// before what it meets, so the two touch without overlapping.
//
// MoveObjectTo is a straight sweep that ends at the first contact (no
// sliding). A world-solid object whose move ends under a ramp's surface,
// having started on it or above it (within kStepHeight), ends on the surface:
// that is how objects walk up and down slopes. The per-frame motion
// (FrameMotion.cpp) moves objects with the same sweep, one axis at a time.
#include "EngineCore.h"
#include "Math3D.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Entry time in [0, 1] of a box of half size d moving from p by delta into
// the box [bmin, bmax]; -1 when it does not enter it.
double SweepTime(const Vector& p, const Vector& d, const Vector& delta, const Vector& bmin,
                 const Vector& bmax)
{
    const float pv[3] = {p.x, p.y, p.z}, dv[3] = {d.x, d.y, d.z},
                mv[3] = {delta.x, delta.y, delta.z};
    const float lo[3] = {bmin.x, bmin.y, bmin.z}, hi[3] = {bmax.x, bmax.y, bmax.z};
    double tEnter = 0.0, tExit = 1.0;
    for (int i = 0; i < 3; ++i) {
        const double a = lo[i] - dv[i], b = hi[i] + dv[i];  // expanded box along this axis
        if (mv[i] == 0.0f) {
            if (pv[i] <= a || pv[i] >= b)
                return -1.0;
            continue;
        }
        double t0 = (a - pv[i]) / mv[i], t1 = (b - pv[i]) / mv[i];
        if (t0 > t1)
            std::swap(t0, t1);
        tEnter = std::max(tEnter, t0);
        tExit = std::min(tExit, t1);
        if (tEnter >= tExit)
            return -1.0;
    }
    return tEnter;
}

}  // namespace

double Engine::State::FirstContact(const ObjectEntry& e, const Vector& vDelta, ObjHandle* pHit)
{
    const Vector start = e.m_vPos;
    const Vector d = e.m_vDims;
    double tHit = 1.0;
    ObjHandle hit = 0;
    auto consider = [&](const Vector& bmin, const Vector& bmax, ObjHandle h) {
        if (BoxesOverlap(Sub(start, d), Add(start, d), bmin, bmax))
            return;  // already inside: may leave
        const double t = SweepTime(start, d, vDelta, bmin, bmax);
        if (t >= 0.0 && t < tHit) {
            tHit = t;
            hit = h;
        }
    };
    if (e.m_dwFlags & OBJFLAG_WORLDSOLID) {
        for (const WorldBox& b : world.m_Boxes)
            consider(b.m_vMin, b.m_vMax, levelObject);
    }
    if (e.m_dwFlags & OBJFLAG_OBJECTSOLID) {
        for (const auto& [h, o] : objects) {
            if (h == e.m_hObject || h == levelObject || !o->Live() ||
                !(o->m_dwFlags & OBJFLAG_OBJECTSOLID))
                continue;
            consider(Sub(o->m_vPos, o->m_vDims), Add(o->m_vPos, o->m_vDims), h);
        }
    }
    if (pHit != nullptr)
        *pHit = hit;
    return tHit;
}

double Engine::State::StopBefore(double fHit, const Vector& vDelta)
{
    if (fHit >= 1.0)
        return 1.0;
    const double len = Length(vDelta);
    return len > 0.0 ? std::max(0.0, fHit - kContactGap / len) : 0.0;
}

bool Engine::State::RestOnRamps(ObjectEntry& e, const Vector& vFrom, Vector* pVelocity)
{
    if (!(e.m_dwFlags & OBJFLAG_WORLDSOLID))
        return false;
    const WorldRamp* on = nullptr;
    float top = 0.0f;
    for (const WorldRamp& r : world.m_Ramps) {
        if (!r.Covers(e.m_vPos.x, e.m_vPos.z))
            continue;
        const float h = r.HeightAt(e.m_vPos.x, e.m_vPos.z);
        const float bottom = e.m_vPos.y - e.m_vDims.y;
        const float startBottom = vFrom.y - e.m_vDims.y;
        if (bottom >= h || startBottom < r.HeightAt(vFrom.x, vFrom.z) - kStepHeight)
            continue;
        if (on == nullptr || h > top) {
            on = &r;
            top = h;
        }
    }
    if (on == nullptr)
        return false;
    e.m_vPos.y = top + e.m_vDims.y;
    if (pVelocity != nullptr) {
        const float into = Dot(*pVelocity, on->m_vNormal);
        if (into < 0.0f)
            *pVelocity = Sub(*pVelocity, Scale(on->m_vNormal, into));
    }
    return true;
}

void Engine::MoveObjectTo(ObjHandle hObject, const Vector& vPos)
{
    ObjectEntry* e = m->FindMade(hObject);
    if (e == nullptr)
        return;
    const Vector start = e->m_vPos;
    const Vector delta = Sub(vPos, start);
    if (Dot(delta, delta) == 0.0f)
        return;
    const double tHit = m->FirstContact(*e, delta, nullptr);
    e->m_vPos = tHit >= 1.0
                    ? vPos
                    : Add(start, Scale(delta, static_cast<float>(State::StopBefore(tHit, delta))));
    m->RestOnRamps(*e, start, nullptr);
    m->PlaceAttachedTo(hObject);
}

void Engine::PhysicsImpl::SetMotionValue(ObjHandle hObject, float fValue)
{
    if (ObjectEntry* e = m_e.m->FindMade(hObject))
        e->m_fMotionValue = fValue;
}

float Engine::PhysicsImpl::GetMotionValue(ObjHandle hObject)
{
    const ObjectEntry* e = m_e.m->FindMade(hObject);
    return e != nullptr ? e->m_fMotionValue : 0.0f;
}

uint32_t Engine::PhysicsImpl::GetMotionVelocity(ObjHandle hObject, Vector* pOut)
{
    const ObjectEntry* e = m_e.m->FindMade(hObject);
    if (pOut != nullptr)
        *pOut = e != nullptr ? e->m_vVelocity : Vector{};
    return e != nullptr ? 0 : 1;
}

void Engine::PhysicsImpl::SetMotionVelocity(ObjHandle hObject, const Vector& vVelocity)
{
    if (ObjectEntry* e = m_e.m->FindMade(hObject))
        e->m_vVelocity = vVelocity;
}

void Engine::PhysicsImpl::SetMotionAcceleration(ObjHandle hObject, const Vector& vAccel)
{
    if (ObjectEntry* e = m_e.m->FindMade(hObject))
        e->m_vAccel = vAccel;
}

uint32_t Engine::PhysicsImpl::GetMotionAcceleration(ObjHandle hObject, Vector* pOut)
{
    const ObjectEntry* e = m_e.m->FindMade(hObject);
    if (pOut != nullptr)
        *pOut = e != nullptr ? e->m_vAccel : Vector{};
    return e != nullptr ? 0 : 1;
}

uint32_t Engine::PhysicsImpl::StepMotion(ObjHandle hObject, float fSeconds, Vector* pDisplacement)
{
    const ObjectEntry* e = m_e.m->FindMade(hObject);
    if (pDisplacement != nullptr)
        *pDisplacement = Vector{};
    if (e == nullptr)
        return 1;
    // The acceleration the containers gave at their last pass counts too.
    Vector accel = Add(e->m_vAccel, e->m_vContainerAccel);
    if (e->m_dwFlags & OBJFLAG_GRAVITY)
        accel = Add(accel, m_e.m->gravity);
    // s = v t + a t^2 / 2
    const Vector s = Add(Scale(e->m_vVelocity, fSeconds), Scale(accel, 0.5f * fSeconds * fSeconds));
    if (pDisplacement != nullptr)
        *pDisplacement = s;
    return 0;
}

uint32_t Engine::PhysicsImpl::GetPhysicsVector(ObjHandle hObject, Vector* pOut)
{
    return GetMotionVelocity(hObject, pOut);
}

uint32_t Engine::PhysicsImpl::GetCollisionExtents(ObjHandle hObject, Vector* pOut)
{
    return m_e.GetExtents(hObject, pOut);
}

uint32_t Engine::PhysicsImpl::SetCollisionExtents(ObjHandle hObject, const Vector& vDims,
                                                  uint32_t nFlags)
{
    ObjectEntry* e = m_e.m->FindMade(hObject);
    if (e == nullptr)
        return 1;
    if (!(vDims.x >= 0.0f && vDims.y >= 0.0f && vDims.z >= 0.0f))
        return 1;  // negative or NaN
    if ((e->m_dwFlags & OBJFLAG_WORLDSOLID) &&
        m_e.m->WorldBoxOverlaps(Sub(e->m_vPos, vDims), Add(e->m_vPos, vDims)) &&
        !m_e.m->WorldBoxOverlaps(Sub(e->m_vPos, e->m_vDims), Add(e->m_vPos, e->m_vDims))) {
        return 1;  // the new box would reach into static geometry
    }
    e->m_vDims = vDims;
    e->m_nCollisionFlags = nFlags;
    return 0;
}

}  // namespace engine
