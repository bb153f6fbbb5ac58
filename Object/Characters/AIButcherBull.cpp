#include "Characters/AIButcherBull.h"

#include "Characters/AIButcherBullBrain.h"
#include "Module/EngineInterface.h"

namespace {

constexpr char kBullModel[] = "models\\monsters\\bbull_1.abc";

}  // namespace

// The family hides the arsenal group of every bull.
BEGIN_PROPERTIES(CAIButcherBull)
PropGroup("Arsenal", PROPFLAG_GROUP4 | PROPFLAG_HIDDEN), END_PROPERTIES
    REGISTER_CLASS(CAIButcherBull, CAIBase, 0, nullptr, nullptr)

        uint32_t CAIButcherBull::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    return FamilyEngineMessage(*this, msgId, pData, fData, ALIGNMENT_EVIL);
}

DEFINE_AI_VARIANT(CAIButcherBullA, CAIButcherBull, 9, kBullModel, kVariantClearsWeapon, (void)0)
DEFINE_AI_VARIANT(CAIButcherBullB, CAIButcherBull, 10, kBullModel, kVariantClearsWeapon, (void)0)
DEFINE_AI_VARIANT(CAIButcherBullC, CAIButcherBull, 11, kBullModel, kVariantClearsWeapon, (void)0)

int CAIButcherBullC::CreateBrain()
{
    return CreateCharacterBrain<CAIButcherBullCBrain>(*this, AIMOOD_AGGRESSIVE);
}
