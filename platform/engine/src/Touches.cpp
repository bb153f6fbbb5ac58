// Touch notification: each frame, after the motion, every live object of the
// running level with OBJFLAG_TOUCHNOTIFY gets one ENGMSG_TOUCHNOTIFY for each
// object whose box its own box touched or overlapped (closer than
// kTouchReach) at any moment of the frame, solid or not, with pData = that
// object's handle and fData = the speed at which the two meet (the length of
// their velocity difference). The velocities are those at which they met:
// what the motion stopped this frame is zeroed only after the touches
// (PhysicsService::ApplyStops), so a box that lands on another still reads
// its downward velocity in its handler. When both have the flag, both are told. An
// object that touched static world geometry (a box, or a ramp's solid side)
// is told once with the level object as toucher and its own speed.
//
// Swept: each object's box travels in a straight line from where it stood
// when the frame began (m_vFrameStart: where the previous touch pass left
// it, or where it was placed or attached) to where it stands now, so a fast
// object touches everything it passed through, not only what it overlaps
// where it stopped. Two boxes meet at the first moment of the frame at which
// their moving boxes come within reach (both may move); a contact they only
// had at the start and left during the frame was told the frame before.
//
// Order: by the moment met, then by the lower handle of the pair, the world
// before objects, then by the higher handle; for each pair the object of
// the lower handle is told first. Objects that stood still all meet at 0, so
// their touches come in creation order, each object's world touch first.
//
// Only boxes take part: an object whose half sizes are all 0 (sounds, start
// points, logic objects) touches nothing, and an attached object does not
// touch the object it hangs on (a weapon in a hand). Pairs in which neither
// asks for touches are never tested: the pass looks around the objects that
// ask (broad phase). Who touches whom is settled before any handler runs;
// each message is sent only while both objects still live and the receiver
// still has the flag (a handler may clear it, e.g. a pickup that was taken).
// When the pass is over, the next frame's sweeps start where the objects
// stand (BroadPhase::EndFrame).
#include "ContactService.h"
#include "EngineCore.h"
#include "Math3D.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace engine {

namespace {

bool HasBox(const ObjectEntry& e)
{
    return e.m_vDims.x > 0.0f || e.m_vDims.y > 0.0f || e.m_vDims.z > 0.0f;
}

// First moment t in [0, 1] at which the point p + t d lies within the box of
// half sizes h about the origin (faces included); -1 when it never does, and
// also when it only lies within it from the start and leaves it before the
// end (that contact was this frame's start, told the frame before).
double EntryTime(const Vector& p, const Vector& d, const Vector& h)
{
    const double pv[3] = {p.x, p.y, p.z}, dv[3] = {d.x, d.y, d.z}, hv[3] = {h.x, h.y, h.z};
    double t0 = 0.0, t1 = 1.0;
    for (int i = 0; i < 3; ++i) {
        if (dv[i] == 0.0) {
            if (pv[i] < -hv[i] || pv[i] > hv[i])
                return -1.0;
            continue;
        }
        double a = (-hv[i] - pv[i]) / dv[i], b = (hv[i] - pv[i]) / dv[i];
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1)
            return -1.0;
    }
    return t0 > 0.0 || t1 >= 1.0 ? t0 : -1.0;
}

// When two objects' moving boxes first come within fReach: a's path seen
// from b (both may move).
double PairTime(const ObjectEntry& a, const ObjectEntry& b, float fReach)
{
    const Vector from = Sub(a.m_vFrameStart, b.m_vFrameStart);
    const Vector travel = Sub(Sub(a.m_vPos, a.m_vFrameStart), Sub(b.m_vPos, b.m_vFrameStart));
    const Vector reach{fReach, fReach, fReach};
    return EntryTime(from, travel, Add(Add(a.m_vDims, b.m_vDims), reach));
}

// A box against a ramp: its bottom centre over the ramp's rectangle and its
// lowest corner at most fReach above the plane.
bool BoxTouchesRamp(const Vector& c, const Vector& d, const WorldRamp& r, float fReach)
{
    if (!r.Covers(c.x, c.z))
        return false;
    const Vector& n = r.m_vNormal;
    const float lowest =
        Dot(n, c) - (std::fabs(n.x) * d.x + std::fabs(n.y) * d.y + std::fabs(n.z) * d.z);
    return lowest - r.m_fD <= fReach;
}

struct Touch {
    double m_fTime;
    ObjHandle m_hLow;   // the lower handle of the pair
    ObjHandle m_hHigh;  // 0 = the world
};

}  // namespace

void ContactService::SendTouches()
{
    if (!m_bLevelRunning) {
        m_Broad.EndFrame();
        return;
    }
    std::vector<Touch> touches;
    std::vector<ObjectEntry*> near;
    std::vector<uint32_t> boxes;
    const std::vector<ObjectEntry*>& list = m_Broad.Objects();
    for (size_t n = 0; n < list.size(); ++n) {
        const ObjectEntry* a = list[n];
        if (a == nullptr || !a->Live() || a->m_hObject == m_Store.LevelObject() || !HasBox(*a) ||
            !(a->m_dwFlags & OBJFLAG_TOUCHNOTIFY))
            continue;
        const Vector reach{kTouchReach, kTouchReach, kTouchReach};
        const Vector& p0 = a->m_vFrameStart;
        const Vector& p1 = a->m_vPos;
        const Vector lo =
            Sub(Sub({std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::min(p0.z, p1.z)}, a->m_vDims),
                reach);
        const Vector hi =
            Add(Add({std::max(p0.x, p1.x), std::max(p0.y, p1.y), std::max(p0.z, p1.z)}, a->m_vDims),
                reach);
        if (m_Store.LevelObject() != 0) {
            double first = -1.0;
            m_Broad.QueryWorld(lo, hi, &boxes);
            for (uint32_t i : boxes) {
                const WorldBox& b = m_World.m_Boxes[i];
                const Vector c = Scale(Add(b.m_vMin, b.m_vMax), 0.5f);
                const Vector h = Add(Add(Scale(Sub(b.m_vMax, b.m_vMin), 0.5f), a->m_vDims), reach);
                const double t = EntryTime(Sub(p0, c), Sub(p1, p0), h);
                if (t >= 0.0 && (first < 0.0 || t < first))
                    first = t;
            }
            for (const WorldRamp& r : m_World.m_Ramps) {
                const double t = BoxTouchesRamp(p0, a->m_vDims, r, kTouchReach)   ? 0.0
                                 : BoxTouchesRamp(p1, a->m_vDims, r, kTouchReach) ? 1.0
                                                                                  : -1.0;
                if (t >= 0.0 && (first < 0.0 || t < first))
                    first = t;
            }
            if (first >= 0.0)
                touches.push_back({first, a->m_hObject, 0});
        }
        m_Broad.Query(lo, hi, &near);
        for (const ObjectEntry* b : near) {
            if (b == a || !b->Live() || b->m_hObject == m_Store.LevelObject() || !HasBox(*b))
                continue;
            // A pair where both ask is taken from the side of the lower handle.
            if ((b->m_dwFlags & OBJFLAG_TOUCHNOTIFY) && b->m_hObject < a->m_hObject)
                continue;
            const double t = PairTime(*a, *b, kTouchReach);
            if (t < 0.0)
                continue;
            if (m_Attachments.IsAttachedPair(a->m_hObject, b->m_hObject))
                continue;
            touches.push_back(
                {t, std::min(a->m_hObject, b->m_hObject), std::max(a->m_hObject, b->m_hObject)});
        }
    }
    std::sort(touches.begin(), touches.end(), [](const Touch& x, const Touch& y) {
        if (x.m_fTime != y.m_fTime)
            return x.m_fTime < y.m_fTime;
        if (x.m_hLow != y.m_hLow)
            return x.m_hLow < y.m_hLow;
        return x.m_hHigh < y.m_hHigh;
    });
    m_Broad.EndFrame();

    auto tell = [&](ObjHandle hReceiver, ObjHandle hToucher) {
        ObjectEntry* receiver = m_Store.FindLive(hReceiver);
        const ObjectEntry* toucher =
            hToucher == m_Store.LevelObject() ? nullptr : m_Store.FindLive(hToucher);
        if (receiver == nullptr || !(receiver->m_dwFlags & OBJFLAG_TOUCHNOTIFY))
            return;
        if (toucher == nullptr && hToucher != m_Store.LevelObject())
            return;
        const Vector other = toucher != nullptr ? toucher->m_vVelocity : Vector{};
        const float force = Length(Sub(other, receiver->m_vVelocity));
        m_Life.SendEngineMsg(*receiver, ENGMSG_TOUCHNOTIFY, EngineHandleToData(hToucher), force);
    };
    for (const Touch& t : touches) {
        if (t.m_hHigh == 0) {
            tell(t.m_hLow, m_Store.LevelObject());
            continue;
        }
        tell(t.m_hLow, t.m_hHigh);
        tell(t.m_hHigh, t.m_hLow);
    }
}

}  // namespace engine
