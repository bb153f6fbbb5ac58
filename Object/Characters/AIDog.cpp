#include "Characters/AIDog.h"

#include "Module/EngineInterface.h"

NO_PROPERTIES(CAIDog)
REGISTER_CLASS(CAIDog, CAIBase, 0, nullptr, nullptr)

uint32_t CAIDog::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    return FamilyEngineMessage(*this, msgId, pData, fData, ALIGNMENT_EVIL);
}

DEFINE_AI_VARIANT(CAIDogA, CAIDog, 26, "models\\monsters\\dog_1.abc", kVariantClearsWeapon,
                  m_nWeaponKind = 0)
