#pragma once
// The butcher bulls: hostile monsters in three skins. A and B fight with the
// generic brain; C has CAIButcherBullCBrain, which charges a distant target.
#include "Characters/CharacterFrame.h"

class CAIButcherBull : public CAIBase {
public:
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
};
DECLARE_CLASS_RECORD(CAIButcherBull);

DECLARE_AI_VARIANT(CAIButcherBullA, CAIButcherBull);
DECLARE_AI_VARIANT(CAIButcherBullB, CAIButcherBull);

class CAIButcherBullC : public CAIButcherBull {
public:
    CAIButcherBullC();
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    int CreateBrain() override;
};
DECLARE_CLASS_RECORD(CAIButcherBullC);
