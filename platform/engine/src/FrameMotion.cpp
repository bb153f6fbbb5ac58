// Per-frame motion: each frame every live object of the running level
// (except the level object and attached children, which follow their
// parent) is advanced by the frame's seconds t:
//
//   1. acceleration a = its own acceleration + what the containers added
//      this frame (Containers.cpp) + the world gravity for OBJFLAG_GRAVITY;
//   2. ground: an object resting on what stops it (a surface within
//      kTouchReach under its box, FindGround) is carried by it while its
//      velocity does not leave the surface: no gravity, and the part of the
//      velocity that points into the surface is dropped;
//   3. displacement s = v t + a t^2 / 2, then v += a t;
//   4. the move, with the sweep of MoveObjectTo one axis at a time (y first,
//      then x and z, so a falling object lands and then slides along the
//      floor): the box stops kContactGap before a static box or solid object
//      it meets, and the velocity component that drove it there becomes 0
//      (an object that lands stops falling; one that runs into a wall stops
//      going that way); then the ramps lift it onto their surface;
//   5. friction: resting on the ground after the move, the part of the
//      velocity along the surface fades by exp(-friction t) (the friction
//      coefficient of SetFrictionCoefficient; 0 = none).
//
// A client's player object moves itself (StepMotion, then MoveObjectTo in
// its own update): the engine advances its velocity as above but leaves its
// position alone. The motion value (SetMotionValue) has no effect here, and
// an object is not carried along by what it stands on. A velocity or
// acceleration that is not finite moves nothing. Each mover sweeps against
// every solid object (n^2 per frame: worlds here are small).
#include "EngineCore.h"
#include "Math3D.h"

#include <cmath>
#include <set>

namespace engine {

namespace {

float& Axis(Vector& v, int i)
{
    return i == 0 ? v.x : i == 1 ? v.y : v.z;
}

bool IsZero(const Vector& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

}  // namespace

void Engine::State::RunMotion(float fSeconds)
{
    if (!levelRunning || !(fSeconds > 0.0f))
        return;
    std::set<ObjHandle> players, children;
    for (const ClientEntry& c : clients) {
        auto it = c.m_pPlayer != nullptr ? handleOfObject.find(c.m_pPlayer) : handleOfObject.end();
        if (it != handleOfObject.end())
            players.insert(it->second);
    }
    for (const auto& [h, a] : attachments)
        children.insert(a.m_hChild);
    std::vector<ObjHandle> movers;
    for (const auto& [h, e] : objects) {
        if (e->Live() && h != levelObject && children.count(h) == 0)
            movers.push_back(h);
    }

    const float t = fSeconds;
    for (ObjHandle h : movers) {
        ObjectEntry* e = FindLive(h);
        if (e == nullptr)
            continue;
        Vector v = e->m_vVelocity;
        Vector a = Add(e->m_vAccel, e->m_vContainerAccel);
        CGroundContact ground;
        const bool resting = FindGround(*e, kTouchReach, true, &ground);
        if (e->m_dwFlags & OBJFLAG_GRAVITY) {
            const float into = Dot(v, ground.m_vNormal);
            if (resting && into <= 0.0f && Dot(gravity, ground.m_vNormal) < 0.0f) {
                v = Sub(v, Scale(ground.m_vNormal, into));
            } else {
                a = Add(a, gravity);
            }
        }
        if (IsZero(v) && IsZero(a)) {
            e->m_vVelocity = v;
            continue;
        }
        Vector s = Add(Scale(v, t), Scale(a, 0.5f * t * t));
        if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z))
            continue;  // bad values: no move
        v = Add(v, Scale(a, t));

        if (players.count(h) == 0) {
            const Vector from = e->m_vPos;
            static const int kOrder[3] = {1, 0, 2};
            for (int i : kOrder) {
                Vector step{};
                Axis(step, i) = Axis(s, i);
                if (Axis(step, i) == 0.0f)
                    continue;
                const double hit = FirstContact(*e, step, nullptr);
                e->m_vPos = Add(e->m_vPos, Scale(step, static_cast<float>(StopBefore(hit, step))));
                if (hit < 1.0 && Axis(v, i) * Axis(step, i) > 0.0f)
                    Axis(v, i) = 0.0f;
            }
            RestOnRamps(*e, from, &v);
            PlaceAttachedTo(h);
        }

        if (e->m_fFriction > 0.0f && FindGround(*e, kTouchReach, true, &ground)) {
            const Vector across = Scale(ground.m_vNormal, Dot(v, ground.m_vNormal));
            v = Add(across, Scale(Sub(v, across), std::exp(-e->m_fFriction * t)));
        }
        e->m_vVelocity = v;
    }
}

}  // namespace engine
