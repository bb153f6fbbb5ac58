#pragma once
// CAIVampireBrain: the aggressive mood in the vampire's fight state. It
// looks for targets and faces its target; once it sees an actor it strikes
// it within "FistMaxRange" (by the gap between their boxes), else chases it,
// else advances on it.
#include "Characters/CharacterFrame.h"

enum VampireBrainState : int32_t {
    VS_FIGHT = 29,
};

class CAIVampireBrain : public CAIBrain {
    DECLARE_STATE_MAP(CAIVampireBrain, CAIBrain)

public:
    static constexpr int32_t kStateAfterOwn = VS_FIGHT + 1;

    CAIVampireBrain();

    int BeginMoodAggressive() override;
    int ReactMoodAggressive() override;

    void UpdateFight();
};
CHECK_CHARACTER_BRAIN(CAIVampireBrain, kBrainSizeClass);
