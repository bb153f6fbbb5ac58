#pragma once
// CAITigerBrain: the aggressive mood decides in the tiger's fight state:
// it chases a far target, pounces on one in the middle distance, claws one
// within reach, falls back from one too near to pounce and circles. Below
// half health it may turn tactical, and a hit may make it fall back.
#include "Characters/CharacterFrame.h"

enum TigerBrainState : int32_t {
    TIGERSTATE_FIGHT = 29,
    TIGERSTATE_POUNCE = 30,
};

class CAITigerBrain : public CAIBrain {
    DECLARE_STATE_MAP(CAITigerBrain, CAIBrain)

public:
    static constexpr int32_t kStateAfterOwn = TIGERSTATE_POUNCE + 1;

    CAITigerBrain();

    int BeginMoodAggressive() override;
    int ReactMoodAggressive() override;
    // Leaps at the target -> 0 without a target or when the leap is refused.
    virtual int BeginPounce();

    void Fight();
    void UpdatePounce();
};
CHECK_CHARACTER_BRAIN(CAITigerBrain, kBrainSizeClass);
