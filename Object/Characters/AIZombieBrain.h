#pragma once
// CAIZombieBrain: the aggressive mood decides in the zombie's fight state:
// it taunts now and then, attacks a target within reach (a grapple when its
// attribute set says "Grapple") and otherwise advances.
#include "Characters/CharacterFrame.h"

enum ZombieBrainState : int32_t {
    ZS_FIGHT = 29,
    ZS_GRAPPLE = 30,
};

class CAIZombieBrain : public CAIBrain {
    DECLARE_STATE_MAP(CAIZombieBrain, CAIBrain)

public:
    static constexpr int32_t kStateAfterOwn = ZS_GRAPPLE + 1;

    CAIZombieBrain();

    int BeginMoodAggressive() override;
    // Grapples the target -> 0 without a target or when the task is refused.
    virtual int BeginGrapple();

    void Fight();
    void UpdateGrapple();
};
CHECK_CHARACTER_BRAIN(CAIZombieBrain, kBrainSizeClass);
