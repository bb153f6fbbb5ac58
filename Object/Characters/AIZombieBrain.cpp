#include "Characters/AIZombieBrain.h"

#include "AI/AIPhysicalTasks.h"
#include "Actors/Actor.h"

CAIZombieBrain::CAIZombieBrain()
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(ZS_FIGHT, &CAIZombieBrain::Fight, nullptr);
        s_StateMap.Set(ZS_GRAPPLE, &CAIZombieBrain::UpdateGrapple, nullptr);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    m_nState = kStateAfterOwn;
}

int CAIZombieBrain::BeginMoodAggressive()
{
    if (!CAIBrain::BeginMoodAggressive())
        return 0;
    return EnterState(ZS_FIGHT);
}

int CAIZombieBrain::BeginGrapple()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !pAI->m_hTarget.m_hTarget || !pAI->StartTask(AITASK_GRAPPLE, nullptr, 0))
        return 0;
    return EnterState(ZS_GRAPPLE);
}

void CAIZombieBrain::UpdateGrapple()
{
    if (m_pAI && m_pAI->IsTaskDone())
        BackToMood();
}

void CAIZombieBrain::Fight()
{
    if (m_nState != ZS_FIGHT || React())
        return;
    CAIBase* pAI = m_pAI;
    if (!pAI || m_nState != ZS_FIGHT)
        return;
    TauntSound();
    const ObjHandle hTarget = pAI->m_hTarget.m_hTarget;
    if (!hTarget || !CActor::FromHandle(hTarget) || pAI->m_nTargetVisibility == TARGETVIS_NONE)
        return;
    const float fGap = EdgeDistance(pAI->m_hObject, hTarget);
    ChooseAttackModeForTarget();
    float fReach = pAI->m_fMaxAttackRange;
    if (fGap <= pAI->m_fMinAttackRange) {
        pAI->SelectAttackMode(ATTACKMODE_FIST);
        fReach = pAI->GetAttributeLength("FistMaxRange", 10.0f);
    }
    if (fGap <= fReach && m_AttackTimer.IsDone() && pAI->m_nTargetVisibility == TARGETVIS_FULL &&
        BrainDraw() < pAI->GetAttributeFloat("AttackChance", 0.5f)) {
        if (!pAI->GetAttributeInt("Grapple", 0) || !BeginGrapple())
            BeginAttack();
        return;
    }
    if (m_AdvanceTimer.IsDone())
        BeginAdvance();
}
