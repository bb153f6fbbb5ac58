#include "AI/AIRegistry.h"

#include <iterator>

CHashTable s_AICommandMap;
CHashTable s_AITriggerMap;
PtrList<CActor*> g_ActorGroups[kNumActorGroups];

namespace {

struct KeywordEntry {
    const char* sWord;
    int nId;
};

// Script command words. RUNSPEED and WALKSPEED appear twice with the same
// ids; the second entry changes nothing.
const KeywordEntry kAICommands[] = {
    {"NONE", 0},
    {"PROPERTY", 1},
    {"TARGET", 2},
    {"FOLLOW", 4},
    {"TALK", 5},
    {"PLAYSOUND", 6},
    {"PLAYANIMATION", 7},
    {"PLAYDIALOGUE", 8},
    {"AUTOFACE", 9},
    {"TALKANIM", 10},
    {"FACEDIRECTION", 11},
    {"MOVETO", 12},
    {"IDLE", 13},
    {"CHASE", 14},
    {"FLEE", 15},
    {"ATTACK", 16},
    {"IGNORECIN", 17},
    {"MOODLOCK", 18},
    {"DEATH", 19},
    {"STRICTPATH", 20},
    {"TALENTSBAD", 21},
    {"GUNBAD", 22},
    {"FOLLOWPATH", 23},
    {"PATROLPATH", 24},
    {"PAIN", 25},
    {"NUMSHOTS", 26},
    {"FIREWEAPON", 27},
    {"MELEE", 28},
    {"WARNING", 29},
    {"TAKENHOSTAGE", 30},
    {"CAST", 31},
    {"FACETARGET", 32},
    {"INVULNERABLE", 33},
    {"ALLIANCE", 34},
    {"ALIGNMENT", 35},
    {"RUN", 36},
    {"PUNCHDAMAGE", 37},
    {"MAXHEALTH", 38},
    {"HEALTH", 39},
    {"RUNSPEED", 40},
    {"WALKSPEED", 41},
    {"MOOD", 42},
    {"SIGHTRANGE", 43},
    {"HEARRANGE", 44},
    {"GUNSTAY", 45},
    {"GUNHOSTAGE", 46},
    {"SPOTRESPONSE", 47},
    {"IDLERESPONSE", 48},
    {"DAMAGERESPONSE", 49},
    {"DEATHRESPONSE", 50},
    {"TALKRESPONSE", 51},
    {"CLUEITEMRESPONSE", 52},
    {"BADGERESPONSE", 53},
    {"GUNRESPONSE", 54},
    {"HOLSTERRESPONSE", 55},
    {"NONHOLSTERRESPONSE", 56},
    {"MINDREADRESPONSE", 57},
    {"SPELLRESPONSE", 58},
    {"ALLRESPONSE", 59},
    {"BESUMMONED", 60},
    {"HOLSTERWEAPON", 61},
    {"PULLWEAPON", 62},
    {"TRIGGER", 63},
    {"CHECKFLOOR", 64},
    {"SETWALKANI", 65},
    {"SETIDLEANI", 66},
    {"TELEPORTIN", 67},
    {"TELEPORTOUT", 68},
    {"RUNSPEED", 40},
    {"WALKSPEED", 41},
};

const KeywordEntry kAITriggers[] = {{"SCRIPT", 0}, {"HOLD", 1}};

template <size_t N>
bool FillMap(CHashTable& map, const KeywordEntry (&entries)[N])
{
    for (const KeywordEntry& e : entries) {
        if (map.SetAt(e.sWord, e.nId) == nullptr)
            return false;
    }
    return true;
}

}  // namespace

// Every call fills the maps again after emptying them, so a second shell in
// the same process finds them complete.
int InitAICommandMaps()
{
    ClearAICommandMaps();
    if (!FillMap(s_AICommandMap, kAICommands) || !FillMap(s_AITriggerMap, kAITriggers)) {
        ClearAICommandMaps();
        return 0;
    }
    return 1;
}

void ClearAICommandMaps()
{
    s_AICommandMap.RemoveAll();
    s_AITriggerMap.RemoveAll();
    for (PtrList<CActor*>& group : g_ActorGroups)
        group.Clear();
}
