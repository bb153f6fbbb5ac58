#pragma once
// Shapes, moves and the per-frame motion as a service of their own (rules at
// the top of Physics.cpp and FrameMotion.cpp). It works on the object store,
// keeps the broad phase up to date, asks the ray service for the ground under
// objects, places attached followers after their parents move, and reads the
// running level's world; it calls nothing in the module.
#include "engine/Engine.h"

#include "AttachmentService.h"
#include "BroadPhase.h"
#include "ObjectStore.h"
#include "RayService.h"
#include "WorldFile.h"

#include <vector>

namespace engine {

// Boxes that stop each other keep this gap; boxes this close touch.
constexpr float kContactGap = 0.001f;
constexpr float kTouchReach = 0.01f;
// A ground surface this far below a box's bottom still carries it (the
// ground query's reach; also the highest step a ramp lifts a move onto).
constexpr float kStepHeight = 1.0f;
// The highest step a walker with OBJFLAG_STAIRSTEP climbs, or steps down,
// instead of stopping at it or falling: a third of a 48-unit character's
// height, so stairs of common risers (8 to 16) are climbed while a
// knee-high crate or ledge (above 16) stops the walker.
constexpr float kStairHeight = 16.0f;

class PhysicsService {
public:
    PhysicsService(ObjectStore& store, BroadPhase& broad, RayService& rays,
                   AttachmentService& attachments, const WorldDesc& world,
                   const bool& bLevelRunning)
        : m_Store(store),
          m_Broad(broad),
          m_Rays(rays),
          m_Attachments(attachments),
          m_World(world),
          m_bLevelRunning(bLevelRunning)
    {
    }

    void SetGravity(const Vector& vGravity) { m_vGravity = vGravity; }
    const Vector& Gravity() const { return m_vGravity; }

    // After a change of position or box: the broad phase follows.
    void Moved(ObjectEntry& e) { m_Broad.Update(e); }
    // A move without a sweep (placing): the frame's sweep starts again there.
    void Teleported(ObjectEntry& e)
    {
        e.m_vFrameStart = e.m_vPos;
        m_Broad.Update(e);
    }
    // Sets the object's box from half sizes (turned for a world model).
    void SetShape(ObjectEntry& e, const Vector& vDims);
    // The box of a world model after its orientation changed.
    void TurnShape(ObjectEntry& e);

    // The first contact of the object's box moved along vDelta with what stops
    // it -> the fraction of vDelta travelled until then (1 = nothing met);
    // *pHit = what was met (the level object for static boxes).
    // Objects in *pIgnore (may be null) are passed through.
    double FirstContact(const ObjectEntry& e, const Vector& vDelta, ObjHandle* pHit,
                        const std::vector<ObjHandle>* pIgnore = nullptr);
    // The fraction of a move to take so that the box stops kContactGap before
    // the contact at fraction fHit.
    static double StopBefore(double fHit, const Vector& vDelta);
    // After a move from vFrom: a world-solid object whose bottom went under a
    // ramp it started on or above (within kStepHeight) is set on the ramp and
    // loses the part of *pVelocity (may be null) that points into it -> true
    // when it was set on a ramp.
    bool RestOnRamps(ObjectEntry& e, const Vector& vFrom, Vector* pVelocity);
    // Moves e by vDelta with collision (FirstContact) -> fraction travelled;
    // a walker (OBJFLAG_STAIRSTEP) climbs and descends steps on the way.
    double SweepMove(ObjectEntry& e, const Vector& vDelta, const std::vector<ObjHandle>* pIgnore);
    // A mover's move: carries its riders, pushes what it meets that can make
    // way, stops at what cannot (and when a rider meets a ceiling).
    void MoverMove(ObjectEntry& e, const Vector& vDelta, bool bCollide);
    // A mover's turn -> false when something in the way cannot make way.
    bool MoverTurn(ObjectEntry& e, const Rotation& rRot);
    // The objects standing on e (the ground query would name e).
    void RidersOf(const ObjectEntry& e, std::vector<ObjectEntry*>* pOut);

    // The per-frame motion of the running level (FrameMotion.cpp).
    void RunMotion(float fSeconds);
    // Zeroes the velocity components that drove objects into what stopped
    // them this frame; called after the frame's touches were told, so their
    // handlers read the velocity at which the objects met.
    void ApplyStops();

    // Whether the box reaches into a static box of the world.
    bool WorldBoxOverlaps(const Vector& vMin, const Vector& vMax);

private:
    bool MoverTurnStep(ObjectEntry& e, const Rotation& rRot);

    ObjectStore& m_Store;
    BroadPhase& m_Broad;
    RayService& m_Rays;
    AttachmentService& m_Attachments;
    const WorldDesc& m_World;
    std::vector<uint32_t> m_WorldIds;  // scratch of WorldBoxOverlaps
    std::vector<ObjHandle> m_Stopped;  // objects with stopped axes this frame
    const bool& m_bLevelRunning;
    Vector m_vGravity{0.0f, -2000.0f, 0.0f};
};

}  // namespace engine
