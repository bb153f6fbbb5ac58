#pragma once
// The stand-in engine: a small, deterministic, single-threaded engine that
// runs the game object module. It implements EngineServer for the module
// and offers the host side (the server program and tests) what is needed to
// load classes, load worlds, run frames and look at what the module did.
//
// Typical test use, with the module linked in:
//
//     engine::Engine eng;
//     engine::ConnectModule(eng, engine::LinkedModuleExports());  // or LoadModuleFile
//     eng.AddResourceFolder(dataDir);
//     eng.LoadWorldText("test", "object Model\nName M1\nend\n");   // or LoadLevel("test", 1)
//     eng.StartLevel();
//     eng.RunFrames(3);
//
// Or with classes of the test's own: eng.RegisterClasses(records, count).
#include "engine/EngineServer.h"
#include "engine/ModuleApi.h"
#include "engine/Transport.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// A message the module sent to clients, as effect, or to the host program.
struct CapturedMessage {
    enum class Kind { Client, ObjectEffect, PointEffect, Host };
    Kind m_Kind = Kind::Client;
    ClientHandle m_hClient = 0;  // 0 = all clients
    ObjHandle m_hObject = 0;     // object effects
    Vector m_vPos;               // point effects
    uint32_t m_nId = 0;
    uint32_t m_dwFlags = 0;
    std::vector<uint8_t> m_Data;
};

// A sound request as the module started it.
struct SoundRecord {
    CSoundRequest m_Request{};
    SoundHandle m_hSound = 0;  // always assigned; written into the request only on request
    float m_fStartTime = 0.0f;
    bool m_bStopped = false;
    bool m_bFinished = false;
};

// Engine-side records of calls whose effect lies outside the stand-in.
struct SkyObjectRecord {
    ObjHandle m_hObject;
    int32_t m_nIndex;
};
// How the engine moves an object each frame (Engine::SetMotionMode).
enum class MotionMode : uint8_t {
    // The engine integrates velocity, acceleration and gravity and moves the
    // object with collision, stopping at what it meets (the default).
    Physics = 0,
    // The object's own code moves it (StepMotion, then MoveObjectTo): the
    // engine advances its velocity only. A client's player, from the moment
    // it enters the world.
    SelfMoved = 1,
    // Level machinery (world models: doors, lifts, platforms, turning
    // models; the default for OBJTYPE_WORLDMODEL): moved like Physics, and
    // its moves and turns carry the objects standing on it and push the
    // solid objects they meet, stopping where something cannot make way.
    Mover = 2,
};

struct PreloadRecord {
    uint32_t m_nType;
    std::string m_sFile;
    uint32_t m_nCache;
};

class Engine final : public EngineServer {
public:
    Engine();
    ~Engine() override;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // ---- Module, classes, shell -------------------------------------------
    // Takes the module's class records (those of ObjectDLLSetup) -> 0.
    // Refuses null records and duplicate names (console message, non-zero).
    uint32_t RegisterClasses(ClassRecord** ppRecords, int nCount);
    void SetShell(CServerShellZr* pShell);  // null removes it
    // Host program bytes to the shell's OnAppMessage -> its result (0 without a shell).
    uint32_t SendToServerShell(const uint8_t* pData, uint32_t nLength);
    // A raw network packet to the shell's OnRawPacket -> its result.
    uint32_t DeliverRawPacket(const uint8_t* pData, uint32_t nLength, const uint8_t* pAddress4,
                              uint16_t nPort);
    CServerShellZr* GetShell() const;
    void SetStartParams(const void* pData, uint32_t nSize);

    // ---- Files --------------------------------------------------------------
    void AddResourceFolder(const std::string& sFolder);
    void SetDiskFolder(const std::string& sFolder);  // base of OpenDiskFile (default ".")
    // Resolves a path in the resources ('\\' -> '/', components without
    // regard to case) -> full path, or "" when not found.
    std::string FindResourceFile(const std::string& sName) const;
    // Why FindResourceFile found nothing: the entry of that name that is no
    // regular file and what it is, or the resource folders searched.
    std::string WhyNoResourceFile(const std::string& sName) const;

    // ---- Worlds and frames ------------------------------------------------
    // Loads a world from text as LoadLevel does with a file -> 0.
    uint32_t LoadWorldText(const char* sWorld, const char* sText,
                           uint32_t dwFlags = LOADLEVEL_NORMAL);
    void EndWorld();                    // destroys every object; no level runs
    // The running world's name as it was loaded ("" when none runs) and a
    // serial that grows with every world load.
    const std::string& GetRunningWorld() const;
    uint32_t GetWorldSerial() const;
    void SetFrameTime(float fSeconds);  // default 0.05
    float GetFrameTime() const;
    // The engine's clock: seconds of frames run since the engine was made
    // (game time starts again with each world; this does not). The
    // millisecond tick is this clock in whole milliseconds.
    double GetClockSeconds() const;
    // Seeds the engine's own random generator (RandomFloat, RandomInt).
    void SeedEngineRandom(uint32_t nSeed);
    void RunFrame();
    void RunFrames(int nFrames);
    void SetSoundLength(const std::string& sFile, float fSeconds);
    // The activity mode last set (SetActivity); GetActivity answers whether
    // the object is awake now.
    uint32_t GetActivityMode(ObjHandle hObject) const;
    void SetMotionMode(ObjHandle hObject, MotionMode mode);
    MotionMode GetMotionMode(ObjHandle hObject) const;
    // Tests: every query tests every object and world box instead of asking
    // the broad phase (the results must be the same).
    void SetBroadPhaseBruteForce(bool bOn);

    // ---- Clients (the host side of a connection) ------------------------------
    // A new client (handle never 0 nor reused), then the shell's OnAddClient.
    ClientHandle AddClient(bool bLocal = true);
    // The shell's OnClientEnterWorld; the player object it gives is kept.
    BaseClass* ClientEnterWorld(ClientHandle hClient, const void* pData = nullptr,
                                uint32_t nLength = 0);
    void ClientExitWorld(ClientHandle hClient);  // OnClientExitWorld (only when in the world)
    void RemoveClient(ClientHandle hClient);     // exit, OnRemoveClient, then the client is gone
    BaseClass* GetClientPlayer(ClientHandle hClient) const;
    // A client message to the shell's OnClientMessage (rewound; the caller
    // keeps the message) -> 0; 1 for an unknown client or message or one
    // above 1024 bytes.
    uint32_t SendFromClient(ClientHandle hClient, uint8_t nId, MessageHandle hMsg);
    uint32_t SendFromClient(ClientHandle hClient, uint8_t nId, const void* pData, uint32_t nLength);
    void SetClientLatency(ClientHandle hClient, float fSeconds);
    Vector GetClientViewPoint(ClientHandle hClient) const;

    // Every client has a link (engine/Transport.h): what the module delivers
    // to the client is posted to it, and what the client sends through it is
    // taken at the start of the next frame. Null for an unknown client.
    std::shared_ptr<ClientLink> GetClientLink(ClientHandle hClient) const;
    // A client that talks only through its link: AddClient, and the client
    // enters the world (ClientEnterWorld) at the first frame that finds a
    // level running; after a new world starts it enters again.
    ClientHandle ConnectClient(bool bLocal = true);
    // The same with the client's enter data, given to ClientEnterWorld.
    ClientHandle ConnectClient(bool bLocal, std::vector<uint8_t> enterData);
    // The objects the client's player named at the last gathering (each
    // frame asks every client in the world with a player, ENGMSG_GATHEROBJECTS
    // with room for kGatherCapacity handles); empty for an unknown client.
    static constexpr int32_t kGatherCapacity = 256;
    std::vector<ObjHandle> GatheredObjects(ClientHandle hClient) const;
    // Takes what the clients sent now, as every frame does at its start (at
    // most kClientMessagesPerFrame of each client's) -> the messages taken
    // (tests that step a handshake between frames).
    size_t ReceiveClientMessages();

    // ---- Network -------------------------------------------------------------
    struct Datagram {
        std::string m_sData, m_sAddress;
        uint16_t m_nPort = 0;
    };
    const std::vector<Datagram>& Datagrams() const;                    // what SendDatagram sent
    void SetHostAddress(const std::string& sAddress, uint16_t nPort);  // default "127.0.0.1", 27888
    // A network host (ENet over UDP, engine/Transport.h) on the address
    // (dotted or a host name) and port (0: any free one) for at most
    // nMaxClients -> 0; 1 with *pError when it cannot bind. Its peers become
    // clients with links of their own (src/NetHost.h); each frame serves it
    // at its start and sends what the frame delivered at its end.
    // SendDatagram then sends from its socket, and GetHostAddress gives the
    // bound address and port.
    uint32_t StartNetHost(const std::string& sBind, uint16_t nPort, uint32_t nMaxClients,
                          std::string* pError = nullptr);
    // Tells every peer the server is ending (ENet's disconnect), waits up to
    // half a second for them to acknowledge it, and frees the port.
    void StopNetHost();
    // A peer that acknowledges nothing for this long is timed out and its
    // client removed (applies to peers that connect from now on; 0: the
    // links' own, engine::kLinkSilenceMs).
    void SetNetTimeout(float fSeconds);
    bool HasNetHost() const;
    // A connected peer that has not sent its enter data within this many
    // seconds is dropped (0: the host's own, 5 s; tests).
    void SetNetEnterDeadline(float fSeconds);
    // How long one service of the network host may read its socket, in
    // milliseconds (0: the default); tests that count on a whole burst
    // being read in one frame on a busy machine raise it.
    void SetNetServiceBudget(int nMs);
    // How many connection places one address may hold at once (0: the
    // host's own, 4); connections from it beyond them are refused. Hosts
    // that serve many clients of one machine (the load program) raise it.
    void SetNetPeersPerAddress(uint32_t nPeers);
    // How many joining places the network host has beyond the players
    // allowed (the host's own: kSpareJoiners, 32); tests make it smaller.
    void SetNetSpareJoiners(uint32_t nSpare);
    // Moves the network host's own clock (its deadlines, waits, idle times
    // and line) on by fSeconds at once (tests).
    void AdvanceNetClock(double fSeconds);
    // Serves the network host now, as a frame does at its start (tests).
    void ServiceNetwork();
    // Waits fSeconds while serving the network host's socket (a paced
    // server's wait between frames; without a host, a sleep).
    void ServeNetworkFor(double fSeconds);

    // ---- Console ------------------------------------------------------------
    using ConsoleCommandFn = std::function<void(const std::vector<std::string>& words)>;
    void AddConsoleCommand(const std::string& sName, ConsoleCommandFn fn);
    const std::vector<std::string>& ConsoleLines() const;
    bool ConsoleHas(const std::string& sText) const;  // a line contains the text
    void ClearConsoleLines();
    void SetConsoleEcho(bool bEcho);  // also print lines to stdout
    // Hands every printed line to fn as it is printed (a host program's
    // console); null removes it.
    void SetConsoleListener(std::function<void(const std::string&)> fn);
    // Bounds the kept lines (ConsoleService::SetLineLimit; 0 keeps a limit).
    void SetConsoleLineLimit(size_t nLines, size_t nBytes = 0);

    // ---- What the module did --------------------------------------------
    // A recorder for tests, apart from the clients' links: it keeps the last
    // messages of each kind (SetCaptureLimit, default 4096; 0 records
    // nothing). Clearing it changes nothing for any client.
    const std::deque<CapturedMessage>& ClientMessages() const;
    const std::deque<CapturedMessage>& EffectMessages() const;
    const std::deque<CapturedMessage>& HostMessages() const;
    // Effect messages recorded so far, counting those the bound dropped
    // and those a clear removed: the last N of them are the newest N.
    uint64_t EffectMessagesRecorded() const;
    void ClearCaptures();
    void SetCaptureLimit(size_t nMessages);
    const std::vector<SoundRecord>& Sounds() const;
    void FinishSound(SoundHandle hSound);
    const std::vector<CSkyBox>& SkyBoxes() const;
    const std::vector<SkyObjectRecord>& SkyObjects() const;
    const std::vector<PreloadRecord>& Preloads() const;
    float GetLightRange(ObjHandle hObject) const;
    uint32_t GetObjectParam(ObjHandle hObject) const;
    float GetObjectReal(ObjHandle hObject) const;
    uint8_t GetObjectByte(ObjHandle hObject) const;
    float GetMass(ObjHandle hObject) const;
    float GetFrictionCoefficient(ObjHandle hObject) const;
    uint32_t
    GetPrecreateResult(ObjHandle hObject) const;  // what the object answered to its precreate
    std::vector<uint8_t> GetObjectEffect(ObjHandle hObject) const;  // kept effect message
    std::string GetSpriteFile(ObjHandle hObject) const;  // current sprite file (kept in saves)
    // The name of the animation the object's model plays, "" without one.
    std::string CurrentAnimationName(ObjHandle hObject) const;
    uint32_t GetKeepAwakeCount(ObjHandle hObject) const;
    size_t LiveObjectCount() const;              // not deleted
    bool ObjectExists(ObjHandle hObject) const;  // memory still there (also when marked)
    size_t TrackedRefCount() const;
    size_t OpenMessageCount() const;
    size_t TextCount() const;
    size_t ObjectListCount() const;
    // Sends an engine message to an object now (tests, e.g. GATHEROBJECTS).
    uint32_t SendEngineMessage(ObjHandle hObject, uint32_t nMsgId, void* pData, float fData);
    // Host program messages: SendToHostApp calls the handler synchronously
    // (every message is recorded, handler or not); asked without a message
    // it answers 0 while a handler is installed, else 61.
    void SetHostHandler(std::function<void(MessageHandle)> fn);

    // ---- EngineServer ---------------------------------------------------------
    uint32_t GetStartParams(void* pBuffer, uint32_t nSize) override;
    void SetWorldGravity(const Vector& vGravity) override;
    void GetWorldGravity(Vector* pOut) override;
    uint32_t GetServerModeFlags() override;
    void SetServerModeFlags(uint32_t dwFlags) override;
    uint32_t SendToHostApp(MessageHandle hMessage) override;

    ClassHandle FindClass(const char* sName) override;
    ClassHandle GetClassOf(ObjHandle hObject) override;
    bool ClassDerivesFrom(ClassHandle hClass, ClassHandle hBase) override;
    const char* GetClassName(ClassHandle hClass) override;
    const ClassRecord* GetClassRecord(ClassHandle hClass) override;

    BaseClass* SpawnObject(ClassHandle hClass, CObjectCreateRecord* pRecord) override;
    BaseClass* SpawnObjectWithProps(ClassHandle hClass, CObjectCreateRecord* pRecord,
                                    const char* sProps) override;
    void DeleteObject(ObjHandle hObject) override;
    BaseClass* ObjectOf(ObjHandle hObject) override;
    ObjHandle HandleOf(const BaseClass* pObject) override;
    const char* GetNameOf(ObjHandle hObject) override;
    ObjHandle NextActiveObject(ObjHandle hPrev) override;
    ObjHandle NextInactiveObject(ObjHandle hPrev) override;
    ObjHandle GetLevelObject() override;
    uint32_t GetLevelBounds(Vector* pMin, Vector* pMax) override;
    uint32_t SetTrackedRef(TrackedRef* pRef, ObjHandle hTarget) override;
    void WatchObject(ObjHandle hWatcher, ObjHandle hTarget) override;
    void UnwatchObject(ObjHandle hWatcher, ObjHandle hTarget) override;

    ObjListHandle ListObjectsNamed(const char* sName) override;
    ObjListHandle ListObjectsInSphere(const Vector& vCentre, float fRadius) override;
    ObjListHandle NewObjectList() override;
    void AppendToObjectList(ObjListHandle hList, ObjHandle hObject) override;
    uint32_t GetObjectListCount(ObjListHandle hList) override;
    ObjHandle GetObjectListItem(ObjListHandle hList, uint32_t nIndex) override;
    void FreeObjectList(ObjListHandle hList) override;

    uint32_t GetPosition(ObjHandle hObject, Vector* pOut) override;
    void PlaceObject(ObjHandle hObject, const Vector& vPos) override;
    void MoveObjectTo(ObjHandle hObject, const Vector& vPos) override;
    uint32_t GetOrientation(ObjHandle hObject, Rotation* pOut) override;
    void SetOrientation(ObjHandle hObject, const Rotation& rRot) override;
    void TurnObject(ObjHandle hObject, const Rotation& rRot) override;
    uint32_t GetExtents(ObjHandle hObject, Vector* pOut) override;
    void SetExtents(ObjHandle hObject, const Vector& vDims) override;
    uint32_t GetScale(ObjHandle hObject, Vector* pOut) override;
    void SetScale(ObjHandle hObject, const Vector& vScale) override;
    uint32_t GetObjFlags(ObjHandle hObject) override;
    void SetObjFlags(ObjHandle hObject, uint32_t dwFlags) override;
    uint32_t GetRenderFlags(ObjHandle hObject) override;
    void SetRenderFlags(ObjHandle hObject, uint32_t dwFlags) override;
    uint32_t GetThirdFlags(ObjHandle hObject) override;
    void SetThirdFlags(ObjHandle hObject, uint32_t dwFlags) override;
    uint32_t GetColor(ObjHandle hObject, float* r, float* g, float* b, float* a) override;
    void SetColor(ObjHandle hObject, float r, float g, float b, float a) override;
    uint32_t GetModelFiles(ObjHandle hObject, char* sModel, uint32_t nModelSize, char* sSkin,
                           uint32_t nSkinSize) override;
    uint32_t SetModelFiles(ObjHandle hObject, const char* sModel, const char* sSkin) override;
    uint32_t SetSpriteFile(ObjHandle hObject, const char* sFile, const char* sSecond) override;
    uint32_t GetActivity(ObjHandle hObject) override;
    void SetActivity(ObjHandle hObject, uint32_t nActivity) override;
    float GetIdleTimeout(ObjHandle hObject) override;
    void SetIdleTimeout(ObjHandle hObject, float fSeconds) override;
    void KeepAreaAwake(ObjHandle hObject) override;
    void SetObjectParam(ObjHandle hObject, uint32_t nValue) override;
    void SetObjectReal(ObjHandle hObject, float fValue) override;
    void SetObjectByte(ObjHandle hObject, uint8_t nValue) override;
    void SetMass(ObjHandle hObject, float fMass) override;
    void SetFrictionCoefficient(ObjHandle hObject, float fValue) override;
    void SetLightRange(ObjHandle hObject, float fRadius) override;
    void DefineSkyBox(const CSkyBox& box) override;
    void AddSkyObject(ObjHandle hObject, int32_t nIndex) override;
    void PreloadFile(uint32_t nType, const char* sFile, uint32_t nCache) override;

    int32_t FindAnimation(ObjHandle hObject, const char* sName) override;
    int32_t CurrentAnimation(ObjHandle hObject) override;
    void PlayAnimation(ObjHandle hObject, int32_t nAnim) override;
    void RestartAnimation(ObjHandle hObject) override;
    void SetAnimationLoop(ObjHandle hObject, bool bLoop) override;
    bool GetAnimationLoop(ObjHandle hObject) override;
    uint32_t AnimationStatus(ObjHandle hObject) override;
    bool GetNodePlacement(ObjHandle hObject, const char* sNode, Vector* pPos,
                          Rotation* pRot) override;

    float GetGameTime() override;
    float GetFrameSeconds() override;
    void ScheduleUpdate(ObjHandle hObject, float fSeconds) override;
    float RandomFloat(float fMin, float fMax) override;
    int32_t RandomInt(int32_t nMin, int32_t nMax) override;
    uint32_t GetMillisecondTick() override;

    MessageHandle BeginClientMessage(ClientHandle hClient, uint32_t nId) override;
    MessageHandle BeginObjectMessage(ObjHandle hSender, ObjHandle hTarget, uint32_t nId) override;
    MessageHandle BeginObjectEffectMessage(ObjHandle hObject) override;
    MessageHandle BeginPointEffectMessage(const Vector& vPos) override;
    uint32_t FinishMessage(MessageHandle hMessage) override;
    uint32_t DeliverToClient(MessageHandle hMessage, uint32_t nId, ClientHandle hClient,
                             uint32_t dwFlags) override;
    uint32_t DeliverToObject(MessageHandle hMessage, uint32_t nId, ObjHandle hSender,
                             ObjHandle hTarget, uint32_t dwFlags) override;
    void ReleaseMessage(MessageHandle hMessage) override;
    void ResetReadPos(MessageHandle hMessage) override;
    void ResetMessage(MessageHandle hMessage) override;
    uint32_t GetMessageLength(MessageHandle hMessage) override;
    uint32_t GetMessageBytesLeft(MessageHandle hMessage) override;
    uint32_t WriteByte(MessageHandle hMessage, uint8_t nValue) override;
    uint32_t WriteWord(MessageHandle hMessage, uint16_t nValue) override;
    uint32_t WriteDWord(MessageHandle hMessage, uint32_t nValue) override;
    uint32_t WriteFloat(MessageHandle hMessage, float fValue) override;
    uint32_t WriteString(MessageHandle hMessage, const char* sText) override;
    uint32_t WriteVector(MessageHandle hMessage, const Vector& v) override;
    uint32_t WriteRotation(MessageHandle hMessage, const Rotation& r) override;
    uint32_t WriteObject(MessageHandle hMessage, ObjHandle hObject) override;
    uint32_t WriteText(MessageHandle hMessage, TextHandle hText) override;
    uint32_t WriteData(MessageHandle hMessage, const void* pData, uint32_t nBytes) override;
    uint32_t WriteMessage(MessageHandle hMessage, MessageHandle hSub) override;
    uint8_t ReadByte(MessageHandle hMessage) override;
    uint16_t ReadWord(MessageHandle hMessage) override;
    uint32_t ReadDWord(MessageHandle hMessage) override;
    float ReadFloat(MessageHandle hMessage) override;
    uint32_t ReadString(MessageHandle hMessage, char* sBuffer, uint32_t nSize) override;
    void ReadVector(MessageHandle hMessage, Vector* pOut) override;
    void ReadRotation(MessageHandle hMessage, Rotation* pOut) override;
    ObjHandle ReadObject(MessageHandle hMessage) override;
    TextHandle ReadText(MessageHandle hMessage) override;
    uint32_t ReadData(MessageHandle hMessage, void* pBuffer, uint32_t nBytes) override;
    MessageHandle ReadMessage(MessageHandle hMessage) override;

    __attribute__((format(printf, 2, 3))) void ConsolePrintf(const char* sFormat, ...) override;
    void ExecConsoleCommand(const char* sCommand) override;
    void SetConsoleVar(const char* sName, const char* sValue) override;
    ConVarHandle FindConsoleVar(const char* sName) override;
    float ConsoleVarFloat(ConVarHandle hVar) override;
    const char* ConsoleVarText(ConVarHandle hVar) override;

    uint32_t ReadPropAny(const char* sName, CPropValue* pOut) override;
    uint32_t ReadPropString(const char* sName, char* sBuffer, uint32_t nSize) override;
    uint32_t ReadPropReal(const char* sName, float* pOut) override;
    uint32_t ReadPropLong(const char* sName, int32_t* pOut) override;
    uint32_t ReadPropBool(const char* sName, bool* pOut) override;
    uint32_t ReadPropVector(const char* sName, Vector* pOut) override;
    uint32_t ReadPropColor(const char* sName, Vector* pOut) override;
    uint32_t ReadPropRotation(const char* sName, Rotation* pOut) override;

    TextHandle MakeText(const char* sText) override;
    void FreeText(TextHandle hText) override;
    const char* GetText(TextHandle hText) override;
    TextHandle DuplicateText(TextHandle hText) override;
    bool TextsEqual(TextHandle hA, TextHandle hB) override;

    uint32_t StartSound(CSoundRequest* pRequest) override;
    void StopSound(SoundHandle hSound) override;
    bool SoundFinished(SoundHandle hSound) override;
    float GetSoundLength(SoundHandle hSound) override;

    uint32_t OpenResource(const char* sName, CEngineStream** ppOut) override;
    CFolderEntry* ListFolder(const char* sFolder) override;
    void FreeFolderListing(CFolderEntry* pList) override;
    uint32_t LoadLevel(const char* sWorld, uint32_t dwFlags) override;
    uint32_t StartLevel() override;

    bool TestSegment(const CSegmentTest& test, CHitResult* pOut) override;
    bool TestRay(const Vector& vFrom, const Vector& vDir, uint32_t dwFlags,
                 CHitResult* pOut) override;
    bool QueryGround(ObjHandle hObject, CGroundContact* pOut) override;

    uint32_t AttachObject(ObjHandle hParent, ObjHandle hChild, const char* sNode,
                          const Vector& vOffset, const Rotation& rRot, AttachHandle* pOut) override;
    uint32_t DetachObject(AttachHandle hAttachment) override;
    AttachHandle FindAttachmentOf(ObjHandle hParent, ObjHandle hChild) override;
    bool GetNamedPointPlacement(AttachHandle hAttachment, const char* sPoint, Vector* pPos,
                                Rotation* pRot) override;

    uint32_t WriteObjectsToStream(CEngineStream* pStream, ObjListHandle hList, void* pHeader,
                                  uint32_t dwFlags) override;
    uint32_t ReadObjectsFromStream(CEngineStream* pStream, void* pHeader, uint32_t dwFlags,
                                   char* sWhy = nullptr, size_t nWhySize = 0) override;

    uint32_t SendDatagram(const char* pData, uint32_t nLength, const char* sAddress,
                          uint16_t nPort) override;
    uint32_t GetHostAddress(char* sBuffer, uint32_t nSize, uint16_t* pPort,
                            uint32_t dwFlags) override;
    uint32_t GetPortalState(const char* sPortal) override;
    // Host side: every portal of the running level with its flags, by
    // lower-case name.
    std::vector<std::pair<std::string, uint32_t>> ListPortals() const;
    void SetPortalState(const char* sPortal, uint32_t dwFlags) override;

    ClientHandle NextClient(ClientHandle hPrev) override;
    uint32_t BindClientRecord(ClientHandle hClient, void* pRecord) override;
    void* GetClientRecord(ClientHandle hClient) override;
    uint32_t GetClientNumber(ClientHandle hClient) override;
    void SetClientState(ClientHandle hClient, uint32_t nState) override;
    uint32_t GetClientState(ClientHandle hClient) override;
    uint32_t GetClientLatency(ClientHandle hClient, float* pSeconds) override;
    uint32_t GetClientAddress(ClientHandle hClient, char* sBuffer, uint32_t nSize) override;
    // The address GetClientAddress gives (the network host sets it when a
    // client joins; tests may set one for a client of their own).
    void SetClientAddress(ClientHandle hClient, const std::string& sAddress);
    void SetClientViewPoint(ClientHandle hClient, const Vector& vPos) override;
    uint32_t DisconnectClient(ClientHandle hClient) override;
    uint32_t DisconnectStalledClient(ClientHandle hClient) override;
    uint32_t NoteJoinProgress(ClientHandle hClient, uint32_t nProgress) override;
    uint32_t GetClientLinkState(ClientHandle hClient, ClientLinkState* pLink) override;
    // How many clients the module let go with DisconnectStalledClient.
    uint64_t StalledClientsLetGo() const;
    // How many clients the module said it lets go for their failed joins
    // (NoteJoinProgress's JOINPROGRESS_FAILED).
    uint64_t FailedJoinsLetGo() const;
    uint32_t NextRestoredClient(uint32_t hPrev) override;
    uint32_t GetRestoredClientFlags(uint32_t hEntry) override;
    ObjHandle GetRestoredClientObject(uint32_t hEntry) override;

    void RotationFromDirection(Rotation* pOut, const Vector& vForward, const Vector* pUp) override;
    void RotationAxes(const Rotation& rRot, Vector* pUp, Vector* pRight, Vector* pForward) override;
    void RotationFromAngles(Rotation* pOut, float fPitch, float fYaw, float fRoll) override;
    void RotateAboutAxis(Rotation* pRot, const Vector& vAxis, float fAngle) override;
    void PitchRotation(Rotation* pRot, float fAngle) override;
    void YawRotation(Rotation* pRot, float fAngle) override;
    void RollRotation(Rotation* pRot, float fAngle) override;
    void BlendRotations(Rotation* pOut, const Rotation& rFrom, const Rotation& rTo,
                        float t) override;

    struct State;  // the engine's pieces (internal)

private:
    class UtilityImpl;
    class PhysicsImpl;
    std::unique_ptr<State> m;
    std::unique_ptr<UtilityImpl> m_Utility;
    std::unique_ptr<PhysicsImpl> m_Physics;
};

}  // namespace engine
