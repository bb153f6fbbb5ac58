#pragma once
// The object store, a service of its own: the class records, the object
// entries in engine order (handles grow and are never reused, so handle order
// is creation order), the handle of each object's memory, the level object,
// tracked references and watches, and object lists. It calls nothing in the
// module: creating and destroying objects (which send messages) stay with
// the engine, which asks the store for entries and hands them back. The other
// services (rays, physics, save streams, ...) take a reference to it.
#include "engine/Engine.h"

#include "ModelFile.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

// A class record as the engine keeps it, with its inherited entries resolved.
struct ClassEntry {
    ClassRecord* m_pRecord = nullptr;
    ClassHandle m_hParent = 0;
    ClassEngineMsgFn m_pfnEngineMsg = nullptr;  // own or inherited
    ClassObjectMsgFn m_pfnObjectMsg = nullptr;  // own or inherited
};

// Not listed in the broad phase.
constexpr uint32_t kNoSlot = UINT32_MAX;

// One object of the world.
struct ObjectEntry {
    ObjHandle m_hObject = 0;
    ClassHandle m_hClass = 0;   // 0 for the engine's own level object
    void* m_pMemory = nullptr;  // m_nObjectSize bytes, zeroed at allocation
    size_t m_nMemorySize = 0;
    BaseClass* m_pObject = nullptr;
    bool m_bDoomed = false;       // DeleteObject was called
    int m_nInCall = 0;            // messages to the object that have not returned yet
    bool m_bMade = false;         // the engine object exists (after precreate)
    bool m_bLevelObject = false;  // created by the world file
    std::unique_ptr<CObjectCreateRecord>
        m_pPendingFirstUpdate;  // level objects until their first update
    uint32_t m_nPrecreateResult = 0;

    // Engine object state.
    std::string m_sName;
    int16_t m_nType = OBJTYPE_PLAIN;
    int16_t m_nContainerCode = 0;
    uint32_t m_dwFlags = 0;
    uint32_t m_dwRenderFlags = 0;
    uint32_t m_dwThirdFlags = 0;
    Vector m_vPos;
    Vector m_vScale{1.0f, 1.0f, 1.0f};
    Vector m_vDims;
    Rotation m_rRot;
    float m_Color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::string m_sModel, m_sSkin, m_sSprite, m_sSprite2;
    uint32_t m_nActivity = ACTIVITY_AWAKE;
    float m_fIdleTimeout = 0.0f;
    double m_fLastUpdate = -1.0;  // game time of the last ENGMSG_UPDATE, < 0 = none yet
    uint32_t m_nKeepAwake = 0;
    uint32_t m_nParam = 0;
    float m_fReal = 0.0f;
    uint8_t m_nByte = 0;
    float m_fMass = 0.0f;
    float m_fFriction = 0.0f;
    float m_fLightRange = 0.0f;
    std::vector<uint8_t> m_Effect;

    // Scheduling (game time of the next ENGMSG_UPDATE, < 0 = none).
    double m_fNextUpdate = -1.0;

    // Motion.
    Vector m_vVelocity;
    Vector m_vAccel;
    Vector
        m_vContainerAccel;  // what the containers added to m_vAccel at their last pass (FrameMotion)
    float m_fMotionValue = 0.0f;
    // The pushes delivered in the frame of game time m_fPushTime (not saved).
    Vector m_vPushes;
    double m_fPushTime = -1.0;
    uint32_t m_nCollisionFlags = 0;
    MotionMode m_nMotionMode = MotionMode::Physics;
    // Axes (bit 0 x, 1 y, 2 z) whose velocity the frame's motion stopped;
    // zeroed after the touches (PhysicsService::ApplyStops); a new velocity
    // set meanwhile clears them.
    uint8_t m_nStoppedAxes = 0;

    // Shape: m_vDims is the axis-aligned box every collision test uses. A
    // world model's box turns with it: m_vShapeDims holds its own half sizes
    // and m_vDims the axis-aligned box that holds them turned (see SetShape).
    Vector m_vShapeDims;
    // Broad phase: where the frame's sweep began, and the slot in its list.
    Vector m_vFrameStart;
    uint32_t m_nSlot = kNoSlot;

    // Model and animation.
    std::shared_ptr<const ModelDesc> m_pModel;
    int32_t m_nAnim = -1;
    double m_fAnimTime = 0.0;
    bool m_bAnimLoop = true;
    bool m_bAnimDone = false;

    bool Live() const { return !m_bDoomed && m_bMade && m_pObject != nullptr; }
};

class ObjectStore {
public:
    ObjectStore() = default;
    ObjectStore(const ObjectStore&) = delete;
    ObjectStore& operator=(const ObjectStore&) = delete;

    // ---- classes (handle = index + 1) ----
    // Takes the whole set or none of it -> 0; 1 with *pError saying why.
    uint32_t RegisterClasses(ClassRecord** ppRecords, int nCount, std::string* pError);
    ClassHandle FindClass(const char* sName) const;
    const ClassEntry* ClassOf(ClassHandle h) const
    {
        return h >= 1 && h <= m_Classes.size() ? &m_Classes[h - 1] : nullptr;
    }
    bool ClassDerivesFrom(ClassHandle hClass, ClassHandle hBase) const;

    // ---- objects ----
    ObjectEntry* Find(ObjHandle h)  // any entry, also doomed
    {
        auto it = m_Objects.find(h);
        return it == m_Objects.end() ? nullptr : it->second.get();
    }
    ObjectEntry* FindLive(ObjHandle h)  // live entries only
    {
        ObjectEntry* e = Find(h);
        return e != nullptr && e->Live() ? e : nullptr;
    }
    ObjectEntry* FindMade(ObjHandle h)  // engine object exists (also doomed)
    {
        ObjectEntry* e = Find(h);
        return e != nullptr && e->m_bMade ? e : nullptr;
    }
    bool Exists(ObjHandle h) const { return m_Objects.count(h) != 0; }
    ObjHandle HandleOf(const BaseClass* pObject) const;
    // A new entry under the next handle for an object in pMemory (nSize bytes,
    // null for the engine's own level object) -> null when every handle has
    // been given out once.
    ObjectEntry* Add(ClassHandle hClass, void* pMemory, size_t nSize, bool bLevelObject);
    // Forgets the entry: links living inside its memory go with it, the
    // memory is freed.
    void Remove(ObjHandle h);
    // Every entry, in engine order.
    const std::map<ObjHandle, std::unique_ptr<ObjectEntry>>& Entries() const { return m_Objects; }
    size_t Count() const { return m_Objects.size(); }

    // The level object of the running level (0 = none).
    ObjHandle LevelObject() const { return m_hLevelObject; }
    void SetLevelObject(ObjHandle h) { m_hLevelObject = h; }

    // ---- tracked references and watches ----
    uint32_t SetTrackedRef(TrackedRef* pRef, ObjHandle hTarget);
    void Watch(ObjHandle hWatcher, ObjHandle hTarget);
    void Unwatch(ObjHandle hWatcher, ObjHandle hTarget);
    // Clears every reference to h (set to 0) and every watch of or by h;
    // *pOwners gets the owners of the references, then the watchers of h,
    // who are to be told.
    void DropLinksTo(ObjHandle h, std::vector<ObjHandle>* pOwners);
    // Drops the references that live inside [pBegin, pBegin + nSize).
    void DropRefsInside(const void* pBegin, size_t nSize);
    size_t TrackedRefCount() const { return m_RefTarget.size(); }

    // ---- object lists ----
    ObjListHandle NewList();
    std::vector<ObjHandle>* List(ObjListHandle h)  // null when unknown
    {
        auto it = m_Lists.find(h);
        return it == m_Lists.end() ? nullptr : &it->second;
    }
    void FreeList(ObjListHandle h) { m_Lists.erase(h); }
    size_t ListCount() const { return m_Lists.size(); }

private:
    // Looked up by the caller's text as it is: a class name asked for (the
    // module asks many times a frame) is never copied into a string.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::vector<ClassEntry> m_Classes;
    std::unordered_map<std::string, ClassHandle, NameHash, std::equal_to<>> m_ClassByName;

    std::map<ObjHandle, std::unique_ptr<ObjectEntry>> m_Objects;
    std::unordered_map<const BaseClass*, ObjHandle> m_HandleOfObject;
    ObjHandle m_nNextObject = 1;
    ObjHandle m_hLevelObject = 0;

    std::unordered_map<TrackedRef*, ObjHandle> m_RefTarget;
    std::unordered_map<ObjHandle, std::set<TrackedRef*>> m_RefsOf;
    std::set<std::pair<ObjHandle, ObjHandle>> m_Watches;  // (target, watcher)

    std::unordered_map<ObjListHandle, std::vector<ObjHandle>> m_Lists;
    ObjListHandle m_nNextList = 1;
};

}  // namespace engine
