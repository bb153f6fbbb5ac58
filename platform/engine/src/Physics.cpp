// Motion values, shapes, and moves with collision.
//
// Shapes: every collision test uses an axis-aligned box (m_vDims). A world
// model's box turns with it: its own half sizes are kept (m_vShapeDims) and
// its box is the axis-aligned box that holds them turned (the rule of
// GetRotatedBoxDims). That keeps every test box against box (sweeps, rays,
// the broad phase), is exact at the right angles where doors rest (an open
// door 64 wide and 4 thick becomes 4 wide and 64 deep, clearing its
// doorway), and errs on the large side between them.
//
// What stops a moving box: an object with OBJFLAG_WORLDSOLID stops before
// static world boxes, one with OBJFLAG_OBJECTSOLID before other live objects
// that have OBJFLAG_OBJECTSOLID. Boxes that already overlap the object at the
// start do not stop it, so it can leave them. The box stops kContactGap
// before what it meets, so the two touch without overlapping. At equal
// distances a world box is met first, then objects in creation order.
//
// MoveObjectTo is a straight sweep that ends at the first contact (no
// sliding), except for:
// - walkers (OBJFLAG_STAIRSTEP with a solid flag): the move goes up or down
//   first, then across; stopped across while standing, the walker tries the
//   move again kStairHeight higher and sets down on what it reached (a step
//   up to kStairHeight is climbed; a higher one still stops it); after a
//   move across that left the ground, it steps down onto ground at most
//   kStairHeight below instead of falling;
// - movers (MotionMode::Mover, world models): the objects standing on the
//   mover (its riders) go with it; a solid object in its way is pushed along
//   by what remains of the move (with its own collision) and when it cannot
//   make way the mover stops before it and tries again at its next move;
//   going up, a rider that meets a ceiling stops the mover there.
// A world-solid object whose move ends under a ramp's surface, having
// started on it or above it (within kStepHeight), ends on the surface: that
// is how objects walk up and down slopes. PlaceObject ignores collision (a
// mover's riders still go with it). TurnObject turns a mover's box and
// pushes the solid objects the turned box reaches out of it, along the
// shortest way out, in steps of at most 5 degrees; at the first step where
// one cannot make way the turn ends (the next turn tries again). The
// per-frame motion (FrameMotion.cpp) moves objects with the same sweep, one
// axis at a time.
#include "EngineCore.h"
#include "Math3D.h"
#include "PhysicsService.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// The push unit the delivered pushes are reported in: a thousandth of a
// unit per second.
constexpr float kPushUnitsPerVelocity = 1000.0f;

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

namespace {

std::vector<uint32_t> s_WorldIds;  // scratch of world box queries (single-threaded)

bool Ignored(const std::vector<ObjHandle>* pIgnore, ObjHandle h)
{
    return pIgnore != nullptr && std::find(pIgnore->begin(), pIgnore->end(), h) != pIgnore->end();
}

bool HasBox(const ObjectEntry& e)
{
    return e.m_vDims.x > 0.0f || e.m_vDims.y > 0.0f || e.m_vDims.z > 0.0f;
}

}  // namespace

double PhysicsService::FirstContact(const ObjectEntry& e, const Vector& vDelta, ObjHandle* pHit,
                                    const std::vector<ObjHandle>* pIgnore)
{
    const Vector start = e.m_vPos;
    const Vector d = e.m_vDims;
    const Vector end = Add(start, vDelta);
    const Vector lo{std::min(start.x, end.x) - d.x, std::min(start.y, end.y) - d.y,
                    std::min(start.z, end.z) - d.z};
    const Vector hi{std::max(start.x, end.x) + d.x, std::max(start.y, end.y) + d.y,
                    std::max(start.z, end.z) + d.z};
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
        m_Broad.QueryWorld(lo, hi, &s_WorldIds);
        for (uint32_t i : s_WorldIds)
            consider(m_World.m_Boxes[i].m_vMin, m_World.m_Boxes[i].m_vMax, m_Store.LevelObject());
    }
    if (e.m_dwFlags & OBJFLAG_OBJECTSOLID) {
        static std::vector<ObjectEntry*> s_Candidates;
        m_Broad.Query(lo, hi, &s_Candidates);
        for (const ObjectEntry* o : s_Candidates) {
            const ObjHandle h = o->m_hObject;
            if (h == e.m_hObject || h == m_Store.LevelObject() || !o->Live() ||
                !(o->m_dwFlags & OBJFLAG_OBJECTSOLID) || Ignored(pIgnore, h))
                continue;
            consider(Sub(o->m_vPos, o->m_vDims), Add(o->m_vPos, o->m_vDims), h);
        }
    }
    if (pHit != nullptr)
        *pHit = hit;
    return tHit;
}

double PhysicsService::StopBefore(double fHit, const Vector& vDelta)
{
    if (fHit >= 1.0)
        return 1.0;
    const double len = Length(vDelta);
    return len > 0.0 ? std::max(0.0, fHit - kContactGap / len) : 0.0;
}

bool PhysicsService::RestOnRamps(ObjectEntry& e, const Vector& vFrom, Vector* pVelocity)
{
    if (!(e.m_dwFlags & OBJFLAG_WORLDSOLID))
        return false;
    const WorldRamp* on = nullptr;
    float top = 0.0f;
    for (const WorldRamp& r : m_World.m_Ramps) {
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
    Moved(e);
    if (pVelocity != nullptr) {
        const float into = Dot(*pVelocity, on->m_vNormal);
        if (into < 0.0f)
            *pVelocity = Sub(*pVelocity, Scale(on->m_vNormal, into));
    }
    return true;
}

void PhysicsService::SetShape(ObjectEntry& e, const Vector& vDims)
{
    e.m_vShapeDims = vDims;
    e.m_vDims = e.m_nType == OBJTYPE_WORLDMODEL ? RotatedBoxDims(e.m_rRot, vDims) : vDims;
    Moved(e);
}

void PhysicsService::TurnShape(ObjectEntry& e)
{
    if (e.m_nType == OBJTYPE_WORLDMODEL) {
        e.m_vDims = RotatedBoxDims(e.m_rRot, e.m_vShapeDims);
        Moved(e);
    }
}

double PhysicsService::SweepMove(ObjectEntry& e, const Vector& vDelta,
                                 const std::vector<ObjHandle>* pIgnore)
{
    if (Dot(vDelta, vDelta) == 0.0f)
        return 1.0;
    auto straight = [&](const Vector& delta) {
        const double t = FirstContact(e, delta, nullptr, pIgnore);
        e.m_vPos = Add(e.m_vPos, Scale(delta, static_cast<float>(StopBefore(t, delta))));
        return t;
    };
    const bool walker = (e.m_dwFlags & OBJFLAG_STAIRSTEP) && (e.m_dwFlags & OBJFLAG_SOLID);
    if (!walker) {
        const double t = straight(vDelta);
        Moved(e);
        return t >= 1.0 ? 1.0 : StopBefore(t, vDelta);
    }

    // A walker: up or down first, then across (climbing a step when
    // stopped), then down a step when it walked off one.
    CGroundContact ground;
    const bool standing = m_Rays.FindGround(e, kTouchReach, true, &ground);
    double done = 1.0;
    if (vDelta.y != 0.0f) {
        const Vector up{0.0f, vDelta.y, 0.0f};
        const double t = straight(up);
        if (t < 1.0)
            done = StopBefore(t, up);
    }
    const Vector across{vDelta.x, 0.0f, vDelta.z};
    const float wanted = Dot(across, across);
    if (wanted > 0.0f) {
        const Vector from = e.m_vPos;
        const double t = straight(across);
        if (t < 1.0 && standing) {
            const Vector plain = e.m_vPos;
            e.m_vPos = from;
            const Vector lift{0.0f, kStairHeight, 0.0f};
            const float rise =
                kStairHeight *
                static_cast<float>(StopBefore(FirstContact(e, lift, nullptr, pIgnore), lift));
            e.m_vPos.y += rise;
            straight(across);
            const Vector drop{0.0f, -rise, 0.0f};
            const double landed = straight(drop);
            const float climbed = Dot(Sub(e.m_vPos, from), across);
            if (!(landed < 1.0 && climbed > Dot(Sub(plain, from), across) + kContactGap))
                e.m_vPos = plain;  // the step is too high (or there is nothing to stand on)
        }
        done = std::min(done, static_cast<double>(Dot(Sub(e.m_vPos, from), across) / wanted));
        if (standing && vDelta.y <= 0.0f && !m_Rays.FindGround(e, kTouchReach, true, nullptr)) {
            const Vector down{0.0f, -kStairHeight, 0.0f};
            const Vector before = e.m_vPos;
            if (straight(down) >= 1.0)
                e.m_vPos = before;  // a drop, not a step: it falls
        }
    }
    Moved(e);
    return done;
}

void PhysicsService::RidersOf(const ObjectEntry& e, std::vector<ObjectEntry*>* pOut)
{
    pOut->clear();
    if (!(e.m_dwFlags & OBJFLAG_OBJECTSOLID) || !HasBox(e))
        return;
    const float top = e.m_vPos.y + e.m_vDims.y;
    const Vector emin = Sub(e.m_vPos, e.m_vDims), emax = Add(e.m_vPos, e.m_vDims);
    m_Broad.Query({emin.x, top - 0.01f, emin.z}, {emax.x, top + kTouchReach, emax.z}, pOut);
    std::erase_if(*pOut, [&](const ObjectEntry* o) {
        if (o == &e || o->m_hObject == m_Store.LevelObject() || !o->Live() || !HasBox(*o) ||
            o->m_nMotionMode == MotionMode::Mover || !(o->m_dwFlags & OBJFLAG_OBJECTSOLID) ||
            m_Attachments.IsAttachedChild(o->m_hObject))
            return true;
        const float bottom = o->m_vPos.y - o->m_vDims.y;
        const Vector omin = Sub(o->m_vPos, o->m_vDims), omax = Add(o->m_vPos, o->m_vDims);
        return !(top <= bottom + 0.01f && top >= bottom - kTouchReach && omin.x < emax.x &&
                 omax.x > emin.x && omin.z < emax.z && omax.z > emin.z);
    });
}

void PhysicsService::MoverMove(ObjectEntry& e, const Vector& vDelta, bool bCollide)
{
    if (Dot(vDelta, vDelta) == 0.0f)
        return;
    std::vector<ObjectEntry*> riders;
    RidersOf(e, &riders);
    std::vector<ObjHandle> ignore;  // the riders, while the mover sweeps
    for (const ObjectEntry* r : riders)
        ignore.push_back(r->m_hObject);
    double f = 1.0;
    if (bCollide) {
        // Push what is in the way, as far as it goes.
        constexpr int kMaxPushes = 4;
        const std::vector<ObjHandle> mover{e.m_hObject};
        const Vector dir = Normalized(vDelta);
        for (int i = 0; i < kMaxPushes; ++i) {
            ObjHandle hit = 0;
            const double t = FirstContact(e, vDelta, &hit, &ignore);
            ObjectEntry* o =
                t < 1.0 && hit != m_Store.LevelObject() ? m_Store.FindLive(hit) : nullptr;
            if (o == nullptr || o->m_nMotionMode == MotionMode::Mover ||
                m_Attachments.IsAttachedChild(hit))
                break;
            const Vector push =
                Add(Scale(vDelta, static_cast<float>(1.0 - t)), Scale(dir, 2.0f * kContactGap));
            if (SweepMove(*o, push, &mover) < 1.0)
                break;  // it cannot make way: the mover stops before it
        }
        f = StopBefore(FirstContact(e, vDelta, nullptr, &ignore), vDelta);
    }
    // Going up, a rider pressed against a ceiling holds the mover.
    std::vector<ObjHandle> moverAndRiders = ignore;
    moverAndRiders.push_back(e.m_hObject);
    if (vDelta.y > 0.0f) {
        for (ObjectEntry* r : riders) {
            const Vector step = Scale(vDelta, static_cast<float>(f));
            const double t = FirstContact(*r, step, nullptr, &moverAndRiders);
            if (t < 1.0)
                f *= StopBefore(t, step);
        }
    }
    const Vector step = Scale(vDelta, static_cast<float>(f));
    e.m_vPos = Add(e.m_vPos, step);
    Moved(e);
    for (ObjectEntry* r : riders) {
        SweepMove(*r, step, &moverAndRiders);
        m_Attachments.PlaceAttachedTo(r->m_hObject);
    }
}

bool PhysicsService::MoverTurn(ObjectEntry& e, const Rotation& rRot)
{
    // In steps of at most kTurnStep, so that a box in the arc is met on the
    // way (a large turn would jump over it); the turn ends at the first
    // step refused.
    constexpr float kTurnStep = 5.0f * 3.14159265f / 180.0f;
    const Rotation from = e.m_rRot;
    float dot = from.x * rRot.x + from.y * rRot.y + from.z * rRot.z + from.w * rRot.w;
    const float sign = dot < 0.0f ? -1.0f : 1.0f;
    dot = std::fmin(1.0f, std::fabs(dot));
    const float angle = 2.0f * std::acos(dot);
    const int steps = std::clamp(static_cast<int>(std::ceil(angle / kTurnStep)), 1, 72);
    for (int i = 1; i <= steps; ++i) {
        const float t = static_cast<float>(i) / steps;
        const Rotation q = i == steps ? rRot
                                      : QNormalized({from.x + (sign * rRot.x - from.x) * t,
                                                     from.y + (sign * rRot.y - from.y) * t,
                                                     from.z + (sign * rRot.z - from.z) * t,
                                                     from.w + (sign * rRot.w - from.w) * t});
        if (!MoverTurnStep(e, q))
            return false;
    }
    return true;
}

bool PhysicsService::MoverTurnStep(ObjectEntry& e, const Rotation& rRot)
{
    const Rotation oldRot = e.m_rRot;
    const Vector oldDims = e.m_vDims;
    std::vector<ObjectEntry*> riders;
    RidersOf(e, &riders);
    e.m_rRot = rRot;
    TurnShape(e);
    if (e.m_nType != OBJTYPE_WORLDMODEL)
        return true;

    // The solid objects the turned box reaches, each with its shortest way out.
    struct Push {
        ObjectEntry* m_pObject;
        Vector m_vDelta;
    };
    std::vector<Push> pushes;
    std::vector<ObjHandle> ignore{e.m_hObject};
    for (const ObjectEntry* r : riders)
        ignore.push_back(r->m_hObject);
    if (e.m_dwFlags & OBJFLAG_OBJECTSOLID) {
        const Vector emin = Sub(e.m_vPos, e.m_vDims), emax = Add(e.m_vPos, e.m_vDims);
        std::vector<ObjectEntry*> reached;
        m_Broad.Query(emin, emax, &reached);
        for (ObjectEntry* o : reached) {
            if (o == &e || o->m_hObject == m_Store.LevelObject() || !o->Live() || !HasBox(*o) ||
                !(o->m_dwFlags & OBJFLAG_OBJECTSOLID) || Ignored(&ignore, o->m_hObject) ||
                o->m_nMotionMode == MotionMode::Mover ||
                m_Attachments.IsAttachedChild(o->m_hObject))
                continue;
            const Vector omin = Sub(o->m_vPos, o->m_vDims), omax = Add(o->m_vPos, o->m_vDims);
            if (!BoxesOverlap(emin, emax, omin, omax))
                continue;
            const float lo[3] = {emin.x, emin.y, emin.z}, hi[3] = {emax.x, emax.y, emax.z};
            const float olo[3] = {omin.x, omin.y, omin.z}, ohi[3] = {omax.x, omax.y, omax.z};
            int axis = 0;
            float best = HUGE_VALF, sign = 1.0f;
            for (int i = 0; i < 3; ++i) {
                const float up = hi[i] - olo[i], down = ohi[i] - lo[i];  // ways out along +i / -i
                if (up < best) {
                    best = up;
                    axis = i;
                    sign = 1.0f;
                }
                if (down < best) {
                    best = down;
                    axis = i;
                    sign = -1.0f;
                }
            }
            float v[3] = {0.0f, 0.0f, 0.0f};
            v[axis] = sign * (best + 2.0f * kContactGap);
            pushes.push_back({o, {v[0], v[1], v[2]}});
        }
    }
    for (const Push& p : pushes) {
        if (FirstContact(*p.m_pObject, p.m_vDelta, nullptr, &ignore) < 1.0) {
            e.m_rRot = oldRot;  // it cannot make way: the turn is refused
            e.m_vDims = oldDims;
            Moved(e);
            return false;
        }
    }
    for (const Push& p : pushes) {
        SweepMove(*p.m_pObject, p.m_vDelta, &ignore);
        m_Attachments.PlaceAttachedTo(p.m_pObject->m_hObject);
    }
    // Riders turn with the mover about its centre.
    const Rotation turn = QMul(rRot, Rotation{-oldRot.x, -oldRot.y, -oldRot.z, oldRot.w});
    for (ObjectEntry* r : riders) {
        const Vector arm = Sub(r->m_vPos, e.m_vPos);
        SweepMove(*r, Sub(QRotate(turn, arm), arm), &ignore);
        m_Attachments.PlaceAttachedTo(r->m_hObject);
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
    if (e->m_nMotionMode == MotionMode::Mover && e->Live())
        m->physics.MoverMove(*e, delta, true);
    else
        m->physics.SweepMove(*e, delta, nullptr);
    m->physics.RestOnRamps(*e, start, nullptr);
    m->attachments.PlaceAttachedTo(hObject);
}

void Engine::TurnObject(ObjHandle hObject, const Rotation& rRot)
{
    ObjectEntry* e = m->FindMade(hObject);
    if (e == nullptr)
        return;
    if (e->m_nMotionMode == MotionMode::Mover && e->Live())
        m->physics.MoverTurn(*e, rRot);
    else
        SetOrientation(hObject, rRot);
    m->attachments.PlaceAttachedTo(hObject);
}

void Engine::SetMotionMode(ObjHandle hObject, MotionMode mode)
{
    if (ObjectEntry* e = m->FindMade(hObject))
        e->m_nMotionMode = mode;
}

MotionMode Engine::GetMotionMode(ObjHandle hObject) const
{
    const ObjectEntry* e = m->FindMade(hObject);
    return e != nullptr ? e->m_nMotionMode : MotionMode::Physics;
}

void Engine::SetBroadPhaseBruteForce(bool bOn)
{
    m->broad.SetBruteForce(bOn);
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
    if (ObjectEntry* e = m_e.m->FindMade(hObject)) {
        e->m_vVelocity = vVelocity;
        e->m_nStoppedAxes = 0;
    }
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

void Engine::PhysicsImpl::AddDeliveredPush(ObjHandle hObject, const Vector& vPush)
{
    ObjectEntry* e = m_e.m->FindMade(hObject);
    if (e == nullptr || !std::isfinite(vPush.x) || !std::isfinite(vPush.y) ||
        !std::isfinite(vPush.z))
        return;
    const double fNow = m_e.GetGameTime();
    if (e->m_fPushTime != fNow) {
        e->m_vPushes = Vector{};
        e->m_fPushTime = fNow;
    }
    e->m_vPushes = Add(e->m_vPushes, vPush);
}

uint32_t Engine::PhysicsImpl::GetDeliveredPush(ObjHandle hObject, Vector* pOut)
{
    const ObjectEntry* e = m_e.m->FindMade(hObject);
    if (pOut != nullptr) {
        *pOut = Vector{};
        if (e != nullptr && e->m_fPushTime == m_e.GetGameTime())
            *pOut = Scale(e->m_vPushes, kPushUnitsPerVelocity);
    }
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
        accel = Add(accel, m_e.m->physics.Gravity());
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
        m_e.m->physics.WorldBoxOverlaps(Sub(e->m_vPos, vDims), Add(e->m_vPos, vDims)) &&
        !m_e.m->physics.WorldBoxOverlaps(Sub(e->m_vPos, e->m_vDims), Add(e->m_vPos, e->m_vDims))) {
        return 1;  // the new box would reach into static geometry
    }
    m_e.m->physics.SetShape(*e, vDims);
    e->m_nCollisionFlags = nFlags;
    return 0;
}

bool PhysicsService::WorldBoxOverlaps(const Vector& vMin, const Vector& vMax)
{
    m_Broad.QueryWorld(vMin, vMax, &m_WorldIds);
    for (uint32_t i : m_WorldIds) {
        if (BoxesOverlap(vMin, vMax, m_World.m_Boxes[i].m_vMin, m_World.m_Boxes[i].m_vMax))
            return true;
    }
    return false;
}

}  // namespace engine
