#pragma once
// CAIMutantBrain: the generic brain, except that the idle mood runs in the
// mutant's own idle state, which only reacts: pain, the mood's reaction and
// the return to the mood when the idle task is over, and no idle sounds.
#include "Characters/CharacterFrame.h"

enum MutantBrainState : int32_t {
    MUTANTSTATE_IDLE = 29,
};

class CAIMutantBrain : public CAIBrain {
    DECLARE_STATE_MAP(CAIMutantBrain, CAIBrain)

public:
    static constexpr int32_t kStateAfterOwn = MUTANTSTATE_IDLE + 1;

    CAIMutantBrain();

    // The generic idle mood (or its refusal under the mood lock), then the
    // mutant's idle state in any case -> 1.
    int BeginMoodIdle() override;

    void UpdateQuietIdle();
};
CHECK_CHARACTER_BRAIN(CAIMutantBrain, kBrainSizeClass);
