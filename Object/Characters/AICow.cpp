#include "Characters/AICow.h"

#include "Characters/AICowBrain.h"
#include "Module/EngineInterface.h"

NO_PROPERTIES(CAICow)
REGISTER_CLASS(CAICow, CAIBase, 0, nullptr, nullptr)

uint32_t CAICow::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    return FamilyEngineMessage(*this, msgId, pData, fData, ALIGNMENT_NEUTRAL);
}

int CAICow::CreateBrain()
{
    return CreateCharacterBrain<CAICowBrain>(*this, AIMOOD_AGGRESSIVE);
}

DEFINE_AI_VARIANT(CAICowA, CAICow, 22, "models\\monsters\\cow_1.abc", kVariantClearsWeapon,
                  m_nWeaponKind = 0)
