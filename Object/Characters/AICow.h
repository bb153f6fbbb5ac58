#pragma once
// CAICow: the neutral animal; a push throws it, and once at rest it lies
// for five seconds (its brain, CAICowBrain). CAICowA is the placeable cow.
#include "Characters/CharacterFrame.h"

class CAICow : public CAIBase {
public:
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    const char* GetWalkAnim() override { return "Walk"; }
    int CreateBrain() override;
};
DECLARE_CLASS_RECORD(CAICow);

DECLARE_AI_VARIANT(CAICowA, CAICow);
