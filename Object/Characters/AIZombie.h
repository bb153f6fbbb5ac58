#pragma once
// The zombies: hostile undead that close in, punch or grapple and never turn
// tactical when hurt (CAIZombieBrain). The zombie masters are plain AI
// characters whose attribute sets give them everything they do.
#include "Characters/CharacterFrame.h"

class CAIZombie : public CAIBase {
public:
    CAIZombie();
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    // The one movement animation (no run or weapon forms).
    const char* GetWalkAnim() override { return "Walk"; }
    int CreateBrain() override;
};
DECLARE_CLASS_RECORD(CAIZombie);

// A on the hard difficulty also knows the talent "Imprison".
DECLARE_AI_VARIANT(CAIZombieA, CAIZombie);
DECLARE_AI_VARIANT(CAIZombieB, CAIZombie);
DECLARE_AI_VARIANT(CAIZombieC, CAIZombie);
DECLARE_AI_VARIANT(CAIZombieD, CAIZombie);

class CAIZombieMaster : public CAIBase {
public:
    CAIZombieMaster();
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
};
DECLARE_CLASS_RECORD(CAIZombieMaster);

DECLARE_AI_VARIANT(CAIZombieMasterA, CAIZombieMaster);
