#include "Characters/AIRedNeckBrain.h"

#include "Actors/Actor.h"

CAIRedNeckABrain::CAIRedNeckABrain()
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(REDNECKASTATE_FIGHT, &CAIRedNeckABrain::Fight, nullptr);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    m_nState = kStateAfterOwn;
}

int CAIRedNeckABrain::BeginMoodAggressive()
{
    if (!CAIBrain::BeginMoodAggressive())
        return 0;
    m_pAI->m_bRun = 1;
    return EnterState(REDNECKASTATE_FIGHT);
}

int CAIRedNeckABrain::ReactMoodAggressive()
{
    return CAIBrain::ReactMoodAggressive() ? 1 : 0;
}

void CAIRedNeckABrain::Fight()
{
    if (React())
        return;
    CAIBase* pAI = m_pAI;
    if (!pAI || m_nState != REDNECKASTATE_FIGHT)
        return;
    TauntSound();
    const ObjHandle hTarget = pAI->m_hTarget.m_hTarget;
    if (!hTarget || !CActor::FromHandle(hTarget)) {
        BeginMoodAggressive();
        return;
    }
    ChooseAttackModeForTarget();
    if (EdgeDistance(pAI->m_hObject, hTarget) > pAI->m_fMinAttackRange)
        BeginChase();
    else
        BeginAttack();
}

CAIRedNeckBBrain::CAIRedNeckBBrain()
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(REDNECKBSTATE_FIGHT, &CAIRedNeckBBrain::Fight, nullptr);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    m_nState = kStateAfterOwn;
}

int CAIRedNeckBBrain::BeginMoodAggressive()
{
    if (!CAIBrain::BeginMoodAggressive())
        return 0;
    return EnterState(REDNECKBSTATE_FIGHT);
}

int CAIRedNeckBBrain::ReactMoodAggressive()
{
    return GiveWayReactMoodAggressive(*this);
}

void CAIRedNeckBBrain::Fight()
{
    if (React())
        return;
    CAIBase* pAI = m_pAI;
    if (!pAI || m_nState != REDNECKBSTATE_FIGHT)
        return;
    if (pAI->m_hTarget.m_hTarget && CActor::FromHandle(pAI->m_hTarget.m_hTarget)) {
        ChooseAttackModeForTarget();
        // Partly hidden from the gun: a step forward or aside for a clear shot.
        if (pAI->m_nAttackMode == ATTACKMODE_GUN && pAI->m_nTargetVisibility != TARGETVIS_FULL &&
            pAI->m_nTargetVisibility != TARGETVIS_TOP) {
            if (m_AdvanceTimer.IsDone() &&
                BrainDraw() < pAI->GetAttributeFloat("AdvanceChance", 0.5f) && BeginAdvance())
                return;
            if (BeginFeint())
                return;
        }
    }
    UpdateAggressive();
}
