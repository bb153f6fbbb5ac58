#include "Characters/AIEfreetiBrain.h"

#include "Actors/Actor.h"

CAIEfreetiBrain::CAIEfreetiBrain()
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(EFREETISTATE_ATTACK, &CAIEfreetiBrain::UpdateAttackFromPlace, nullptr);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    m_nState = kStateAfterOwn;
}

int CAIEfreetiBrain::BeginMoodAggressive()
{
    if (!CAIBrain::BeginMoodAggressive())
        return 0;
    return EnterState(EFREETISTATE_ATTACK);
}

int CAIEfreetiBrain::ReactMoodAggressive()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    pAI->LookForTargets();
    if (CActor::FromHandle(pAI->m_hTarget.m_hTarget))
        return 0;
    pAI->m_Movement.SetFaceTarget(1, 1);
    return 0;
}

void CAIEfreetiBrain::UpdateAttackFromPlace()
{
    if (React())
        return;
    CAIBase* pAI = m_pAI;
    if (!pAI || m_nState != EFREETISTATE_ATTACK)
        return;
    if (!CActor::FromHandle(pAI->m_hTarget.m_hTarget) || pAI->m_nTargetVisibility == TARGETVIS_NONE)
        return;
    if (pAI->ChooseTalent(1))
        pAI->SelectAttackMode(ATTACKMODE_TALENT);
    if (!m_AttackTimer.IsDone())
        return;
    if (pAI->m_nTargetVisibility == TARGETVIS_FULL &&
        BrainDraw() < pAI->GetAttributeFloat("AttackChance", 0.5f))
        BeginAttack();
}
