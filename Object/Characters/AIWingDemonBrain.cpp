#include "Characters/AIWingDemonBrain.h"

#include "AI/AIPhysicalTasks.h"
#include "Actors/Actor.h"

CAIWingDemonBrain::CAIWingDemonBrain()
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(WDS_FIGHT, &CAIWingDemonBrain::Fight, nullptr);
        s_StateMap.Set(WDS_CHARGE, &CAIWingDemonBrain::UpdateCharge, nullptr);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    m_nState = kStateAfterOwn;
}

int CAIWingDemonBrain::BeginMoodAggressive()
{
    if (!CAIBrain::BeginMoodAggressive())
        return 0;
    return EnterState(WDS_FIGHT);
}

int CAIWingDemonBrain::ReactMoodAggressive()
{
    return GiveWayReactMoodAggressive(*this);
}

int CAIWingDemonBrain::BeginCharge()
{
    if (!StartChargeAtTarget(m_pAI))
        return 0;
    return EnterState(WDS_CHARGE);
}

void CAIWingDemonBrain::UpdateCharge()
{
    if (m_pAI && m_pAI->IsTaskDone())
        BackToMood();
}

void CAIWingDemonBrain::Fight()
{
    if (m_nState != WDS_FIGHT || React())
        return;
    CAIBase* pAI = m_pAI;
    if (!pAI || m_nState != WDS_FIGHT)
        return;
    TauntSound();
    const ObjHandle hTarget = pAI->m_hTarget.m_hTarget;
    if (!hTarget || !CActor::FromHandle(hTarget) || pAI->m_nTargetVisibility == TARGETVIS_NONE)
        return;
    ChooseAttackModeForTarget();
    const float fGap = EdgeDistance(pAI->m_hObject, hTarget);
    if (fGap > pAI->m_fMaxAttackRange) {
        if (!BeginChase())
            BeginAdvance();
        return;
    }
    if (pAI->m_fMinAttackRange > 0.0f && fGap < pAI->m_fMinAttackRange) {
        if (m_FallBackTimer.IsDone() &&
            BrainDraw() < pAI->GetAttributeFloat("FallBackChance", 0.2f) && BeginFallBack())
            return;
        pAI->SelectAttackMode(pAI->m_hWeapon.m_hTarget ? ATTACKMODE_MELEE : ATTACKMODE_FIST);
    }
    const float fChargeMinRange = pAI->GetAttributeLength("ChargeMinRange", 250.0f);
    if (m_AttackTimer.IsDone()) {
        if (BrainDraw() < pAI->GetAttributeFloat("AttackChance", 0.5f) && fGap > fChargeMinRange &&
            BeginCharge())
            return;
        if (BrainDraw() < pAI->GetAttributeFloat("AttackChance", 0.5f) && BeginAttack())
            return;
    }
    if (m_AdvanceTimer.IsDone() && BrainDraw() < pAI->GetAttributeFloat("AdvanceChance", 0.5f) &&
        BeginAdvance())
        return;
    if (pAI->m_nTargetVisibility == TARGETVIS_FULL || pAI->m_nTargetVisibility == TARGETVIS_TOP ||
        !BeginCloseIn()) {
        if (fChargeMinRange > fGap)
            BeginFallBack();
        else if (m_CircleTimer.IsDone() &&
                 BrainDraw() < pAI->GetAttributeFloat("CircleChance", 0.5f))
            BeginCircle();
    }
}
