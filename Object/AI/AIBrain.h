#pragma once
// CAIBrain: the decision maker of an AI character. It holds the character's
// mood and runs as a state machine that the character's Think drives once
// per think period; it acts only by starting tasks. This is its first part:
// the members at their construction values, the attach, the mood and the
// target-check reset.
#include "AI/AIState.h"
#include "Framework/AITimer.h"
#include "Framework/ILink.h"

#include <engine/EngineTypes.h>

#include <cstdint>

enum AIMood : int32_t {
    AIMOOD_AGGRESSIVE = 0,
    AIMOOD_TACTICAL = 1,
    AIMOOD_HOLD = 2,
    AIMOOD_PANIC = 3,
    AIMOOD_AGGRESSIVE_WALK = 4,
    AIMOOD_IDLE = 5,
    AIMOOD_NONE = 6,
    AIMOOD_WANDER = 7,
    AIMOOD_FOLLOW = 8,
    AIMOOD_PATROL = 9,
};

// The brain state after construction (no handler).
constexpr int32_t BRAINSTATE_INITIAL = 28;
constexpr uint16_t kNoPathNode = 0xFFFF;

class CAIBrain : public CAIState {
public:
    CAIBrain();
    ~CAIBrain() override;

    // Attaches the brain to its character -> 1.
    int Start(CAIBase* pAI, const void* pParams) override;
    // Stores the mood.
    virtual void SetMood(int32_t nMood);
    // A push knocks the character back with the velocity; the brain's
    // combat states decide what that does (nothing here).
    virtual void BeginKnockBack(const Vector& vVelocity);
    // The next target check examines every candidate.
    void ResetTargetCheck() { m_nTargetCheckFrame = 0; }

    int32_t m_nMood;
    CAITimer m_MercyTimer;
    CAITimer m_StateTimer;
    CAITimer m_AttackTimer;
    CAITimer m_TauntTimer;
    int32_t m_bCircleSide;
    CAITimer m_CircleTimer;
    CAITimer m_AdvanceTimer;
    int32_t m_nAttackCount;
    float m_fReserved;
    uint16_t m_nCoverNode;
    uint8_t m_bIdleFlag;
    CAITimer m_WanderTimer;
    uint8_t m_bWanderPause;
    CAITimer m_IdleSoundTimer;
    CAITimer m_AggressiveTauntTimer;
    uint8_t m_bMoodFlag;
    Rotation m_rWanderHeading;
    float m_fMinWanderRange;
    float m_fMaxWanderRange;
    float m_fMaxWanderArc;
    float m_fWanderTime;
    CAITimer m_ShieldTimer;
    CAITimer m_HealTimer;
    uint16_t m_nPatrolNode;
    int32_t m_nTargetCheckFrame;
    CILink m_CounterTalent;
    CAITimer m_HintTimer;
    int32_t m_nHint;
    uint8_t m_bHintFired;
    CAITimer m_FallBackTimer;
    int32_t m_bFallBackWindow;
};
