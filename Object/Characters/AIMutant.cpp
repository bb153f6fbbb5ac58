#include "Characters/AIMutant.h"

#include "Characters/AIMutantBrain.h"
#include "Module/EngineInterface.h"

// The family hides the arsenal group of every mutant.
BEGIN_PROPERTIES(CAIMutant)
PropGroup("Arsenal", PROPFLAG_GROUP4 | PROPFLAG_HIDDEN), END_PROPERTIES
    REGISTER_CLASS(CAIMutant, CAIBase, 0, nullptr, nullptr)

        CAIMutant::CAIMutant()
{
    m_bNoRetreat = 1;
}

uint32_t CAIMutant::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    return FamilyEngineMessage(*this, msgId, pData, fData, ALIGNMENT_EVIL);
}

int CAIMutant::CreateBrain()
{
    return CreateCharacterBrain<CAIMutantBrain>(*this, AIMOOD_AGGRESSIVE);
}

DEFINE_AI_VARIANT(CAIMutantA, CAIMutant, 34, "models\\monsters\\mutant_1.abc", kVariantClearsWeapon,
                  (void)0)
