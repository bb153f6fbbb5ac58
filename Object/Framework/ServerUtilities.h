#pragma once
// Free functions that many game objects share: starting sounds, client
// effects by name, spatial queries over lists of objects, dropping an object
// to the floor, spawning objects (from a record or from a text), reading a
// console variable with a default.
//
// The queries take a list of candidate objects and append what they find to
// an output list, in candidate order. Unless `bAll` is set, only candidates
// whose engine flags hold OBJFLAG_OBJECTSOLID are considered. A candidate's
// box is its position +/- its extents (half sizes).
#include "Framework/PtrList.h"

#include <engine/EngineRecords.h>
#include <engine/EngineTypes.h>

#include <cstdint>

class BaseClass;
class CSpellInst;

using ObjectList = PtrList<BaseClass*>;

// ---------------------------------------------------------------------------
// Sounds. Each returns the engine's sound handle (0 unless a handle was
// asked for), or 0 for a null file name. File names longer than 259
// characters are cut; volumes above 100 count as 100.
// ---------------------------------------------------------------------------
constexpr uint8_t kSoundVolumeFull = 100;

// A sound without source or position: the flags as given, plus
// SOUNDREQ_VOLUME when the volume is below 100.
SoundHandle PlaySoundLocal(const char* sFile, float fOuterRadius, uint8_t nPriority,
                           uint32_t dwFlags, uint8_t nVolume = kSoundVolumeFull);
// A sound that comes from the object: attached, it follows the object and
// starts at its current position; otherwise it plays at the object.
SoundHandle PlaySoundFromObject(ObjHandle hObject, const char* sFile, float fOuterRadius,
                                uint8_t nPriority, bool bLoop = false, bool bHandle = false,
                                bool bTime = false, uint8_t nVolume = kSoundVolumeFull,
                                int nUnused = 0, bool bAttached = false);
// A sound at a position.
SoundHandle PlaySoundFromPos(const Vector& vPos, const char* sFile, float fOuterRadius,
                             uint8_t nPriority, bool bLoop = false, bool bHandle = false,
                             bool bTime = false, uint8_t nVolume = kSoundVolumeFull);

// ---------------------------------------------------------------------------
// Client effects by name (special-effect message type 23). Each returns the
// effect id it used.
// ---------------------------------------------------------------------------
constexpr uint8_t SFX_CLIENTFX_BYNAME = 23;

// Takes the next id of a client-effect counter: its value is used, the
// counter advances by one and, after 4294967295, starts again at 1.
uint32_t TakeClientFxId(uint32_t* pCounter);
// The next id of the server shell's client-effect counter (shared by every
// effect sender); 0 when no shell runs.
uint32_t NextClientFxId();

// Each sends the effect to all clients with the next client-effect id and the
// effect name written by the shell's table-string writer (the multiplayer
// shell writes a string-table id; without a shell the text is written).
uint32_t CreateClientFXOnObject(ObjHandle hObject, const char* sEffect, uint32_t dwFlags);
uint32_t CreateClientFXAtPos(const Vector& vPos, const char* sEffect, uint32_t dwFlags);

// ---------------------------------------------------------------------------
// Queries.
// ---------------------------------------------------------------------------
// Every object named sName (optionally only those whose class is or derives
// from hClass) -> 0 when no object bears the name, else the output's count.
int CollectObjectsByName(const char* sName, ClassHandle hClass, ObjectList* pOut);

// True when the boxes overlap on every axis; boxes that only touch do not.
bool BoxesOverlap(const Vector& vMinA, const Vector& vMaxA, const Vector& vMinB,
                  const Vector& vMaxB);

// Candidates whose box the sphere reaches (the closest point of the box lies
// nearer to the centre than the radius) -> number added.
int FindObjectsInSphere(const Vector& vCentre, float fRadius, const ObjectList& candidates,
                        bool bAll, ObjectList* pOut);
// Candidates whose box overlaps the height range centre.y +/- fHalfHeight
// and whose position lies horizontally within the radius plus the horizontal
// half-diagonal of their box -> number added.
int FindObjectsInCylinder(const Vector& vCentre, float fRadius, float fHalfHeight,
                          const ObjectList& candidates, ObjectList* pOut, bool bAll);
// Candidates whose box overlaps the box -> number added.
int FindObjectsInBox(const Vector& vMin, const Vector& vMax, const ObjectList& candidates,
                     ObjectList* pOut, bool bAll);
// Candidates the sphere around the apex reaches whose position lies within
// half the angle (degrees) of the unit direction -> the output's count. When
// the sphere adds anything, every entry of the output list outside the cone
// is removed, entries that were there before included.
int FindObjectsInCone(const Vector& vApex, const Vector& vDirection, float fAngle, float fRadius,
                      const ObjectList& candidates, ObjectList* pOut, bool bAll);
// The cone from the apex along the object's forward axis.
int FindObjectsAhead(BaseClass* pObject, const Vector& vApex, float fAngle, float fRadius,
                     const ObjectList& candidates, ObjectList* pOut, bool bAll);
// The cone from the object's position along its forward axis, then the
// nearest result other than the object itself, among those nearer than
// about 1000 units (squared distance below 999999); null when none.
BaseClass* FindNearestObjectAhead(BaseClass* pObject, float fAngle, float fRadius,
                                  const ObjectList& candidates, ObjectList* pOut, bool bAll);

// ---------------------------------------------------------------------------
// Spawning and other helpers.
// ---------------------------------------------------------------------------
// Spawns an object -> its handle, or 0 when spawning failed.
ObjHandle SpawnObjectHandle(ClassHandle hClass, CObjectCreateRecord* pRecord);

// Longest spawn text taken; longer texts are cut.
constexpr int kMaxSpawnText = 1024;
// Spawns from a text "Class Name value;Name value" at the position with the
// orientation and gives it the velocity -> the new object's handle, or 0
// (null text, unknown class, or spawning failed).
ObjHandle SpawnObjectFromString(const char* sText, const Vector& vPos, const Rotation& rRot,
                                const Vector& vVelocity);

// Moves the object straight down so that its bottom lies 0.1 above the floor
// below it (static world geometry or a solid object) -> true when it was
// moved; false for a null object, no floor below, or an object whose bottom
// is already at or below the floor.
bool DropToFloor(BaseClass* pObject);

// Creates a live talent instance for the named talent, set up with the
// caster as caster and owner and started in its first active phase (no
// cast) -> the instance, or null (unknown talent, no instance class, or a
// set-up that refused). Defined with the talent instance (Talents/).
CSpellInst* CreateSpellInstance(ObjHandle hCaster, const char* sTalent, const Vector& vSpawnPos,
                                ObjHandle hTarget, const Vector& vTargetPoint);

// The console variable's numeric value, or the default when the name is null
// or the variable does not exist.
float ConsoleVarFloatOr(const char* sName, float fDefault);
