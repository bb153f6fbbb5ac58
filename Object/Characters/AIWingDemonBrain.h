#pragma once
// CAIWingDemonBrain: the aggressive mood decides in the demon's fight state
// as a melee fighter does, and from beyond "ChargeMinRange" an attack may be
// a charge. Nearer than that the demon steps back instead of circling. Below
// half health it may turn tactical, and a hit makes it fall back.
#include "Characters/CharacterFrame.h"

enum WingDemonBrainState : int32_t {
    WDS_FIGHT = 29,
    WDS_CHARGE = 30,
};

class CAIWingDemonBrain : public CAIBrain {
    DECLARE_STATE_MAP(CAIWingDemonBrain, CAIBrain)

public:
    static constexpr int32_t kStateAfterOwn = WDS_CHARGE + 1;

    CAIWingDemonBrain();

    int BeginMoodAggressive() override;
    int ReactMoodAggressive() override;
    // Charges at the target -> 0 without a target or when the task is
    // refused.
    virtual int BeginCharge();

    void Fight();
    void UpdateCharge();
};
CHECK_CHARACTER_BRAIN(CAIWingDemonBrain, kBrainSizeClass);
