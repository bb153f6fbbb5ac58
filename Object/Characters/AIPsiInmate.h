#pragma once
// CAIPsiInmate: the psi inmates, hostile men who think with the generic
// brain. CAIPsiInmateA and CAIPsiInmateB are the placeable ones.
#include "Characters/CharacterFrame.h"

class CAIPsiInmate : public CAIBase {
public:
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
};
DECLARE_CLASS_RECORD(CAIPsiInmate);

DECLARE_AI_VARIANT(CAIPsiInmateA, CAIPsiInmate);
DECLARE_AI_VARIANT(CAIPsiInmateB, CAIPsiInmate);
