#pragma once
// Module-wide tables of the AI framework: the keyword maps through which
// trigger texts and AI scripts are read, and the actors by alignment group.
// The server shell builds the maps when it starts and empties them when it
// is destroyed.
#include "Framework/HashTable.h"
#include "Framework/PtrList.h"

class CActor;

// Upper-case script keyword -> AI command id (0 to 68; id 3 has no word).
extern CHashTable s_AICommandMap;
// Upper-case trigger keyword -> id: SCRIPT 0, HOLD 1.
extern CHashTable s_AITriggerMap;
// The actors of each alignment group 0, 1 and 2.
constexpr int kNumActorGroups = 3;
extern PtrList<CActor*> g_ActorGroups[kNumActorGroups];

// The model and skin files of a character index (1 to kNumCharacterModels),
// null for any other index.
constexpr int kNumCharacterModels = 73;
const char* GetModelFileName(int nIndex);
const char* GetSkinFileName(int nIndex);

// Empties the maps and the group lists, then fills both maps. Returns 1, or
// 0 when a map could not take its words (out of memory).
int InitAICommandMaps();
// Empties both maps and the three group lists.
void ClearAICommandMaps();

// The shell's holder of the maps: they live from Init until the holder is
// destroyed.
class CAICommandMaps {
public:
    CAICommandMaps() = default;
    ~CAICommandMaps() { ClearAICommandMaps(); }
    CAICommandMaps(const CAICommandMaps&) = delete;
    CAICommandMaps& operator=(const CAICommandMaps&) = delete;

    bool Init() { return InitAICommandMaps() != 0; }
};
