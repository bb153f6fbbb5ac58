#include "Characters/AIEfreeti.h"

#include "Characters/AIEfreetiBrain.h"
#include "Module/EngineInterface.h"

namespace {

constexpr char kEfreetiModel[] = "models\\monsters\\effreeti_1.abc";

}  // namespace

// The family hides the arsenal group of every efreeti.
BEGIN_PROPERTIES(CAIEfreeti)
PropGroup("Arsenal", PROPFLAG_GROUP4 | PROPFLAG_HIDDEN), END_PROPERTIES
    REGISTER_CLASS(CAIEfreeti, CAIBase, 0, nullptr, nullptr)

        CAIEfreeti::CAIEfreeti()
{
    m_bInvulnerable = 0;
    m_bCanBeAttacked = 1;
}

uint32_t CAIEfreeti::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    const uint32_t nResult = FamilyEngineMessage(*this, msgId, pData, fData, ALIGNMENT_GOOD);
    // Fresh or restored: rooted to its place, and it looks at still
    // characters too (it waits for them where it stands).
    if (msgId == ENGMSG_FIRSTUPDATE) {
        m_bCheckStillActors = 1;
        m_fWalkSpeed = 0.0f;
        m_fRunSpeed = 0.0f;
    }
    return nResult;
}

int CAIEfreeti::CreateBrain()
{
    return CreateCharacterBrain<CAIEfreetiBrain>(*this, AIMOOD_AGGRESSIVE);
}

DEFINE_AI_VARIANT(CAIEfreetiA, CAIEfreeti, 27, kEfreetiModel, kVariantClearsWeapon, (void)0)
DEFINE_AI_VARIANT(CAIEfreetiB, CAIEfreeti, 73, kEfreetiModel, kVariantClearsWeapon, (void)0)
