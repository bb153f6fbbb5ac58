#pragma once
// CAIVampire: the short-lived, ghostly fighter on the player's side. It
// cannot be hurt or attacked, passes through objects without gravity, is on
// no list of damageable objects, chases the nearest enemy and strikes it at
// fist range (CAIVampireBrain), and removes itself "TimeToLive" seconds
// after its first update. Its life is saved at the end of its record, so a
// restored vampire lives only the rest of it. CAIVampireA is the placeable
// vampire.
#include "Characters/CharacterFrame.h"

class CAIVampire : public CAIBase {
public:
    CAIVampire();
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    // The one movement animation (no run or weapon forms).
    const char* GetWalkAnim() override { return "Walk"; }
    int CreateBrain() override;
    // CAIBase's frame, then the end of a life that has run out.
    void Update() override;

    // The vampire's own life, started at every first update (the
    // character's summoned life, CAIBase::m_LifeTimer, is another).
    CAITimer m_LifeTimer;
    // A load read the life; the restored first update keeps it.
    bool m_bLifeRestored = false;
};
DECLARE_CLASS_RECORD(CAIVampire);

DECLARE_AI_VARIANT(CAIVampireA, CAIVampire);
