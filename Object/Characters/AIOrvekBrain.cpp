#include "Characters/AIOrvekBrain.h"

#include "AI/AIActionTasks.h"
#include "AI/AIAttackTasks.h"
#include "AI/AIBaseTasks.h"
#include "Actors/Damage.h"
#include "Characters/BossSummons.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/TriggerMsgs.h"
#include "Framework/VectorOps.h"
#include "Level/EffectHelpers.h"
#include "Level/Shield.h"
#include "Module/EngineInterface.h"
#include "Talents/SpellDefs.h"
#include "Talents/SpellInst.h"
#include "Framework/SavedText.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr char kCloneTalent[] = "Clone";
constexpr float kDegreesToRadians = 0.017453292f;

void ReadClassList(CAIBase& ai, const char* sKey, const char* sDefault, CStringVector* pOut)
{
    const CString sText = ai.GetAttributeString(sKey, sDefault);
    ParseStringList(pOut, sText);
}

}  // namespace

CAIOrvekBrain::CAIOrvekBrain()
    : m_bLookupPending(1),
      m_bCylinderPhase(1),
      m_nToSummon(0),
      m_nClonesSeen(0),
      m_bBrainDownPending(1),
      m_bFirstSummonPending(0)
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(ORVEKSTATE_SHIELDED, &CAIOrvekBrain::UpdateShielded, nullptr);
        s_StateMap.Set(ORVEKSTATE_CYLINDER_SUMMON, &CAIOrvekBrain::UpdateCylinderSummon, nullptr);
        s_StateMap.Set(ORVEKSTATE_BRAIN_EXPOSED, &CAIOrvekBrain::UpdateBrainExposed, nullptr);
        s_StateMap.Set(ORVEKSTATE_CYLINDER_ATTACK, &CAIOrvekBrain::UpdateCylinderAttack, nullptr);
        s_StateMap.Set(ORVEKSTATE_DECIDE, &CAIOrvekBrain::UpdateDecide, nullptr);
        s_StateMap.Set(ORVEKSTATE_CLONED, &CAIOrvekBrain::UpdateCloned, nullptr);
        s_StateMap.Set(ORVEKSTATE_PAIN, &CAIOrvekBrain::UpdatePain, nullptr);
        s_StateMap.Set(ORVEKSTATE_DOWN, &CAIOrvekBrain::UpdateDown, nullptr);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    for (CAITimer* p : {&m_ShieldTimer, &m_SummonTimer, &m_CloneTimer, &m_ReserveTimer})
        p->Start(0.0f);
    m_nState = kStateAfterOwn;
}

int CAIOrvekBrain::Start(CAIBase* pAI, const void* pParams)
{
    const int nResult = CAIBossBrain::Start(pAI, pParams);
    if (m_pAI)
        ResetSummonList(*m_pAI, m_Summoned);
    m_bFirstSummonPending = 1;
    return nResult;
}

void CAIOrvekBrain::WatchNextTask()
{
    WatchTask(m_pAI ? m_pAI->m_pNextTask : nullptr);
}

void CAIOrvekBrain::WatchTask(CAITask* pTask)
{
    m_Task.m_pAI = m_pAI;
    m_Task.m_pTask = pTask;
}

void CAIOrvekBrain::HoldAndFace()
{
    m_pAI->m_Movement.Stop();
    m_pAI->m_Movement.SetFaceTarget(1, 1);
}

void CAIOrvekBrain::TellShield(const CILink& shield, const char* sKey, const char* sDefault)
{
    if (shield.Target())
        SendTriggerText(m_pAI, shield.Target(), m_pAI->GetAttributeString(sKey, sDefault));
}

void CAIOrvekBrain::SwitchShield(const CILink& shield, bool bOn)
{
    // A name that names an object of another class leaves it as it is.
    if (CShield* pShield = CShield::FromHandle(shield.Target()))
        pShield->SetActive(bOn);
}

void CAIOrvekBrain::Update()
{
    CAIBrain::Update();
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    KeepPlayerTarget();
    if (m_bLookupPending) {
        ReadClassList(*pAI, "CylinderSummonedCreatures", "CAIAnubisGuardPrivate",
                      &m_CreatureClasses);
        m_BrainShield.Link(pAI->m_hObject, FindObjectByName(pAI->GetAttributeString(
                                               "BrainShieldName", "BrainShield")));
        m_SelfShield.Link(pAI->m_hObject, FindObjectByName(pAI->GetAttributeString("SelfShieldName",
                                                                                   "SelfShield")));
        m_bLookupPending = 0;
    }
    if (!m_bCylinderPhase && m_nToSummon > 0 && m_SummonTimer.IsDone()) {
        SummonOne();
        m_SummonTimer.Start(BossSeconds(*pAI, "SummonDelay", 1.0f));
    }
    m_Task.Validate();
}

void CAIOrvekBrain::SummonOne()
{
    CAIBase* pAI = m_pAI;
    // A creature that cannot be made counts as done, so that the wave ends;
    // one refused by a list full of live creatures is tried again.
    const SummonOutcome outcome = SummonFromList(*pAI, m_Summoned, m_CreatureClasses,
                                                 pAI->m_vTargetPos, pAI->m_hTarget.m_hTarget);
    if (m_nToSummon > 0 && SummonUsedUp(outcome, m_Summoned))
        --m_nToSummon;
}

// ---------------------------------------------------------------------------
// The cylinder

int CAIOrvekBrain::BeginMoodAggressive()
{
    if (!m_pAI)
        return 0;
    if (m_bCylinderPhase)
        return RaiseShields();
    HoldAndFace();
    m_AttackTimer.Start(m_AttackTimer.m_fDuration);
    EnterState(ORVEKSTATE_DECIDE);
    return 1;
}

int CAIOrvekBrain::ReactMoodAggressive()
{
    if (m_bCylinderPhase)
        UpdateBrainExposed();
    else
        UpdateDecide();
    return 1;
}

int CAIOrvekBrain::RaiseShields()
{
    HoldAndFace();
    TellShield(m_SelfShield, "BrainShieldOnMsg", "ON");
    TellShield(m_BrainShield, "BrainShieldOnMsg", "ON");
    SetObjectVisible(m_pAI->m_hObject, false);
    m_ShieldTimer.Start(BossSeconds(*m_pAI, "ShieldDelay", 3.0f));
    return EnterState(ORVEKSTATE_SHIELDED);
}

void CAIOrvekBrain::UpdateShielded()
{
    m_Task.Validate();
    if (m_bFirstSummonPending) {
        StartCylinderSummon();
        m_bFirstSummonPending = 0;
    } else if (m_Task.IsDone() && m_ShieldTimer.IsDone()) {
        StartCylinderSummon();
    }
}

int CAIOrvekBrain::StartCylinderSummon()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    HoldAndFace();
    m_SummonTimer.Start(0.0f);
    if (pAI->m_hTarget.m_hTarget) {
        const AITaskCastParams params{kSummonCreatureTalent, 0, Vector{}, 0};
        if (pAI->StartTask(AITASK_CAST, &params, 0)) {
            m_nToSummon = static_cast<uint8_t>(
                std::clamp(pAI->GetAttributeInt("CylinderNumToSummon", 3), 0, 255));
            WatchNextTask();
        }
    }
    return EnterState(ORVEKSTATE_CYLINDER_SUMMON);
}

void CAIOrvekBrain::UpdateCylinderSummon()
{
    m_Task.Validate();
    if (!m_Task.IsDone())
        return;
    if (m_nToSummon > 0) {
        if (m_SummonTimer.IsDone()) {
            SummonOne();
            m_SummonTimer.Start(BossSeconds(*m_pAI, "CylinderSummonDelay", 1.0f));
        }
        return;
    }
    if (m_Summoned.Count() == 0)
        LowerBrainShield();
}

int CAIOrvekBrain::LowerBrainShield()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    HoldAndFace();
    if (m_SelfShield.Target()) {
        if (m_bBrainDownPending) {
            m_bBrainDownPending = 0;
            TriggerNamed(pAI->GetAttributeString("BrainDownTrigger", ""),
                         pAI->GetAttributeString("BrainDownMessage", ""));
            return EnterState(ORVEKSTATE_DOWN);
        }
        TellShield(m_BrainShield, "BrainShieldOffMsg", "OFF");
    }
    m_ShieldTimer.Start(BossSeconds(*pAI, "ShieldDelay", 3.0f));
    return EnterState(ORVEKSTATE_BRAIN_EXPOSED);
}

void CAIOrvekBrain::UpdateBrainExposed()
{
    if (m_ShieldTimer.IsDone())
        StartTalentAttack();
}

void CAIOrvekBrain::StartTalentAttack()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    pAI->SelectAttackMode(ATTACKMODE_TALENT);
    pAI->ChooseTalent(1);
    if (pAI->Attack())
        WatchNextTask();
    EnterState(ORVEKSTATE_CYLINDER_ATTACK);
}

void CAIOrvekBrain::UpdateCylinderAttack()
{
    CAIBase* pAI = m_pAI;
    m_Task.Validate();
    if (!pAI || !m_Task.IsDone())
        return;
    if (m_ShieldTimer.IsDone()) {
        RaiseShields();
        return;
    }
    if (m_AttackTimer.IsDone() && pAI->m_nTargetVisibility == TARGETVIS_FULL) {
        if (pAI->GetAttributeFloat("CylinderAttackChance", 0.5f) > BrainDraw()) {
            pAI->SelectAttackMode(ATTACKMODE_TALENT);
            pAI->ChooseTalent(1);
            if (pAI->Attack())
                WatchNextTask();
        }
        m_AttackTimer.Start(BossSeconds(*pAI, "CylinderNextAttackTime", 3.0f));
    }
}

void CAIOrvekBrain::OnBrainHit(bool bHitsLeft)
{
    if (!m_pAI || !m_BrainShield.Target())
        return;
    SwitchShield(m_BrainShield, bHitsLeft);
    if (bHitsLeft)
        StartCylinderSummon();
}

void CAIOrvekBrain::OnHitWhileExposed()
{
    TellShield(m_BrainShield, "BrainShieldOffMsg", "OFF");
    TellShield(m_SelfShield, "BrainShieldOnMsg", "ON");
    StartPain();
}

int CAIOrvekBrain::StartPain()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    const CString sAnim = pAI->GetAttributeString("StartPain", "RecoilFront");
    const AITaskPlayAnimationParams params{sAnim, 0};
    if (!pAI->StartTask(AITASK_PLAYANIMATION, &params, 0))
        return 0;
    WatchNextTask();
    return EnterState(ORVEKSTATE_PAIN);
}

void CAIOrvekBrain::UpdatePain()
{
    m_Task.Validate();
    if (m_Task.IsDone())
        BeginMoodAggressive();
}

int CAIOrvekBrain::FilterDamage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    if (const CSpellInst* pInstance = CSpellInst::FromHandle(hSender);
        pInstance && pInstance->GetDef() && pInstance->GetDef()->m_nTotem == TOTEM_SCIENCE)
        return 1;
    RewindMessage(msgId, hRead);
    switch (m_nState) {
    case ORVEKSTATE_BRAIN_EXPOSED:
    case ORVEKSTATE_CYLINDER_ATTACK: OnHitWhileExposed(); return 1;
    case ORVEKSTATE_CLONED: StartPain(); return 0;
    default: return m_bCylinderPhase ? 1 : 0;
    }
}

// ---------------------------------------------------------------------------
// The open fight

void CAIOrvekBrain::EnterSecondPhase()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    m_bCylinderPhase = 0;
    m_CreatureClasses.clear();
    ReadClassList(*pAI, "SummonedCreatures", "CAIRobotA; CAIRobotB", &m_CreatureClasses);
    m_Summoned.KillAll();
    TellShield(m_SelfShield, "BrainShieldOffMsg", "OFF");
    TellShield(m_BrainShield, "BrainShieldOffMsg", "OFF");
    SetMood(AIMOOD_AGGRESSIVE);
}

void CAIOrvekBrain::KillSummoned()
{
    m_Summoned.KillAll();
    if (m_pAI)
        ResetSummonList(*m_pAI, m_Summoned);
}

int CAIOrvekBrain::HandleKilled(ObjHandle /*hSender*/, uint32_t /*msgId*/, MessageHandle /*hRead*/)
{
    KillSummoned();
    if (!m_pAI)
        return 0;
    const ObjHandle hCinematic = FindObjectByName(
        m_pAI->GetAttributeString("DeathCinematicTrigger", "DeathCinematicTrigger"));
    return hCinematic && SendTriggerText(m_pAI, hCinematic, "ON") ? 1 : 0;
}

void CAIOrvekBrain::EnterDown()
{
    EnterState(ORVEKSTATE_DOWN);
}

void CAIOrvekBrain::UpdateDecide()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    if (!m_bCylinderPhase) {
        pAI->LookForTalents();
        if (ReactToTalents() || !m_pAI)
            return;
    }
    m_Task.Validate();
    if (!m_Task.IsDone() || !m_AttackTimer.IsDone() || pAI->m_nTargetVisibility != TARGETVIS_FULL)
        return;
    const float a = pAI->GetAttributeFloat("AttackChance", 0.25f);
    const float s = pAI->GetAttributeFloat("SummonChance", 0.25f);
    const float c = pAI->GetAttributeFloat("CloneChance", 0.25f);
    const float n = pAI->GetAttributeFloat("DoNothingChance", 0.25f);
    float r = BrainDraw() * (n + c + s + a);
    if (r < s && m_nToSummon == 0) {
        if (pAI->m_hTarget.m_hTarget) {
            const AITaskCastParams params{kSummonCreatureTalent, 0, Vector{}, 0};
            if (pAI->StartTask(AITASK_CAST, &params, 0)) {
                m_nToSummon = DrawSummonCount(*pAI);
                WatchNextTask();
            }
        }
    } else {
        r -= s;
        if (r < a) {
            pAI->SelectAttackMode(ATTACKMODE_TALENT);
            pAI->ChooseTalent(1);
            if (BeginAttack())
                return;
        } else if (r - a < c) {
            if (StartClone())
                return;
        } else {
            WatchTask(StartWander());
        }
    }
    m_AttackTimer.Start(m_AttackTimer.m_fDuration);
}

int CAIOrvekBrain::StartClone()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    const AITaskCastParams params{kCloneTalent, pAI->m_hObject, Vector{}, 0};
    if (!pAI->StartTask(AITASK_CAST, &params, 0)) {
        BeginMoodAggressive();
        return 0;
    }
    WatchNextTask();
    m_CloneTimer.Start(BossSeconds(*pAI, "CloneTime", 10.0f));
    return EnterState(ORVEKSTATE_CLONED);
}

void CAIOrvekBrain::UpdateCloned()
{
    CAIBase* pAI = m_pAI;
    m_Task.Validate();
    if (!pAI || !m_Task.IsDone())
        return;
    const int nClones = pAI->m_Clones.GetCount();
    if (nClones != m_nClonesSeen) {
        if (m_nClonesSeen > 0) {
            pAI->RemoveClones();
            m_nClonesSeen = 0;
            if (BeginMoodAggressive())
                return;
        } else {
            m_nClonesSeen = static_cast<uint8_t>(std::clamp(nClones, 0, 255));
        }
    }
    if (m_CloneTimer.IsDone() && BeginMoodAggressive())
        return;
    WatchTask(StartWander());
}

CAITask* CAIOrvekBrain::StartWander()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !g_pEngine)
        return nullptr;
    const Vector vPos = AIPositionOf(pAI->m_hObject);
    Rotation rRot{};
    g_pEngine->GetOrientation(pAI->m_hObject, &rRot);
    Vector vUp{}, vRight{}, vForward{};
    g_pEngine->RotationAxes(rRot, &vUp, &vRight, &vForward);
    const float fMin = pAI->GetAttributeLength("MinWanderRange", 25.0f);
    const float d = fMin + BrainDraw() * (pAI->GetAttributeLength("MaxWanderRange", 200.0f) - fMin);
    const float fArc = pAI->GetAttributeFloat("MaxWanderArc", 30.0f) * kDegreesToRadians;
    const float theta = -fArc + BrainDraw() * 2.0f * fArc;
    Vector vPoint = VecAdd(vPos, VecScale(vForward, d * std::cos(theta)));
    vPoint = VecAdd(vPoint, VecScale(vRight, d * std::sin(theta)));
    if (!pAI->StartTask(AITASK_MOVETOPOINT, &vPoint, 0))
        return nullptr;
    return pAI->m_pNextTask;
}

// ---------------------------------------------------------------------------
// Stored form

bool CAIOrvekBrain::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!g_pEngine || !hWrite || !CAIBrain::Save(hWrite, dwFlags))
        return false;
    g_pEngine->WriteByte(hWrite, m_bLookupPending);
    g_pEngine->WriteByte(hWrite, m_bCylinderPhase);
    g_pEngine->WriteObject(hWrite, m_BrainShield.Target());
    g_pEngine->WriteObject(hWrite, m_SelfShield.Target());
    for (const CAITimer* p : {&m_ShieldTimer, &m_SummonTimer, &m_CloneTimer, &m_ReserveTimer})
        p->Save(hWrite);
    g_pEngine->WriteByte(hWrite, m_nToSummon);
    g_pEngine->WriteByte(hWrite, m_nClonesSeen);
    const size_t nClasses = std::min<size_t>(m_CreatureClasses.size(), 255);
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(nClasses));
    for (size_t i = 0; i < nClasses; ++i)
        g_pEngine->WriteString(hWrite, m_CreatureClasses[i]);
    m_Summoned.Save(hWrite);
    m_Task.Save(hWrite);
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bBrainDownPending));
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bFirstSummonPending));
    return true;
}

bool CAIOrvekBrain::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!g_pEngine || !hRead || !CAIBrain::Load(hRead, dwFlags))
        return false;
    const ObjHandle hOwner = m_pAI ? m_pAI->m_hObject : 0;
    m_bLookupPending = g_pEngine->ReadByte(hRead);
    m_bCylinderPhase = g_pEngine->ReadByte(hRead);
    const ObjHandle hBrainShield = g_pEngine->ReadObject(hRead);
    const ObjHandle hSelfShield = g_pEngine->ReadObject(hRead);
    m_BrainShield.Link(hOwner, hBrainShield);
    m_SelfShield.Link(hOwner, hSelfShield);
    for (CAITimer* p : {&m_ShieldTimer, &m_SummonTimer, &m_CloneTimer, &m_ReserveTimer})
        p->Load(hRead);
    m_nToSummon = g_pEngine->ReadByte(hRead);
    m_nClonesSeen = g_pEngine->ReadByte(hRead);
    m_CreatureClasses.clear();
    const uint8_t nClasses = g_pEngine->ReadByte(hRead);
    for (uint8_t i = 0; i < nClasses; ++i)
        m_CreatureClasses.push_back(ReadSavedCString(hRead));
    const bool bListOk = m_Summoned.Load(hRead);
    m_Task.Load(hRead, m_pAI);
    m_bBrainDownPending = g_pEngine->ReadByte(hRead);
    m_bFirstSummonPending = g_pEngine->ReadByte(hRead);
    return bListOk;
}
