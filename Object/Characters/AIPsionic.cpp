#include "Characters/AIPsionic.h"

#include "AI/AIBrain.h"
#include "Framework/ObjectMsgs.h"
#include "Module/EngineInterface.h"

namespace {

constexpr char kBoyModel[] = "models\\characters\\boy_1.abc";
constexpr char kGirlModel[] = "models\\characters\\girl_1.abc";

}  // namespace

// The family hides the arsenal group of every child.
BEGIN_PROPERTIES(CAIPsionic)
PropGroup("Arsenal", PROPFLAG_GROUP4 | PROPFLAG_HIDDEN), END_PROPERTIES
    REGISTER_CLASS(CAIPsionic, CAIBase, 0, nullptr, nullptr)

        uint32_t CAIPsionic::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    return FamilyEngineMessage(*this, msgId, pData, fData, ALIGNMENT_GOOD);
}

// A push knocks the child back before the common handling, which refuses
// pushes while it is invulnerable; when the common handling then tries its
// own knock-back, this one's pain task is still pending and it has no
// effect.
uint32_t CAIPsionic::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    if (msgId == OBJMSG_ACCELERATE) {
        CheckMissionFailedInnocent(hSender);
        if (!m_bStrictPath && hRead && g_pEngine) {
            Vector vPush{};
            g_pEngine->ReadVector(hRead, &vPush);
            RewindMessage(msgId, hRead);
            if (m_pBrain) {
                // The knock-back reads the frame's delivered pushes back.
                g_pEngine->AddDeliveredPush(m_hObject, vPush);
                m_pBrain->BeginKnockBack(&vPush);
            }
        }
    }
    return CAIBase::OnObjectMessage(hSender, msgId, hRead);
}

DEFINE_AI_VARIANT(CAIPsionicBoyA, CAIPsionic, 40, kBoyModel, kVariantClearsWeapon, (void)0)
DEFINE_AI_VARIANT(CAIPsionicBoyB, CAIPsionic, 41, kBoyModel, kVariantClearsWeapon, (void)0)
DEFINE_AI_VARIANT(CAIPsionicGirlA, CAIPsionic, 42, kGirlModel, kVariantClearsWeapon, (void)0)
DEFINE_AI_VARIANT(CAIPsionicGirlB, CAIPsionic, 43, kGirlModel, kVariantClearsWeapon, (void)0)
DEFINE_AI_VARIANT(CAIPsionicGirlC, CAIPsionic, 44, kGirlModel, kVariantClearsWeapon, (void)0)
