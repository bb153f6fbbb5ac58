#include "Characters/AIVampireBrain.h"

#include "Actors/Actor.h"

CAIVampireBrain::CAIVampireBrain()
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(VS_FIGHT, &CAIVampireBrain::UpdateFight, nullptr);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    m_nState = kStateAfterOwn;
}

int CAIVampireBrain::BeginMoodAggressive()
{
    if (!CAIBrain::BeginMoodAggressive())
        return 0;
    return EnterState(VS_FIGHT);
}

int CAIVampireBrain::ReactMoodAggressive()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    pAI->LookForTargets();
    pAI->m_Movement.SetFaceTarget(1, 1);
    return 0;
}

void CAIVampireBrain::UpdateFight()
{
    if (React())
        return;
    CAIBase* pAI = m_pAI;
    if (!pAI || m_nState != VS_FIGHT)
        return;
    const ObjHandle hTarget = pAI->m_hTarget.m_hTarget;
    if (!CActor::FromHandle(hTarget) || pAI->m_nTargetVisibility == TARGETVIS_NONE)
        return;
    ChooseAttackModeForTarget();
    if (EdgeDistance(pAI->m_hObject, hTarget) <= pAI->GetAttributeLength("FistMaxRange", 10.0f)) {
        if (!BeginAttack())
            BeginMoodAggressive();
        return;
    }
    if (!BeginChase() && !BeginAdvance())
        BeginMoodAggressive();
}
