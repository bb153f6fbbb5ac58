#include "Characters/CharacterFrame.h"

void ApplyVariant(CAIBase& ai, int32_t nCharacterId, const char* sClassName, bool bClearWeapon)
{
    ai.m_nCharacterId = nCharacterId;
    ai.m_sAttributeSet = VariantAttributeSet(sClassName);
    if (bClearWeapon)
        ai.m_nWeaponKind = 0;
}
