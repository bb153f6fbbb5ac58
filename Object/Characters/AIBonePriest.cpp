#include "Characters/AIBonePriest.h"

#include "AI/AIActionTasks.h"
#include "AI/AIBaseTasks.h"
#include "Actors/Damage.h"
#include "Characters/AIBonePriestBrain.h"
#include "Characters/CharacterFrame.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/SaveGuard.h"
#include "Framework/TriggerMsgs.h"
#include "Level/EffectHelpers.h"
#include "Module/EngineInterface.h"
#include "Framework/SavedText.h"

#include <runtime/PlainText.h>

namespace {

constexpr char kSource[] = "AIBonePriest";

}  // namespace

BEGIN_PROPERTIES(CAIBonePriest)
PropGroup("Properties", PROPFLAG_GROUP3 | PROPFLAG_HIDDEN),
    PropString("ModelName", kBonePriestModel,
               PROPFLAG_GROUP3 | PROPFLAG_FILENAME | PROPFLAG_DIMS | PROPFLAG_HIDDEN),
    PropGroup("Arsenal", PROPFLAG_GROUP4 | PROPFLAG_HIDDEN), PropGroup("Messages", PROPFLAG_GROUP1),
    PropString("TeleportToFront", "", PROPFLAG_GROUP1),
    PropString("TeleportToBack", "", PROPFLAG_GROUP1),
    PropString("TeleportFrontSide", "frontpoint", PROPFLAG_OBJECTLINK),
    PropString("TeleportBackSide", "backpoint", PROPFLAG_OBJECTLINK),
    END_PROPERTIES REGISTER_CLASS(CAIBonePriest, CAIBase, 0, nullptr, nullptr)

        CAIBonePriest::CAIBonePriest()
    : CAIBoss(kBonePriestCharacterId, "BonePriest"),
      m_sSideObject{"frontpoint", "backpoint"},
      m_hShieldFX(0),
      m_bShieldOn(0)
{
}

CAIBonePriest::~CAIBonePriest()
{
    DeleteBossShield(m_hShieldFX);
}

void CAIBonePriest::ReadProps()
{
    ReadWordPair("Death", &m_sDeathTarget, &m_sDeathMessage);
    const char* aSides[2] = {"TeleportFrontSide", "TeleportBackSide"};
    const char* aArrivals[2] = {"TeleportToFront", "TeleportToBack"};
    for (int i = 0; i < 2; ++i) {
        CPropValue value;
        if (g_pEngine->ReadPropAny(aSides[i], &value) == 0 && value.m_sString[0])
            m_sSideObject[i] = value.m_sString;
        ReadWordPair(aArrivals[i], &m_sSideTarget[i], &m_sSideMessage[i]);
    }
}

uint32_t CAIBonePriest::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    const uint32_t nResult = CAIBase::OnEngineMessage(msgId, pData, fData);
    if (!g_pEngine)
        return nResult;
    switch (msgId) {
    case ENGMSG_PRECREATE:
        if (fData == 1.0f || fData == 2.0f)
            ReadProps();
        ApplyBoss(kBonePriestCharacterId, "BonePriest");
        return nResult;
    case ENGMSG_FIRSTUPDATE:
        if (fData != 3.0f) {
            SetObjectVisible(m_hObject, false);
            SetAlignment(ALIGNMENT_EVIL);
        }
        break;
    case ENGMSG_SAVE:
    case ENGMSG_LOAD: {
        const MessageHandle h = EngineDataToHandle(pData);
        CString* aTexts[] = {&m_sSideObject[0], &m_sSideObject[1],  &m_sSideTarget[0],
                             &m_sSideTarget[1], &m_sSideMessage[0], &m_sSideMessage[1],
                             &m_sDeathTarget,   &m_sDeathMessage};
        if (h && msgId == ENGMSG_SAVE) {
            WriteSaveGuard(h);
            for (const CString* s : aTexts)
                g_pEngine->WriteString(h, *s);
            g_pEngine->WriteByte(h, m_bShieldOn);
            g_pEngine->WriteObject(h, m_hShieldFX);
            WriteSaveGuard(h);
        } else if (h && nResult == 0) {
            ReadSaveGuard(h, kSource, 334);
            for (CString* s : aTexts)
                *s = ReadSavedCString(h);
            m_bShieldOn = g_pEngine->ReadByte(h) ? 1 : 0;
            m_hShieldFX = g_pEngine->ReadObject(h);
            ReadSaveGuard(h, kSource, 371);
        }
        break;
    }
    default: break;
    }
    return nResult;
}

void CAIBonePriest::BeginStagedDeath()
{
    KillDialogueSound();
    m_Damage.SetInvulnerable(true);
    m_Damage.SetHealth(1.0f, 0, true);
    m_Damage.SetDead(false);
    const CString sTrigger = GetAttributeString("DeathCinematicTrigger", "");
    if (!sTrigger.IsEmpty()) {
        if (const ObjHandle hCinematic = FindObjectByName(sTrigger))
            SendTriggerText(this, hCinematic, GetAttributeString("DeathCinematicMessage", ""));
    }
    if (auto* pBrain = dynamic_cast<CAIBonePriestBrain*>(m_pBrain))
        pBrain->BeginDeath();
}

uint32_t CAIBonePriest::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    if (msgId == OBJMSG_KILLED) {
        if (!m_Damage.IsInvulnerable()) {
            BeginStagedDeath();
            return 0;
        }
        m_Damage.SetInvulnerable(false);
        return CAIBase::OnObjectMessage(hSender, msgId, hRead);
    }
    return CAIBoss::OnObjectMessage(hSender, msgId, hRead);
}

uint32_t CAIBonePriest::OnAlterHealth(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    auto* pBrain = dynamic_cast<CAIBonePriestBrain*>(m_pBrain);
    if (pBrain && pBrain->FilterDamage(hSender, msgId, hRead)) {
        OverwriteMessageAmount(msgId, hRead, 0.0f);
    } else if (!m_Damage.IsInvulnerable()) {
        const CString sSound = GetRandomSound("pain", 1);
        PlayDialogueSound(sSound, false, true, false);
    }
    RewindMessage(msgId, hRead);
    return CAIBase::OnAlterHealth(hSender, msgId, hRead) ? 1 : 0;
}

uint32_t CAIBonePriest::OnKilled(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    if (m_Damage.IsInvulnerable())
        return 1;
    if (auto* pBrain = dynamic_cast<CAIBonePriestBrain*>(m_pBrain))
        pBrain->m_Summoned.KillAll();
    if (!m_sDeathTarget.IsEmpty()) {
        if (const ObjHandle hTarget = FindObjectByName(m_sDeathTarget))
            SendTriggerText(this, hTarget, m_sDeathMessage);
    }
    return EndBossLife(*this, false, hSender, msgId, hRead);
}

void CAIBonePriest::OnTriggerString(const char* sText, ObjHandle hSender)
{
    if (sText && crt::CompareNoCase(sText, "KILL") == 0 && g_pEngine) {
        const MessageHandle h = g_pEngine->BeginObjectMessage(m_hObject, m_hObject, OBJMSG_KILLED);
        if (h) {
            g_pEngine->WriteObject(h, m_hObject);
            g_pEngine->FinishMessage(h);
        }
    }
    CAIBase::OnTriggerString(sText, hSender);
}

int CAIBonePriest::CreateBrain()
{
    return CreateCharacterBrain<CAIBonePriestBrain>(*this, AIMOOD_IDLE);
}

void CAIBonePriest::SetShieldEffect(bool bOn)
{
    SetBossShield(*this, m_hShieldFX, bOn);
    m_bShieldOn = bOn ? 1 : 0;
}
