#include "Characters/BossFrame.h"

#include "Characters/CharacterFrame.h"

#include "AI/AIBaseTasks.h"
#include "Actors/Damage.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/RealToInt.h"
#include "Framework/SaveGuard.h"
#include "Framework/SettingReads.h"
#include "Framework/TriggerMsgs.h"
#include "Level/EffectHelpers.h"
#include "Module/EngineInterface.h"
#include "Protocol/MessageIds.h"
#include "Talents/SpellDefs.h"
#include "Framework/SavedText.h"

float BossSeconds(CAIBase& ai, const char* sKey, float fDefault)
{
    return SecondsOr(ai.GetAttributeFloat(sKey, fDefault), fDefault);
}

float BossHealth(CAIBase& ai, const char* sKey, float fDefault)
{
    return HealthOr(ai.GetAttributeFloat(sKey, fDefault), fDefault);
}

bool SendBossHitEvent(CAIBase& ai)
{
    // Against the health as the clients are told it (whole units from 0 up):
    // a health below 0 is reported once as 0, not in every frame. The event
    // goes with the update that tells the clients the new health: one that
    // skips the actor's update (a held character, the first update after a
    // start or a load) would leave the told health behind and the event
    // would go again at the next.
    if (!g_pEngine || ai.m_nHoldCount != 0 || !ai.m_bUpdatedOnce ||
        !(ai.m_nSentHealth > RealToInt<uint16_t>(ai.GetDamage().GetHealth())))
        return false;
    const MessageHandle hMsg = g_pEngine->BeginClientMessage(0, SMSG_OBJECT_EVENT);
    if (!hMsg)
        return false;
    g_pEngine->WriteObject(hMsg, ai.m_hObject);
    g_pEngine->WriteString(hMsg, kBossHitEvent);
    g_pEngine->FinishMessage(hMsg);
    return true;
}

// ---------------------------------------------------------------------------
// The boss brain

int CAIBossBrain::Start(CAIBase* pAI, const void* pParams)
{
    const int nResult = CAIBrain::Start(pAI, pParams);
    ResetAttackTimer();
    ResetTauntTimer();
    return nResult;
}

int CAIBossBrain::React()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    if (ReactInMood() || !m_pAI)
        return 1;
    if (pAI->m_pCurTask && pAI->m_pCurTask->IsAttached())
        return 0;
    SetMood(m_nMood);
    return 1;
}

int CAIBossBrain::FilterDamage(ObjHandle /*hSender*/, uint32_t /*msgId*/, MessageHandle /*hRead*/)
{
    return 0;
}

int CAIBossBrain::HandleKilled(ObjHandle /*hSender*/, uint32_t /*msgId*/, MessageHandle /*hRead*/)
{
    return 0;
}

float CAIBossBrain::TargetGap() const
{
    if (!m_pAI || !m_pAI->m_hTarget.m_hTarget)
        return 0.0f;
    return EdgeDistance(m_pAI->m_hObject, m_pAI->m_hTarget.m_hTarget);
}

bool CAIBossBrain::TargetIsPlayer() const
{
    return m_pAI && m_pAI->m_hTarget.m_hTarget &&
           ObjectDerivesFrom(m_pAI->m_hTarget.m_hTarget, "CPlayer");
}

bool CAIBossBrain::KeepPlayerTarget()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return false;
    if (TargetIsPlayer())
        return true;
    if (const ObjHandle hPlayer = LookForVisiblePlayer())
        pAI->SetTarget(hPlayer, 0);
    return TargetIsPlayer();
}

ObjHandle CAIBossBrain::LookForVisiblePlayer()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    // The look passes over a player that has not moved since the last one
    // and keeps the player it saw then.
    pAI->LookForPlayers();
    return pAI->m_nSeenPlayerVisibility > 0 ? pAI->m_hSeenPlayer.m_hTarget : 0;
}

int CAIBossBrain::TriggerNamed(const char* sName, const char* sText)
{
    if (!m_pAI || !sName || !*sName)
        return 0;
    const ObjHandle hObject = FindObjectByName(sName);
    if (!hObject)
        return 0;
    SendTriggerText(m_pAI, hObject, sText ? sText : "");
    return 1;
}

void CAIBossBrain::TriggerNamedOrSelf(const char* sName, const char* sText)
{
    if (m_pAI && !TriggerNamed(sName, sText))
        SendTriggerText(m_pAI, m_pAI->m_hObject, sText ? sText : "");
}

int CAIBossBrain::TalentAttack()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !m_AttackTimer.IsDone() || pAI->m_nTargetVisibility != TARGETVIS_FULL)
        return 0;
    m_AttackTimer.Start(m_AttackTimer.m_fDuration);
    if (!(pAI->GetAttributeFloat("AttackChance", 0.5f) > BrainDraw()))
        return 0;
    pAI->SelectAttackMode(ATTACKMODE_TALENT);
    const float r2 = BrainDraw();
    pAI->ChooseTalent(r2 < pAI->GetAttributeFloat("DefensiveSpellChance", 0.3f));
    return BeginAttack();
}

void CAIBossBrain::KeepChasing()
{
    if (m_pAI && m_pAI->CurrentTaskType() != AITASK_CHASE)
        m_pAI->StartTask(AITASK_CHASE, nullptr, 0);
}

void CAIBossBrain::ChooseTalentByKey(const char* sKey)
{
    if (m_pAI)
        m_pAI->m_pCurTalent = FindSpellDef(sKey);
}

// ---------------------------------------------------------------------------
// The boss character

CAIBoss::CAIBoss(int32_t nCharacterId, const char* sAttributeSet)
{
    m_nCharacterId = nCharacterId;
    m_sAttributeSet = sAttributeSet;
    // Bosses are not made stronger or weaker by the difficulty, and a hit
    // starts no pain reaction.
    m_bNoDifficultyScaling = 1;
    m_bCanFeelPain = 0;
}

void CAIBoss::ApplyBoss(int32_t nCharacterId, const char* sAttributeSet)
{
    ApplyVariant(*this, nCharacterId, sAttributeSet, kVariantClearsWeapon);
    m_bCanFeelPain = 0;
}

void CAIBoss::SaveOrLoadTexts(uint32_t msgId, void* pData, uint32_t nResult,
                              std::initializer_list<CString*> texts, const char* sSource,
                              int nFirstLine, int nLastLine)
{
    const MessageHandle h = EngineDataToHandle(pData);
    if (!g_pEngine || !h)
        return;
    if (msgId == ENGMSG_SAVE) {
        WriteSaveGuard(h);
        for (const CString* s : texts)
            g_pEngine->WriteString(h, *s);
        WriteSaveGuard(h);
    } else if (msgId == ENGMSG_LOAD && nResult == 0) {
        ReadSaveGuard(h, sSource, nFirstLine);
        for (CString* s : texts)
            *s = ReadSavedCString(h);
        ReadSaveGuard(h, sSource, nLastLine);
    }
}

CAIBossBrain* CAIBoss::BossBrain() const
{
    return dynamic_cast<CAIBossBrain*>(m_pBrain);
}

uint32_t CAIBoss::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    // Continuous damage counts from the first update on.
    if (msgId == OBJMSG_CONTINUOUSDAMAGE)
        return OnAlterHealth(hSender, msgId, hRead);
    return CAIBase::OnObjectMessage(hSender, msgId, hRead);
}

uint32_t CAIBoss::OnAlterHealth(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    CAIBossBrain* pBrain = BossBrain();
    if (pBrain && pBrain->FilterDamage(hSender, msgId, hRead)) {
        OverwriteMessageAmount(msgId, hRead, 0.0f);
        OnDamageAbsorbed(hSender);
    } else {
        const CString sSound = GetRandomSound("pain", 1);
        PlayDialogueSound(sSound, false, true, false);
    }
    RewindMessage(msgId, hRead);
    return CAIBase::OnAlterHealth(hSender, msgId, hRead) ? 1 : 0;
}

uint32_t CAIBoss::OnKilled(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    CAIBossBrain* pBrain = BossBrain();
    if (pBrain && pBrain->HandleKilled(hSender, msgId, hRead))
        return 1;
    RewindMessage(msgId, hRead);
    return CAIBase::OnKilled(hSender, msgId, hRead);
}

void CAIBoss::Update()
{
    SendBossHitEvent(*this);
    CAIBase::Update();
}
