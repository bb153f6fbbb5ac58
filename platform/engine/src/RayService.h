#pragma once
// Rays as a service of their own: segment and ray tests against the static
// world boxes, ramps and object boxes, and the ground query. It reads the
// object store, the broad phase and the running level's world; it calls
// nothing in the module (a segment test's filter is called through the
// accept function the engine hands in, inside its dispatch guard).
#include "engine/Engine.h"

#include "BroadPhase.h"
#include "ObjectStore.h"
#include "WorldFile.h"

#include <functional>
#include <vector>

namespace engine {

class RayService {
public:
    RayService(ObjectStore& store, BroadPhase& broad, const WorldDesc& world,
               const bool& bLevelRunning)
        : m_Store(store),
          m_Broad(broad),
          m_World(world),
          m_bLevelRunning(bLevelRunning)
    {
    }

    // The nearest hit of the segment; pAccept (null = every object) decides
    // on the objects met, nearest first.
    bool TestSegment(const CSegmentTest& test, CHitResult* pOut,
                     const std::function<bool(ObjHandle)>* pAccept);
    // The same along a direction, far enough to leave the world.
    bool TestRay(const Vector& vFrom, const Vector& vDir, uint32_t dwFlags, CHitResult* pOut,
                 const std::function<bool(ObjHandle)>* pAccept);
    // What the object's bottom rests on: static boxes, ramps and solid objects
    // whose surface lies at most fReach below it. With bOnlyWhatStopsIt, only
    // what the object's own solid flags make it meet.
    bool FindGround(const ObjectEntry& e, float fReach, bool bOnlyWhatStopsIt,
                    CGroundContact* pOut);

private:
    ObjectStore& m_Store;
    BroadPhase& m_Broad;
    const WorldDesc& m_World;
    const bool& m_bLevelRunning;
    std::vector<uint32_t> m_Boxes;  // the ground query's candidates
    std::vector<ObjectEntry*> m_Objects;
};

}  // namespace engine
