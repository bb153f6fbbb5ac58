#include "Characters/AIDevil.h"

#include "Characters/AIDevilBrain.h"
#include "Module/EngineInterface.h"

namespace {

constexpr char kDevilModel[] = "models\\monsters\\devil_1.abc";

}  // namespace

// The family hides the arsenal group of every devil.
BEGIN_PROPERTIES(CAIDevil)
PropGroup("Arsenal", PROPFLAG_GROUP4 | PROPFLAG_HIDDEN), END_PROPERTIES
    REGISTER_CLASS(CAIDevil, CAIBase, 0, nullptr, nullptr)

        uint32_t CAIDevil::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    return FamilyEngineMessage(*this, msgId, pData, fData, ALIGNMENT_EVIL);
}

int CAIDevil::CreateBrain()
{
    return CreateCharacterBrain<CAIDevilBrain>(*this, AIMOOD_AGGRESSIVE);
}

DEFINE_AI_VARIANT_WITH_BRAIN(CAIDevilA, CAIDevil, 23, kDevilModel, CAIDevilABrain, m_bNoRetreat = 1)
DEFINE_AI_VARIANT_WITH_BRAIN(CAIDevilB, CAIDevil, 24, kDevilModel, CAIDevilBBrain, (void)0)
