#pragma once
// CAIAnubisGuardBrain: the aggressive mood decides as the generic one, and
// when that starts nothing the guard presses on: an advance, or a chase when
// the advance is refused.
#include "Characters/CharacterFrame.h"

enum GuardBrainState : int32_t {
    GUARDSTATE_FIGHT = 29,
};

class CAIAnubisGuardBrain : public CAIBrain {
    DECLARE_STATE_MAP(CAIAnubisGuardBrain, CAIBrain)

public:
    static constexpr int32_t kStateAfterOwn = GUARDSTATE_FIGHT + 1;

    CAIAnubisGuardBrain();

    // The generic mood, running, in the guard's fight state.
    int BeginMoodAggressive() override;

    void UpdateFight();
};
CHECK_CHARACTER_BRAIN(CAIAnubisGuardBrain, kBrainSizeClass);
