#pragma once
// CAIOrvek: the boss who defends a brain from inside a shielded cylinder and
// then fights in the open among his clones (CAIOrvekBrain). The character
// routes the fight's messages to the brain: the hits, his shield's
// untouchable flag, the brain object's hits and the pushes; it understands
// the level's words that move the fight on and starts the death cinematic.
#include "Characters/BossFrame.h"
#include "Characters/CharacterFrame.h"

inline constexpr char kOrvekModel[] = "models\\characters\\Orvek_1.abc";
constexpr int32_t kOrvekCharacterId = 3;

class CAIOrvekBrain;

class CAIOrvek : public CAIBoss {
public:
    CAIOrvek();
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // The boss's filtered handling, then the brain's down state once he is
    // dead.
    uint32_t OnAlterHealth(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // "OutOfCylinder" (the key's value), "CreaturesKilled", "CONTINUE" and
    // "KILLANUBISGUARDS" as whole texts in any case; any other text to CAIBase.
    void OnTriggerString(const char* sText, ObjHandle hSender) override;
    int CreateBrain() override;

    CAIOrvekBrain* OrvekBrain() const;

    // Set while a shield protects him.
    int32_t m_bUntouchable;
};
DECLARE_CLASS_RECORD(CAIOrvek);
