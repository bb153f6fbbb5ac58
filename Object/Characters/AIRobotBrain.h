#pragma once
// The robots' brains. CAIRobotBrain gives every robot its reaction to damage
// in the aggressive mood (below half health it may turn tactical whatever
// the no-retreat flag says; a hit makes it fall back). A charges a target in
// its middle distance and dies when the charge connects; B keeps its attack
// distance; C learns the talents cast at it by actors and fights at range.
#include "Characters/CharacterFrame.h"

enum RobotBrainState : int32_t {
    ROBOTSTATE_CHARGE_FIGHT = 29,
    ROBOTSTATE_CHARGE_PATROL = 30,
    ROBOTSTATE_CHARGING = 31,
};
enum RobotBBrainState : int32_t {
    ROBOTSTATE_KEEP_DISTANCE = 29,
};
enum RobotCBrainState : int32_t {
    ROBOTSTATE_LEARNING_FIGHT = 29,
    ROBOTSTATE_LEARNING_PATROL = 30,
};

// The talent the learning robot never takes over (its own summoning).
inline constexpr char kUnlearnableTalent[] = "SummonLearningAttackDroid";

class CAIRobotBrain : public CAIBrain {
public:
    int ReactMoodAggressive() override;

protected:
    // The patrol mood of A and C: refused under the mood lock unless already
    // patrolling; no retreat, run, the brain's patrol state nState -> 1.
    int BeginRobotPatrol(int32_t nState);
    // Chase, else fall back, else the aggressive mood again.
    void PursueFarTarget();
};
static_assert(sizeof(CAIRobotBrain) <= kBrainSizeClass, "CAIRobotBrain outgrows its pool");

class CAIRobotABrain : public CAIRobotBrain {
    DECLARE_STATE_MAP(CAIRobotABrain, CAIRobotBrain)

public:
    static constexpr int32_t kStateAfterOwn = ROBOTSTATE_CHARGING + 1;

    CAIRobotABrain();

    int BeginMoodAggressive() override;
    int BeginMoodPatrol() override;
    // The charge at the target that hurts everything near where it ends ->
    // 0 without a target or when the task is refused.
    int StartCharge();

    void UpdateChargeFight();
    void UpdateChargePatrol();
    void UpdateCharging();
};
CHECK_CHARACTER_BRAIN(CAIRobotABrain, kBrainSizeClass);

class CAIRobotBBrain : public CAIRobotBrain {
    DECLARE_STATE_MAP(CAIRobotBBrain, CAIRobotBrain)

public:
    static constexpr int32_t kStateAfterOwn = ROBOTSTATE_KEEP_DISTANCE + 1;

    CAIRobotBBrain();

    int BeginMoodAggressive() override;

    void UpdateKeepDistance();
};
CHECK_CHARACTER_BRAIN(CAIRobotBBrain, kBrainSizeClass);

class CAIRobotCBrain : public CAIRobotBrain {
    DECLARE_STATE_MAP(CAIRobotCBrain, CAIRobotBrain)

public:
    static constexpr int32_t kStateAfterOwn = ROBOTSTATE_LEARNING_PATROL + 1;

    CAIRobotCBrain();

    // Attaches in the idle mood (else none) and notes the robot's own
    // talent-use profiles, which learning never removes.
    int Start(CAIBase* pAI, const void* pParams) override;
    int BeginMoodAggressive() override;
    int BeginMoodPatrol() override;
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;

    // Takes over the talents of the incoming list that an actor cast.
    void LearnTalents();

    void UpdateLearningFight();
    void UpdateLearningPatrol();

    int32_t m_nMaxLearned = 0;
    int32_t m_nBaseProfiles = 0;
    int32_t m_nExcess = 0;
    int32_t m_nProfileCount = 0;
};
CHECK_CHARACTER_BRAIN(CAIRobotCBrain, kBrainSizeClass);
