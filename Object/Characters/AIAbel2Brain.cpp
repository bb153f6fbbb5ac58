#include "Characters/AIAbel2Brain.h"

#include "AI/AIBaseTasks.h"
#include "AI/AIPhysicalTasks.h"
#include "Actors/Actor.h"
#include "Characters/AIAbel2.h"
#include "Framework/SaveGuard.h"
#include "Module/EngineInterface.h"
#include "World/WarningObject.h"

namespace {

constexpr char kSource[] = "AIAbel2Brain";
constexpr char kWarningA[] = "WarningA";
constexpr char kWarningB[] = "WarningB";

}  // namespace

CAIAbel2Brain::CAIAbel2Brain()
    : m_bFirstUpdate(1),
      m_bKnockTaunt(0),
      m_bSecondStage(0),
      m_bFirstBloodDone(0)
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(ABEL2STATE_FIGHT, &CAIAbel2Brain::Fight, nullptr);
        s_StateMap.Set(ABEL2STATE_TAUNT, &CAIAbel2Brain::UpdateTaunt, nullptr);
        s_StateMap.Set(ABEL2STATE_CHARGE, &CAIAbel2Brain::UpdateCharge, nullptr);
        s_StateMap.Set(ABEL2STATE_PAUSE, &CAIAbel2Brain::UpdatePause, nullptr);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    m_ReservedTimer.Start(0.0f);
    m_nState = kStateAfterOwn;
}

CAIAbel2* CAIAbel2Brain::Abel() const
{
    return dynamic_cast<CAIAbel2*>(m_pAI);
}

void CAIAbel2Brain::Update()
{
    CAIBrain::Update();
    KeepPlayerTarget();
    m_bFirstUpdate = 0;
    m_Task.Validate();
}

int CAIAbel2Brain::BeginMoodAggressive()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    pAI->m_Movement.SetFaceTarget(1, 1);
    pAI->m_bRun = 0;
    return EnterState(ABEL2STATE_FIGHT);
}

int CAIAbel2Brain::BeginKnockBack(Vector* pVelocity)
{
    m_bKnockTaunt = m_bSecondStage ? 0 : 1;
    CAIBrain::BeginKnockBack(pVelocity);
    return 0;
}

void CAIAbel2Brain::Fight()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_nState != ABEL2STATE_FIGHT)
        return;
    // 1. A push before the second stage is answered with a taunt, else a
    // charge.
    if (m_bKnockTaunt) {
        m_bKnockTaunt = 0;
        if (BeginTaunt() || BeginCharge())
            return;
    }
    // 2. A taunt or charge still running.
    m_Task.Validate();
    if (!m_Task.IsDone())
        return;
    // 3. Between attacks, the chase.
    if (!m_AttackTimer.IsDone() || pAI->m_nTargetVisibility != TARGETVIS_FULL) {
        if (pAI->m_pCurTask && pAI->CurrentTaskType() != AITASK_CHASE)
            pAI->StartTask(AITASK_CHASE, nullptr, 0);
        return;
    }
    // 4. The draw.
    if (!(pAI->GetAttributeFloat("AttackChance", 0.5f) > BrainDraw()))
        return;
    // 5. Fists up close, a talent at range.
    if (TargetGap() < pAI->GetAttributeLength("FistMaxRange", 10.0f)) {
        pAI->SelectAttackMode(ATTACKMODE_FIST);
    } else {
        pAI->SelectAttackMode(ATTACKMODE_TALENT);
        pAI->ChooseTalent(1);
        if (m_bSecondStage)
            ChooseTalentByKey("LightningBolt");
    }
    BeginAttack();
}

int CAIAbel2Brain::BeginTaunt()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !pAI->StartTask(AITASK_TAUNT, nullptr, 0))
        return 0;
    m_Task.m_pAI = pAI;
    m_Task.m_pTask = pAI->m_pNextTask;
    return EnterState(ABEL2STATE_TAUNT);
}

void CAIAbel2Brain::UpdateTaunt()
{
    m_Task.Validate();
    if (m_Task.IsDone())
        BeginCharge();
}

void CAIAbel2Brain::SwitchWarnings(bool bOn)
{
    if (!g_pEngine)
        return;
    const ObjHandle hA = FindObjectByName(kWarningA);
    const ObjHandle hB = FindObjectByName(kWarningB);
    if (!hA || !hB)
        return;
    for (const ObjHandle h : {hA, hB})
        if (auto* pWarning = dynamic_cast<CWarningObject*>(g_pEngine->ObjectOf(h)))
            pWarning->m_bActive = bOn ? 1 : 0;
}

int CAIAbel2Brain::BeginCharge()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    pAI->m_Movement.SetFaceTarget(0, 0);
    const AITaskChargeParams params{1, 0, 0.0f};
    if (!pAI->StartTask(AITASK_CHARGE, &params, 0))
        return 0;
    m_Task.m_pAI = pAI;
    m_Task.m_pTask = pAI->m_pNextTask;
    SwitchWarnings(false);
    return EnterState(ABEL2STATE_CHARGE);
}

void CAIAbel2Brain::UpdateCharge()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !g_pEngine)
        return;
    if (auto* pCharge = dynamic_cast<CAITaskCharge*>(pAI->m_pCurTask);
        pCharge && pCharge->m_bPassed)
        g_pEngine->SetVector134(pAI->m_hObject, Vector{0.0f, 0.0f, 0.0f});
    // The pause follows the charge's end, whether it passed its point or
    // stopped at a blow; a running charge is never cut.
    if (pAI->IsTaskDone())
        BeginPause();
}

int CAIAbel2Brain::BeginPause()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    pAI->StartTask(AITASK_IDLE, nullptr, 0);
    EnterState(ABEL2STATE_PAUSE);
    m_PauseTimer.Start(BossSeconds(*pAI, "PauseDelay", 5.0f));
    return 1;
}

void CAIAbel2Brain::UpdatePause()
{
    if (!m_PauseTimer.IsDone())
        return;
    SwitchWarnings(true);
    BeginMoodAggressive();
}

int CAIAbel2Brain::FilterDamage(ObjHandle hSender, uint32_t /*msgId*/, MessageHandle /*hRead*/)
{
    if (!m_pAI)
        return 0;
    if (CActor::IsSpellFriendly(m_pAI->m_hObject, hSender))
        return 1;
    if (!m_bFirstBloodDone) {
        m_bFirstBloodDone = 1;
        if (const CAIAbel2* pAbel = Abel())
            TriggerNamed(pAbel->m_sFirstBloodTrg, pAbel->m_sFirstBloodMsg);
    }
    return 0;
}

int CAIAbel2Brain::HandleKilled(ObjHandle /*hSender*/, uint32_t /*msgId*/, MessageHandle /*hRead*/)
{
    m_bSecondStage = 1;
    if (const CAIAbel2* pAbel = Abel())
        TriggerNamed(pAbel->m_sSecondStageTrg, pAbel->m_sSecondStageMsg);
    BeginMoodAggressive();
    return 1;
}

bool CAIAbel2Brain::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!g_pEngine || !hWrite)
        return false;
    WriteSaveGuard(hWrite);
    if (!CAIBrain::Save(hWrite, dwFlags))
        return false;
    g_pEngine->WriteByte(hWrite, m_bFirstUpdate);
    m_ReservedTimer.Save(hWrite);
    g_pEngine->WriteByte(hWrite, m_bKnockTaunt);
    g_pEngine->WriteByte(hWrite, m_bSecondStage);
    g_pEngine->WriteByte(hWrite, m_bFirstBloodDone);
    m_Task.Save(hWrite);
    WriteSaveGuard(hWrite);
    return true;
}

bool CAIAbel2Brain::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!g_pEngine || !hRead)
        return false;
    ReadSaveGuard(hRead, kSource, 426);
    if (!CAIBrain::Load(hRead, dwFlags))
        return false;
    m_bFirstUpdate = g_pEngine->ReadByte(hRead);
    m_ReservedTimer.Load(hRead);
    m_bKnockTaunt = g_pEngine->ReadByte(hRead);
    m_bSecondStage = g_pEngine->ReadByte(hRead);
    m_bFirstBloodDone = g_pEngine->ReadByte(hRead);
    m_Task.Load(hRead, m_pAI);
    ReadSaveGuard(hRead, kSource, 444);
    return true;
}
