#pragma once
// The tigers: hostile big cats that circle, pounce from a middle distance and
// claw up close (CAITigerBrain). Their collision box turns with them.
#include "Characters/CharacterFrame.h"

class CAITiger : public CAIBase {
public:
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    int CreateBrain() override;
};
DECLARE_CLASS_RECORD(CAITiger);

DECLARE_AI_VARIANT(CAITigerA, CAITiger);
DECLARE_AI_VARIANT(CAITigerB, CAITiger);
