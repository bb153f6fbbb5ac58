#pragma once
// CAIDog: the hostile animal; it fights with the generic brain. CAIDogA is
// the placeable dog.
#include "Characters/CharacterFrame.h"

class CAIDog : public CAIBase {
public:
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
};
DECLARE_CLASS_RECORD(CAIDog);

DECLARE_AI_VARIANT(CAIDogA, CAIDog);
