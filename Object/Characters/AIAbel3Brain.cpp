#include "Characters/AIAbel3Brain.h"

#include "AI/AIBaseTasks.h"
#include "Characters/AIAbel3.h"
#include "Framework/ObjectMsgs.h"
#include "Module/EngineInterface.h"

#include <algorithm>
#include <limits>

CAIAbel3Brain::CAIAbel3Brain()
    : m_bLowHealth(0),
      m_bFirstUpdate(1),
      m_hLastTarget(0)
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(ABEL3STATE_FIGHT, &CAIAbel3Brain::Fight, nullptr);
        s_StateMap.Set(ABEL3STATE_DAZED, &CAIAbel3Brain::UpdateDazed, nullptr);
        s_StateMap.Set(ABEL3STATE_KNOCKBACK, &CAIAbel3Brain::UpdateKnockBack, nullptr);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    m_WaveTimer.Start(0.0f);
    m_nState = kStateAfterOwn;
}

CAIAbel3* CAIAbel3Brain::Abel() const
{
    return dynamic_cast<CAIAbel3*>(m_pAI);
}

void CAIAbel3Brain::Update()
{
    CAIBrain::Update();
    m_bFirstUpdate = 0;
}

int CAIAbel3Brain::Perceive()
{
    if (m_pAI)
        m_pAI->LookForTargets();
    return 0;
}

int CAIAbel3Brain::BeginMoodAggressive()
{
    if (!CAIBrain::BeginMoodAggressive())
        return 0;
    m_pAI->m_bRun = 0;
    return EnterState(ABEL3STATE_FIGHT);
}

int CAIAbel3Brain::BeginKnockBack(Vector* pVelocity)
{
    CAIBrain::BeginKnockBack(pVelocity);
    return EnterState(ABEL3STATE_KNOCKBACK);
}

int CAIAbel3Brain::FilterDamage(ObjHandle /*hSender*/, uint32_t msgId, MessageHandle hRead)
{
    CAIBase* pAI = m_pAI;
    if (m_bLowHealth)
        return 1;
    if (!pAI)
        return 0;
    const float fAmount = ReadMessageAmount(msgId, hRead);
    // His damage record never lets his health reach 0: a threshold at or
    // below 0 would never be crossed, the phase never start and every later
    // blow be refused. Such a threshold lies just above 0, the least health
    // he holds, so the blow that would take him to 0 crosses it.
    const float fLow =
        std::max(pAI->GetAttributeFloat("LowHitPoints", 100.0f), std::numeric_limits<float>::min());
    if (fLow > pAI->GetDamage().GetHealth() + fAmount) {
        m_bLowHealth = 1;
        if (const CAIAbel3* pAbel = Abel())
            TriggerNamedOrSelf(pAbel->m_sInvulnerableTarget, pAbel->m_sInvulnerableMessage);
        pAI->ClearTalentUse();
        pAI->ParseTalentList(pAI->GetAttributeString("InvulnerableSpellDeck", ""));
    }
    return 0;
}

int CAIAbel3Brain::BeginDazed()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    // The state first: the stop's idle animation is the dazed one. The idle
    // task takes the place of the task he was dazed in, so that a stopped
    // chase does not stay current and the fight starts a new one after.
    EnterState(ABEL3STATE_DAZED);
    pAI->EndNextTask();
    if (!pAI->StartTask(AITASK_IDLE, nullptr, 0))
        pAI->m_Movement.Stop();
    m_DazedTimer.Start(BossSeconds(*pAI, "DazedTime", 15.0f));
    return 1;
}

void CAIAbel3Brain::UpdateDazed()
{
    if (!m_DazedTimer.IsDone())
        return;
    if (const CAIAbel3* pAbel = Abel())
        TriggerNamedOrSelf(pAbel->m_sEndDazedTarget, pAbel->m_sEndDazedMessage);
    BeginMoodAggressive();
    // Out of the daze, a standing Abel takes his own idle animation again.
    if (m_pAI && m_nState != ABEL3STATE_DAZED && m_pAI->m_Movement.m_nState == MOVESTATE_STOPPED)
        m_pAI->m_Movement.Stop();
}

void CAIAbel3Brain::Fight()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_nState != ABEL3STATE_FIGHT)
        return;
    // 1. The reactions.
    if (React() || m_pAI != pAI || m_nState != ABEL3STATE_FIGHT)
        return;
    // 2. A new target that is a character of the level (not a summoned
    // creature) gives way to a visible player.
    const ObjHandle hTarget = pAI->m_hTarget.m_hTarget;
    if (hTarget != m_hLastTarget) {
        const CAIBase* pOther = CAIBase::FromHandle(hTarget);
        if (pOther && !pOther->m_bSummoned) {
            pAI->SetTarget(LookForVisiblePlayer(), 0);
        }
    }
    m_hLastTarget = pAI->m_hTarget.m_hTarget;
    // Without a target there is nothing to measure or attack; the ordinary
    // perception finds the next one.
    if (!m_hLastTarget)
        return;
    // 3. The gap.
    const float fGap = TargetGap();
    // 4. The close-range cast.
    if (m_WaveTimer.IsDone() && fGap < pAI->GetAttributeLength("WaveOfForceDist", 100.0f)) {
        m_WaveTimer.Start(BossSeconds(*pAI, "WaveOfForceDelay", 2.0f));
        if (pAI->GetAttributeFloat("WaveOfForceChance", 0.5f) > BrainDraw()) {
            pAI->SelectAttackMode(ATTACKMODE_TALENT);
            ChooseTalentByKey("WaveOfForce");
            if (BeginAttack())
                return;
        }
    }
    // 5. Fists.
    if (fGap < pAI->GetAttributeLength("FistMaxRange", 10.0f)) {
        pAI->SelectAttackMode(ATTACKMODE_FIST);
        if (BeginAttack())
            return;
    }
    // 6. The talent attack, else 7. the chase.
    if (!TalentAttack())
        KeepChasing();
}

bool CAIAbel3Brain::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!g_pEngine || !hWrite || !CAIBrain::Save(hWrite, dwFlags))
        return false;
    m_DazedTimer.Save(hWrite);
    m_WaveTimer.Save(hWrite);
    g_pEngine->WriteByte(hWrite, m_bLowHealth);
    g_pEngine->WriteByte(hWrite, m_bFirstUpdate);
    return true;
}

bool CAIAbel3Brain::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!g_pEngine || !hRead || !CAIBrain::Load(hRead, dwFlags))
        return false;
    m_DazedTimer.Load(hRead);
    m_WaveTimer.Load(hRead);
    m_bLowHealth = g_pEngine->ReadByte(hRead);
    m_bFirstUpdate = g_pEngine->ReadByte(hRead);
    return true;
}
