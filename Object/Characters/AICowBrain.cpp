#include "Characters/AICowBrain.h"

#include "AI/AIBaseTasks.h"

#include "Framework/SaveGuard.h"
#include "Framework/VectorOps.h"
#include "Module/EngineInterface.h"

namespace {

constexpr char kSource[] = "AICowBrain";
constexpr float kThrownFriction = 5.0f;
constexpr float kRestSpeedSqr = 9.0f;
constexpr float kFallSeconds = 5.0f;

}  // namespace

CAICowBrain::CAICowBrain()
    : m_bFalling(0)
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(COWSTATE_THROWN, &CAICowBrain::UpdateThrown, &CAICowBrain::ExitThrown);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    m_nState = kStateAfterOwn;
}

int CAICowBrain::BeginKnockBack(Vector* pVelocity)
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !g_pEngine || !pVelocity)
        return 0;
    // A lying cow has nothing to stop (stopping would end its fall).
    if (!m_bFalling)
        pAI->m_Movement.Stop();
    // Entered first: a push while thrown leaves the state (its exit takes
    // the friction back) before this push's friction is set.
    EnterState(COWSTATE_THROWN);
    g_pEngine->ObjectOp10C(pAI->m_hObject, kThrownFriction);
    g_pEngine->GetVector13C(pAI->m_hObject, pVelocity);
    g_pEngine->SetVector134(pAI->m_hObject, VecScale(*pVelocity, 0.001f));
    return 1;
}

void CAICowBrain::PostUpdate()
{
    if (m_nState != COWSTATE_THROWN) {
        CAIBrain::PostUpdate();
        return;
    }
    if (m_pAI)
        m_pAI->m_bWasHit = 0;
}

void CAICowBrain::UpdateThrown()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !g_pEngine)
        return;
    Vector v{};
    g_pEngine->GetVector130(pAI->m_hObject, &v);
    if (VecMagSqr(v) >= kRestSpeedSqr)
        return;
    if (!m_bFalling && pAI->SetAnimation("Death1", 0, 1.0f)) {
        m_bFalling = 1;
        m_FallTimer.Start(kFallSeconds);
    }
    if (m_FallTimer.IsDone()) {
        m_bFalling = 0;
        // The task from before the push ends: an idle task never does, and
        // the cow would lie in its fall for good. The mood then starts
        // afresh and the new idle task stands the cow up.
        if (pAI->m_pCurTask && pAI->m_pCurTask->IsAttached())
            pAI->m_pCurTask->End();
        BackToMood();
    }
}

// The slide's friction would brake the cow's later walking.
void CAICowBrain::ExitThrown()
{
    if (m_pAI && g_pEngine)
        g_pEngine->ObjectOp10C(m_pAI->m_hObject, 0.0f);
}

bool CAICowBrain::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!CAIBrain::Save(hWrite, dwFlags))
        return false;
    WriteSaveGuard(hWrite);
    m_FallTimer.Save(hWrite);
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bFalling));
    WriteSaveGuard(hWrite);
    return true;
}

bool CAICowBrain::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!CAIBrain::Load(hRead, dwFlags))
        return false;
    ReadSaveGuard(hRead, kSource, 74);
    m_FallTimer.Load(hRead);
    m_bFalling = g_pEngine->ReadByte(hRead);
    ReadSaveGuard(hRead, kSource, 79);
    return true;
}
