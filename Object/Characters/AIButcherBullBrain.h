#pragma once
// CAIButcherBullCBrain: the aggressive mood decides with the bull's own
// fight state: with the whole target in sight it charges a target farther
// than "ChargeMinRange" once its attack timer has run out and a draw
// passes "AttackChance", and otherwise chases, advances, attacks and
// circles as the generic aggressive mood does.
#include "Characters/CharacterFrame.h"

enum BullBrainState : int32_t {
    BULLSTATE_FIGHT = 29,
    BULLSTATE_CHARGE = 30,
};

class CAIButcherBullCBrain : public CAIBrain {
    DECLARE_STATE_MAP(CAIButcherBullCBrain, CAIBrain)

public:
    static constexpr int32_t kStateAfterOwn = BULLSTATE_CHARGE + 1;

    CAIButcherBullCBrain();

    int BeginMoodAggressive() override;
    // Starts the charge at the target -> 0 without a target or when the
    // task is refused.
    virtual int BeginCharge();

    void UpdateFight();
    void UpdateCharge();
};
CHECK_CHARACTER_BRAIN(CAIButcherBullCBrain, kBrainSizeClass);
