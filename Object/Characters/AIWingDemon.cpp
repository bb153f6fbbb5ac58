#include "Characters/AIWingDemon.h"

#include "Characters/AIWingDemonBrain.h"
#include "Module/EngineInterface.h"

namespace {

constexpr char kWingDemonModel[] = "models\\monsters\\wdemon_1.abc";

}  // namespace

// The family hides the arsenal group of every demon.
BEGIN_PROPERTIES(CAIWingDemon)
PropGroup("Arsenal", PROPFLAG_GROUP4 | PROPFLAG_HIDDEN), END_PROPERTIES
    REGISTER_CLASS(CAIWingDemon, CAIBase, 0, nullptr, nullptr)

        uint32_t CAIWingDemon::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    return FamilyEngineMessage(*this, msgId, pData, fData, ALIGNMENT_EVIL);
}

int CAIWingDemon::CreateBrain()
{
    return CreateCharacterBrain<CAIWingDemonBrain>(*this, AIMOOD_AGGRESSIVE);
}

DEFINE_AI_VARIANT(CAIWingDemonA, CAIWingDemon, 63, kWingDemonModel, kVariantClearsWeapon, (void)0)
DEFINE_AI_VARIANT(CAIWingDemonB, CAIWingDemon, 64, kWingDemonModel, kVariantClearsWeapon, (void)0)
DEFINE_AI_VARIANT(CAIWingDemonC, CAIWingDemon, 65, kWingDemonModel, kVariantClearsWeapon, (void)0)
