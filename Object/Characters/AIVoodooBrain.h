#pragma once
// The voodoo men's brains. The assassin (CAIVoodooAssassinBrain) taunts,
// keeps to its attack range, fires bursts, falls back from a target too
// near and gives way when hurt; the thug (CAIVoodooThugBrain) decides as the
// generic aggressive mood does.
#include "Characters/CharacterFrame.h"

class CAIVoodooBrain : public CAIBrain {};

enum AssassinBrainState : int32_t {
    ASSASSINSTATE_FIGHT = 29,
};

class CAIVoodooAssassinBrain : public CAIVoodooBrain {
    DECLARE_STATE_MAP(CAIVoodooAssassinBrain, CAIVoodooBrain)

public:
    static constexpr int32_t kStateAfterOwn = ASSASSINSTATE_FIGHT + 1;

    CAIVoodooAssassinBrain();

    int BeginMoodAggressive() override;
    // A burst of the fire task.
    int BeginAttack() override { return BeginFireWeapon(); }
    int ReactMoodAggressive() override;

    void Fight();
};
CHECK_CHARACTER_BRAIN(CAIVoodooAssassinBrain, kBrainSizeClass);

class CAIVoodooThugBrain : public CAIVoodooBrain {
public:
    int ReactMoodAggressive() override { return CAIBrain::ReactMoodAggressive() ? 1 : 0; }
};
static_assert(sizeof(CAIVoodooThugBrain) <= kBrainSizeClass,
              "CAIVoodooThugBrain outgrows its pool's size class");
