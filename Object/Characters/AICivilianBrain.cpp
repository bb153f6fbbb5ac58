#include "Characters/AICivilianBrain.h"

#include "AI/AIBaseTasks.h"
#include "Characters/AICivilian.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"

CAICivilianBrain::CAICivilianBrain()
    : m_bHandsUpPending(0)
{
    if (s_StateMap.BeginFill()) {
        // The hostage update is the generic one; leaving lowers the hands.
        s_StateMap.Set(CIVSTATE_HOSTAGE, &CAIBrain::UpdateHostage, &CAICivilianBrain::ExitHostage);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    m_nState = kStateAfterOwn;
}

int CAICivilianBrain::BeginHostage()
{
    CAICivilian* pCiv = CivilianOf(m_pAI);
    if (!pCiv)
        return 0;
    pCiv->m_bHandsUp = 1;
    CPlayer* pPlayer = CPlayer::FromHandle(pCiv->m_hTarget.m_hTarget);
    if (!pPlayer) {
        pCiv->m_bHandsUp = 0;
        return 0;
    }
    pCiv->SetAlliance(pPlayer, -1);
    if (!pCiv->StartTask(AITASK_TAKENHOSTAGE, nullptr, 0)) {
        pCiv->m_bHandsUp = 0;
        return 0;
    }
    m_nAttackCount = 0;
    return EnterState(CIVSTATE_HOSTAGE);
}

void CAICivilianBrain::ExitHostage()
{
    if (CAICivilian* pCiv = CivilianOf(m_pAI))
        pCiv->m_bHandsUp = 0;
}

// A hurt civilian panics; otherwise it only minds incoming talents and
// never looks for targets.
int CAICivilianBrain::ReactMoodIdle()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    const CDamage& damage = pAI->GetDamage();
    if (damage.GetHealth() < damage.GetMaxHealth() && BeginMoodPanic())
        return 1;
    pAI->LookForTalents();
    return ReactToTalents() ? 1 : 0;
}

bool CAICivilianBrain::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!CAIBrain::Save(hWrite, dwFlags))
        return false;
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bHandsUpPending));
    return true;
}

bool CAICivilianBrain::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!CAIBrain::Load(hRead, dwFlags))
        return false;
    m_bHandsUpPending = g_pEngine->ReadByte(hRead);
    return true;
}

// ---- Flee task -------------------------------------------------------------

CAICivilianTaskFlee::CAICivilianTaskFlee()
    : m_bOldHandsUp(0)
{
}

CAICivilianTaskFlee::~CAICivilianTaskFlee()
{
    CAICivilianTaskFlee::End();
}

int CAICivilianTaskFlee::Start(CAIBase* pAI, const void* pParams)
{
    CAICivilian* pCiv = CivilianOf(pAI);
    if (!pCiv)
        return CAITaskFlee::Start(pAI, pParams);
    m_bOldHandsUp = pCiv->m_bHandsUp;
    pCiv->m_bHandsUp = 1;
    if (!CAITaskFlee::Start(pAI, pParams)) {
        pCiv->m_bHandsUp = m_bOldHandsUp;
        return 0;
    }
    return 1;
}

void CAICivilianTaskFlee::End()
{
    if (CAICivilian* pCiv = CivilianOf(m_pAI))
        pCiv->m_bHandsUp = m_bOldHandsUp;
    CAITaskFlee::End();
}

bool CAICivilianTaskFlee::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!CAITaskFlee::Save(hWrite, dwFlags))
        return false;
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bOldHandsUp));
    return true;
}

bool CAICivilianTaskFlee::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!CAITaskFlee::Load(hRead, dwFlags))
        return false;
    m_bOldHandsUp = g_pEngine->ReadByte(hRead);
    return true;
}
