#include "Characters/AIPsiInmate.h"

#include "Module/EngineInterface.h"

namespace {

constexpr char kInmateModel[] = "models\\characters\\manshirt_1.abc";

}  // namespace

// The family hides the arsenal group of every inmate.
BEGIN_PROPERTIES(CAIPsiInmate)
PropGroup("Arsenal", PROPFLAG_GROUP4 | PROPFLAG_HIDDEN), END_PROPERTIES
    REGISTER_CLASS(CAIPsiInmate, CAIBase, 0, nullptr, nullptr)

        uint32_t CAIPsiInmate::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    return FamilyEngineMessage(*this, msgId, pData, fData, ALIGNMENT_EVIL);
}

DEFINE_AI_VARIANT(CAIPsiInmateA, CAIPsiInmate, 38, kInmateModel, kVariantClearsWeapon, (void)0)
DEFINE_AI_VARIANT(CAIPsiInmateB, CAIPsiInmate, 39, kInmateModel, kVariantClearsWeapon, (void)0)
