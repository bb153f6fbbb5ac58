#pragma once
// CAIDjinnBrain: the djinn looks for targets, faces them and, in its attack
// state, now and then throws "LightningBolt" at a target that is nearer to
// it than to its summoner.
#include "Characters/CharacterFrame.h"

enum DjinnBrainState : int32_t {
    DJINNSTATE_ATTACK = 29,
};

class CAIDjinnBrain : public CAIBrain {
    DECLARE_STATE_MAP(CAIDjinnBrain, CAIBrain)

public:
    static constexpr int32_t kStateAfterOwn = DJINNSTATE_ATTACK + 1;

    CAIDjinnBrain();

    int BeginMoodAggressive() override;
    int ReactMoodAggressive() override;

    void UpdateAttack();
};
CHECK_CHARACTER_BRAIN(CAIDjinnBrain, kBrainSizeClass);
