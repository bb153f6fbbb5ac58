#pragma once
// The engine's pieces and the data they share. Each piece lives in its own
// source file (ObjectStore, Scheduler, Messages, Console, ...); this header
// only holds their data.
#include "engine/Engine.h"

#include "BroadPhase.h"
#include "ConsoleService.h"
#include "FileService.h"
#include "CaptureRecorder.h"
#include "ClientService.h"
#include "MessageStore.h"
#include "ModelFile.h"
#include "NetworkService.h"
#include "ObjectStore.h"
#include "PropertySet.h"
#include "RayService.h"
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

    // Classes, objects, tracked references, watches and object lists (a
    // service of its own).
    ObjectStore store;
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

    // Attachments (in creation order).
    std::map<AttachHandle, Attachment> attachments;
    AttachHandle nextAttachment = 1;
    void PlaceAttachedTo(ObjHandle hParent, int nDepth = 0);
    void PlaceAllAttached();
    void DropAttachmentsOf(ObjHandle h);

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

    // Clients and restored client entries (a service of its own).
    ClientService clients;

    // The fixed point of a frame where clients' messages arrive, then the
    // clients that wait for a running level enter the world (Clients.cpp).
    size_t TakeClientMessages();
    void EnterWaitingClients();
    // Asks each client's player for its related objects (Gathering.cpp).
    void GatherClientObjects();

    // Network and portals, the console, texts (services of their own).
    NetworkService network;
    ConsoleService console;
    TextStore texts;

    // Sounds (a service of its own).
    SoundService sounds;

    // Files (a service of its own) and the models read from them.
    FileService files;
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
    // Lookups of the object store, for the pieces that work on State.
    ObjectEntry* Find(ObjHandle h) { return store.Find(h); }
    ObjectEntry* FindLive(ObjHandle h) { return store.FindLive(h); }
    ObjectEntry* FindMade(ObjHandle h) { return store.FindMade(h); }
    const ClassEntry* ClassOf(ClassHandle h) const { return store.ClassOf(h); }
    ObjHandle LevelObject() const { return store.LevelObject(); }
    // Calls into the module; deletions requested inside run when the
    // outermost call returns.
    uint32_t SendEngineMsg(ObjectEntry& e, uint32_t msgId, void* pData, float fData);
    uint32_t SendObjectMsg(ObjectEntry& e, ObjHandle hSender, uint32_t msgId, MessageHandle hMsg);
    void EnterDispatch() { ++depth; }
    void LeaveDispatch();
    void FlushDeletions();
    void DestroyObject(ObjHandle h);
    BaseClass* Spawn(ClassHandle hClass, CObjectCreateRecord* pRecord, float fData,
                     const PropertySet* pProps, bool bLevelObject);
    void MakeEngineObject(ObjectEntry& e, const CObjectCreateRecord& rec);
    void SendPendingFirstUpdates();
    std::shared_ptr<const ModelDesc> LoadModel(const std::string& sFile);
    void AdvanceAnimations(float fSeconds);
    void FinishElapsedSounds();
    void Print(const std::string& sLine);
    void PrintF(const char* sFormat, ...) __attribute__((format(printf, 2, 3)));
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

    // Shapes, moves and the broad phase (Physics.cpp).
    BroadPhase broad;
    // Rays and the ground query (a service of its own, on the store, the
    // broad phase and the running level's world).
    RayService rays{store, broad, world, levelRunning};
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
