#pragma once
// Spawning objects: from a create record, from a text, and live talent
// instances.
#include <engine/EngineRecords.h>
#include <engine/EngineTypes.h>

class CSpellInst;

// Spawns an object -> its handle, or 0 when spawning failed.
ObjHandle SpawnObjectHandle(ClassHandle hClass, CObjectCreateRecord* pRecord);

// Longest spawn text taken; longer texts are cut.
constexpr int kMaxSpawnText = 1024;
// Spawns from a text "Class Name value;Name value" at the position with the
// orientation and gives it the velocity -> the new object's handle, or 0
// (null text, unknown class, or spawning failed).
ObjHandle SpawnObjectFromString(const char* sText, const Vector& vPos, const Rotation& rRot,
                                const Vector& vVelocity);

// Creates a live talent instance for the named talent, set up with the
// caster as caster and owner and started in its first active phase (no
// cast) -> the instance, or null (unknown talent, no instance class, or a
// set-up that refused). Defined with the talent instance (Talents/).
CSpellInst* CreateSpellInstance(ObjHandle hCaster, const char* sTalent, const Vector& vSpawnPos,
                                ObjHandle hTarget, const Vector& vTargetPoint);
