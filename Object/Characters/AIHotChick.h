#pragma once
// The hot chicks: the women Adrian summons in his chamber. Hostile, they
// always walk with "Walk" and think with the generic brain.
#include "Characters/CharacterFrame.h"

class CAIHotChick : public CAIBase {
public:
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    const char* GetWalkAnim() override { return "Walk"; }
};
DECLARE_CLASS_RECORD(CAIHotChick);

DECLARE_AI_VARIANT(CAIHotChickA, CAIHotChick);
DECLARE_AI_VARIANT(CAIHotChickB, CAIHotChick);
DECLARE_AI_VARIANT(CAIHotChickC, CAIHotChick);
