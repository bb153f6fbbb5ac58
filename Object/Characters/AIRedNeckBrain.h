#pragma once
// The rednecks' brains change only the aggressive mood. A
// (CAIRedNeckABrain) runs, taunts, chases beyond its minimum range and
// attacks within it. B (CAIRedNeckBBrain) advances or feints for a clear
// shot with its gun and otherwise decides as the generic mood does; below
// half health it may turn tactical, and a hit makes it fall back.
#include "Characters/CharacterFrame.h"

class CAIRedNeckBrain : public CAIBrain {};

enum RedNeckABrainState : int32_t {
    REDNECKASTATE_FIGHT = 29,
};

class CAIRedNeckABrain : public CAIRedNeckBrain {
    DECLARE_STATE_MAP(CAIRedNeckABrain, CAIRedNeckBrain)

public:
    static constexpr int32_t kStateAfterOwn = REDNECKASTATE_FIGHT + 1;

    CAIRedNeckABrain();

    int BeginMoodAggressive() override;
    int ReactMoodAggressive() override;

    void Fight();
};
CHECK_CHARACTER_BRAIN(CAIRedNeckABrain, kBrainSizeClass);

enum RedNeckBBrainState : int32_t {
    REDNECKBSTATE_FIGHT = 29,
};

class CAIRedNeckBBrain : public CAIRedNeckBrain {
    DECLARE_STATE_MAP(CAIRedNeckBBrain, CAIRedNeckBrain)

public:
    static constexpr int32_t kStateAfterOwn = REDNECKBSTATE_FIGHT + 1;

    CAIRedNeckBBrain();

    int BeginMoodAggressive() override;
    int ReactMoodAggressive() override;

    void Fight();
};
CHECK_CHARACTER_BRAIN(CAIRedNeckBBrain, kBrainSizeClass);
