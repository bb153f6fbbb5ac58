#pragma once
// CAIMutant: the hostile monster that fights with the generic aggressive
// mood but never turns tactical when hurt, walks in its animations also
// while it runs, and while idle only reacts (CAIMutantBrain: no idle
// sounds). CAIMutantA is the placeable mutant.
#include "Characters/CharacterFrame.h"

class CAIMutant : public CAIBase {
public:
    CAIMutant();
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    // The one movement animation (no run or weapon forms).
    const char* GetWalkAnim() override { return "Walk"; }
    int CreateBrain() override;
};
DECLARE_CLASS_RECORD(CAIMutant);

DECLARE_AI_VARIANT(CAIMutantA, CAIMutant);
