#pragma once
// What talent instances ask of the game, in one place: the id under which
// clients know a talent key, and console text to every client. Whether a
// multiplayer game runs is IsMultiplayer (Framework/GameServices.h).
#include "Framework/GameServices.h"

#include <engine/EngineTypes.h>

#include <cstdint>

class BaseClass;

// The key's index in the shell's unique-string table as a 16-bit id
// (0xFFFF when the table does not hold it or no shell runs).
uint16_t SpellKeyId(const char* sKey);
// "GetClass failed in <source> on line <line>" to every client's console.
void SpellReportGetClassFailed(const char* sSource, int nLine);
// An object of the class at the position; an unknown class is reported
// as above with the source and line given, and makes nothing (null).
BaseClass* SpawnTalentObject(const char* sClass, const Vector& vPos, const char* sSource,
                             int nLine);
