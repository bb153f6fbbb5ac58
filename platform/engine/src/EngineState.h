#pragma once
// The engine's pieces and the data they share. Each piece lives in its own
// source file (ObjectStore, Scheduler, Messages, Console, ...); this header
// only holds their data.
#include "engine/Engine.h"

#include "BroadPhase.h"
#include "ConsoleService.h"
#include "CaptureRecorder.h"
#include "MessageStore.h"
#include "ModelFile.h"
#include "NetworkService.h"
#include "PropertySet.h"
#include "Scheduler.h"
#include "SoundService.h"
#include "TextStore.h"
#include "WorldFile.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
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
    uint32_t m_nCollisionFlags = 0;
    MotionMode m_nMotionMode = MotionMode::Physics;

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

// A connected client.
struct ClientEntry {
    ClientHandle m_hClient = 0;
    uint32_t m_nNumber = 0;
    void* m_pRecord = nullptr;
    uint32_t m_nState = 0;
    bool m_bLocal = true;
    bool m_bInWorld = false;
    BaseClass* m_pPlayer = nullptr;
    float m_fLatency = 0.0f;
    Vector m_vViewPoint;
    std::shared_ptr<ClientLink> m_pLink;
    bool m_bEnterWhenRunning = false;  // ConnectClient: enters when a level runs
    uint32_t m_nEnteredWorld = 0;      // serial of the world it entered last
};

// A client entry of a restored saved game.
struct RestoredClient {
    uint32_t m_nFlags = 0;
    ObjHandle m_hObject = 0;
};

// One object attached to a node of another.
struct Attachment {
    ObjHandle m_hParent = 0;
    ObjHandle m_hChild = 0;
    std::string m_sNode;  // "" = the parent's origin
    Vector m_vOffset;     // in the parent's frame
    Rotation m_rRot;
};

struct Engine::State {
    explicit State(Engine& e)
        : eng(e)
    {
    }
    Engine& eng;

    // Classes (handle = index + 1).
    std::vector<ClassEntry> classes;
    std::unordered_map<std::string, ClassHandle> classByName;

    // Objects in engine order (handles grow, so map order = creation order).
    std::map<ObjHandle, std::unique_ptr<ObjectEntry>> objects;
    std::unordered_map<const BaseClass*, ObjHandle> handleOfObject;
    ObjHandle nextObject = 1;
    ObjHandle levelObject = 0;
    bool levelRunning = false;
    bool pendingFirstUpdates = false;
    std::string worldName;
    uint32_t worldSerial = 0;  // counts the worlds loaded
    WorldDesc world;
    // A level load asked for inside a call into the module runs when that
    // call has returned (its objects must not vanish under it).
    bool loadPending = false;
    std::string pendingWorld, pendingText;
    uint32_t pendingFlags = 0;
    bool pendingStart = false;  // StartLevel was asked for the pending load

    // Dispatch depth and deferred destruction.
    int depth = 0;
    bool flushing = false;
    std::vector<ObjHandle> doomed;

    // Level properties of the objects being created (innermost last; null
    // entries for objects made by code).
    std::vector<const PropertySet*> propStack;

    // Tracked references and watches.
    std::unordered_map<TrackedRef*, ObjHandle> refTarget;
    std::unordered_map<ObjHandle, std::set<TrackedRef*>> refsOf;
    std::set<std::pair<ObjHandle, ObjHandle>> watches;  // (target, watcher)

    // Attachments (in creation order).
    std::map<AttachHandle, Attachment> attachments;
    AttachHandle nextAttachment = 1;
    void PlaceAttachedTo(ObjHandle hParent, int nDepth = 0);
    void PlaceAllAttached();
    void DropAttachmentsOf(ObjHandle h);

    // Object lists.
    std::unordered_map<ObjListHandle, std::vector<ObjHandle>> lists;
    ObjListHandle nextList = 1;

    // The clock, the engine's random numbers and the due updates (a service
    // of its own).
    Scheduler sched;
    std::vector<std::pair<ObjHandle, double>> dueScratch;
    // Sets the object's next-update time (< 0 = none) and queues it.
    void SetNextUpdate(ObjectEntry& e, double fAt);
    // The ENGMSG_UPDATEs that have come due, in engine order.
    void SendDueUpdates();

    // Messages being written or read (a service of its own).
    MessageStore messages;

    // Clients (in the order they joined) and restored client entries
    // (handle = index + 1).
    std::vector<ClientEntry> clients;
    ClientHandle nextClient = 1;
    uint32_t nextClientNumber = 1;
    std::vector<RestoredClient> restoredClients;
    ClientEntry* FindClient(ClientHandle h);

    // The fixed point of a frame where clients' messages arrive, then the
    // clients that wait for a running level enter the world (Clients.cpp).
    size_t TakeClientMessages();
    void EnterWaitingClients();

    // Network and portals, the console, texts (services of their own).
    NetworkService network;
    ConsoleService console;
    TextStore texts;

    // Sounds (a service of its own).
    SoundService sounds;

    // Files.
    std::vector<std::string> resourceFolders;
    std::string diskFolder = ".";
    std::map<std::string, std::shared_ptr<const ModelDesc>> models;  // by resolved path

    // Shell, start, server values.
    CServerShellZr* shell = nullptr;
    std::vector<uint8_t> startParams;
    Vector gravity{0.0f, -2000.0f, 0.0f};
    uint32_t serverMode = 0;
    std::function<void(MessageHandle)> hostHandler;

    // What the module did (bounded; see Engine::SetCaptureLimit).
    CaptureRecorder captures;
    std::vector<CSkyBox> skyBoxes;
    std::vector<SkyObjectRecord> skyObjects;
    std::vector<PreloadRecord> preloads;

    // ---- helpers shared by the pieces ----
    ObjectEntry* Find(ObjHandle h);      // any entry, also doomed
    ObjectEntry* FindLive(ObjHandle h);  // live entries only
    ObjectEntry* FindMade(ObjHandle h);  // engine object exists (also doomed)
    const ClassEntry* ClassOf(ClassHandle h) const;
    // Calls into the module; deletions requested inside run when the
    // outermost call returns.
    uint32_t SendEngineMsg(ObjectEntry& e, uint32_t msgId, void* pData, float fData);
    uint32_t SendObjectMsg(ObjectEntry& e, ObjHandle hSender, uint32_t msgId, MessageHandle hMsg);
    void EnterDispatch() { ++depth; }
    void LeaveDispatch();
    void FlushDeletions();
    void DestroyObject(ObjHandle h);
    void DropRefsInside(const void* pBegin, size_t nSize);
    BaseClass* Spawn(ClassHandle hClass, CObjectCreateRecord* pRecord, float fData,
                     const PropertySet* pProps, bool bLevelObject);
    void MakeEngineObject(ObjectEntry& e, const CObjectCreateRecord& rec);
    void SendPendingFirstUpdates();
    std::shared_ptr<const ModelDesc> LoadModel(const std::string& sFile);
    void AdvanceAnimations(float fSeconds);
    void FinishElapsedSounds();
    void Print(const std::string& sLine);
    void PrintF(const char* sFormat, ...) __attribute__((format(printf, 2, 3)));
    std::string ResolveResource(const std::string& sName) const;
    std::string ResolveDisk(const std::string& sName, bool bForWriting) const;
    bool WorldBoxOverlaps(const Vector& vMin, const Vector& vMax);

    // Collision helpers shared by moves and the per-frame motion (Physics, Rays).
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
    // What the object's bottom rests on: static boxes, ramps and solid objects
    // whose surface lies at most fReach below it (see QueryGround). With
    // bOnlyWhatStopsIt, only what the object's own solid flags make it meet.
    bool FindGround(const ObjectEntry& e, float fReach, bool bOnlyWhatStopsIt,
                    CGroundContact* pOut);

    // Shapes, moves and the broad phase (Physics.cpp).
    BroadPhase broad;
    std::vector<ObjectEntry*> scratch;  // candidates of the running query
    // After a change of position or box: the broad phase follows.
    void Moved(ObjectEntry& e) { broad.Update(e); }
    // A move without a sweep (placing): the frame's sweep starts again there.
    void Teleported(ObjectEntry& e)
    {
        e.m_vFrameStart = e.m_vPos;
        broad.Update(e);
    }
    // Sets the object's box from half sizes (turned for a world model).
    void SetShape(ObjectEntry& e, const Vector& vDims);
    // The box of a world model after its orientation changed.
    void TurnShape(ObjectEntry& e);
    // Moves e by vDelta with collision (FirstContact) -> fraction travelled;
    // a walker (OBJFLAG_STAIRSTEP) climbs and descends steps on the way.
    double SweepMove(ObjectEntry& e, const Vector& vDelta, const std::vector<ObjHandle>* pIgnore);
    // A mover's move: carries its riders, pushes what it meets that can make
    // way, stops at what cannot (and when a rider meets a ceiling).
    void MoverMove(ObjectEntry& e, const Vector& vDelta, bool bCollide);
    // A mover's turn -> false when something in the way cannot make way.
    bool MoverTurn(ObjectEntry& e, const Rotation& rRot);
    bool MoverTurnStep(ObjectEntry& e, const Rotation& rRot);
    // The objects standing on e (the ground query would name e).
    void RidersOf(const ObjectEntry& e, std::vector<ObjectEntry*>* pOut);
    bool IsAttachedChild(ObjHandle h) const;
    bool IsAttachedPair(ObjHandle a, ObjHandle b) const;

    // The per-frame physics pieces (FrameMotion, Touches, Containers); the
    // frame loop (Scheduler) runs them in the order given there.
    void RunContainers();
    void RunMotion(float fSeconds);
    void SendTouches();
};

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

// Guards a call into the module (deletions wait until the outermost returns).
class DispatchScope {
public:
    explicit DispatchScope(Engine::State& s)
        : m_s(s)
    {
        m_s.EnterDispatch();
    }
    ~DispatchScope() { m_s.LeaveDispatch(); }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    Engine::State& m_s;
};

}  // namespace engine
