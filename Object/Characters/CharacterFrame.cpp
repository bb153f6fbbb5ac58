#include "Characters/CharacterFrame.h"

#include "AI/AIPhysicalTasks.h"
#include "Actors/Actor.h"

void ApplyVariant(CAIBase& ai, int32_t nCharacterId, const char* sAttributeSet, bool bClearWeapon)
{
    ai.m_nCharacterId = nCharacterId;
    ai.m_sAttributeSet = sAttributeSet;
    if (bClearWeapon)
        ai.m_nWeaponKind = 0;
}

void ApplyArmedVariant(CAIBase& ai, int32_t nCharacterId, const char* sAttributeSet,
                       uint8_t nWeaponKind)
{
    ApplyVariant(ai, nCharacterId, sAttributeSet, kVariantKeepsWeapon);
    ai.m_nWeaponKind = nWeaponKind;
}

int GiveWayReactMoodAggressive(CAIBrain& brain)
{
    if (brain.CAIBrain::ReactMoodAggressive())
        return 1;
    CAIBase* pAI = brain.m_pAI;
    if (!pAI)
        return 0;
    CDamage& damage = pAI->GetDamage();
    if (damage.GetMaxHealth() > 0.0f && damage.GetHealth() / damage.GetMaxHealth() < 0.5f &&
        pAI->GetAttributeFloat("FleeDamageChance", 0.5f) > BrainDraw())
        return brain.BeginMoodTactical();
    return pAI->m_bWasHit && brain.BeginFallBack() ? 1 : 0;
}

int StartChargeAtTarget(CAIBase* pAI)
{
    if (!pAI || !pAI->m_hTarget.m_hTarget)
        return 0;
    const AITaskChargeParams params{0, 1, 0.0f};
    return pAI->StartTask(AITASK_CHARGE, &params, 0) ? 1 : 0;
}

bool ChooseFightAgainstTarget(CAIBrain& brain, float* pfGap)
{
    CAIBase* pAI = brain.m_pAI;
    if (!pAI || !CActor::FromHandle(pAI->m_hTarget.m_hTarget) ||
        pAI->m_nTargetVisibility == TARGETVIS_NONE)
        return false;
    brain.ChooseAttackModeForTarget();
    // The choice may have ended the character's brain (a talent's death).
    if (brain.m_pAI != pAI || !pAI->m_hTarget.m_hTarget)
        return false;
    *pfGap = EdgeDistance(pAI->m_hObject, pAI->m_hTarget.m_hTarget);
    return true;
}
