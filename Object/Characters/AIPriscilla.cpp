#include "Characters/AIPriscilla.h"

#include "Actors/Damage.h"
#include "Characters/AIPriscillaBrain.h"
#include "Characters/CharacterFrame.h"
#include "Framework/CommandMgr.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/SaveGuard.h"
#include "Level/EffectHelpers.h"
#include "Module/EngineInterface.h"
#include "Talents/SpellInst.h"
#include "Framework/SavedText.h"

#include <cstdio>
#include <runtime/PlainText.h>

namespace {

constexpr char kSource[] = "AIPriscilla";
// The reaction delay after her first update.
constexpr float kFirstReactionDelay = 0.1f;

}  // namespace

BEGIN_PROPERTIES(CAIPriscilla)
PropGroup("Messages", PROPFLAG_GROUP1), PropString("FirstHitCommand", "", PROPFLAG_GROUP1),
    PropString("PlatformSwitch1", "", PROPFLAG_GROUP1),
    PropString("PlatformSwitch2", "", PROPFLAG_GROUP1),
    PropString("PlatformSwitch3", "", PROPFLAG_GROUP1),
    PropString("PlatformSwitch4", "", PROPFLAG_GROUP1),
    PropString("NearDeath", "", PROPFLAG_GROUP1),
    PropGroup("Properties", PROPFLAG_GROUP3 | PROPFLAG_HIDDEN),
    PropString("ModelName", kPriscillaModel,
               PROPFLAG_GROUP3 | PROPFLAG_FILENAME | PROPFLAG_DIMS | PROPFLAG_HIDDEN),
    PropGroup("Arsenal", PROPFLAG_GROUP4 | PROPFLAG_HIDDEN),
    PropString("Platform1", "Platform1Jump0", PROPFLAG_OBJECTLINK),
    PropString("Platform2", "Platform2Jump0", PROPFLAG_OBJECTLINK),
    PropString("Platform3", "Platform2Jump1", PROPFLAG_OBJECTLINK),
    PropString("Platform4", "Platform2Jump2", PROPFLAG_OBJECTLINK),
    END_PROPERTIES REGISTER_CLASS(CAIPriscilla, CAIBase, 0, nullptr, nullptr)

        CAIPriscilla::CAIPriscilla()
    : CAIBoss(kPriscillaCharacterId, "Priscilla"),
      m_sPlatform{"Platform1Jump0", "Platform2Jump0", "Platform2Jump1", "Platform2Jump2"},
      m_bShieldUp(0),
      m_bFirstHitPending(1),
      m_hShieldFX(0)
{
    m_bPushable = 0;
}

CAIPriscilla::~CAIPriscilla()
{
    DeleteBossShield(m_hShieldFX);
}

void CAIPriscilla::ReadProperties()
{
    CPropValue value;
    if (g_pEngine->ReadPropAny("FirstHitCommand", &value) == 0)
        m_sFirstHitCommand = value.m_sString;
    char sName[32];
    for (int i = 0; i < kPriscillaPlatforms; ++i) {
        std::snprintf(sName, sizeof sName, "PlatformSwitch%d", i + 1);
        ReadWordPair(sName, &m_sSwitchTarget[i], &m_sSwitchMessage[i]);
        std::snprintf(sName, sizeof sName, "Platform%d", i + 1);
        if (g_pEngine->ReadPropAny(sName, &value) == 0) {
            CWordList words;
            WordListBegin(&words, value.m_sString);
            if (g_pEngine->Utility()->SplitWords(&words) == SPLIT_OK && words.m_nWords > 0)
                m_sPlatform[i] = words.m_Words[0];
        }
    }
    ReadWordPair("NearDeath", &m_sNearDeathTarget, &m_sNearDeathMessage);
}

uint32_t CAIPriscilla::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    const uint32_t nResult = CAIBase::OnEngineMessage(msgId, pData, fData);
    if (!g_pEngine)
        return nResult;
    switch (msgId) {
    case ENGMSG_PRECREATE:
        if (fData == 1.0f || fData == 2.0f)
            ReadProperties();
        ApplyBoss(kPriscillaCharacterId, "Priscilla");
        break;
    case ENGMSG_FIRSTUPDATE:
        if (fData != 3.0f) {
            SetAlignment(ALIGNMENT_EVIL);
            SetShield(true);
        }
        SetObjectVisible(m_hObject, false);
        m_ThawTimer.Start(kFirstReactionDelay);
        break;
    case ENGMSG_SAVE:
    case ENGMSG_LOAD: {
        SaveOrLoadTexts(msgId, pData, nResult,
                        {&m_sPlatform[0], &m_sPlatform[1], &m_sPlatform[2], &m_sPlatform[3],
                         &m_sSwitchTarget[0], &m_sSwitchMessage[0], &m_sSwitchTarget[1],
                         &m_sSwitchMessage[1], &m_sSwitchTarget[2], &m_sSwitchMessage[2],
                         &m_sSwitchTarget[3], &m_sSwitchMessage[3], &m_sNearDeathTarget,
                         &m_sNearDeathMessage},
                        kSource, 1, 2);
        const MessageHandle h = EngineDataToHandle(pData);
        if (h && msgId == ENGMSG_SAVE) {
            g_pEngine->WriteByte(h, static_cast<uint8_t>(m_bShieldUp));
            g_pEngine->WriteString(h, m_sFirstHitCommand);
            g_pEngine->WriteByte(h, static_cast<uint8_t>(m_bFirstHitPending));
            g_pEngine->WriteObject(h, m_hShieldFX);
            WriteSaveGuard(h);
        } else if (h && nResult == 0) {
            m_bShieldUp = g_pEngine->ReadByte(h) ? 1 : 0;
            m_sFirstHitCommand = ReadSavedCString(h);
            m_bFirstHitPending = g_pEngine->ReadByte(h) ? 1 : 0;
            m_hShieldFX = g_pEngine->ReadObject(h);
            ReadSaveGuard(h, kSource, 3);
        }
        break;
    }
    default: break;
    }
    return nResult;
}

void CAIPriscilla::SetShield(bool bUp)
{
    SetBossShield(*this, m_hShieldFX, bUp);
    m_bShieldUp = bUp ? 1 : 0;
}

CString CAIPriscilla::GetPlatformName(int32_t n) const
{
    return n >= 1 && n <= kPriscillaPlatforms ? m_sPlatform[n - 1] : CString();
}

bool CAIPriscilla::IsOwnTalent(ObjHandle hSender) const
{
    const CSpellInst* pInst = CSpellInst::FromHandle(hSender);
    return pInst && pInst->m_hOwner.Target() == m_hObject;
}

uint32_t CAIPriscilla::PassZeroed(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    OverwriteMessageAmount(msgId, hRead, 0.0f);
    RewindMessage(msgId, hRead);
    return CAIBase::OnAlterHealth(hSender, msgId, hRead) ? 1 : 0;
}

uint32_t CAIPriscilla::OnAlterHealth(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    // 1. Her allies' talents do nothing.
    if (hSender && IsSpellFriendly(m_hObject, hSender))
        return 0;
    auto* pBrain = dynamic_cast<CAIPriscillaBrain*>(m_pBrain);
    // 2. The first hit through the shield runs the level's command.
    if (m_bFirstHitPending) {
        if (m_bShieldUp)
            return PassZeroed(hSender, msgId, hRead);
        const float fAmount = ReadMessageAmount(msgId, hRead);
        if (fAmount < 0.0f && !IsOwnTalent(hSender)) {
            if (CCommandMgr::IsValidCmd(m_sFirstHitCommand))
                CCommandMgr::ProcessCmd(this, m_sFirstHitCommand, -1);
            m_bFirstHitPending = 0;
            if (pBrain)
                pBrain->OnFirstHit();
            return 0;
        }
    }
    // 3. The shield, else the brain's count.
    if (m_bShieldUp || (pBrain && pBrain->OnDamage(hSender, msgId, hRead)))
        return PassZeroed(hSender, msgId, hRead);
    const CString sSound = GetRandomSound("pain", 1);
    PlayDialogueSound(sSound, false, true, false);
    RewindMessage(msgId, hRead);
    return CAIBase::OnAlterHealth(hSender, msgId, hRead) ? 1 : 0;
}

uint32_t CAIPriscilla::OnKilled(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    if (!dynamic_cast<CAIPriscillaBrain*>(m_pBrain))
        return 0;
    return EndBossLife(*this, true, hSender, msgId, hRead);
}

void CAIPriscilla::OnTriggerString(const char* sText, ObjHandle hSender)
{
    if (sText) {
        if (crt::CompareNoCase(sText, GetAttributeString("LowerShield", "LowerShield")) == 0) {
            SetShield(false);
            return;
        }
        if (crt::CompareNoCase(sText, GetAttributeString("RaiseShield", "RaiseShield")) == 0) {
            SetShield(true);
            return;
        }
        if (crt::CompareNoCase(sText, "NOWDIE") == 0) {
            if (auto* pBrain = dynamic_cast<CAIPriscillaBrain*>(m_pBrain))
                pBrain->OnNowDie();
            return;
        }
    }
    CAIBase::OnTriggerString(sText, hSender);
}

int CAIPriscilla::CreateBrain()
{
    if (!CreateCharacterBrain<CAIPriscillaBrain>(*this, AIMOOD_IDLE))
        return 0;
    m_bFirstHitPending = 1;
    return 1;
}

void CAIPriscilla::Update()
{
    if (SendBossHitEvent(*this)) {
        auto* pBrain = dynamic_cast<CAIPriscillaBrain*>(m_pBrain);
        if (pBrain && !pBrain->m_bFinalPhase)
            pBrain->KillHint();
    }
    if (m_ThawTimer.IsDone())
        m_bThawDone = 0;
    CAIBase::Update();
}
