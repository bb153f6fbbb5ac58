#include "Characters/AIDog.h"

#include "Module/EngineInterface.h"

NO_PROPERTIES(CAIDog)
REGISTER_CLASS(CAIDog, CAIBase, 0, nullptr, nullptr)

uint32_t CAIDog::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    const uint32_t nResult = CAIBase::OnEngineMessage(msgId, pData, fData);
    if (msgId == ENGMSG_FIRSTUPDATE && fData != 3.0f)
        SetAlignment(ALIGNMENT_EVIL);
    return nResult;
}

DEFINE_AI_VARIANT(CAIDogA, CAIDog, 26, "models\\monsters\\dog_1.abc", kVariantClearsWeapon,
                  m_nWeaponKind = 0)
