#include "Characters/AIButcherBullBrain.h"

#include "AI/AIBaseTasks.h"
#include "AI/AIPhysicalTasks.h"
#include "Actors/Actor.h"
#include "Module/EngineInterface.h"

CAIButcherBullCBrain::CAIButcherBullCBrain()
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(BULLSTATE_FIGHT, &CAIButcherBullCBrain::UpdateFight, nullptr);
        s_StateMap.Set(BULLSTATE_CHARGE, &CAIButcherBullCBrain::UpdateCharge, nullptr);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    m_nState = kStateAfterOwn;
}

// The bull keeps the aggressive mood but decides in its fight state.
int CAIButcherBullCBrain::BeginMoodAggressive()
{
    if (!CAIBrain::BeginMoodAggressive())
        return 0;
    return EnterState(BULLSTATE_FIGHT);
}

int CAIButcherBullCBrain::BeginCharge()
{
    if (!StartChargeAtTarget(m_pAI))
        return 0;
    m_pAI->SetAnimation("Charge", 1, 1.0f);
    return EnterState(BULLSTATE_CHARGE);
}

void CAIButcherBullCBrain::UpdateFight()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_nState != BULLSTATE_FIGHT || React())
        return;
    const ObjHandle hTarget = pAI->m_hTarget.m_hTarget;
    if (!hTarget || !CActor::FromHandle(hTarget) || pAI->m_nTargetVisibility == TARGETVIS_NONE)
        return;
    ChooseAttackModeForTarget();
    if (pAI->m_nTargetVisibility != TARGETVIS_FULL) {
        if (!BeginFeint() && !BeginCircle())
            BeginMoodAggressive();
        return;
    }
    if (BrainDraw() > 0.5f)
        pAI->SelectAttackMode(ATTACKMODE_FIST);
    const float fGap = EdgeDistance(pAI->m_hObject, hTarget);
    if (fGap > pAI->m_fMaxAttackRange) {
        if (m_AttackTimer.IsDone() && BrainDraw() < pAI->GetAttributeFloat("AttackChance", 0.5f) &&
            fGap > pAI->GetAttributeLength("ChargeMinRange", 250.0f) && BeginCharge())
            return;
        if (!BeginChase() && !BeginAdvance())
            BeginMoodAggressive();
        return;
    }
    if (!m_AttackTimer.IsDone())
        return;
    if (BrainDraw() < pAI->GetAttributeFloat("AttackChance", 0.5f) && !BeginAttack())
        BeginMoodAggressive();
    // Starts nothing when a task was already started in this update.
    BeginCircle();
}

void CAIButcherBullCBrain::UpdateCharge()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    if (pAI->IsTaskDone())
        BackToMood();
    else
        pAI->SetAnimation("Run", 1, 1.0f);
}
