#pragma once
// CAICivilianBrain: a civilian idles until it is hurt (then it panics, the
// generic brain's way) or a script takes it hostage (CIVSTATE_HOSTAGE: its
// hands up, close to the player, until four hostage tasks have ended or the
// player lowers the gun). CAICivilianTaskFlee: every flee of a civilian,
// hands up while it runs.
#include "AI/AIMoveTasks.h"
#include "Characters/CharacterFrame.h"

enum CivilianBrainState : int32_t {
    CIVSTATE_FIRST = 29,
    CIVSTATE_SECOND = 30,
    CIVSTATE_HOSTAGE = 31,
};

class CAICivilianBrain : public CAIBrain {
    DECLARE_STATE_MAP(CAICivilianBrain, CAIBrain)

public:
    static constexpr int32_t kStateAfterOwn = CIVSTATE_HOSTAGE + 1;

    CAICivilianBrain();

    int BeginHostage() override;
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;
    int ReactMoodIdle() override;

    void ExitHostage();

    int32_t m_bHandsUpPending;  // stored only
};
CHECK_CHARACTER_BRAIN(CAICivilianBrain, kBrainSizeClass);

class CAICivilianTaskFlee : public CAITaskFlee {
public:
    CAICivilianTaskFlee();
    ~CAICivilianTaskFlee() override;
    int Start(CAIBase* pAI, const void* pParams) override;
    void End() override;
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;

    int32_t m_bOldHandsUp;  // the civilian's hands before the flee
};
