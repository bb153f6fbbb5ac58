#include "Characters/AITigerBrain.h"

#include "AI/AIPhysicalTasks.h"
#include "Actors/Actor.h"

CAITigerBrain::CAITigerBrain()
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(TIGERSTATE_FIGHT, &CAITigerBrain::Fight, nullptr);
        s_StateMap.Set(TIGERSTATE_POUNCE, &CAITigerBrain::UpdatePounce, nullptr);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    m_nState = kStateAfterOwn;
}

int CAITigerBrain::BeginMoodAggressive()
{
    if (!CAIBrain::BeginMoodAggressive())
        return 0;
    return EnterState(TIGERSTATE_FIGHT);
}

int CAITigerBrain::ReactMoodAggressive()
{
    return GiveWayReactMoodAggressive(*this);
}

int CAITigerBrain::BeginPounce()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !pAI->m_hTarget.m_hTarget)
        return 0;
    const float fSpeed = pAI->GetAttributeFloat("PounceSpeed", 410.0f);
    if (!pAI->StartTask(AITASK_POUNCE, &fSpeed, 0))
        return 0;
    return EnterState(TIGERSTATE_POUNCE);
}

void CAITigerBrain::UpdatePounce()
{
    if (m_pAI && m_pAI->IsTaskDone())
        BackToMood();
}

void CAITigerBrain::Fight()
{
    if (React())
        return;
    CAIBase* pAI = m_pAI;
    if (!pAI || m_nState != TIGERSTATE_FIGHT)
        return;
    TauntSound();
    const ObjHandle hTarget = pAI->m_hTarget.m_hTarget;
    if (!hTarget || !CActor::FromHandle(hTarget) || pAI->m_nTargetVisibility == TARGETVIS_NONE)
        return;
    pAI->SelectAttackMode(ATTACKMODE_FIST);
    const float fGap = EdgeDistance(pAI->m_hObject, hTarget);
    if (fGap > pAI->GetAttributeLength("PounceMaxRange", 500.0f)) {
        if (!BeginChase() && !BeginFallBack())
            BeginMoodAggressive();
        return;
    }
    const float fMinRange = pAI->GetAttributeLength("PounceMinRange", 250.0f);
    if (m_AttackTimer.IsDone() && pAI->m_nTargetVisibility == TARGETVIS_FULL &&
        BrainDraw() < pAI->GetAttributeFloat("AttackChance", 0.5f)) {
        if (fGap > fMinRange && BeginPounce())
            return;
        if (fGap < pAI->m_fMaxAttackRange && BeginAttack())
            return;
    }
    if (pAI->m_nTargetVisibility != TARGETVIS_FULL && pAI->m_nTargetVisibility != TARGETVIS_TOP &&
        BeginCloseIn())
        return;
    if (fGap < fMinRange)
        BeginFallBack();
    if (m_CircleTimer.IsDone() && BrainDraw() < pAI->GetAttributeFloat("CircleChance", 0.5f))
        BeginCircle();
}
