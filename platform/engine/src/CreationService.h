#pragma once
// Object creation as a service of its own: the module's object memory and its
// store entry, ENGMSG_PRECREATE with the level properties of the object being
// created (readable only while it runs), the engine object made from the
// creation record (model, brush box, shape, broad phase), and the first
// update, sent at once for objects made by code and owed to level objects
// until the level starts. It builds on the object store, the object life (the
// calls into the module), the animations (models), the physics (shapes) and
// the running level's world.
#include "engine/Engine.h"

#include "AnimationService.h"
#include "BroadPhase.h"
#include "ConsoleService.h"
#include "ObjectLife.h"
#include "ObjectStore.h"
#include "PhysicsService.h"
#include "PropertySet.h"
#include "WorldFile.h"

#include <vector>

namespace engine {

class CreationService {
public:
    CreationService(ObjectStore& store, ObjectLife& life, AnimationService& animations,
                    PhysicsService& physics, BroadPhase& broad, ConsoleService& console,
                    const WorldDesc& world)
        : m_Store(store),
          m_Life(life),
          m_Animations(animations),
          m_Physics(physics),
          m_Broad(broad),
          m_Console(console),
          m_World(world)
    {
    }

    // Creates an object of the class: its precreate gets pRecord and fData
    // (1.0 level object, 2.0 with properties, 0.0 made by code) with pProps
    // readable; a level object's first update is owed until
    // SendPendingFirstUpdates. Null when it could not be made or was deleted
    // during its creation.
    BaseClass* Spawn(ClassHandle hClass, CObjectCreateRecord* pRecord, float fData,
                     const PropertySet* pProps, bool bLevelObject);
    // Sends the owed first updates, in engine order.
    void SendPendingFirstUpdates();
    // Forgets that first updates are owed (the world has ended).
    void DropPendingFirstUpdates() { m_bPendingFirstUpdates = false; }

    // The named level property of the object whose precreate is running
    // (null when there is none or it has no such property).
    const Property* CurrentProperty(const char* sName) const;

private:
    void MakeEngineObject(ObjectEntry& e, const CObjectCreateRecord& rec);
    // Sends the first updates of the objects spawned since the mark (inside
    // a precreate that has now returned), in spawn order.
    void SendNestedFirstUpdates(size_t nMark);

    struct NestedFirstUpdate {
        ObjHandle m_hObject;
        std::unique_ptr<CObjectCreateRecord> m_pRecord;
    };
    // First updates owed to objects spawned by code inside a precreate.
    std::vector<NestedFirstUpdate> m_NestedFirstUpdates;
    int m_nPrecreateDepth = 0;  // precreates running (a spawn inside one nests)

    ObjectStore& m_Store;
    ObjectLife& m_Life;
    AnimationService& m_Animations;
    PhysicsService& m_Physics;
    BroadPhase& m_Broad;
    ConsoleService& m_Console;
    const WorldDesc& m_World;
    bool m_bPendingFirstUpdates = false;
    // Level properties of the objects being created (innermost last; null
    // entries for objects made by code).
    std::vector<const PropertySet*> m_PropStack;
};

}  // namespace engine
