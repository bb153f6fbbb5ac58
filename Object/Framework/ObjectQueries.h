#pragma once
// Spatial queries over lists of objects, dropping an object to the floor,
// and box arithmetic for turned objects.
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

using ObjectList = PtrList<BaseClass*>;

// Whether the object's class is the named one or derives from it; false
// without an engine, an object or a class of that name.
bool ObjectDerivesFrom(ObjHandle hObject, const char* sClass);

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

// Moves the object straight down so that its bottom lies 0.1 above the floor
// below it (static world geometry or a solid object) -> true when it was
// moved; false for a null object, no floor below, or an object whose bottom
// is already at or below the floor.
bool DropToFloor(BaseClass* pObject);

// ---------------------------------------------------------------------------
// Boxes.
// ---------------------------------------------------------------------------
// The 8 corners of a box, in this order of signs applied to the half-extents
// (x, y, z): (+,+,+), (+,-,+), (+,+,-), (+,-,-), (-,+,+), (-,-,+), (-,+,-), (-,-,-).
void GetBoxCorners(const Vector& vCentre, const Vector& vHalf, Vector pCorners[8]);
// Replaces the half-extents with those of the axis-aligned box around a box
// of these half-extents centred at the origin and turned by the orientation.
void GetRotatedBoxDims(const Rotation& rRot, Vector* pHalf);

// ---------------------------------------------------------------------------
// Use distances: how near a player must be to use an object (world models
// that run a command, pickups). Clients are told the distance in tens of
// units in the top byte of the object's render flags.
// ---------------------------------------------------------------------------
// The distance as clients are told it: 0 stays 0 (no limit); below 10 it
// becomes 10, above 2550 it becomes 2550, and a value that is not a multiple
// of ten has its last digit added (13 -> 16, 17 -> 24).
uint32_t NormaliseUseDistance(uint32_t nDistance);
// The render-flag top byte of a normalised distance (distance / 10).
uint32_t UseDistanceRenderBits(uint32_t nDistance);
// Whether the user stands near enough to use the object: its position lies
// within the distance the clients were told (top byte x 10) of the object's
// box. A distance of 0 sets no limit; a user or object that does not exist
// is never near enough.
bool IsWithinUseDistance(ObjHandle hUser, ObjHandle hObject, uint32_t nDistance);
