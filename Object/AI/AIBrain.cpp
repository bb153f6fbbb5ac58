#include "AI/AIBrain.h"

CAIBrain::CAIBrain()
    : m_nMood(AIMOOD_NONE),
      m_bCircleSide(0),
      m_nAttackCount(0),
      m_fReserved(0.0f),
      m_nCoverNode(kNoPathNode),
      m_bIdleFlag(0),
      m_bWanderPause(0),
      m_bMoodFlag(0),
      m_fMinWanderRange(0.0f),
      m_fMaxWanderRange(0.0f),
      m_fMaxWanderArc(0.0f),
      m_fWanderTime(0.0f),
      m_nPatrolNode(kNoPathNode),
      m_nTargetCheckFrame(0),
      m_nHint(-1),
      m_bHintFired(0),
      m_bFallBackWindow(0)
{
    m_nState = BRAINSTATE_INITIAL;
}

CAIBrain::~CAIBrain() = default;

int CAIBrain::Start(CAIBase* pAI, const void* pParams)
{
    return CAIState::Start(pAI, pParams);
}

void CAIBrain::SetMood(int32_t nMood)
{
    m_nMood = nMood;
}

void CAIBrain::BeginKnockBack(const Vector& /*vVelocity*/) {}
