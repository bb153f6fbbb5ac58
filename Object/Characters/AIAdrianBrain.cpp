#include "Characters/AIAdrianBrain.h"

#include "AI/AIActionTasks.h"
#include "AI/AIAttackTasks.h"
#include "AI/AIBaseTasks.h"
#include "Characters/BossSummons.h"
#include "Framework/ObjectQueries.h"
#include "Framework/TriggerMsgs.h"
#include "Framework/VectorOps.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Talents/EnvEffect.h"
#include "Talents/SpellDefs.h"
#include "Talents/SpellInst.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr char kInvisibilityTalent[] = "Invisibility";

CString ReadListDefault(CAIBase& ai, const char* sKey, const char* sDefault, CStringVector* pOut)
{
    pOut->clear();
    const CString sText = ai.GetAttributeString(sKey, sDefault);
    ParseStringList(pOut, sText);
    return sText;
}

}  // namespace

CAIAdrianBrain::CAIAdrianBrain()
    : m_bFirstUpdate(1),
      m_bApplausePending(0),
      m_bInvisible(0),
      m_bInChamber(1),
      m_nPendingSummons(0),
      m_nTimesHit(0)
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(ADRIANSTATE_STUMBLE, &CAIAdrianBrain::UpdateStumble, nullptr);
        s_StateMap.Set(ADRIANSTATE_REVENGE, &CAIAdrianBrain::UpdateRevenge, nullptr);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    for (CAITimer* p : {&m_SummonTimer, &m_IdleActionTimer, &m_InvisibleTimer, &m_ReservedTimer})
        p->Start(0.0f);
    m_nState = kStateAfterOwn;
}

int CAIAdrianBrain::Start(CAIBase* pAI, const void* pParams)
{
    const int nResult = CAIBossBrain::Start(pAI, pParams);
    if (!m_pAI)
        return nResult;
    ReadListDefault(*m_pAI, "SummonedCreature", "CAIHotChickA; CAIHotChickB; CAIHotChickC",
                    &m_SummonClasses);
    ReadListDefault(*m_pAI, "ApplauseSound",
                    "Sounds\\Events\\Cheer1.wav; Sounds\\Events\\Cheer2.wav", &m_ApplauseSounds);
    ReadListDefault(*m_pAI, "GaspSound", "Sounds\\Events\\ooo.wav", &m_GaspSounds);
    ResetSummonList(*m_pAI, m_Summoned);
    return nResult;
}

void CAIAdrianBrain::WatchNextTask()
{
    m_Task.m_pAI = m_pAI;
    m_Task.m_pTask = m_pAI ? m_pAI->m_pNextTask : nullptr;
}

// ---------------------------------------------------------------------------
// Moods

int CAIAdrianBrain::BeginMoodAggressive()
{
    return m_bInChamber ? BeginChamberIdle() : BeginFight();
}

int CAIAdrianBrain::BeginChamberIdle()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    m_IdleActionTimer.Start(BossSeconds(*pAI, "NextIdleActionTime", 5.0f));
    pAI->m_Movement.Stop();
    pAI->m_Movement.SetFaceTarget(1, 1);
    pAI->m_bRun = 0;
    return EnterState(BRAINSTATE_IDLE);
}

int CAIAdrianBrain::BeginFight()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    pAI->m_Movement.Stop();
    pAI->m_Movement.SetFaceTarget(1, 1);
    pAI->m_bRun = 0;
    if (!CAIBrain::BeginMoodAggressive()) {
        EnterState(BRAINSTATE_IDLE);
        return 0;
    }
    m_AttackTimer.Start(m_AttackTimer.m_fDuration);
    return EnterState(BRAINSTATE_AGGRESSIVE);
}

int CAIAdrianBrain::ReactMoodAggressive()
{
    if (m_bInChamber)
        Perform();
    else
        Attack();
    return 1;
}

// ---------------------------------------------------------------------------
// The chamber

void CAIAdrianBrain::Perform()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    m_Task.Validate();
    if (!m_Task.IsDone() || !m_IdleActionTimer.IsDone())
        return;
    const float S = pAI->GetAttributeFloat("SummonChance", 0.5f);
    const float B = m_bInvisible ? 0.0f : pAI->GetAttributeFloat("BowChance", 0.5f);
    const float I = m_bInvisible ? 0.0f : pAI->GetAttributeFloat("InvisibleChance", 0.5f);
    const float N = pAI->GetAttributeFloat("DoNothingChance", 0.5f);
    const float r = BrainDraw() * (N + I + B + S);
    if (r < S && m_nPendingSummons == 0) {
        if (pAI->m_hTarget.m_hTarget) {
            const AITaskCastParams params{kSummonCreatureTalent, 0, Vector{}, 0};
            if (pAI->StartTask(AITASK_CAST, &params, 0))
                m_nPendingSummons = DrawSummonCount(*pAI);
        }
    } else if (r - S < B) {
        const float r2 = BrainDraw();
        const CString sAnim = r2 > 0.5f ? pAI->GetAttributeString("BowAnimation", "Bow")
                                        : pAI->GetAttributeString("WaveAnimation", "Wave");
        const AITaskPlayAnimationParams params{sAnim, 0};
        if (pAI->StartTask(AITASK_PLAYANIMATION, &params, 0))
            m_bApplausePending = 1;
    } else if (r - S - B < I && !m_bInvisible && m_InvisibleTimer.IsDone()) {
        const AITaskCastParams params{kInvisibilityTalent, 0, Vector{}, 0};
        pAI->StartTask(AITASK_CAST, &params, 0);
    }
    WatchNextTask();
    m_IdleActionTimer.Start(BossSeconds(*pAI, "NextIdleActionTime", 5.0f));
}

Vector CAIAdrianBrain::SummonPlace() const
{
    Vector vRef = m_pAI ? m_pAI->m_vTargetPos : Vector{};
    if (const CPlayer* pPlayer = GetFirstPlayer())
        vRef = AIPositionOf(pPlayer->m_hObject);
    Vector vBest = vRef;
    float fBest = 0.0f;
    bool bFound = false;
    for (int i = 0; i < kAdrianSummonPoints; ++i) {
        const std::string sName = "SummonPoint" + std::to_string(i);
        const ObjHandle hPoint = FindObjectByName(sName.c_str());
        if (!hPoint)
            continue;
        const Vector v = AIPositionOf(hPoint);
        const float d = VecMagSqr(VecSub(v, vRef));
        // The lower number wins a tie.
        if (!bFound || d < fBest) {
            bFound = true;
            fBest = d;
            vBest = v;
        }
    }
    return vBest;
}

void CAIAdrianBrain::SummonOne()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !g_pEngine)
        return;
    // Whatever happens (nothing made, taken or refused), one pending
    // summon is used up.
    SummonFromList(*pAI, m_Summoned, m_SummonClasses, SummonPlace(), pAI->m_hTarget.m_hTarget);
    --m_nPendingSummons;
    m_SummonTimer.Start(BossSeconds(*pAI, "SummonDelay", 1.0f));
}

void CAIAdrianBrain::Update()
{
    CAIBrain::Update();
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    KeepPlayerTarget();
    m_Task.Validate();
    m_bFirstUpdate = 0;
    if (m_nPendingSummons > 0 && m_SummonTimer.IsDone())
        SummonOne();
    if (m_bApplausePending && m_Task.IsDone()) {
        PlayRandomCrowdSound(m_ApplauseSounds);
        m_bApplausePending = 0;
    }
    const CSpellInst* pCast = CSpellInst::FromHandle(pAI->m_CastSpell.m_hTarget);
    const int32_t bInvisible = pCast && (pCast->GetSpellBits() & SPELLBIT_INVISIBILITY) ? 1 : 0;
    if (bInvisible != m_bInvisible) {
        if (bInvisible) {
            PlayRandomCrowdSound(m_GaspSounds);
        } else {
            PlayRandomCrowdSound(m_ApplauseSounds);
            m_InvisibleTimer.Start(BossSeconds(*pAI, "NextInvisibleTime", 5.0f));
        }
    }
    m_bInvisible = bInvisible;
}

void CAIAdrianBrain::LeaveChamber()
{
    m_bInChamber = 0;
    // The creatures still to come belong to the chamber's show: none follows
    // him into the fight.
    m_nPendingSummons = 0;
    m_Summoned.KillAll();
}

// ---------------------------------------------------------------------------
// The fight

void CAIAdrianBrain::Attack()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    pAI->LookForTalents();
    if (ReactToTalents() || !m_pAI)
        return;
    if (!pAI->IsTaskDone() && pAI->CurrentTaskType() != AITASK_IDLE)
        return;
    if (!m_AttackTimer.IsDone() || pAI->m_nTargetVisibility != TARGETVIS_FULL)
        return;
    if (pAI->GetAttributeFloat("AttackChance", 0.5f) > BrainDraw()) {
        pAI->SelectAttackMode(ATTACKMODE_TALENT);
        pAI->ChooseTalent(1);
        if (BeginAttack())
            return;
    }
    m_AttackTimer.Start(m_AttackTimer.m_fDuration);
}

int CAIAdrianBrain::ReactToTalent(CSpellInst* pInstance)
{
    if (!pInstance || !m_pAI || !g_pEngine)
        return 0;
    if (pInstance->m_hCaster.m_hTarget == m_pAI->m_hObject)
        return 0;
    Vector v{};
    g_pEngine->GetVelocity(pInstance->m_hObject, &v);
    if (!(VecMag(v) <= m_pAI->GetAttributeFloat("SpellPenetrationVel", 1300.0f)))
        return 0;
    return CAIBrain::ReactToTalent(pInstance);
}

int CAIAdrianBrain::FilterDamage(ObjHandle hSender, uint32_t /*msgId*/, MessageHandle /*hRead*/)
{
    if (m_bInChamber)
        return 1;
    if (const CSpellInst* pInstance = CSpellInst::FromHandle(hSender)) {
        const CSpellDef* pDef = pInstance->GetDef();
        if (!pDef || pDef->m_nTotem == TOTEM_ILLUSION || pDef->m_nSubType != SUBTYPE_PROJECTILE)
            return 1;
    } else if (CEnvEffect::FromHandle(hSender)) {
        return 1;
    }
    if (m_nState == ADRIANSTATE_STUMBLE)
        BeginRevengeSpell();
    else
        OnCountingHit();
    return 0;
}

int CAIAdrianBrain::OnCountingHit()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    // The count is a byte in the stored form: it holds at its top, and a
    // "MaxTimesDazed" beyond it is reached there.
    if (m_nTimesHit < kMaxTimesHit)
        ++m_nTimesHit;
    if (m_nTimesHit < std::min(pAI->GetAttributeInt("MaxTimesDazed", 4), int{kMaxTimesHit})) {
        const CString sAnim = pAI->GetAttributeString("StumbleAnimation", "RecoilFront");
        const AITaskPlayAnimationParams params{sAnim, 0};
        if (!pAI->StartTask(AITASK_PLAYANIMATION, &params, 0)) {
            EnterState(ADRIANSTATE_REVENGE);
            return 0;
        }
        WatchNextTask();
        EnterState(ADRIANSTATE_STUMBLE);
        PlayCrowdSound(pAI->GetAttributeString("GaspSound", "Sounds\\Ambients\\CrowdGasp.wav"));
        return 1;
    }
    const ObjHandle hForward =
        FindObjectByName(pAI->GetAttributeString("ForwardObject", "ForwardObject"));
    const char* sKey = !hForward || IsAhead(hForward) ? "StartDeathTrigger0" : "StartDeathTrigger1";
    TriggerNamed(pAI->GetAttributeString(sKey, sKey), "ON");
    return EnterState(BRAINSTATE_IDLE);
}

bool CAIAdrianBrain::IsAhead(ObjHandle hObject) const
{
    if (!m_pAI)
        return false;
    const Vector d = VecSub(AIPositionOf(hObject), AIPositionOf(m_pAI->m_hObject));
    return VecDot(d, m_pAI->m_Movement.m_vWantedFacing) >= 0.0f;
}

void CAIAdrianBrain::UpdateStumble()
{
    m_Task.Validate();
    if (m_Task.IsDone() && !BeginRevengeSpell())
        EnterState(BRAINSTATE_AGGRESSIVE);
}

int CAIAdrianBrain::BeginRevengeSpell()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    const CString sTalent = pAI->GetAttributeString("RevengeSpell", "SwordBox");
    const AITaskCastParams params{sTalent, pAI->m_hTarget.m_hTarget, Vector{}, 0};
    if (!pAI->StartTask(AITASK_CAST, &params, 0)) {
        EnterState(BRAINSTATE_AGGRESSIVE);
        return 0;
    }
    WatchNextTask();
    EnterState(ADRIANSTATE_REVENGE);
    PlayRandomCrowdSound(m_ApplauseSounds);
    return 1;
}

void CAIAdrianBrain::UpdateRevenge()
{
    m_Task.Validate();
    if (m_Task.IsDone())
        BeginMoodAggressive();
}

// ---------------------------------------------------------------------------
// Stored form

bool CAIAdrianBrain::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!g_pEngine || !hWrite || !CAIBrain::Save(hWrite, dwFlags))
        return false;
    for (const int32_t n : {m_bFirstUpdate, m_bApplausePending, m_bInvisible, m_bInChamber})
        g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(n));
    for (const CAITimer* p :
         {&m_SummonTimer, &m_IdleActionTimer, &m_InvisibleTimer, &m_ReservedTimer})
        p->Save(hWrite);
    g_pEngine->WriteByte(hWrite, m_nPendingSummons);
    g_pEngine->WriteByte(hWrite, m_nTimesHit);
    m_Task.Save(hWrite);
    m_Summoned.Save(hWrite);
    return true;
}

bool CAIAdrianBrain::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!g_pEngine || !hRead || !CAIBrain::Load(hRead, dwFlags))
        return false;
    for (int32_t* p : {&m_bFirstUpdate, &m_bApplausePending, &m_bInvisible, &m_bInChamber})
        *p = g_pEngine->ReadByte(hRead);
    for (CAITimer* p : {&m_SummonTimer, &m_IdleActionTimer, &m_InvisibleTimer, &m_ReservedTimer})
        p->Load(hRead);
    m_nPendingSummons = g_pEngine->ReadByte(hRead);
    m_nTimesHit = g_pEngine->ReadByte(hRead);
    m_Task.Load(hRead, m_pAI);
    return m_Summoned.Load(hRead);
}
