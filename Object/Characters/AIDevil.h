#pragma once
// The devils: hostile demons that attack at once. A lays demon-strike glyphs
// under its own feet while it closes in, then alternates blows and steps back
// and never turns tactical when hurt; B casts its talent from the middle
// distance and punches up close. The base class is placeable as well.
#include "Characters/CharacterFrame.h"

class CAIDevil : public CAIBase {
public:
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    int CreateBrain() override;
};
DECLARE_CLASS_RECORD(CAIDevil);

// A never turns tactical when hurt.
DECLARE_AI_VARIANT_WITH_BRAIN(CAIDevilA, CAIDevil);
DECLARE_AI_VARIANT_WITH_BRAIN(CAIDevilB, CAIDevil);
