#include "Characters/AIBonePriestBrain.h"

#include "AI/AIAttackTasks.h"
#include "AI/AIBaseTasks.h"
#include "Actors/Damage.h"
#include "Characters/AIBonePriest.h"
#include "Characters/BossSummons.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/SaveGuard.h"
#include "Module/EngineInterface.h"
#include "Talents/SpellDef.h"
#include "Talents/SpellInst.h"

#include <runtime/CrtRandom.h>

#include <cstdio>

namespace {

constexpr char kSource[] = "aibonepriestbrain";
// The health a wound leaves is this share of the maximum per wound to come.
constexpr float kWoundShare = 0.33333334f;
constexpr int32_t kKillingWound = 3;
// Set after a wound: no other wound counts before the next teleport.
constexpr float kNoMoreWounds = 1000000.0f;

// A side or summon point read back from a record: 0 or 1, else 0.
int32_t SideIndex(uint8_t n)
{
    return n == 1 ? 1 : 0;
}

}  // namespace

CAIBonePriestBrain::CAIBonePriestBrain()
    : m_bFirstUpdate(1),
      m_bShieldBroken(0),
      m_vSidePos{},
      m_nSide(1),
      m_nSummonPoint(0),
      m_fDamageTaken(0.0f),
      m_nWounds(0)
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(BPS_FIGHT, &CAIBonePriestBrain::Fight, nullptr);
        s_StateMap.Set(BPS_TELEPORTANIM, &CAIBonePriestBrain::UpdateTeleportAnim, nullptr);
        s_StateMap.Set(BPS_TELEPORTOUT, &CAIBonePriestBrain::UpdateTeleportOut, nullptr);
        s_StateMap.Set(BPS_ARRIVE, &CAIBonePriestBrain::UpdateArrive, nullptr);
        s_StateMap.Set(BPS_DEATH, &CAIBonePriestBrain::UpdateDeath, nullptr);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    m_nState = kStateAfterOwn;
}

CAIBonePriest* CAIBonePriestBrain::Priest() const
{
    return dynamic_cast<CAIBonePriest*>(m_pAI);
}

int CAIBonePriestBrain::Start(CAIBase* pAI, const void* pParams)
{
    const int nResult = CAIBossBrain::Start(pAI, pParams);
    if (m_pAI)
        ResetSummonList(*m_pAI, m_Summoned);
    m_nWounds = 0;
    m_nSummonPoint = 0;
    return nResult;
}

void CAIBonePriestBrain::SetUpSides()
{
    m_ZombieClasses = ReadClassList("ZombiesSummoned", "CAIZombieA; CAIZombieB; CAIZombieC");
    m_ZombieMasterClasses = ReadClassList("ZombieMastersSummoned",
                                          "CAIZombieMasterA; CAIZombieMasterB; CAIZombieMasterC");
    if (const CAIBonePriest* pPriest = Priest()) {
        for (int i = 0; i < 2; ++i)
            if (const ObjHandle hSide = FindObjectByName(pPriest->m_sSideObject[i]))
                m_vSidePos[i] = AIPositionOf(hSide);
    }
    m_nSide = 1;
    m_nSummonPoint = 0;
    m_fDamageTaken = 0.0f;
    m_bFirstUpdate = 0;
}

void CAIBonePriestBrain::CreateQueued()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_SummonQueue.empty() || !m_SummonTimer.IsDone())
        return;
    char sPoint[64];
    std::snprintf(sPoint, sizeof sPoint, m_nSide == 1 ? "AftSummonPoint%d" : "ForeSummonPoint%d",
                  m_nSummonPoint);
    const ObjHandle hPoint = FindObjectByName(sPoint);
    const Vector vPos = hPoint ? AIPositionOf(hPoint) : pAI->m_vTargetPos;
    switch (SummonNear(m_SummonQueue.back(), vPos)) {
    case kSummoned:
        m_SummonQueue.pop_back();
        m_nSummonPoint = (m_nSummonPoint + 1) % 2;
        break;
    case kNothingCreated: m_SummonQueue.pop_back(); break;
    case kListFull: break;
    }
    m_SummonTimer.Start(BossSeconds(*pAI, "SummonDelay", 1.0f));
}

void CAIBonePriestBrain::Update()
{
    UpdateFight(*this, &CAIBonePriestBrain::SetUpSides, &CAIBonePriestBrain::CreateQueued);
}

int CAIBonePriestBrain::BeginMoodAggressive()
{
    CAIBonePriest* pPriest = Priest();
    if (!pPriest)
        return 0;
    // Entered directly too (the level's start, an arrival): the mood follows.
    m_nMood = AIMOOD_AGGRESSIVE;
    FaceAndWalk();
    EnterState(BPS_FIGHT);
    pPriest->SetShieldEffect(true);
    m_bShieldBroken = 0;
    return 1;
}

int CAIBonePriestBrain::ReactMoodAggressive()
{
    Fight();
    return 1;
}

int CAIBonePriestBrain::ReactToTalent(CSpellInst* pInstance)
{
    if (!pInstance || pInstance->m_nTotem != TOTEM_SUN)
        return 0;
    return CAIBrain::ReactToTalent(pInstance);
}

void CAIBonePriestBrain::QueueSummon()
{
    CAIBase* pAI = m_pAI;
    if (BrainDraw() < pAI->GetAttributeFloat("ZombieMasterChance", 0.35f)) {
        if (const CString* pClass = DrawEntry(m_ZombieMasterClasses))
            m_SummonQueue.push_back(*pClass);
        return;
    }
    const int nCount = DrawCount("MinSummonedZombies", 1, "MaxSummonedZombies", 3);
    for (int i = 0; i < nCount; ++i)
        if (const CString* pClass = DrawEntry(m_ZombieClasses))
            m_SummonQueue.push_back(*pClass);
}

void CAIBonePriestBrain::Fight()
{
    if (ReactedFirst())
        return;
    CAIBase* pAI = m_pAI;
    if (!m_Task.IsDone() || !m_AttackTimer.IsDone() || pAI->m_nTargetVisibility != TARGETVIS_FULL)
        return;
    const float a = pAI->GetAttributeFloat("AttackChance", 0.5f);
    const float s = pAI->GetAttributeFloat("SummonChance", 0.3f);
    const float n = pAI->GetAttributeFloat("DoNothingChance", 0.2f);
    const float r = BrainDraw() * (n + s + a);
    if (r < s && m_SummonQueue.empty()) {
        if (CastSummon())
            QueueSummon();
    } else if (r - s < a) {
        if (StartTalentAttack())
            return;
    } else {
        pAI->StartTask(AITASK_MOVETOPOINT, &m_vSidePos[m_nSide], 0);
    }
    m_AttackTimer.Start(m_AttackTimer.m_fDuration);
}

int CAIBonePriestBrain::BeginTeleport()
{
    return StartTeleportAnim(BPS_TELEPORTANIM);
}

int CAIBonePriestBrain::BeginTeleportOut()
{
    return StartTeleportOut(BPS_TELEPORTOUT);
}

int CAIBonePriestBrain::BeginArrival()
{
    return StartArrival(BPS_ARRIVE);
}

int CAIBonePriestBrain::BeginDeath()
{
    FaceAndWalk();
    return EnterState(BPS_DEATH);
}

void CAIBonePriestBrain::UpdateTeleportAnim()
{
    m_Task.Validate();
    if (m_Task.IsDone() && !BeginTeleportOut())
        BeginMoodAggressive();
}

void CAIBonePriestBrain::UpdateTeleportOut()
{
    CAIBonePriest* pPriest = Priest();
    if (!pPriest || !m_StateTimer.IsDone())
        return;
    m_nSide = (m_nSide + 1) % 2;
    m_nSummonPoint = 1;
    TriggerNamed(pPriest->m_sSideTarget[m_nSide], pPriest->m_sSideMessage[m_nSide]);
    g_pEngine->PlaceObject(pPriest->m_hObject, m_vSidePos[m_nSide]);
    m_fDamageTaken = 0.0f;
    if (!BeginArrival())
        BeginMoodAggressive();
    m_Summoned.KillAll();
}

void CAIBonePriestBrain::UpdateArrive()
{
    m_Task.Validate();
    if (m_Task.IsDone())
        BeginMoodAggressive();
}

void CAIBonePriestBrain::KillPriest()
{
    SetInvulnerable(false);
    const MessageHandle h =
        g_pEngine->BeginObjectMessage(m_pAI->m_hObject, m_pAI->m_hObject, OBJMSG_KILLED);
    if (h)
        g_pEngine->FinishMessage(h);
}

int CAIBonePriestBrain::FilterDamage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !g_pEngine)
        return 0;
    // 1. Before the fight and while dying nothing counts.
    if (m_nState == BRAINSTATE_IDLE || m_nState == BPS_DEATH)
        return 1;
    // 2. Talents of death never hurt him.
    if (const CSpellInst* pInst = CSpellInst::FromHandle(hSender);
        pInst && pInst->m_nTotem == TOTEM_DEATH)
        return 1;
    // 3. The reflector puzzle breaks the shield; its blow passes unchanged.
    CAIBonePriest* pPriest = Priest();
    if (hSender && ObjectDerivesFrom(hSender, "CReflectorMgr")) {
        KillHint();
        m_bShieldBroken = 1;
        if (pPriest && pPriest->m_bShieldOn)
            pPriest->SetShieldEffect(false);
        return 0;
    }
    // 4. The shield and the teleport's start hold everything off.
    if (!pPriest || pPriest->m_bShieldOn || m_nState == BPS_TELEPORTANIM)
        return 1;
    // 5. The blow counts toward the next wound.
    const float fAmount = ReadMessageAmount(msgId, hRead);
    m_fDamageTaken += fAmount;
    CDamage& damage = pAI->GetDamage();
    if (m_fDamageTaken < pAI->GetAttributeFloat("MaxDamage", -500.0f)) {
        // 6. A wound.
        ++m_nWounds;
        const float fHealth =
            damage.GetMaxHealth() * kWoundShare * static_cast<float>(kKillingWound - m_nWounds);
        damage.SetHealth(fHealth > 0.0f ? fHealth : 1.0f, 0, true);
        m_fDamageTaken = kNoMoreWounds;
        if (m_nWounds >= kKillingWound) {
            KillPriest();
            return 0;
        }
        BeginTeleport();
    } else {
        // 7. An ordinary blow.
        const float fHealth = damage.GetHealth() + fAmount;
        if (!(fHealth > 0.0f)) {
            KillPriest();
            return 0;
        }
        damage.SetHealth(fHealth, 0, true);
    }
    // 9. The brain applied the blow itself.
    OverwriteMessageAmount(msgId, hRead, 0.0f);
    RewindMessage(msgId, hRead);
    return 0;
}

bool CAIBonePriestBrain::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!g_pEngine || !hWrite || !CAIBrain::Save(hWrite, dwFlags))
        return false;
    WriteSaveGuard(hWrite);
    g_pEngine->WriteByte(hWrite, m_bFirstUpdate);
    g_pEngine->WriteByte(hWrite, m_bShieldBroken);
    m_SummonTimer.Save(hWrite);
    SaveList(hWrite, m_ZombieClasses);
    SaveList(hWrite, m_ZombieMasterClasses);
    SaveList(hWrite, m_SummonQueue);
    g_pEngine->WriteVector(hWrite, m_vSidePos[0]);
    g_pEngine->WriteVector(hWrite, m_vSidePos[1]);
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_nSide));
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_nSummonPoint));
    m_Summoned.Save(hWrite);
    m_Task.Save(hWrite);
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(m_nWounds));
    g_pEngine->WriteFloat(hWrite, m_fDamageTaken);
    WriteSaveGuard(hWrite);
    return true;
}

bool CAIBonePriestBrain::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!g_pEngine || !hRead || !CAIBrain::Load(hRead, dwFlags))
        return false;
    ReadSaveGuard(hRead, kSource, 600);
    m_bFirstUpdate = g_pEngine->ReadByte(hRead) ? 1 : 0;
    m_bShieldBroken = g_pEngine->ReadByte(hRead) ? 1 : 0;
    m_SummonTimer.Load(hRead);
    LoadList(hRead, m_ZombieClasses);
    LoadList(hRead, m_ZombieMasterClasses);
    LoadList(hRead, m_SummonQueue);
    g_pEngine->ReadVector(hRead, &m_vSidePos[0]);
    g_pEngine->ReadVector(hRead, &m_vSidePos[1]);
    m_nSide = SideIndex(g_pEngine->ReadByte(hRead));
    m_nSummonPoint = SideIndex(g_pEngine->ReadByte(hRead));
    m_Summoned.Load(hRead);
    m_Task.Load(hRead, m_pAI);
    m_nWounds = static_cast<int32_t>(g_pEngine->ReadDWord(hRead));
    m_fDamageTaken = g_pEngine->ReadFloat(hRead);
    ReadSaveGuard(hRead, kSource, 657);
    return true;
}
