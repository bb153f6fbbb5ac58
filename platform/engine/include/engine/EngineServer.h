#pragma once
// The engine's server interface as the game object module sees it. The
// module receives one EngineServer through ObjectDLLSetup and reaches the
// engine only through it. Two sub-interfaces hang off it: CEngineUtility
// (messages, the word splitter, files, object kinds, matrices) and
// CEnginePhysics (motion and collision boxes).
//
// Conventions
// - Results named "-> 0" report success with 0 and a failure with a
//   non-zero code; getters with an out pointer return 0 when the object is
//   known and leave the output zeroed otherwise.
// - Inputs are const references, outputs pointers.
// - Where several names of the system refer to one operation (table-offset
//   names such as GetVector130 and descriptive ones such as GetVelocity),
//   the operation is implemented once and the other name forwards to it in
//   one line, below.
#include "engine/ClassRecord.h"
#include "engine/EngineRecords.h"
#include "engine/EngineTypes.h"

#include <cstdarg>
#include <cstdint>

// A file stream from the resources or the disk.
class CEngineStream {
public:
    virtual uint32_t Length() = 0;
    virtual uint32_t Tell() = 0;
    virtual uint32_t Seek(uint32_t nPos) = 0;                        // -> 0
    virtual uint32_t Read(void* pBuffer, uint32_t nBytes) = 0;       // bytes read
    virtual uint32_t Write(const void* pData, uint32_t nBytes) = 0;  // bytes written
    virtual void Release() = 0;                                      // closes and frees the stream

protected:
    virtual ~CEngineStream() = default;
};

class CEngineUtility {
public:
    // A stand-alone message of the given capacity in bytes -> 0. Released
    // with EngineServer::ReleaseMessage.
    virtual uint32_t NewMessage(MessageHandle* pOut, uint32_t nSize) = 0;
    // Next statement of pList->m_pInput (see CWordList) -> SPLIT_OK while a
    // statement was produced. ';' separates statements outside groups;
    // blanks separate words; a parenthesised group (nested) or a
    // double-quoted text is one word with its outer delimiters removed; at
    // most 64 words (further words are dropped); empty statements are skipped.
    virtual uint32_t SplitWords(CWordList* pList) = 0;
    virtual int16_t GetObjectType(ObjHandle hObject) = 0;  // OBJTYPE_*; OBJTYPE_PLAIN when unknown
    virtual void RotationToMatrix(const Rotation& rRot, CMatrix* pOut) = 0;
    // Half-size box of one animation of the object's model -> 0 when it exists.
    virtual uint32_t GetAnimationBox(ObjHandle hObject, int32_t nAnim, Vector* pOut) = 0;
    // A disk file (path mapped, see OpenResource); modes "rb", "wb", "ab", "r+b" -> 0.
    // Writing makes the file's missing folders.
    virtual uint32_t OpenDiskFile(const char* sName, const char* sMode, CEngineStream** ppOut) = 0;
    // What lies at a point: CONTENTS_SOLID inside static world geometry,
    // CONTENTS_OPEN elsewhere inside the world bounds, 0 outside them.
    virtual uint32_t PointQuery(const Vector& vPos) = 0;
    // Removes a disk file -> 0; non-zero when there was none or it stayed.
    virtual uint32_t RemoveDiskFile(const char* sName) = 0;
    // Renames a disk file, replacing the target -> 0.
    virtual uint32_t RenameDiskFile(const char* sFrom, const char* sTo) = 0;
    // Writes the bytes as the whole disk file, in place of the old one
    // (making its missing folders) -> 0 when every byte reached the disk.
    // They go to a temporary file beside it first: every write, the flush
    // to the disk and the close are checked before it is renamed over the
    // old file. Otherwise non-zero, with the file and the reason on the
    // console; the old file is then as it was and no temporary file is left.
    virtual uint32_t WriteDiskFile(const char* sName, const void* pData, uint32_t nBytes) = 0;
    // Checks an object stream from the stream's position to its end as
    // ReadObjectsFromStream would, creating nothing; the position is kept
    // -> 0 when it would be read. With phClientClass, a stream that would be
    // read also gives the class of the object its first client entry marked
    // as the local client's player (flag bit 0) names: the object that entry
    // restores as the local client's player; 0 when there is no such entry
    // or it names none. With sWhy, a stream that would not be read leaves
    // there (cut to nWhySize, ended by a zero) why, as the console says it.
    virtual uint32_t CheckObjectStream(CEngineStream* pStream, ClassHandle* phClientClass,
                                       char* sWhy = nullptr, size_t nWhySize = 0) = 0;

protected:
    virtual ~CEngineUtility() = default;
};

class CEnginePhysics {
public:
    // A hold applied to the object's motion (100000 = held still, 0 = free);
    // stored and reported (GetMotionValue).
    virtual void SetMotionValue(ObjHandle hObject, float fValue) = 0;
    virtual float GetMotionValue(ObjHandle hObject) = 0;
    // The velocity the engine integrates each frame (shared with
    // EngineServer::GetVelocity / SetVelocity).
    virtual uint32_t GetMotionVelocity(ObjHandle hObject, Vector* pOut) = 0;
    virtual void SetMotionVelocity(ObjHandle hObject, const Vector& vVelocity) = 0;
    virtual void SetMotionAcceleration(ObjHandle hObject, const Vector& vAccel) = 0;
    virtual uint32_t GetMotionAcceleration(ObjHandle hObject, Vector* pOut) = 0;
    // A push delivered to the object (a velocity change, units per second).
    // The pushes delivered within one frame add up; a new frame starts from
    // none. Nothing is moved by it: the receiver decides what the push does.
    virtual void AddDeliveredPush(ObjHandle hObject, const Vector& vPush) = 0;
    // The pushes delivered to the object this frame, summed, in the engine's
    // push unit of a thousandth of a unit per second (0.001 times it is the
    // velocity they give); none delivered gives 0, 0, 0 -> 0.
    virtual uint32_t GetDeliveredPush(ObjHandle hObject, Vector* pOut) = 0;
    // Displacement of the object's motion over the given seconds (velocity,
    // acceleration, what the containers added to it at their last pass and,
    // with OBJFLAG_GRAVITY, the world gravity); the object itself is not
    // moved -> 0.
    virtual uint32_t StepMotion(ObjHandle hObject, float fSeconds, Vector* pDisplacement) = 0;
    // The vector the player reports to its client; the stand-in gives the
    // motion velocity.
    virtual uint32_t GetPhysicsVector(ObjHandle hObject, Vector* pOut) = 0;
    // The collision box (half sizes), the same box as EngineServer::GetExtents.
    virtual uint32_t GetCollisionExtents(ObjHandle hObject, Vector* pOut) = 0;
    // Offers a new box -> 0 accepted; non-zero refused (unknown object, a
    // negative size, or a solid object whose new box would overlap static
    // world geometry). nFlags is recorded.
    virtual uint32_t SetCollisionExtents(ObjHandle hObject, const Vector& vDims,
                                         uint32_t nFlags) = 0;

    // What the object stands on (as EngineServer::QueryGround) -> true when standing.
    virtual bool GetGroundContact(ObjHandle hObject, CGroundContact* pOut) = 0;

protected:
    virtual ~CEnginePhysics() = default;
};

class EngineServer {
public:
    CEngineUtility* Utility() const { return m_pUtility; }
    CEnginePhysics* Physics() const { return m_pPhysics; }

    // ---- Start, server mode, world values, host program -------------------
    // Copies the start block into the buffer -> bytes copied (0 = no start data).
    virtual uint32_t GetStartParams(void* pBuffer, uint32_t nSize) = 0;
    virtual void SetWorldGravity(const Vector& vGravity) = 0;
    virtual void GetWorldGravity(Vector* pOut) = 0;
    virtual uint32_t GetServerModeFlags() = 0;
    virtual void SetServerModeFlags(uint32_t dwFlags) = 0;
    // Hands a message to the host program's handler (synchronously) and
    // keeps a copy -> 0; 61 for a null message.
    virtual uint32_t SendToHostApp(MessageHandle hMessage) = 0;

    // ---- Classes ----------------------------------------------------------
    virtual ClassHandle FindClass(const char* sName) = 0;  // exact, case-sensitive
    virtual ClassHandle GetClassOf(ObjHandle hObject) = 0;
    virtual bool ClassDerivesFrom(ClassHandle hClass,
                                  ClassHandle hBase) = 0;      // a class derives from itself
    virtual const char* GetClassName(ClassHandle hClass) = 0;  // "" when unknown
    virtual const ClassRecord* GetClassRecord(ClassHandle hClass) = 0;

    // ---- Objects ----------------------------------------------------------
    // Creates an object: precreate (fData 0.0) with the caller's record, the
    // engine object from the record, then its first update (pData = the
    // record) before returning. Null when the class is unknown or refuses.
    virtual BaseClass* SpawnObject(ClassHandle hClass, CObjectCreateRecord* pRecord) = 0;
    // The same with level properties from a text "Name value;Name value"
    // (precreate fData 2.0).
    virtual BaseClass* SpawnObjectWithProps(ClassHandle hClass, CObjectCreateRecord* pRecord,
                                            const char* sProps) = 0;
    // Marks the object; it is destroyed when control returns to the engine.
    // From now on ObjectOf, lists and iteration no longer return it.
    virtual void DeleteObject(ObjHandle hObject) = 0;
    virtual BaseClass* ObjectOf(ObjHandle hObject) = 0;  // null for none or deleted
    virtual ObjHandle HandleOf(const BaseClass* pObject) = 0;
    virtual const char* GetNameOf(ObjHandle hObject) = 0;  // "" for none
    // Engine order (creation order). Start with 0; 0 ends.
    virtual ObjHandle NextActiveObject(ObjHandle hPrev) = 0;
    virtual ObjHandle NextInactiveObject(ObjHandle hPrev) = 0;
    virtual ObjHandle GetLevelObject() = 0;  // 0 when no level runs
    virtual uint32_t GetLevelBounds(Vector* pMin, Vector* pMax) = 0;
    // Establishes (target != 0) or breaks (target 0, m_hTarget cleared) a
    // tracked reference -> 0. Refused for a null record or a target that is
    // not a live object.
    virtual uint32_t SetTrackedRef(TrackedRef* pRef, ObjHandle hTarget) = 0;
    // The watcher gets ENGMSG_WATCHEDGONE when the target is destroyed.
    virtual void WatchObject(ObjHandle hWatcher, ObjHandle hTarget) = 0;
    virtual void UnwatchObject(ObjHandle hWatcher, ObjHandle hTarget) = 0;

    // ---- Object lists (engine order) --------------------------------------
    virtual ObjListHandle
    ListObjectsNamed(const char* sName) = 0;  // exact, case-sensitive; never 0
    // Objects whose box reaches into the sphere (closest-point test).
    virtual ObjListHandle ListObjectsInSphere(const Vector& vCentre, float fRadius) = 0;
    virtual ObjListHandle NewObjectList() = 0;
    virtual void AppendToObjectList(ObjListHandle hList, ObjHandle hObject) = 0;  // at the head
    virtual uint32_t GetObjectListCount(ObjListHandle hList) = 0;
    virtual ObjHandle GetObjectListItem(ObjListHandle hList, uint32_t nIndex) = 0;
    virtual void FreeObjectList(ObjListHandle hList) = 0;

    // ---- Object state -----------------------------------------------------
    virtual uint32_t GetPosition(ObjHandle hObject, Vector* pOut) = 0;
    virtual void PlaceObject(ObjHandle hObject, const Vector& vPos) = 0;  // teleport
    void PositionOp1E4(ObjHandle hObject, const Vector& vPos) { PlaceObject(hObject, vPos); }
    // Moves with collision: a solid object stops before static world
    // geometry and other solid objects; a world-solid object whose move ends
    // under a ramp it started on (or above) ends on the ramp; read the
    // position afterwards.
    virtual void MoveObjectTo(ObjHandle hObject, const Vector& vPos) = 0;
    virtual uint32_t GetOrientation(ObjHandle hObject, Rotation* pOut) = 0;
    virtual void SetOrientation(ObjHandle hObject, const Rotation& rRot) = 0;
    // Turns with collision: a world model's box turns with it (in steps of
    // at most 5 degrees) and pushes the solid objects it meets; at the first
    // step where one cannot make way the turn ends there (the next turn
    // tries again). Other objects turn as with SetOrientation.
    virtual void TurnObject(ObjHandle hObject, const Rotation& rRot) = 0;
    virtual uint32_t GetExtents(ObjHandle hObject, Vector* pOut) = 0;  // half sizes
    // An object made from a brush (world model or volume) keeps the brush's
    // box when given zero extents.
    virtual void SetExtents(ObjHandle hObject, const Vector& vDims) = 0;
    void SetExtents12C(ObjHandle hObject, const Vector& vDims)
    {
        m_pPhysics->SetCollisionExtents(hObject, vDims, 1);
    }
    uint32_t SetCollisionExtents(ObjHandle hObject, const Vector& vDims, uint32_t nFlags)
    {
        return m_pPhysics->SetCollisionExtents(hObject, vDims, nFlags);
    }
    virtual uint32_t GetScale(ObjHandle hObject, Vector* pOut) = 0;
    virtual void SetScale(ObjHandle hObject, const Vector& vScale) = 0;
    virtual uint32_t GetObjFlags(ObjHandle hObject) = 0;
    virtual void SetObjFlags(ObjHandle hObject, uint32_t dwFlags) = 0;
    virtual uint32_t GetRenderFlags(ObjHandle hObject) = 0;
    virtual void SetRenderFlags(ObjHandle hObject, uint32_t dwFlags) = 0;
    virtual uint32_t GetThirdFlags(ObjHandle hObject) = 0;
    virtual void SetThirdFlags(ObjHandle hObject, uint32_t dwFlags) = 0;
    virtual uint32_t GetColor(ObjHandle hObject, float* r, float* g, float* b, float* a) = 0;
    virtual void SetColor(ObjHandle hObject, float r, float g, float b, float a) = 0;
    // Current model and skin file names, cut to the buffers and terminated.
    virtual uint32_t GetModelFiles(ObjHandle hObject, char* sModel, uint32_t nModelSize,
                                   char* sSkin, uint32_t nSkinSize) = 0;
    virtual uint32_t SetModelFiles(ObjHandle hObject, const char* sModel, const char* sSkin) = 0;
    virtual uint32_t SetSpriteFile(ObjHandle hObject, const char* sFile, const char* sSecond) = 0;
    virtual uint32_t GetActivity(ObjHandle hObject) = 0;
    virtual void SetActivity(ObjHandle hObject, uint32_t nActivity) = 0;
    virtual float GetIdleTimeout(ObjHandle hObject) = 0;
    virtual void SetIdleTimeout(ObjHandle hObject, float fSeconds) = 0;
    virtual void KeepAreaAwake(ObjHandle hObject) = 0;  // recorded (count and last time)
    // Opaque per-object values that the engine stores and reports.
    virtual void SetObjectParam(ObjHandle hObject, uint32_t nValue) = 0;
    void ObjectOp108(ObjHandle hObject, uint32_t nValue) { SetObjectParam(hObject, nValue); }
    virtual void SetObjectReal(ObjHandle hObject, float fValue) = 0;
    void ObjectOp20C(ObjHandle hObject, float fValue) { SetObjectReal(hObject, fValue); }
    virtual void SetObjectByte(ObjHandle hObject, uint8_t nValue) = 0;
    virtual void SetMass(ObjHandle hObject, float fMass) = 0;
    void ObjectOp100(ObjHandle hObject, float fMass) { SetMass(hObject, fMass); }
    // Friction that makes a slide fade out (0 = none): on the ground the
    // velocity along it shrinks by exp(-value x seconds).
    virtual void SetFrictionCoefficient(ObjHandle hObject, float fValue) = 0;
    void ObjectOp10C(ObjHandle hObject, float fValue) { SetFrictionCoefficient(hObject, fValue); }
    // Velocity and acceleration (the physics sub-interface's motion values).
    uint32_t GetVelocity(ObjHandle hObject, Vector* pOut)
    {
        return m_pPhysics->GetMotionVelocity(hObject, pOut);
    }
    void SetVelocity(ObjHandle hObject, const Vector& v)
    {
        m_pPhysics->SetMotionVelocity(hObject, v);
    }
    void SetAcceleration(ObjHandle hObject, const Vector& v)
    {
        m_pPhysics->SetMotionAcceleration(hObject, v);
    }
    uint32_t GetVector130(ObjHandle hObject, Vector* pOut) { return GetVelocity(hObject, pOut); }
    void SetVector134(ObjHandle hObject, const Vector& v) { SetVelocity(hObject, v); }
    uint32_t GetAcceleration(ObjHandle hObject, Vector* pOut)
    {
        return m_pPhysics->GetMotionAcceleration(hObject, pOut);
    }
    void AddDeliveredPush(ObjHandle hObject, const Vector& vPush)
    {
        m_pPhysics->AddDeliveredPush(hObject, vPush);
    }
    uint32_t GetDeliveredPush(ObjHandle hObject, Vector* pOut)
    {
        return m_pPhysics->GetDeliveredPush(hObject, pOut);
    }
    uint32_t GetVector13C(ObjHandle hObject, Vector* pOut) { return GetDeliveredPush(hObject, pOut); }
    // Light range, sky, preloading: recorded.
    virtual void SetLightRange(ObjHandle hObject, float fRadius) = 0;
    virtual void DefineSkyBox(const CSkyBox& box) = 0;
    virtual void AddSkyObject(ObjHandle hObject, int32_t nIndex) = 0;
    virtual void PreloadFile(uint32_t nType, const char* sFile, uint32_t nCache) = 0;

    // ---- Models and animation (model description files) ------------------
    virtual int32_t FindAnimation(ObjHandle hObject, const char* sName) = 0;  // -1 when missing
    virtual int32_t CurrentAnimation(ObjHandle hObject) = 0;                  // -1 none
    // Starts an animation (its loop flag from the model; SetAnimationLoop
    // afterwards overrides it). Playing the animation that plays already
    // and has not finished changes nothing.
    virtual void PlayAnimation(ObjHandle hObject, int32_t nAnim) = 0;
    virtual void RestartAnimation(ObjHandle hObject) = 0;
    virtual void SetAnimationLoop(ObjHandle hObject, bool bLoop) = 0;
    virtual bool GetAnimationLoop(ObjHandle hObject) = 0;
    virtual uint32_t
    AnimationStatus(ObjHandle hObject) = 0;  // bit 0: the current animation finished
    uint32_t GetAnimationExtents(ObjHandle hObject, int32_t nAnim, Vector* pOut)
    {
        return m_pUtility->GetAnimationBox(hObject, nAnim, pOut);
    }
    // Placement of a model node in the world -> true when the model has it;
    // otherwise the object's own position and rotation are given.
    virtual bool GetNodePlacement(ObjHandle hObject, const char* sNode, Vector* pPos,
                                  Rotation* pRot) = 0;

    // ---- Time and updates -------------------------------------------------
    virtual float GetGameTime() = 0;      // seconds since the level started
    virtual float GetFrameSeconds() = 0;  // length of the current frame
    // One ENGMSG_UPDATE after the given seconds (0.001 = next frame, 0 =
    // none); a new call replaces the pending one.
    virtual void ScheduleUpdate(ObjHandle hObject, float fSeconds) = 0;
    // The engine's own generator: its draws leave the module's rand() alone.
    virtual float RandomFloat(float fMin, float fMax) = 0;
    virtual int32_t RandomInt(int32_t nMin, int32_t nMax) = 0;  // inclusive
    // The system's millisecond tick as the engine keeps it: it advances with
    // every frame by the frame's length, never with the host's clock, and
    // wraps at 32 bits.
    virtual uint32_t GetMillisecondTick() = 0;

    // ---- Messages ---------------------------------------------------------
    // Writers fill the message in call order; FinishMessage sends and
    // releases it. Object messages are delivered synchronously inside
    // FinishMessage / DeliverToObject; handlers may send further messages.
    // Messages to deleted (or unknown) objects are not delivered.
    virtual MessageHandle BeginClientMessage(ClientHandle hClient,
                                             uint32_t nId) = 0;  // client 0 = all
    virtual MessageHandle BeginObjectMessage(ObjHandle hSender, ObjHandle hTarget,
                                             uint32_t nId) = 0;
    virtual MessageHandle BeginObjectEffectMessage(ObjHandle hObject) = 0;  // kept with the object
    virtual MessageHandle BeginPointEffectMessage(const Vector& vPos) = 0;
    virtual uint32_t FinishMessage(MessageHandle hMessage) = 0;  // -> 0 delivered
    virtual uint32_t DeliverToClient(MessageHandle hMessage, uint32_t nId, ClientHandle hClient,
                                     uint32_t dwFlags) = 0;
    virtual uint32_t DeliverToObject(MessageHandle hMessage, uint32_t nId, ObjHandle hSender,
                                     ObjHandle hTarget, uint32_t dwFlags) = 0;
    virtual void ReleaseMessage(MessageHandle hMessage) = 0;
    // One cursor serves reads and writes: after ResetReadPos a write
    // overwrites in place and later readers see the new value. Writes that
    // do not fit are refused whole (-> non-zero). Reads past the end give
    // zero values and never read outside the message.
    virtual void ResetReadPos(MessageHandle hMessage) = 0;
    virtual void ResetMessage(MessageHandle hMessage) = 0;  // empty again
    virtual uint32_t GetMessageLength(MessageHandle hMessage) = 0;
    virtual uint32_t GetMessageBytesLeft(MessageHandle hMessage) = 0;
    virtual uint32_t WriteByte(MessageHandle hMessage, uint8_t nValue) = 0;
    virtual uint32_t WriteWord(MessageHandle hMessage, uint16_t nValue) = 0;
    virtual uint32_t WriteDWord(MessageHandle hMessage, uint32_t nValue) = 0;
    virtual uint32_t WriteFloat(MessageHandle hMessage, float fValue) = 0;
    virtual uint32_t WriteString(MessageHandle hMessage, const char* sText) = 0;
    virtual uint32_t WriteVector(MessageHandle hMessage, const Vector& v) = 0;
    uint32_t WriteAltVector(MessageHandle hMessage, const Vector& v)
    {
        return WriteVector(hMessage, v);
    }
    uint32_t WriteEffectVector(MessageHandle hMessage, const Vector& v)
    {
        return WriteVector(hMessage, v);
    }
    uint32_t WriteVector1C(MessageHandle hMessage, const Vector& v)
    {
        return WriteVector(hMessage, v);
    }
    virtual uint32_t WriteRotation(MessageHandle hMessage, const Rotation& r) = 0;
    virtual uint32_t WriteObject(MessageHandle hMessage, ObjHandle hObject) = 0;
    uint32_t WriteObjectRef(MessageHandle hMessage, ObjHandle hObject)
    {
        return WriteObject(hMessage, hObject);
    }
    virtual uint32_t WriteText(MessageHandle hMessage,
                               TextHandle hText) = 0;  // the text's characters
    virtual uint32_t WriteData(MessageHandle hMessage, const void* pData, uint32_t nBytes) = 0;
    virtual uint32_t WriteMessage(MessageHandle hMessage,
                                  MessageHandle hSub) = 0;  // length + bytes
    virtual uint8_t ReadByte(MessageHandle hMessage) = 0;
    virtual uint16_t ReadWord(MessageHandle hMessage) = 0;
    virtual uint32_t ReadDWord(MessageHandle hMessage) = 0;
    virtual float ReadFloat(MessageHandle hMessage) = 0;
    // Cuts to nSize - 1 characters and terminates; the whole string is
    // consumed. -> characters stored.
    virtual uint32_t ReadString(MessageHandle hMessage, char* sBuffer, uint32_t nSize) = 0;
    virtual void ReadVector(MessageHandle hMessage, Vector* pOut) = 0;
    void ReadAltVector(MessageHandle hMessage, Vector* pOut) { ReadVector(hMessage, pOut); }
    virtual void ReadRotation(MessageHandle hMessage, Rotation* pOut) = 0;
    virtual ObjHandle ReadObject(MessageHandle hMessage) = 0;
    ObjHandle ReadObjectRef(MessageHandle hMessage) { return ReadObject(hMessage); }
    virtual TextHandle ReadText(MessageHandle hMessage) = 0;  // a new text (FreeText it)
    // -> bytes read; the rest of the buffer is zero-filled.
    virtual uint32_t ReadData(MessageHandle hMessage, void* pBuffer, uint32_t nBytes) = 0;
    virtual MessageHandle
    ReadMessage(MessageHandle hMessage) = 0;  // a new message (release it); 0 when absent

    // ---- Console ----------------------------------------------------------
    __attribute__((format(printf, 2, 3))) virtual void ConsolePrintf(const char* sFormat, ...) = 0;
    virtual void ExecConsoleCommand(const char* sCommand) = 0;
    virtual void SetConsoleVar(const char* sName,
                               const char* sValue) = 0;          // creates it when missing
    virtual ConVarHandle FindConsoleVar(const char* sName) = 0;  // 0 = unset
    virtual float ConsoleVarFloat(ConVarHandle hVar) = 0;
    virtual const char* ConsoleVarText(ConVarHandle hVar) = 0;  // "" for 0

    // ---- Level properties of the object being created ---------------------
    // Readable only during its ENGMSG_PRECREATE with fData 1.0 or 2.0; every
    // reader -> 0 when found, non-zero otherwise (output zeroed / emptied).
    virtual uint32_t ReadPropAny(const char* sName, CPropValue* pOut) = 0;
    virtual uint32_t ReadPropString(const char* sName, char* sBuffer, uint32_t nSize) = 0;
    virtual uint32_t ReadPropReal(const char* sName, float* pOut) = 0;
    virtual uint32_t ReadPropLong(const char* sName, int32_t* pOut) = 0;
    virtual uint32_t ReadPropBool(const char* sName, bool* pOut) = 0;
    virtual uint32_t ReadPropVector(const char* sName, Vector* pOut) = 0;
    virtual uint32_t ReadPropColor(const char* sName, Vector* pOut) = 0;
    virtual uint32_t ReadPropRotation(const char* sName, Rotation* pOut) = 0;

    // ---- Texts ------------------------------------------------------------
    virtual TextHandle MakeText(const char* sText) = 0;  // also for ""
    virtual void FreeText(TextHandle hText) = 0;
    virtual const char* GetText(TextHandle hText) = 0;  // "" for 0 or unknown
    virtual TextHandle DuplicateText(TextHandle hText) = 0;
    virtual bool TextsEqual(TextHandle hA, TextHandle hB) = 0;  // exact

    // ---- Sounds (requests are kept; tests can end them) --------------------
    // -> 0 started (handle written into the request with SOUNDREQ_GETHANDLE).
    virtual uint32_t StartSound(CSoundRequest* pRequest) = 0;
    virtual void StopSound(SoundHandle hSound) = 0;
    void StopLoopedSound(SoundHandle hSound) { StopSound(hSound); }
    virtual bool SoundFinished(SoundHandle hSound) = 0;    // also true for unknown handles
    virtual float GetSoundLength(SoundHandle hSound) = 0;  // seconds, 0 when unknown

    // ---- Files and levels -------------------------------------------------
    // Paths may use '\\' or '/'; each component is matched without regard
    // to case. Resources are searched in the folders given to the engine.
    virtual uint32_t OpenResource(const char* sName, CEngineStream** ppOut) = 0;  // -> 0
    virtual CFolderEntry* ListFolder(const char* sFolder) = 0;  // null when missing
    virtual void FreeFolderListing(CFolderEntry* pList) = 0;
    // Loads "<world>.dat": PreStartWorld, the level's objects (precreate
    // 1.0), PostStartWorld. Flag LOADLEVEL_NOOBJECTS skips the objects (a
    // saved game restores them). -> 0.
    virtual uint32_t LoadLevel(const char* sWorld, uint32_t dwFlags) = 0;
    // Sends the level objects' first updates (if not yet sent) and runs
    // frames from now on -> 0.
    virtual uint32_t StartLevel() = 0;

    // ---- Rotation mathematics ---------------------------------------------
    // Facing along the direction; up (0,1,0) when none is given.
    virtual void RotationFromDirection(Rotation* pOut, const Vector& vForward,
                                       const Vector* pUp) = 0;
    virtual void RotationAxes(const Rotation& rRot, Vector* pUp, Vector* pRight,
                              Vector* pForward) = 0;
    // Yaw about y, then pitch about x, then roll about z (radians).
    virtual void RotationFromAngles(Rotation* pOut, float fPitch, float fYaw, float fRoll) = 0;
    virtual void RotateAboutAxis(Rotation* pRot, const Vector& vAxis, float fAngle) = 0;
    virtual void PitchRotation(Rotation* pRot,
                               float fAngle) = 0;                // about the rotation's right axis
    virtual void YawRotation(Rotation* pRot, float fAngle) = 0;  // about the world's vertical
    virtual void RollRotation(Rotation* pRot,
                              float fAngle) = 0;  // about the rotation's forward axis
    virtual void BlendRotations(Rotation* pOut, const Rotation& rFrom, const Rotation& rTo,
                                float t) = 0;
    void RotationMatrix(const Rotation& rRot, CMatrix* pOut)
    {
        m_pUtility->RotationToMatrix(rRot, pOut);
    }

    // ---- Word splitter ----------------------------------------------------
    uint32_t SplitScriptStatement(CWordList* pList) { return m_pUtility->SplitWords(pList); }

    // ---- Clients ------------------------------------------------------------
    virtual ClientHandle NextClient(ClientHandle hPrev) = 0;  // 0 starts and ends; order of joining
    virtual uint32_t BindClientRecord(ClientHandle hClient,
                                      void* pRecord) = 0;  // -> 0; null clears
    virtual void* GetClientRecord(ClientHandle hClient) = 0;
    virtual uint32_t
    GetClientNumber(ClientHandle hClient) = 0;  // 1, 2, ... fixed per client; 0 unknown
    // The stored state; bit 0 of GetClientState always tells whether the
    // client is local.
    virtual void SetClientState(ClientHandle hClient, uint32_t nState) = 0;
    virtual uint32_t GetClientState(ClientHandle hClient) = 0;
    virtual uint32_t GetClientLatency(ClientHandle hClient, float* pSeconds) = 0;  // -> 0
    // The network address (dotted, without the port) a client joined from,
    // written with its terminator -> 0; 1 ("" written) for a client that did
    // not come over the network, or an unknown one.
    virtual uint32_t GetClientAddress(ClientHandle hClient, char* sBuffer, uint32_t nSize) = 0;
    virtual void SetClientViewPoint(ClientHandle hClient, const Vector& vPos) = 0;
    // Lets the client go: once the engine's outermost call into the module
    // has returned (a frame, the client messages taken) the client leaves
    // the world and is removed (OnRemoveClient); what was delivered to it
    // before still reaches it, then its connection ends. -> 0; 1 for an
    // unknown client.
    virtual uint32_t DisconnectClient(ClientHandle hClient) = 0;
    // The same for a client let go because its join made no progress (a step
    // left unanswered, joins that kept failing): a network client's address
    // then waits a cool-down before it may hold a player's place again.
    virtual uint32_t DisconnectStalledClient(ClientHandle hClient) = 0;
    // The module's word on a network client's join, which the host's places
    // go by: JOINPROGRESS_ANSWERED when the client answered a join step (also
    // its world entry, which starts the join, and every frame its join waits
    // on the server, as in line for a slot with nothing owed), and
    // JOINPROGRESS_DONE when the join is about to end, before the player is
    // placed (a player holds its place by playing). A join holds no player's
    // place: a client marked joining stands in a joining place, and its
    // JOINPROGRESS_DONE takes a player's place, or, with every player's
    // place taken, is answered JOINPROGRESS_WAIT for a few seconds (a place
    // about to come free is its) and then JOINPROGRESS_REFUSED: the engine
    // then lets the client go told the server is full, and the module ends
    // the join without putting the player in the game. The free places go
    // by turn (an address takes its turn at its first let-in or refusal):
    // a JOINPROGRESS_DONE that finds them claimed by joiners and addresses
    // in the line of older turns (a claim lasts an honest join's time of a
    // free place) is answered JOINPROGRESS_WAIT, and the module asks again
    // at the next frame (a failed join's JOINPROGRESS_RESTARTED takes a new
    // turn behind the others). While the joining places are taken and another joiner's
    // enter data comes, a client marked joining whose last mark is
    // kJoinIdleSeconds old gives its joining place to it and is let go as
    // making no progress (as DisconnectStalledClient). A client never marked
    // is a player. -> 0; JOINPROGRESS_REFUSED; JOINPROGRESS_WAIT; 1 for an
    // unknown client or word (a client of no network host: it always has
    // its place).
    virtual uint32_t NoteJoinProgress(ClientHandle hClient, uint32_t nProgress) = 0;
    // What the host sees of a network client's link (ClientLinkState): its
    // round trip as ENet measures it. The far side can make it look longer
    // (it holds back its acknowledgements), so a caller that acts on it
    // bounds it itself; the game module does not call it. -> 0; 1 (*pLink
    // zeroed) for a client that did not come over the network or an unknown
    // one.
    virtual uint32_t GetClientLinkState(ClientHandle hClient, ClientLinkState* pLink) = 0;
    // Clients restored from a saved game (filled by the save piece).
    virtual uint32_t NextRestoredClient(uint32_t hPrev) = 0;  // 0 starts and ends
    virtual uint32_t GetRestoredClientFlags(uint32_t hEntry) = 0;
    virtual ObjHandle GetRestoredClientObject(uint32_t hEntry) = 0;

    // ---- Rays, segments and the ground ------------------------------------
    // Static world geometry is always hit (hit object = the level object).
    // Objects are hit with INTERSECT_OBJECTS; INTERSECT_SOLIDONLY skips those
    // that are neither OBJFLAG_OBJECTSOLID nor OBJFLAG_RAYHIT. Objects whose
    // box holds the start point, the level object and objects the filter
    // refuses are passed through. -> true when something was hit (nearest).
    virtual bool TestSegment(const CSegmentTest& test, CHitResult* pOut) = 0;
    // The same along a direction, up to the far side of the world.
    virtual bool TestRay(const Vector& vFrom, const Vector& vDir, uint32_t dwFlags,
                         CHitResult* pOut) = 0;
    // What the object stands on: a static box or a solid object whose top
    // lies at most 1 unit below the object's box and under it (normal
    // (0, 1, 0)), or a ramp whose plane lies within 1 unit of the box's
    // bottom centre (the ramp's normal); the highest surface wins -> true
    // when standing.
    virtual bool QueryGround(ObjHandle hObject, CGroundContact* pOut) = 0;

    // ---- Attachments ----------------------------------------------------------
    // Attaches the child to a node of the parent's model (null or "" = the
    // parent's origin) with an offset in the parent's frame and a rotation
    // -> 0 (*pOut = a new handle, never reused); non-zero (*pOut = 0) for an
    // unknown or deleted object, child == parent, a node the model lacks, or
    // an attachment that would make a loop. The child is placed at once and
    // follows: whenever the parent is placed, moved or turned, and every
    // frame. An attachment ends by itself when its parent or child is
    // destroyed (before any ENGMSG_WATCHEDGONE of that destruction).
    virtual uint32_t AttachObject(ObjHandle hParent, ObjHandle hChild, const char* sNode,
                                  const Vector& vOffset, const Rotation& rRot,
                                  AttachHandle* pOut) = 0;
    virtual uint32_t
    DetachObject(AttachHandle hAttachment) = 0;  // -> 0; the child stays where it is
    virtual AttachHandle FindAttachmentOf(ObjHandle hParent, ObjHandle hChild) = 0;  // 0 = none
    // A named point of the attached child's model, in the world -> true when the model has it.
    virtual bool GetNamedPointPlacement(AttachHandle hAttachment, const char* sPoint, Vector* pPos,
                                        Rotation* pRot) = 0;

    // ---- Saves ----------------------------------------------------------------
    // Writes the listed objects to the stream: for each its class and engine
    // state, then its own data (ENGMSG_SAVESIZE: the room reserved, which the
    // data grows past up to 16 MiB; ENGMSG_SAVE with the writer and fData =
    // the flags). Object handles written with WriteObject are remembered so
    // that a restore can map them. pHeader is not used by the stand-in. -> 0;
    // non-zero when an object's data took more than 16 MiB, or held a float,
    // vector or rotation that is not finite (the console names the object).
    virtual uint32_t WriteObjectsToStream(CEngineStream* pStream, ObjListHandle hList,
                                          void* pHeader, uint32_t dwFlags) = 0;
    // Recreates the objects of the stream, each with ENGMSG_PRECREATE (fData
    // 0.0, the saved record), ENGMSG_LOAD (a reader, fData = the flags) and
    // ENGMSG_FIRSTUPDATE (fData 3.0), after all of them exist; saved handles
    // are mapped to the new objects (0 for objects not in the stream). With
    // flag 1 (a saved game) the game clock and the restored clients are
    // taken from the stream. A damaged stream creates nothing. -> 0;
    // non-zero for a damaged stream or when an object refused its record
    // (ENGMSG_LOAD answered non-zero), read past its end or read a float,
    // vector or rotation that is not finite from it: then nothing made from
    // the stream stays.
    // With sWhy, a refusal leaves there (cut to nWhySize, ended by a zero)
    // its first reason, as the console says it.
    virtual uint32_t ReadObjectsFromStream(CEngineStream* pStream, void* pHeader, uint32_t dwFlags,
                                           char* sWhy = nullptr, size_t nWhySize = 0) = 0;

    // ---- Network and portals ------------------------------------------------
    // One datagram to a host name or address text and port (kept by the
    // stand-in) -> 0.
    virtual uint32_t SendDatagram(const char* pData, uint32_t nLength, const char* sAddress,
                                  uint16_t nPort) = 0;
    // The server's address text (cut to the buffer) and port -> 0.
    virtual uint32_t GetHostAddress(char* sBuffer, uint32_t nSize, uint16_t* pPort,
                                    uint32_t dwFlags) = 0;
    // Portal flags by portal name (bit 0x1 = open); 0 for unknown portals.
    virtual uint32_t GetPortalState(const char* sPortal) = 0;
    virtual void SetPortalState(const char* sPortal, uint32_t dwFlags) = 0;

    // ---- What the engine does by itself each frame (while a level runs) ------
    // After the due ENGMSG_UPDATEs, in this order:
    // Containers: ENGMSG_CONTAINEREFFECT (pData = CContainerContact*) to every
    //   OBJFLAG_CONTAINER / OBJTYPE_CONTAINER object for each object whose
    //   position lies inside its box; see CContainerContact.
    // Motion: velocity and acceleration are integrated, with the world
    //   gravity for OBJFLAG_GRAVITY objects; solid objects stop at what
    //   MoveObjectTo stops at (the velocity towards it becomes 0, so a falling
    //   object lands and stops falling) and slide along it; an object resting
    //   on the ground is carried by it and its slide fades with its friction
    //   coefficient; walkers (OBJFLAG_STAIRSTEP) climb and step down stairs.
    //   Who moves an object is its motion mode (Engine::SetMotionMode): a
    //   client's player moves itself (StepMotion and MoveObjectTo), so only
    //   its velocity is advanced; world models carry what stands on them and
    //   push what they meet. Attached objects follow their parent instead.
    // Touches: ENGMSG_TOUCHNOTIFY (pData = the toucher's handle, fData = the
    //   speed at which they meet) to every OBJFLAG_TOUCHNOTIFY object for each
    //   object whose box touched or overlapped its own during the frame (along
    //   both boxes' paths, in the order met), solid or not, and once with the
    //   level object when it touched static world geometry. Objects without a
    //   box (half sizes 0) touch nothing.

protected:
    EngineServer() = default;
    virtual ~EngineServer() = default;

    CEngineUtility* m_pUtility = nullptr;
    CEnginePhysics* m_pPhysics = nullptr;
};

// LoadLevel flags.
// NoteJoinProgress's words.
constexpr uint32_t JOINPROGRESS_ANSWERED = 1;
constexpr uint32_t JOINPROGRESS_DONE = 2;
// NoteJoinProgress's answer to JOINPROGRESS_DONE when no player's place is
// free: the client is let go told the server is full.
constexpr uint32_t JOINPROGRESS_REFUSED = 2;
// NoteJoinProgress's answer to JOINPROGRESS_DONE when the free places are
// claimed by joiners and addresses in the line of older turns than the
// client's: the join's end waits (the module asks again at each frame) until a place is
// the client's or none is left (JOINPROGRESS_REFUSED). An answer only; as a
// word it is unknown.
constexpr uint32_t JOINPROGRESS_WAIT = 5;
// The module's word when a client's join failed and starts again: its join
// takes a new turn, and its claim on a free player's place goes behind the
// turns taken since.
constexpr uint32_t JOINPROGRESS_RESTARTED = 4;
// The module's word before it lets a client go whose joins failed
// its limit of failures in a row, each answered (the count in the bits
// above the low byte): the client is told so in its disconnect.
constexpr uint32_t JOINPROGRESS_FAILED = 3;
// Seconds after a joiner's last JOINPROGRESS_ANSWERED from which it gives
// its joining place to a waiting joiner (the exchange slot's idle time).
constexpr double kJoinIdleSeconds = 3.0;
constexpr uint32_t LOADLEVEL_NORMAL = 0x1;
constexpr uint32_t LOADLEVEL_NOOBJECTS = 0x4;
