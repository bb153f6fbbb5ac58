#include "Characters/AIAnubisGuard.h"

#include "Characters/AIAnubisGuardBrain.h"
#include "Module/EngineInterface.h"

namespace {

constexpr char kGuardModel[] = "models\\monsters\\anubisguard_1.abc";

}  // namespace

// The family hides the arsenal group of every guard.
BEGIN_PROPERTIES(CAIAnubisGuard)
PropGroup("Arsenal", PROPFLAG_GROUP4 | PROPFLAG_HIDDEN), END_PROPERTIES
    REGISTER_CLASS(CAIAnubisGuard, CAIBase, 0, nullptr, nullptr)

        CAIAnubisGuard::CAIAnubisGuard()
{
    m_bNoRetreat = 1;
}

uint32_t CAIAnubisGuard::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    return FamilyEngineMessage(*this, msgId, pData, fData, ALIGNMENT_EVIL);
}

int CAIAnubisGuard::CreateBrain()
{
    return CreateCharacterBrain<CAIAnubisGuardBrain>(*this, AIMOOD_AGGRESSIVE);
}

BEGIN_PROPERTIES(CAIAnubisGuardA)
AI_VARIANT_PROPERTIES(kGuardModel),
    END_PROPERTIES
    DEFINE_AI_VARIANT_BODY_WITH_SET(CAIAnubisGuardA, CAIAnubisGuard, 4, "AIAnubisGuardDefault",
                                    kVariantClearsWeapon, (void)0)
        DEFINE_AI_VARIANT(CAIAnubisGuardPrivate, CAIAnubisGuard, 6, kGuardModel,
                          kVariantClearsWeapon, (void)0)
            DEFINE_AI_VARIANT(CAIAnubisGuardSergeant, CAIAnubisGuard, 7, kGuardModel,
                              kVariantClearsWeapon, (void)0)

    // The captain's "Properties" group is hidden as well.
    BEGIN_PROPERTIES(CAIAnubisGuardCaptain)
        AI_VARIANT_PROPERTIES_WITH(kGuardModel, PROPFLAG_GROUP3 | PROPFLAG_HIDDEN),
    END_PROPERTIES
    DEFINE_AI_VARIANT_BODY(CAIAnubisGuardCaptain, CAIAnubisGuard, 5, kVariantClearsWeapon, (void)0)
