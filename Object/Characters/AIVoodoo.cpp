#include "Characters/AIVoodoo.h"

#include "Characters/AIVoodooBrain.h"
#include "Player/Weapon.h"

NO_PROPERTIES(CAIVoodoo)
REGISTER_CLASS(CAIVoodoo, CAIBase, 0, nullptr, nullptr)

CAIVoodoo::CAIVoodoo()
{
    m_sAttributeSet = "AIVoodoo";
}

uint32_t CAIVoodoo::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    return FamilyEngineMessage(*this, msgId, pData, fData, ALIGNMENT_EVIL);
}

DEFINE_ARMED_VARIANT(CAIVoodooAssassin, CAIVoodoo, 61, "models\\characters\\manshirt_1.abc",
                     "AIVoodooAssassin", WEAPON_ASSAULTRIFLE, (void)0)
// The thug never turns tactical when hurt.
DEFINE_ARMED_VARIANT(CAIVoodooThug, CAIVoodoo, 62, "models\\characters\\manmuscle_1.abc",
                     "AIVoodooThug", WEAPON_BASEBALLBAT, m_bNoRetreat = 1)

int CAIVoodooAssassin::CreateBrain()
{
    return CreateCharacterBrain<CAIVoodooAssassinBrain>(*this, AIMOOD_AGGRESSIVE);
}

int CAIVoodooThug::CreateBrain()
{
    return CreateCharacterBrain<CAIVoodooThugBrain>(*this, AIMOOD_AGGRESSIVE);
}
