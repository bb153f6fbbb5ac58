#include "Characters/AIPriscillaBrain.h"

#include "AI/AIBaseTasks.h"
#include "AI/PathMgr.h"
#include "Characters/AIPriscilla.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/SaveGuard.h"
#include "Framework/TriggerMsgs.h"
#include "Module/EngineInterface.h"
#include "Talents/SpellInst.h"

#include <cstdio>

namespace {

constexpr char kSource[] = "AIPriscillaBrain";

}  // namespace

CAIPriscillaBrain::CAIPriscillaBrain()
    : m_fDamagePerPlatform(-20.0f),
      m_fPlatformDamage(0.0f),
      m_nPlatform(0),
      m_vTeleportDest{},
      m_bPlatformDone(0),
      m_nReserved1(0),
      m_bNearDeath(0),
      m_bFinalPhase(0),
      m_nReserved2(1)
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(PRISCILLASTATE_FIGHT, &CAIPriscillaBrain::Fight, nullptr);
        s_StateMap.Set(PRISCILLASTATE_TELEPORTANIM, &CAIPriscillaBrain::UpdateTeleportAnim,
                       nullptr);
        s_StateMap.Set(PRISCILLASTATE_TELEPORTOUT, &CAIPriscillaBrain::UpdateTeleportOut, nullptr);
        s_StateMap.Set(PRISCILLASTATE_APPEAR, &CAIPriscillaBrain::UpdateAppear, nullptr);
        s_StateMap.Set(PRISCILLASTATE_FROZEN, &CAIPriscillaBrain::UpdateFrozen, nullptr);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    m_nState = kStateAfterOwn;
}

CAIPriscilla* CAIPriscillaBrain::Priscilla() const
{
    return dynamic_cast<CAIPriscilla*>(m_pAI);
}

int CAIPriscillaBrain::Start(CAIBase* pAI, const void* pParams)
{
    if (pAI)
        m_fDamagePerPlatform = pAI->GetAttributeFloat("DamagePerPlatform", -20.0f);
    return CAIBossBrain::Start(pAI, pParams);
}

void CAIPriscillaBrain::Update()
{
    m_Task.Validate();
    CAIBrain::Update();
    m_Task.Validate();
}

int CAIPriscillaBrain::BeginMoodAggressive()
{
    if (!CAIBrain::BeginMoodAggressive() || !m_pAI)
        return 0;
    m_pAI->m_Movement.SetFaceTarget(1, 1);
    if (!m_bHintFired)
        StartHint(0);
    return EnterState(PRISCILLASTATE_FIGHT);
}

void CAIPriscillaBrain::FireHint()
{
    char sName[32];
    std::snprintf(sName, sizeof sName, "Hint%d", m_nPlatform);
    if (const ObjHandle hHint = FindObjectByName(sName))
        SendTriggerText(m_pAI, hHint, "TRIGGER");
}

int CAIPriscillaBrain::React()
{
    if (!m_pAI)
        return 0;
    if (m_nPlatform > 2 && m_nState != PRISCILLASTATE_FIGHT) {
        BeginMoodAggressive();
        return 1;
    }
    return CAIBossBrain::React();
}

int CAIPriscillaBrain::ReactMoodAggressive()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    const int32_t nBefore = pAI->m_nTargetVisibility;
    pAI->LookForTargets();
    const ObjHandle hTarget = pAI->m_hTarget.m_hTarget;
    if (hTarget && ObjectDerivesFrom(hTarget, "CActor")) {
        if (pAI->m_nTargetVisibility != 0)
            pAI->m_Movement.SetFaceTarget(1, 0);
        else if (nBefore != 0)
            pAI->SetTarget(0, 0);
    }
    return 0;
}

void CAIPriscillaBrain::OnNowDie()
{
    if (const CAIPriscilla* p = Priscilla())
        SendTriggerTextByName(m_pAI, p->m_sNearDeathTarget, p->m_sNearDeathMessage);
    m_bFinalPhase = 1;
}

void CAIPriscillaBrain::BeginPortion()
{
    m_bPlatformDone = 0;
    m_fPlatformDamage = 0.0f;
}

void CAIPriscillaBrain::OnFirstHit()
{
    EnterState(PRISCILLASTATE_FROZEN);
}

int CAIPriscillaBrain::OnDamage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    CAIBase* pAI = m_pAI;
    if (!hRead || !pAI || !g_pEngine)
        return 0;
    if (m_bPlatformDone)
        return 1;
    const float fAmount = ReadMessageAmount(msgId, hRead);
    // Her own talents pass and never count.
    if (const CSpellInst* pInst = CSpellInst::FromHandle(hSender);
        pInst && pInst->m_hOwner.Target() == pAI->m_hObject)
        return 0;
    const float fSum = fAmount + m_fPlatformDamage;
    if (fSum > m_fDamagePerPlatform) {
        m_fPlatformDamage = fSum;
        return 0;
    }
    if (m_bFinalPhase) {
        // Sent while her damage is being handled: the portion is her death.
        const MessageHandle hKill =
            g_pEngine->BeginObjectMessage(pAI->m_hObject, pAI->m_hObject, OBJMSG_KILLED);
        if (hKill) {
            g_pEngine->WriteObject(hKill, 0);
            g_pEngine->FinishMessage(hKill);
        }
        return 0;
    }
    m_bPlatformDone = 1;
    OverwriteMessageAmount(msgId, hRead, m_fDamagePerPlatform - m_fPlatformDamage);
    m_fPlatformDamage = m_fDamagePerPlatform;
    return 0;
}

void CAIPriscillaBrain::Fight()
{
    CAIBase* pAI = m_pAI;
    CAIPriscilla* pPriscilla = Priscilla();
    if (!pAI || !pPriscilla)
        return;
    m_Task.Validate();
    if (!m_Task.IsDone() && !m_Task.Succeeded())
        return;
    if (m_bPlatformDone) {
        if (m_nPlatform == 0) {
            m_nPlatform = 1;
            m_bPlatformDone = 0;
            return;
        }
        if (BeginTeleport())
            return;
        // No teleport: she fights on where she is. Short of the last platform
        // (no path node, the animation refused) she takes a new portion at
        // once; on the last one she waits for "NOWDIE", after which the new
        // portion is her death.
        if (m_nPlatform < kLastPlatform || m_bFinalPhase)
            BeginPortion();
    }
    pAI->LookForTargets();
    const ObjHandle hTarget = pAI->m_hTarget.m_hTarget;
    if (!hTarget || !ObjectDerivesFrom(hTarget, "CActor"))
        return;
    pAI->m_Movement.SetFaceTarget(1, 1);
    if (!m_AttackTimer.IsDone() || pAI->m_nTargetVisibility == 0)
        return;
    const bool bShield = pPriscilla->m_bShieldUp != 0;
    m_AttackTimer.Start(bShield ? BossSeconds(*pAI, "FrequentNextAttackTime", 0.5f)
                                : BossSeconds(*pAI, "NextAttackTime", 3.0f));
    const float r = BrainDraw();
    const float fChance = bShield ? pAI->GetAttributeFloat("FrequentAttackChance", 0.75f)
                                  : pAI->GetAttributeFloat("AttackChance", 0.5f);
    if (r < fChance) {
        ChooseAttackModeForTarget();
        BeginAttack();
    }
}

int CAIPriscillaBrain::BeginTeleport()
{
    const CAIPriscilla* pPriscilla = Priscilla();
    if (!pPriscilla || m_nPlatform >= kLastPlatform)
        return 0;
    ++m_nPlatform;
    const uint16_t nNode = g_PathMgr.FindNodeByName(pPriscilla->GetPlatformName(m_nPlatform));
    const CPathNode* pNode = g_PathMgr.GetNode(nNode);
    if (!pNode) {
        --m_nPlatform;
        return 0;
    }
    m_vTeleportDest = pNode->m_vPos;
    if (!StartTeleportAnim(PRISCILLASTATE_TELEPORTANIM)) {
        --m_nPlatform;
        return 0;
    }
    return 1;
}

void CAIPriscillaBrain::UpdateTeleportAnim()
{
    m_Task.Validate();
    if (m_Task.IsDone() && !BeginTeleportOut())
        BeginMoodAggressive();
}

int CAIPriscillaBrain::BeginTeleportOut()
{
    return StartTeleportOut(PRISCILLASTATE_TELEPORTOUT);
}

void CAIPriscillaBrain::UpdateTeleportOut()
{
    if (!m_pAI || !m_StateTimer.IsDone())
        return;
    g_pEngine->PlaceObject(m_pAI->m_hObject, m_vTeleportDest);
    if (!BeginTeleportIn())
        BeginMoodAggressive();
}

int CAIPriscillaBrain::BeginTeleportIn()
{
    CAIPriscilla* pPriscilla = Priscilla();
    if (!pPriscilla)
        return 0;
    if (m_nPlatform >= 1 && m_nPlatform <= kLastPlatform)
        SendTriggerTextByName(m_pAI, pPriscilla->m_sSwitchTarget[m_nPlatform - 1],
                              pPriscilla->m_sSwitchMessage[m_nPlatform - 1]);
    BeginPortion();
    if (!WatchNewTask(AITASK_BESUMMONED, nullptr))
        return 0;
    pPriscilla->SetShield(true);
    return EnterState(PRISCILLASTATE_APPEAR);
}

void CAIPriscillaBrain::UpdateAppear()
{
    CAIPriscilla* pPriscilla = Priscilla();
    m_Task.Validate();
    if (!pPriscilla || !m_Task.IsDone())
        return;
    pPriscilla->SetShield(true);
    const int nResult = m_nPlatform < 2 ? BeginMoodIdle() : BeginMoodAggressive();
    if (!nResult)
        React();
}

bool CAIPriscillaBrain::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!g_pEngine || !hWrite || !CAIBrain::Save(hWrite, dwFlags))
        return false;
    WriteSaveGuard(hWrite);
    m_NearDeathTimer.Save(hWrite);
    g_pEngine->WriteFloat(hWrite, m_fDamagePerPlatform);
    g_pEngine->WriteFloat(hWrite, m_fPlatformDamage);
    g_pEngine->WriteByte(hWrite, m_nPlatform);
    g_pEngine->WriteVector(hWrite, m_vTeleportDest);
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bPlatformDone));
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_nReserved1));
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bNearDeath));
    m_Task.Save(hWrite);
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bFinalPhase));
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_nReserved2));
    WriteSaveGuard(hWrite);
    return true;
}

bool CAIPriscillaBrain::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!g_pEngine || !hRead || !CAIBrain::Load(hRead, dwFlags))
        return false;
    ReadSaveGuard(hRead, kSource, 1);
    m_NearDeathTimer.Load(hRead);
    m_fDamagePerPlatform = g_pEngine->ReadFloat(hRead);
    m_fPlatformDamage = g_pEngine->ReadFloat(hRead);
    const uint8_t nPlatform = g_pEngine->ReadByte(hRead);
    m_nPlatform = nPlatform > kLastPlatform ? kLastPlatform : nPlatform;
    g_pEngine->ReadVector(hRead, &m_vTeleportDest);
    m_bPlatformDone = g_pEngine->ReadByte(hRead);
    m_nReserved1 = g_pEngine->ReadByte(hRead);
    m_bNearDeath = g_pEngine->ReadByte(hRead);
    m_Task.Load(hRead, m_pAI);
    m_bFinalPhase = g_pEngine->ReadByte(hRead);
    m_nReserved2 = g_pEngine->ReadByte(hRead);
    ReadSaveGuard(hRead, kSource, 2);
    return true;
}
