#include "Characters/AIRedNeck.h"

#include "Characters/AIRedNeckBrain.h"
#include "Player/Weapon.h"

NO_PROPERTIES(CAIRedNeck)
REGISTER_CLASS(CAIRedNeck, CAIBase, 0, nullptr, nullptr)

uint32_t CAIRedNeck::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    return FamilyEngineMessage(*this, msgId, pData, fData, ALIGNMENT_EVIL);
}

// A never turns tactical when hurt.
DEFINE_ARMED_VARIANT(CAIRedNeckA, CAIRedNeck, 45, "models\\characters\\manfat_1.abc",
                     "AIRedNeckADefault", WEAPON_BASEBALLBAT, m_bNoRetreat = 1)
DEFINE_ARMED_VARIANT(CAIRedNeckB, CAIRedNeck, 46, "models\\characters\\manshirt_1.abc",
                     "AIRedNeckDefault", WEAPON_SHOTGUN, (void)0)

int CAIRedNeckA::CreateBrain()
{
    return CreateCharacterBrain<CAIRedNeckABrain>(*this, AIMOOD_AGGRESSIVE);
}

int CAIRedNeckB::CreateBrain()
{
    return CreateCharacterBrain<CAIRedNeckBBrain>(*this, AIMOOD_AGGRESSIVE);
}
