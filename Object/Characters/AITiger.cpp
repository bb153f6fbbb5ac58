#include "Characters/AITiger.h"

#include "Characters/AITigerBrain.h"
#include "Module/EngineInterface.h"

namespace {

constexpr char kTigerModel[] = "models\\monsters\\tiger_1.abc";

}  // namespace

// The family hides the arsenal group of every tiger.
BEGIN_PROPERTIES(CAITiger)
PropGroup("Arsenal", PROPFLAG_GROUP4 | PROPFLAG_HIDDEN), END_PROPERTIES
    REGISTER_CLASS(CAITiger, CAIBase, 0, nullptr, nullptr)

        uint32_t CAITiger::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    const uint32_t nResult = FamilyEngineMessage(*this, msgId, pData, fData, ALIGNMENT_EVIL);
    // Fresh or restored: the long body's box turns with the tiger.
    if (msgId == ENGMSG_FIRSTUPDATE)
        m_Motion.m_bCheckDims = 1;
    return nResult;
}

int CAITiger::CreateBrain()
{
    return CreateCharacterBrain<CAITigerBrain>(*this, AIMOOD_AGGRESSIVE);
}

DEFINE_AI_VARIANT(CAITigerA, CAITiger, 58, kTigerModel, kVariantClearsWeapon, (void)0)
DEFINE_AI_VARIANT(CAITigerB, CAITiger, 59, kTigerModel, kVariantClearsWeapon, (void)0)
