#pragma once
// CAIEfreeti: the creature on the player's side that never walks. It stands
// where it is placed, turns to its target and attacks with its talents or
// its attack mode whenever it sees an enemy fully (CAIEfreetiBrain). It can
// be attacked and hurt. CAIEfreetiA and CAIEfreetiB are the placeable ones.
#include "Characters/CharacterFrame.h"

class CAIEfreeti : public CAIBase {
public:
    CAIEfreeti();
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    // It never walks: whatever its tasks ask, the stand.
    const char* GetWalkAnim() override { return "Idle"; }
    int CreateBrain() override;
};
DECLARE_CLASS_RECORD(CAIEfreeti);

DECLARE_AI_VARIANT(CAIEfreetiA, CAIEfreeti);
DECLARE_AI_VARIANT(CAIEfreetiB, CAIEfreeti);
