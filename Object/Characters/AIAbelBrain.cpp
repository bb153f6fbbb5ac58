#include "Characters/AIAbelBrain.h"

#include "AI/AIAttackTasks.h"
#include "AI/AIBaseTasks.h"
#include "Actors/Damage.h"
#include "Framework/ObjectQueries.h"
#include "Framework/SaveGuard.h"
#include "Framework/VectorOps.h"
#include "Module/EngineInterface.h"
#include "Talents/SpellDefs.h"
#include "Talents/SpellInst.h"

#include <cmath>

namespace {

constexpr char kSource[] = "AIAbelBrain";
constexpr char kWaveOfForce[] = "WaveOfForce";
constexpr float kDegreesToRadians = 0.017453292f;
// The five guard nodes: the first at -spread, then a step of 0.4 spread.
constexpr float kGuardArcStart = -1.0f;
constexpr float kGuardArcStep = 0.4f;

}  // namespace

CAIAbelBrain::CAIAbelBrain(int32_t bOnRoof)
    : m_bFirstUpdate(1),
      m_bKnockedBack(0),
      m_bReserved(0),
      m_bOnRoof(bOnRoof),
      m_bGuardPhase(0),
      m_vRoofCenter{},
      m_bAttached1(0),
      m_bAttached2(0)
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(BRAINSTATE_KNOCKBACK, &CAIAbelBrain::UpdateKnockBack, nullptr);
        s_StateMap.Set(ABELSTATE_FIGHT, &CAIAbelBrain::Fight, nullptr);
        s_StateMap.Set(ABELSTATE_REVENGE, &CAIAbelBrain::UpdateRevenge, nullptr);
        s_StateMap.Set(ABELSTATE_GUARDS, &CAIAbelBrain::UpdateGuards, nullptr);
        s_StateMap.Set(ABELSTATE_RUNTOCENTER, &CAIAbelBrain::UpdateRunToCenter, nullptr);
        s_StateMap.Set(ABELSTATE_WAVEOFFORCE, &CAIAbelBrain::UpdateWaveOfForce, nullptr);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    m_ReservedTimer.Start(0.0f);
    m_WaveTimer.Start(0.0f);
    m_nState = kStateAfterOwn;
}

int CAIAbelBrain::Start(CAIBase* pAI, const void* pParams)
{
    const int nResult = CAIBossBrain::Start(pAI, pParams);
    m_bAttached1 = m_bAttached2 = 1;
    return nResult;
}

void CAIAbelBrain::Update()
{
    CAIBrain::Update();
    if (m_bFirstUpdate && m_bOnRoof && m_pAI) {
        const CString sCenter = m_pAI->GetAttributeString("RoofCenter", "RoofCenter");
        if (const ObjHandle hCenter = FindObjectByName(sCenter))
            m_vRoofCenter = AIPositionOf(hCenter);
    }
    m_bFirstUpdate = 0;
    m_Task.Validate();
}

int CAIAbelBrain::BeginMoodAggressive()
{
    if (m_pAI)
        m_pAI->GetDamage().SetInvulnerable(false);
    if (!CAIBrain::BeginMoodAggressive())
        return 0;
    m_pAI->m_bRun = 0;
    EnterState(ABELSTATE_FIGHT);
    m_ReservedTimer.m_fDuration = 0.0f;
    return 1;
}

int CAIAbelBrain::ReactMoodAggressive()
{
    Fight();
    return 1;
}

int CAIAbelBrain::ReactToTalent(CSpellInst* pInstance)
{
    if (pInstance) {
        const CSpellDef* pDef = pInstance->GetDef();
        if (pDef &&
            (pDef == FindSpellDef("PsionicPush") || pDef == FindSpellDef("ElectricalStorm")))
            return 0;
    }
    return CAIBrain::ReactToTalent(pInstance);
}

int CAIAbelBrain::BeginKnockBack(Vector* pVelocity)
{
    m_bKnockedBack = 1;
    if (m_nState == ABELSTATE_RUNTOCENTER || m_nState == ABELSTATE_WAVEOFFORCE)
        return 1;
    return CAIBrain::BeginKnockBack(pVelocity);
}

void CAIAbelBrain::Fight()
{
    // The fight also runs as the aggressive mood's reaction, from the states
    // the brain passes through (an attack, a knock-back).
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    // 1. Only a player is fought.
    if (!TargetIsPlayer()) {
        const ObjHandle hPlayer = LookForVisiblePlayer();
        if (!hPlayer)
            return;
        pAI->SetTarget(hPlayer, 0);
    }
    const float fGap = TargetGap();
    if (m_bGuardPhase) {
        // 3. Fists only.
        if (fGap < pAI->GetAttributeLength("FistMaxRange", 10.0f)) {
            pAI->SelectAttackMode(ATTACKMODE_FIST);
            if (BeginAttack())
                return;
        }
    } else {
        // 2. Incoming talents.
        pAI->LookForTalents();
        if (ReactToTalents() || !m_pAI)
            return;
        // 4. The close-range cast.
        if (m_WaveTimer.IsDone() && fGap < pAI->GetAttributeLength("WaveOfForceDist", 100.0f)) {
            m_WaveTimer.Start(BossSeconds(*pAI, "WaveOfForceDelay", 2.0f));
            if (pAI->GetAttributeFloat("WaveOfForceChance", 0.75f) >= BrainDraw()) {
                pAI->m_Movement.Stop();
                pAI->m_Movement.SetFaceTarget(1, 1);
                // The cast is a talent attack, whatever mode the last attack left.
                pAI->SelectAttackMode(ATTACKMODE_TALENT);
                ChooseTalentByKey(kWaveOfForce);
                if (BeginAttack())
                    return;
            }
        }
        // 5. The talent attack.
        if (TalentAttack())
            return;
    }
    // 6. The chase.
    KeepChasing();
}

int CAIAbelBrain::BeginWaveOfForce()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    const AITaskCastParams params{kWaveOfForce, pAI->m_hTarget.m_hTarget, Vector{}, 0};
    if (!pAI->StartTask(AITASK_CAST, &params, 0))
        return 0;
    m_Task.m_pAI = pAI;
    m_Task.m_pTask = pAI->m_pNextTask;
    return EnterState(ABELSTATE_WAVEOFFORCE);
}

void CAIAbelBrain::UpdateWaveOfForce()
{
    if (!m_pAI)
        return;
    m_Task.Validate();
    // The run goes on once the cast is over. In the guard phase a success
    // lets it go on at once; a cast that ended without one, or that a load
    // lost (the watched task is not kept in a saved game), counts as over
    // too, or he would stand in this state for good, absorbing every blow.
    const bool bGoOn = m_Task.IsDone() != 0 || (m_bGuardPhase && m_Task.Succeeded() != 0);
    if (bGoOn && !BeginRunToCenter())
        BeginMoodAggressive();
}

int CAIAbelBrain::BeginRunToCenter()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    pAI->m_bRun = 1;
    if (!pAI->StartTask(AITASK_MOVETOPOINT, &m_vRoofCenter, 0))
        return 0;
    m_Task.m_pAI = pAI;
    m_Task.m_pTask = pAI->m_pNextTask;
    pAI->m_bPushable = 0;
    return EnterState(ABELSTATE_RUNTOCENTER);
}

void CAIAbelBrain::SetRunInvulnerable(bool bOn)
{
    m_pAI->GetDamage().SetInvulnerable(bOn);
    m_pAI->m_bInvulnerable = bOn ? 1 : 0;
}

void CAIAbelBrain::UpdateRunToCenter()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    SetRunInvulnerable(true);
    // The task that ended for the run gave its own walk back.
    pAI->m_bRun = 1;
    // A player in the way is thrown aside.
    if (pAI->m_hTarget.m_hTarget &&
        TargetGap() < pAI->GetAttributeLength("WaveOfForceDist", 100.0f) && BeginWaveOfForce())
        return;
    m_Task.Validate();
    if (!m_Task.IsDone())
        return;
    if (!m_Task.Succeeded()) {
        BeginRunToCenter();
        return;
    }
    pAI->m_bPushable = 1;
    SetRunInvulnerable(false);
    if (m_bGuardPhase)
        BeginGuards();
    else if (!BeginRevengeScript())
        BeginMoodAggressive();
}

int CAIAbelBrain::BeginRevengeScript()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    pAI->m_bRun = 0;
    const CString sScript = pAI->GetAttributeString("RevengeScript", "");
    pAI->QueueScript(4, sScript);
    return EnterState(ABELSTATE_REVENGE);
}

int CAIAbelBrain::BeginGuards()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !g_pEngine)
        return 0;
    EnterState(ABELSTATE_GUARDS);
    m_bGuardPhase = 1;
    Vector p{};
    pAI->m_Motion.GetPosition(&p);
    Vector d = VecSub(m_vRoofCenter, p);
    d.y = 0.0f;
    d = AIUnitOrZero(d);
    if (const ObjHandle hCain = FindObjectByName(pAI->GetAttributeString("CainNode", "CainNode")))
        g_pEngine->PlaceObject(hCain,
                               VecAdd(p, VecScale(d, pAI->GetAttributeLength("CainDist", 50.0f))));
    const float fSpread = pAI->GetAttributeFloat("GuardSpread", 60.0f) * kDegreesToRadians;
    const float fDist = pAI->GetAttributeLength("GuardDist", 100.0f);
    for (int i = 0; i < kAbelGuardNodes; ++i) {
        const std::string sKey = "GuardNode" + std::to_string(i);
        const ObjHandle hNode =
            FindObjectByName(pAI->GetAttributeString(sKey.c_str(), sKey.c_str()));
        if (!hNode)
            continue;
        const float a = (kGuardArcStart + kGuardArcStep * static_cast<float>(i)) * fSpread;
        const Vector v{std::cos(a) * d.x - std::sin(a) * d.z, 0.0f,
                       std::sin(a) * d.x + std::cos(a) * d.z};
        g_pEngine->PlaceObject(hNode, VecAdd(p, VecScale(v, fDist)));
    }
    // Damage counts again.
    pAI->GetDamage().SetDead(false);
    pAI->GetDamage().SetNotify(false);
    TriggerNamed(pAI->GetAttributeString("StartGuardsTrigger", "StartGuardsTrigger"),
                 pAI->GetAttributeString("StartGuardsMessage", "trigger"));
    pAI->StartTask(AITASK_IDLE, nullptr, 0);
    return 1;
}

int CAIAbelBrain::FilterDamage(ObjHandle hSender, uint32_t /*msgId*/, MessageHandle /*hRead*/)
{
    if (m_nState == ABELSTATE_RUNTOCENTER || m_nState == ABELSTATE_WAVEOFFORCE || !m_bOnRoof)
        return 1;
    if (!hSender || !ObjectDerivesFrom(hSender, "CDeathWorldModel"))
        return 1;
    KillHint();
    return BeginRunToCenter() ? 0 : 1;
}

int CAIAbelBrain::HandleKilled(ObjHandle /*hSender*/, uint32_t /*msgId*/, MessageHandle /*hRead*/)
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    if (m_bGuardPhase)
        return TriggerNamed(pAI->GetAttributeString("DeathCinematicTrigger", "DeathCinematic"),
                            pAI->GetAttributeString("DeathCinematicMessage", "trigger"));
    m_bGuardPhase = 1;
    pAI->EndNextTask();
    return BeginRunToCenter();
}

bool CAIAbelBrain::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!g_pEngine || !hWrite)
        return false;
    WriteSaveGuard(hWrite);
    if (!CAIBrain::Save(hWrite, dwFlags))
        return false;
    m_ReservedTimer.Save(hWrite);
    m_WaveTimer.Save(hWrite);
    for (const int32_t n : {m_bFirstUpdate, m_bKnockedBack, m_bReserved, m_bOnRoof, m_bGuardPhase})
        g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(n));
    g_pEngine->WriteVector(hWrite, m_vRoofCenter);
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bAttached1));
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bAttached2));
    WriteSaveGuard(hWrite);
    return true;
}

bool CAIAbelBrain::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!g_pEngine || !hRead)
        return false;
    ReadSaveGuard(hRead, kSource, 602);
    if (!CAIBrain::Load(hRead, dwFlags))
        return false;
    m_ReservedTimer.Load(hRead);
    m_WaveTimer.Load(hRead);
    for (int32_t* p : {&m_bFirstUpdate, &m_bKnockedBack, &m_bReserved, &m_bOnRoof, &m_bGuardPhase})
        *p = g_pEngine->ReadByte(hRead);
    g_pEngine->ReadVector(hRead, &m_vRoofCenter);
    m_bAttached1 = g_pEngine->ReadByte(hRead);
    m_bAttached2 = g_pEngine->ReadByte(hRead);
    ReadSaveGuard(hRead, kSource, 624);
    return true;
}
