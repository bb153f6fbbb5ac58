#include "Characters/AIVoodooBrain.h"

#include "Actors/Actor.h"

CAIVoodooAssassinBrain::CAIVoodooAssassinBrain()
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(ASSASSINSTATE_FIGHT, &CAIVoodooAssassinBrain::Fight, nullptr);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    m_nState = kStateAfterOwn;
}

int CAIVoodooAssassinBrain::BeginMoodAggressive()
{
    if (!CAIBrain::BeginMoodAggressive())
        return 0;
    return EnterState(ASSASSINSTATE_FIGHT);
}

int CAIVoodooAssassinBrain::ReactMoodAggressive()
{
    return GiveWayReactMoodAggressive(*this);
}

void CAIVoodooAssassinBrain::Fight()
{
    if (React())
        return;
    CAIBase* pAI = m_pAI;
    if (!pAI || m_nState != ASSASSINSTATE_FIGHT)
        return;
    // The decision is spent whether or not the set has a sound, so a set
    // without sounds does not draw again every frame.
    TauntSound(true);
    const ObjHandle hTarget = pAI->m_hTarget.m_hTarget;
    if (!hTarget || !CActor::FromHandle(hTarget) || pAI->m_nTargetVisibility == TARGETVIS_NONE)
        return;
    ChooseAttackModeForTarget();
    const float fGap = EdgeDistance(pAI->m_hObject, hTarget);
    // A chase begun here still lets the decisions below run.
    if (fGap > pAI->m_fMaxAttackRange && !BeginChase() && BeginAdvance())
        return;
    if (pAI->m_fMinAttackRange > 0.0f && fGap < pAI->m_fMinAttackRange) {
        if (m_AttackTimer.IsDone() &&
            BrainDraw() < pAI->GetAttributeFloat("FallBackChance", 0.2f) && BeginFallBack())
            return;
        pAI->SelectAttackMode(pAI->m_hWeapon.m_hTarget ? ATTACKMODE_MELEE : ATTACKMODE_FIST);
        if (fGap > pAI->m_fMaxAttackRange && !BeginChase() && BeginAdvance())
            return;
    }
    if (pAI->m_nTargetVisibility == TARGETVIS_FULL &&
        BrainDraw() < pAI->GetAttributeFloat("AttackChance", 0.5f) && m_AttackTimer.IsDone() &&
        BeginAttack())
        return;
    if (m_AdvanceTimer.IsDone() && BrainDraw() < pAI->GetAttributeFloat("AdvanceChance", 0.5f) &&
        BeginAdvance())
        return;
    BeginMoodAggressive();
}
