#pragma once
// What the summoning bosses share: a creature made by class name near a
// point and kept in the boss's summoned list, the count of a wave drawn
// between "MinSummonedCreatures" and "MaxSummonedCreatures", and the plain
// sound requests of a crowd.
#include "AI/AIBase.h"
#include "AI/AIUtilities.h"

#include <engine/EngineTypes.h>

#include <cstdint>

// The text a summoned creature's appearance script runs by.
inline constexpr char kBeSummonedScript[] = "script;BeSummoned";
// The talent cast before a wave.
inline constexpr char kSummonCreatureTalent[] = "SummonCreature";

enum class SummonOutcome { NotMade, Taken, Refused };

// A creature of a class drawn at random from the list, made near vPos
// facing hFace: taken by the list, it gets "script;BeSummoned" from the
// summoner; refused (the list is full), it is deleted at once. An empty
// class list makes nothing.
SummonOutcome SummonFromList(CAIBase& summoner, CAISummonList& list, const CStringVector& classes,
                             const Vector& vPos, ObjHandle hFace);

// Whether a summon attempt uses up one creature of a wave: taken by the list,
// or never to be made (nothing made: no class of that name, an empty class
// list; refused by a list holding no live creature, as with a maximum of
// 0). A list full of live creatures refuses only for now: not used up.
bool SummonUsedUp(SummonOutcome outcome, CAISummonList& list);

// A wave's count: min + rand mod (max - min + 1) of the two keys (both 1 by
// default); a span of 0 takes min or max by a random bit. Held to 0-255.
uint8_t DrawSummonCount(CAIBase& ai);

// The summoned list reset with the character as owner and its maximum from
// "MaxSummonedCreatures" (5 by default).
void ResetSummonList(CAIBase& ai, CAISummonList& list);

// A plain sound request: the file only, no flags, no object, volume byte 1.
void PlayCrowdSound(const char* sFile);
// A plain request for a sound of the list drawn at random (none when empty).
void PlayRandomCrowdSound(const CStringVector& sounds);
