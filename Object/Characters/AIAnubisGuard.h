#pragma once
// The Anubis guards: hostile melee and talent fighters in four ranks. They
// never turn tactical when hurt, always walk with "Walk", and their brain
// (CAIAnubisGuardBrain) keeps closing in on the target.
#include "Characters/CharacterFrame.h"

class CAIAnubisGuard : public CAIBase {
public:
    CAIAnubisGuard();
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    // The one movement animation, running or walking, armed or not, and
    // whatever a script asked for.
    const char* GetWalkAnim() override { return "Walk"; }
    int CreateBrain() override;
};
DECLARE_CLASS_RECORD(CAIAnubisGuard);

DECLARE_AI_VARIANT(CAIAnubisGuardA, CAIAnubisGuard);
DECLARE_AI_VARIANT(CAIAnubisGuardPrivate, CAIAnubisGuard);
DECLARE_AI_VARIANT(CAIAnubisGuardSergeant, CAIAnubisGuard);
DECLARE_AI_VARIANT(CAIAnubisGuardCaptain, CAIAnubisGuard);
