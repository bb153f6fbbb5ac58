#pragma once
// CAIPsionic: the psionic children, on the player's side and innocent: a
// push by the player fails the mission, and every push reaches them as a
// knock-back, even while they cannot be hurt (not on a strict path). They
// think with the generic brain. The placeable children are two boys and
// three girls.
#include "Characters/CharacterFrame.h"

class CAIPsionic : public CAIBase {
public:
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // The one movement animation (no run or weapon forms).
    const char* GetWalkAnim() override { return "Walk"; }
};
DECLARE_CLASS_RECORD(CAIPsionic);

DECLARE_AI_VARIANT(CAIPsionicBoyA, CAIPsionic);
DECLARE_AI_VARIANT(CAIPsionicBoyB, CAIPsionic);
DECLARE_AI_VARIANT(CAIPsionicGirlA, CAIPsionic);
DECLARE_AI_VARIANT(CAIPsionicGirlB, CAIPsionic);
DECLARE_AI_VARIANT(CAIPsionicGirlC, CAIPsionic);
