#pragma once
// CAIEfreetiBrain: the aggressive mood in the efreeti's attack state. It
// looks for targets and turns to a target that is not an actor (its attack
// tasks aim at actors themselves); once it sees an actor it chooses a
// talent to cast when it has one, and attacks when the attack timer has run
// out, the target is fully seen and a draw passes "AttackChance".
#include "Characters/CharacterFrame.h"

enum EfreetiBrainState : int32_t {
    EFREETISTATE_ATTACK = 29,
};

class CAIEfreetiBrain : public CAIBrain {
    DECLARE_STATE_MAP(CAIEfreetiBrain, CAIBrain)

public:
    static constexpr int32_t kStateAfterOwn = EFREETISTATE_ATTACK + 1;

    CAIEfreetiBrain();

    int BeginMoodAggressive() override;
    int ReactMoodAggressive() override;

    void UpdateAttackFromPlace();
};
CHECK_CHARACTER_BRAIN(CAIEfreetiBrain, kBrainSizeClass);
