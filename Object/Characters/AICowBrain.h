#pragma once
// CAICowBrain: the generic brain, except that a push throws the cow: it
// slides without a pain task, and once its speed has fallen below 3 it plays
// its falling animation ("Death1") for five seconds before it goes back to
// its mood. Leaving the thrown state takes the slide's friction back.
#include "Characters/CharacterFrame.h"

enum CowBrainState : int32_t {
    COWSTATE_THROWN = 29,
};

class CAICowBrain : public CAIBrain {
    DECLARE_STATE_MAP(CAICowBrain, CAIBrain)

public:
    static constexpr int32_t kStateAfterOwn = COWSTATE_THROWN + 1;

    CAICowBrain();

    // While thrown the cow starts nothing: an idle task would stop its
    // slide and its fall.
    void PostUpdate() override;
    int BeginKnockBack(Vector* pVelocity) override;
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;

    void UpdateThrown();
    void ExitThrown();

    CAITimer m_FallTimer;
    int32_t m_bFalling;
};
CHECK_CHARACTER_BRAIN(CAICowBrain, kBrainSizeClass);
