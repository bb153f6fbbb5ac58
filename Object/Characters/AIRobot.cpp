#include "Characters/AIRobot.h"

#include "Characters/AIRobotBrain.h"
#include "Framework/SoundsAndEffects.h"
#include "Module/EngineInterface.h"
#include "Talents/SpellInst.h"

namespace {

constexpr char kRobotModel[] = "models\\monsters\\robot_1.abc";
constexpr float kRunSoundRadius = 2500.0f;

}  // namespace

// The family hides the arsenal group of every robot.
BEGIN_PROPERTIES(CAIRobot)
PropGroup("Arsenal", PROPFLAG_GROUP4 | PROPFLAG_HIDDEN), END_PROPERTIES
    REGISTER_CLASS(CAIRobot, CAIBase, 0, nullptr, nullptr)

        CAIRobot::~CAIRobot()
{
    if (m_hRunSound && g_pEngine)
        g_pEngine->StopSound(m_hRunSound);
    m_hRunSound = 0;
}

uint32_t CAIRobot::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    const uint32_t nResult = FamilyEngineMessage(*this, msgId, pData, fData, ALIGNMENT_EVIL);
    // Fresh or restored: the motor runs for the robot's lifetime.
    if (msgId == ENGMSG_FIRSTUPDATE) {
        const CString sSound = GetRandomSound("run", 1);
        if (!sSound.IsEmpty()) {
            if (m_hRunSound && g_pEngine)
                g_pEngine->StopSound(m_hRunSound);
            m_hRunSound = PlaySoundFromObject(m_hObject, sSound, kRunSoundRadius, 0, true, true,
                                              false, kSoundVolumeFull);
        }
        return 0;
    }
    return nResult;
}

int CAIRobot::CreateBrain()
{
    return CreateCharacterBrain<CAIRobotBrain>(*this, AIMOOD_AGGRESSIVE);
}

DEFINE_AI_VARIANT_WITH_BRAIN(CAIRobotA, CAIRobot, 47, kRobotModel, CAIRobotABrain, m_bNoRetreat = 1)
DEFINE_AI_VARIANT_WITH_BRAIN(CAIRobotB, CAIRobot, 48, kRobotModel, CAIRobotBBrain, (void)0)
DEFINE_AI_VARIANT_WITH_BRAIN(CAIRobotC, CAIRobot, 49, kRobotModel, CAIRobotCBrain, (void)0)

uint32_t CAIRobotA::OnAlterHealth(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    // Talents never hurt the charging robot.
    if (CSpellInst::FromHandle(hSender))
        return 1;
    CAIBase::OnAlterHealth(hSender, msgId, hRead);
    return 0;
}
