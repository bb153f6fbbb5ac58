#pragma once
// The per-frame contact passes as a service of their own: container contacts
// (ENGMSG_CONTAINEREFFECT, rules at the top of Containers.cpp) and swept
// touches (ENGMSG_TOUCHNOTIFY, Touches.cpp). It reads the object store, the
// broad phase, the attachments and the running level's world, and sends its
// messages through the object life's calls into the module.
#include "engine/Engine.h"

#include "AttachmentService.h"
#include "BroadPhase.h"
#include "ObjectLife.h"
#include "ObjectStore.h"
#include "WorldFile.h"

namespace engine {

class ContactService {
public:
    ContactService(ObjectStore& store, BroadPhase& broad, AttachmentService& attachments,
                   ObjectLife& life, const WorldDesc& world, const bool& bLevelRunning)
        : m_Store(store),
          m_Broad(broad),
          m_Attachments(attachments),
          m_Life(life),
          m_World(world),
          m_bLevelRunning(bLevelRunning)
    {
    }

    // Container contacts of the frame (before the motion).
    void RunContainers();
    // Touches met along each object's path of the frame (after the motion);
    // ends the broad phase's frame.
    void SendTouches();

private:
    ObjectStore& m_Store;
    BroadPhase& m_Broad;
    AttachmentService& m_Attachments;
    ObjectLife& m_Life;
    const WorldDesc& m_World;
    const bool& m_bLevelRunning;
};

}  // namespace engine
