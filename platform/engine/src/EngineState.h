#pragma once
// The engine's pieces and the data they share. Each piece lives in its own
// source file (ObjectStore, Scheduler, Messages, Console, ...); this header
// only holds their data.
#include "engine/Engine.h"

#include "AnimationService.h"
#include "AttachmentService.h"
#include "BroadPhase.h"
#include "ConsoleService.h"
#include "FileService.h"
#include "CaptureRecorder.h"
#include "ClientService.h"
#include "ContactService.h"
#include "CreationService.h"
#include "MessageStore.h"
#include "ModelFile.h"
#include "NetHost.h"
#include "NetworkService.h"
#include "ObjectLife.h"
#include "ObjectStore.h"
#include "PhysicsService.h"
#include "PropertySet.h"
#include "RayService.h"
#include "SaveStreamService.h"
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
    std::string worldName;
    uint32_t worldSerial = 0;  // counts the worlds loaded
    WorldDesc world;
    // A level load asked for inside a call into the module runs when that
    // call has returned (its objects must not vanish under it).
    bool loadPending = false;
    std::string pendingWorld, pendingText;
    uint32_t pendingFlags = 0;
    bool pendingStart = false;  // StartLevel was asked for the pending load

    // The clock, the engine's random numbers and the due updates (a service
    // of its own).
    Scheduler sched;
    std::vector<std::pair<ObjHandle, double>> dueScratch;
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
    // The clients the module let go (DisconnectClient), removed once the
    // outermost call into the module has returned.
    std::vector<ClientHandle> disconnecting;
    uint64_t stalledLetGo = 0;  // of them, let go with DisconnectStalledClient
    uint64_t failedJoinsLetGo = 0;  // JOINPROGRESS_FAILED words the module gave
    void RemoveDisconnectedClients();
    // Asks each client's player for its related objects (Gathering.cpp).
    void GatherClientObjects();

    // Network and portals, the console, texts (services of their own).
    NetworkService network;
    ConsoleService console;
    TextStore texts;

    // Sounds (a service of its own).
    SoundService sounds;

    // Files (a service of its own).
    FileService files;

    // Shell, start, server values.
    CServerShellZr* shell = nullptr;
    std::vector<uint8_t> startParams;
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
    void FinishElapsedSounds();

    // Shapes and the broad phase.
    BroadPhase broad;
    // Rays and the ground query (a service of its own, on the store, the
    // broad phase and the running level's world).
    RayService rays{store, broad, world, levelRunning};
    // Attachments (a service of its own, on the store and the broad phase).
    AttachmentService attachments{store, broad};
    // Calls into the module, deferred deletions and destruction (a service
    // of its own).
    ObjectLife life{store, broad, attachments};
    // Models and animation (a service of its own).
    AnimationService animations{store, life, files, console};
    // Shapes, moves and the per-frame motion (a service of its own).
    PhysicsService physics{store, broad, rays, attachments, world, levelRunning};

    // Container contacts and touches (a service of its own).
    ContactService contacts{store, broad, attachments, life, world, levelRunning};

    // Object creation and owed first updates (a service of its own).
    CreationService creation{store, life, animations, physics, broad, console, world};
    // Save streams (a service of its own).
    SaveStreamService saves{store,   sched,       clients, life,     messages,
                            console, attachments, network, creation, physics};

    // The network host (engine/Engine.h StartNetHost), when one runs; it goes first.
    std::unique_ptr<NetHost> netHost;
};

}  // namespace engine
