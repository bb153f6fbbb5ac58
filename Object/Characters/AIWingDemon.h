#pragma once
// The wing demons: hostile flying demons that fight as melee characters and
// charge a target from beyond a minimum distance (CAIWingDemonBrain). The
// base class is placeable as well as its three variants.
#include "Characters/CharacterFrame.h"

class CAIWingDemon : public CAIBase {
public:
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    int CreateBrain() override;
};
DECLARE_CLASS_RECORD(CAIWingDemon);

DECLARE_AI_VARIANT(CAIWingDemonA, CAIWingDemon);
DECLARE_AI_VARIANT(CAIWingDemonB, CAIWingDemon);
DECLARE_AI_VARIANT(CAIWingDemonC, CAIWingDemon);
