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

// Model and skin files by character index 1 to 73. The skins of 13 to 21 are
// patterns with one integer placeholder that their character classes fill.
struct ModelEntry {
    const char* sModel;
    const char* sSkin;
};
const ModelEntry kModelTable[] = {
    {"models\\characters\\Abel_1.abc", "skins\\characters\\Abel_1.dtx"},                // 1
    {"models\\characters\\Adrian_1.abc", "skins\\characters\\Adrian_1.dtx"},            // 2
    {"models\\characters\\Orvek_1.abc", "skins\\characters\\Orvek_1.dtx"},              // 3
    {"models\\monsters\\anubisguard_1.abc", "skins\\monsters\\anubisguard_1.dtx"},      // 4
    {"models\\monsters\\anubisguard_1.abc", "skins\\monsters\\anubisguard_3.dtx"},      // 5
    {"models\\monsters\\anubisguard_1.abc", "skins\\monsters\\anubisguard_1.dtx"},      // 6
    {"models\\monsters\\anubisguard_1.abc", "skins\\monsters\\anubisguard_2.dtx"},      // 7
    {"models\\characters\\BPriest_1.abc", "skins\\characters\\BPriest_1.dtx"},          // 8
    {"models\\monsters\\bbull_1.abc", "skins\\monsters\\bbull_1.dtx"},                  // 9
    {"models\\monsters\\bbull_1.abc", "skins\\monsters\\bbull_2.dtx"},                  // 10
    {"models\\monsters\\bbull_1.abc", "skins\\monsters\\bbull_3.dtx"},                  // 11
    {"models\\characters\\cain_1.abc", "skins\\characters\\cain_1.dtx"},                // 12
    {"models\\characters\\manfat_1.abc", "skins\\characters\\manfat_%d.dtx"},           // 13
    {"models\\characters\\manshirt_1.abc", "skins\\characters\\manshirt_%d.dtx"},       // 14
    {"models\\characters\\mancoat_1.abc", "skins\\characters\\mancoat_%d.dtx"},         // 15
    {"models\\characters\\manmuscle_1.abc", "skins\\characters\\manmuscle_%d.dtx"},     // 16
    {"models\\characters\\womanskirt_1.abc", "skins\\characters\\womanskirt_%d.dtx"},   // 17
    {"models\\characters\\womanskirt_1.abc", "skins\\characters\\womanskirt_%d.dtx"},   // 18
    {"models\\characters\\womancoat_1.abc", "skins\\characters\\womancoat_%d.dtx"},     // 19
    {"models\\characters\\boy_1.abc", "skins\\characters\\boy_%d.dtx"},                 // 20
    {"models\\characters\\girl_1.abc", "skins\\characters\\girl_%d.dtx"},               // 21
    {"models\\monsters\\cow_1.abc", "skins\\monsters\\cow_1.dtx"},                      // 22
    {"models\\monsters\\devil_1.abc", "skins\\monsters\\devil_1.dtx"},                  // 23
    {"models\\monsters\\devil_1.abc", "skins\\monsters\\devil_2.dtx"},                  // 24
    {"models\\spelleffects\\djinn_1.abc", "skins\\spelleffects\\djinn.dtx"},            // 25
    {"models\\monsters\\dog_1.abc", "skins\\monsters\\dog_1.dtx"},                      // 26
    {"models\\monsters\\effreeti_1.abc", "skins\\monsters\\efreeti_1.dtx"},             // 27
    {"models\\characters\\golgotham_1.abc", "skins\\characters\\golgotham_1.dtx"},      // 28
    {"models\\characters\\hotchick_1.abc", "skins\\characters\\hotchick_1.dtx"},        // 29
    {"models\\characters\\hotchick_1.abc", "skins\\characters\\hotchick_2.dtx"},        // 30
    {"models\\characters\\hotchick_1.abc", "skins\\characters\\hotchick_3.dtx"},        // 31
    {"models\\characters\\Krebspawn_1.abc", "skins\\characters\\Krebspawn_1.dtx"},      // 32
    {"models\\characters\\MeatMonster_1.abc", "skins\\characters\\MeatMonster_1.dtx"},  // 33
    {"models\\monsters\\mutant_1.abc", "skins\\monsters\\mutant_1.dtx"},                // 34
    {"models\\monsters\\mutant_1.abc", "skins\\monsters\\mutant_2.dtx"},                // 35
    {"models\\monsters\\mutant_1.abc", "skins\\monsters\\mutant_3.dtx"},                // 36
    {"models\\characters\\hotline_1.abc", "skins\\characters\\hotline_1.dtx"},          // 37
    {"models\\characters\\manshirt_1.abc", "skins\\characters\\manshirt_12.dtx"},       // 38
    {"models\\characters\\manshirt_1.abc", "skins\\characters\\manshirt_7.dtx"},        // 39
    {"models\\characters\\boy_1.abc", "skins\\characters\\boy_1.dtx"},                  // 40
    {"models\\characters\\boy_1.abc", "skins\\characters\\boy_2.dtx"},                  // 41
    {"models\\characters\\girl_1.abc", "skins\\characters\\girl_1.dtx"},                // 42
    {"models\\characters\\girl_1.abc", "skins\\characters\\girl_2.dtx"},                // 43
    {"models\\characters\\girl_1.abc", "skins\\characters\\girl_3.dtx"},                // 44
    {"models\\characters\\manfat_1.abc", "skins\\characters\\manfat_2.dtx"},            // 45
    {"models\\characters\\manshirt_1.abc", "skins\\characters\\manshirt_2.dtx"},        // 46
    {"models\\monsters\\robot_1.abc", "skins\\monsters\\robot_3.dtx"},                  // 47
    {"models\\monsters\\robot_1.abc", "skins\\monsters\\robot_1.dtx"},                  // 48
    {"models\\monsters\\robot_1.abc", "skins\\monsters\\robot_2.dtx"},                  // 49
    {"models\\characters\\manswat_1.abc", "skins\\characters\\manswat_1.dtx"},          // 50
    {"models\\characters\\manswat_1.abc", "skins\\characters\\manswat_2.dtx"},          // 51
    {"models\\characters\\manswat_1.abc", "skins\\characters\\manswat_3.dtx"},          // 52
    {"models\\characters\\manswat_1.abc", "skins\\characters\\manswat_4.dtx"},          // 53
    {"models\\characters\\manswat_1.abc", "skins\\characters\\manswat_1.dtx"},          // 54
    {"models\\characters\\manswat_1.abc", "skins\\characters\\manswat_2.dtx"},          // 55
    {"models\\characters\\manswat_1.abc", "skins\\characters\\manswat_3.dtx"},          // 56
    {"models\\characters\\ted_1.abc", "skins\\characters\\ted_1.dtx"},                  // 57
    {"models\\monsters\\tiger_1.abc", "skins\\monsters\\tiger_1.dtx"},                  // 58
    {"models\\monsters\\tiger_1.abc", "skins\\monsters\\tiger_2.dtx"},                  // 59
    {"models\\monsters\\svampire.abc", "skins\\monsters\\svampire.dtx"},                // 60
    {"models\\characters\\manshirt_1.abc", "skins\\characters\\manshirt_13.dtx"},       // 61
    {"models\\characters\\manmuscle_1.abc", "skins\\characters\\manmuscle_3.dtx"},      // 62
    {"models\\monsters\\wdemon_1.abc", "skins\\monsters\\wdemon_1.dtx"},                // 63
    {"models\\monsters\\wdemon_1.abc", "skins\\monsters\\wdemon_2.dtx"},                // 64
    {"models\\monsters\\wdemon_1.abc", "skins\\monsters\\wdemon_3.dtx"},                // 65
    {"models\\monsters\\zombie_1.abc", "skins\\monsters\\zombie_1.dtx"},                // 66
    {"models\\monsters\\zombie_1.abc", "skins\\monsters\\zombie_2.dtx"},                // 67
    {"models\\monsters\\zombie_1.abc", "skins\\monsters\\zombie_3.dtx"},                // 68
    {"models\\monsters\\zombie_1.abc", "skins\\monsters\\zombie_4.dtx"},                // 69
    {"models\\monsters\\zmaster_1.abc", "skins\\monsters\\zmaster_1.dtx"},              // 70
    {"models\\monsters\\zmaster_1.abc", "skins\\monsters\\zmaster_2.dtx"},              // 71
    {"models\\monsters\\zmaster_1.abc", "skins\\monsters\\zmaster_3.dtx"},              // 72
    {"models\\monsters\\effreeti_1.abc", "skins\\monsters\\efreeti_2.dtx"},             // 73
};
static_assert(std::size(kModelTable) == kNumCharacterModels);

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

const char* GetModelFileName(int nIndex)
{
    return (nIndex >= 1 && nIndex <= kNumCharacterModels) ? kModelTable[nIndex - 1].sModel
                                                          : nullptr;
}

const char* GetSkinFileName(int nIndex)
{
    return (nIndex >= 1 && nIndex <= kNumCharacterModels) ? kModelTable[nIndex - 1].sSkin : nullptr;
}
