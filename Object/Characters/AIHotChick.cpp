#include "Characters/AIHotChick.h"

#include "Module/EngineInterface.h"

namespace {

constexpr char kHotChickModel[] = "models\\characters\\hotchick_1.abc";

}  // namespace

BEGIN_PROPERTIES(CAIHotChick)
PropGroup("Arsenal", PROPFLAG_GROUP4 | PROPFLAG_HIDDEN), END_PROPERTIES
    REGISTER_CLASS(CAIHotChick, CAIBase, 0, nullptr, nullptr)

        uint32_t CAIHotChick::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    return FamilyEngineMessage(*this, msgId, pData, fData, ALIGNMENT_EVIL);
}

DEFINE_AI_VARIANT(CAIHotChickA, CAIHotChick, 29, kHotChickModel, kVariantClearsWeapon, (void)0)
DEFINE_AI_VARIANT(CAIHotChickB, CAIHotChick, 30, kHotChickModel, kVariantClearsWeapon, (void)0)
DEFINE_AI_VARIANT(CAIHotChickC, CAIHotChick, 31, kHotChickModel, kVariantClearsWeapon, (void)0)
