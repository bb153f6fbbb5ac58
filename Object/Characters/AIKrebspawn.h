#pragma once
// CAIKrebspawn: the boss of the tiled floor. Started by the level's text
// ("TriggerStartTileDrop", "StartTileDrop"), he summons wing demons and
// devils near the player, casts talents, answers every hit with a revenge
// talent and a teleport to another of the level's teleport points, and
// every "TileDropDelay" has the floor-tile manager drop one, two or three
// of its four tiles, more as his health falls (CAIKrebspawnBrain). His death
// plays the cinematic of the point he dies at.
#include "Characters/TeleportingBoss.h"

inline constexpr char kKrebspawnModel[] = "models\\characters\\Krebspawn_1.abc";
constexpr int32_t kKrebspawnCharacterId = 32;
// The teleport points that have a death cinematic of their own.
constexpr int32_t kKrebspawnDeathPoints = 4;

class CAIKrebspawn : public CAIBoss {
public:
    CAIKrebspawn();
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    // The summoned creatures killed, the cinematic of his point, the DEATH
    // response, else the death task.
    uint32_t OnKilled(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // The start text begins the fight.
    void OnTriggerString(const char* sText, ObjHandle hSender) override;
    int CreateBrain() override;
};
DECLARE_CLASS_RECORD(CAIKrebspawn);
