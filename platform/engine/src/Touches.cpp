// Touch notification: each frame, after the motion, every live object of the
// running level with OBJFLAG_TOUCHNOTIFY gets one ENGMSG_TOUCHNOTIFY for each
// object whose box touches or overlaps its own (closer than kTouchReach),
// solid or not, with pData = that object's handle and fData = the speed at
// which the two meet (the length of their velocity difference). When both
// have the flag, both are told. An object that touches static world geometry
// (a box, or a ramp's solid side) is told once with the level object as
// toucher and its own speed.
//
// Only boxes take part: an object whose half sizes are all 0 (sounds, start
// points, logic objects) touches nothing, and an attached object does not
// touch the object it hangs on (a weapon in a hand). Who touches whom is settled before
// any handler runs; each message is sent only while both objects still live
// and the receiver still has the flag (a handler may clear it, e.g. a pickup
// that was taken).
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

// Boxes that overlap or lie within fReach of each other on every axis.
bool BoxesTouch(const Vector& amin, const Vector& amax, const Vector& bmin, const Vector& bmax,
                float fReach)
{
    return amin.x <= bmax.x + fReach && amax.x >= bmin.x - fReach && amin.y <= bmax.y + fReach &&
           amax.y >= bmin.y - fReach && amin.z <= bmax.z + fReach && amax.z >= bmin.z - fReach;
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

}  // namespace

void Engine::State::SendTouches()
{
    if (!levelRunning)
        return;
    struct Touch {
        ObjHandle m_hReceiver;
        ObjHandle m_hToucher;
    };
    std::vector<ObjHandle> boxes;
    for (const auto& [h, e] : objects) {
        if (e->Live() && h != levelObject && HasBox(*e))
            boxes.push_back(h);
    }
    std::set<std::pair<ObjHandle, ObjHandle>> attached;  // (parent, child)
    for (const auto& [h, at] : attachments)
        attached.insert(std::minmax(at.m_hParent, at.m_hChild));
    std::vector<Touch> touches;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const ObjectEntry& a = *Find(boxes[i]);
        const Vector amin = Sub(a.m_vPos, a.m_vDims), amax = Add(a.m_vPos, a.m_vDims);
        if ((a.m_dwFlags & OBJFLAG_TOUCHNOTIFY) && levelObject != 0) {
            bool onWorld = false;
            for (const WorldBox& b : world.m_Boxes)
                onWorld = onWorld || BoxesTouch(amin, amax, b.m_vMin, b.m_vMax, kTouchReach);
            for (const WorldRamp& r : world.m_Ramps)
                onWorld = onWorld || BoxTouchesRamp(a.m_vPos, a.m_vDims, r, kTouchReach);
            if (onWorld)
                touches.push_back({boxes[i], levelObject});
        }
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const ObjectEntry& b = *Find(boxes[j]);
            const bool told = (a.m_dwFlags | b.m_dwFlags) & OBJFLAG_TOUCHNOTIFY;
            if (!told || attached.count(std::minmax(boxes[i], boxes[j])) != 0)
                continue;
            if (!BoxesTouch(amin, amax, Sub(b.m_vPos, b.m_vDims), Add(b.m_vPos, b.m_vDims),
                            kTouchReach))
                continue;
            if (a.m_dwFlags & OBJFLAG_TOUCHNOTIFY)
                touches.push_back({boxes[i], boxes[j]});
            if (b.m_dwFlags & OBJFLAG_TOUCHNOTIFY)
                touches.push_back({boxes[j], boxes[i]});
        }
    }

    for (const Touch& t : touches) {
        ObjectEntry* receiver = FindLive(t.m_hReceiver);
        const ObjectEntry* toucher = t.m_hToucher == levelObject ? nullptr : FindLive(t.m_hToucher);
        if (receiver == nullptr || !(receiver->m_dwFlags & OBJFLAG_TOUCHNOTIFY))
            continue;
        if (toucher == nullptr && t.m_hToucher != levelObject)
            continue;
        const Vector other = toucher != nullptr ? toucher->m_vVelocity : Vector{};
        const float force = Length(Sub(other, receiver->m_vVelocity));
        SendEngineMsg(*receiver, ENGMSG_TOUCHNOTIFY, EngineHandleToData(t.m_hToucher), force);
    }
}

}  // namespace engine
