// Per-frame motion: each frame every live object of the running level
// (except the level object and attached children, which follow their
// parent) is advanced by the frame's seconds t:
//
//   1. acceleration a = its own acceleration + what the containers added
//      this frame (Containers.cpp) + the world m_vGravity for OBJFLAG_GRAVITY;
//   2. ground: an object resting on what stops it (a surface within
//      kTouchReach under its box, FindGround) is carried by it while its
//      velocity does not leave the surface: no m_vGravity, and the part of the
//      velocity that points into the surface is dropped;
//   3. displacement s = v t + a t^2 / 2, then v += a t;
//   4. the move, with the sweep of MoveObjectTo one axis at a time (y first,
//      then x and z, so a falling object lands and then slides along the
//      floor): the box stops kContactGap before a static box or solid object
//      it meets, and the velocity component that drove it there becomes 0
//      (an object that lands stops falling; one that runs into a wall stops
//      going that way) once the frame's touches have been told
//      (ApplyStops): a touch handler still reads the velocity at which the
//      two met; then the ramps lift it onto their surface;
//   5. friction: resting on the ground after the move, the part of the
//      velocity along the surface fades by exp(-friction t) (the friction
//      coefficient of SetFrictionCoefficient; 0 = none).
//
// Each object's motion mode (MotionMode, Engine::SetMotionMode) says who
// moves it: Physics objects are moved as above; SelfMoved objects (a
// client's player) move themselves (StepMotion, then MoveObjectTo in their
// own update), so the engine advances their velocity but leaves their
// position alone; Mover objects (world models) move by the whole
// displacement as MoveObjectTo moves them, carrying their riders and pushing
// what they meet. A walker (OBJFLAG_STAIRSTEP) climbs and steps down steps on
// its moves across (see Physics.cpp). The motion value (SetMotionValue) is
// stored and reported only. A velocity or acceleration that is not finite
// moves nothing. The objects are taken in creation order from the broad
// phase's list, and every sweep asks the broad phase for what lies near its
// path.
#include "EngineCore.h"
#include "Math3D.h"

#include <algorithm>
#include <cmath>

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

void PhysicsService::RunMotion(float fSeconds)
{
    if (!m_bLevelRunning || !(fSeconds > 0.0f))
        return;
    // Attached children follow their parent instead.
    std::vector<ObjHandle> children;
    m_Attachments.SortedChildren(&children);

    const float t = fSeconds;
    const std::vector<ObjectEntry*>& list = m_Broad.Objects();
    for (size_t n = 0; n < list.size(); ++n) {
        ObjectEntry* e = list[n];
        if (e == nullptr || !e->Live() || e->m_hObject == m_Store.LevelObject() ||
            std::binary_search(children.begin(), children.end(), e->m_hObject))
            continue;
        const ObjHandle h = e->m_hObject;
        Vector v = e->m_vVelocity;
        Vector a = Add(e->m_vAccel, e->m_vContainerAccel);
        const bool falls = (e->m_dwFlags & OBJFLAG_GRAVITY) != 0;
        if (IsZero(v) && IsZero(a) && !falls)
            continue;  // nothing moves it
        CGroundContact ground;
        const bool resting = m_Rays.FindGround(*e, kTouchReach, true, &ground);
        if (falls) {
            const float into = Dot(v, ground.m_vNormal);
            if (resting && into <= 0.0f && Dot(m_vGravity, ground.m_vNormal) < 0.0f) {
                v = Sub(v, Scale(ground.m_vNormal, into));
            } else {
                a = Add(a, m_vGravity);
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

        if (e->m_nMotionMode == MotionMode::Mover) {
            const Vector from = e->m_vPos;
            MoverMove(*e, s, true);
            if (Dot(Sub(e->m_vPos, from), s) < Dot(s, s) * (1.0f - 1e-4f))
                v = Vector{};  // held back
            m_Attachments.PlaceAttachedTo(h);
        } else if (e->m_nMotionMode == MotionMode::Physics) {
            const Vector from = e->m_vPos;
            uint8_t stopped = 0;
            static const int kOrder[3] = {1, 0, 2};
            for (int i : kOrder) {
                Vector step{};
                Axis(step, i) = Axis(s, i);
                if (Axis(step, i) == 0.0f)
                    continue;
                const double done = SweepMove(*e, step, nullptr);
                if (done < 1.0 && Axis(v, i) * Axis(step, i) > 0.0f)
                    stopped |= 1u << i;
            }
            RestOnRamps(*e, from, &v);
            m_Attachments.PlaceAttachedTo(h);
            if (stopped != 0) {
                e->m_nStoppedAxes = stopped;
                m_Stopped.push_back(h);
            }
        }

        if (e->m_fFriction > 0.0f && m_Rays.FindGround(*e, kTouchReach, true, &ground)) {
            const Vector across = Scale(ground.m_vNormal, Dot(v, ground.m_vNormal));
            v = Add(across, Scale(Sub(v, across), std::exp(-e->m_fFriction * t)));
        }
        e->m_vVelocity = v;
    }
}

void PhysicsService::ApplyStops()
{
    for (ObjHandle h : m_Stopped) {
        ObjectEntry* e = m_Store.FindLive(h);
        if (e == nullptr)
            continue;
        for (int i = 0; i < 3; ++i)
            if (e->m_nStoppedAxes & (1u << i))
                Axis(e->m_vVelocity, i) = 0.0f;
        e->m_nStoppedAxes = 0;
    }
    m_Stopped.clear();
}

}  // namespace engine
