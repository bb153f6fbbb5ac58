#include "Level/Keypad.h"

#include "Framework/ObjectMsgs.h"
#include "Framework/TriggerMsgs.h"
#include "Level/EffectHelpers.h"
#include "Level/InfoWorldModel.h"
#include "Level/PuzzleHelpers.h"
#include "Module/ClassRegistry.h"
#include "Player/Player.h"
#include "Protocol/MessageIds.h"
#include "Shell/ServerShell.h"
#include "World/WorldModelRecord.h"

#include <ButeMgr.h>

#include <runtime/PlainText.h>

#include <cstdio>

namespace {

constexpr uint32_t kKeypadFlags =
    OBJFLAG_VISIBLE | OBJFLAG_BIT8 | OBJFLAG_OBJECTSOLID | OBJFLAG_BIT23;
// Usable (0x4) with 0x100 and 0x200.
constexpr uint32_t kKeypadRenderFlags = 0x304;
// Songs are numbered from 1 without gaps; the bound only guards a file that
// lists an absurd number of them.
constexpr int kMaxSongs = 10000;

std::string SongValue(const std::string& sSection, const char* sKey)
{
    return g_ServerButes.GetString(sSection.c_str(), sKey, CString("")).GetString();
}

}  // namespace

CKeypad::CKeypad()
    : CQelBase(OBJTYPE_WORLDMODEL),
      m_bSolved(0)
{
}

bool CKeypad::TakesClientMessage(uint8_t nId) const
{
    return nId == OBJMSG_ACTIVATE || nId == KEYPADMSG_ENTRY || nId == KEYPADMSG_DONE ||
           CQelBase::TakesClientMessage(nId);
}

uint32_t CKeypad::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        if (CQelBase::OnEngineMessage(msgId, pData, fData) != 0)
            return 1;
        if (IsCreatedFromLevel(fData)) {
            ReadPropInto("Code", &m_sCode);
            ReadPropInto("TriggerTarget", &m_sTriggerTarget);
            ReadPropInto("TriggerMessage", &m_sTriggerMessage);
            ReadPropInto("Type", &m_sType);
        }
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            SetWorldModelFile(pRecord);
            pRecord->m_dwFlags = kKeypadFlags;
        }
        return 0;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (fData != 3.0f && g_pEngine) {
            g_pEngine->SetRenderFlags(m_hObject, kKeypadRenderFlags);
            g_pEngine->SetIdleTimeout(m_hObject, 1.0f);
            g_pEngine->SetActivity(m_hObject, ACTIVITY_IDLETIMEOUT);
        }
        return nResult;
    }
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return ParentMessageWithOwnPart<CQelBase>(this, msgId, pData, fData, &CKeypad::SaveFields,
                                                  &CKeypad::LoadFields);
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

void CKeypad::SaveFields(MessageHandle h)
{
    g_pEngine->WriteString(h, m_sCode.c_str());
    g_pEngine->WriteString(h, m_sTriggerTarget.c_str());
    g_pEngine->WriteString(h, m_sTriggerMessage.c_str());
    g_pEngine->WriteString(h, m_sType.c_str());
    g_pEngine->WriteByte(h, m_bSolved);
    g_pEngine->WriteString(h, m_sSongSection.c_str());
    g_pEngine->WriteObject(h, m_User.m_hTarget);
}

void CKeypad::LoadFields(MessageHandle h)
{
    m_sCode = ReadSavedString(h);
    m_sTriggerTarget = ReadSavedString(h);
    m_sTriggerMessage = ReadSavedString(h);
    m_sType = ReadSavedString(h);
    m_bSolved = g_pEngine->ReadByte(h);
    m_sSongSection = ReadSavedString(h);
    m_User.Unlink();
    if (const ObjHandle hUser = g_pEngine->ReadObject(h))
        m_User.Link(m_hObject, hUser);
}

uint32_t CKeypad::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    if (g_pEngine) {
        switch (msgId) {
        case OBJMSG_ACTIVATE:
        case OBJMSG_TELEKINESIS:
            if (CPlayer* pPlayer = InfoUserOf(msgId, hSender)) {
                m_User.Link(m_hObject, pPlayer->m_hObject);
                Open(pPlayer->GetClient());
            }
            break;
        case KEYPADMSG_ENTRY:
            // Entries come from clients: only those of the player whose
            // screen the keypad opened count.
            if (!m_bSolved && hRead && IsUser(hSender)) {
                char sEntry[kKeypadEntrySize];
                g_pEngine->ReadString(hRead, sEntry, sizeof sEntry);
                sEntry[sizeof sEntry - 1] = '\0';
                CheckEntry(sEntry, hSender);
            }
            break;
        case KEYPADMSG_DONE:
            if (IsUser(hSender))
                Fire();
            break;
        default: break;
        }
    }
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

bool CKeypad::IsUser(ObjHandle hSender) const
{
    return hSender && hSender == m_User.m_hTarget && CPlayer::FromHandle(hSender);
}

void CKeypad::HandleTriggerCommand(const CWordList* pWords, ObjHandle hSender)
{
    CQelBase::HandleTriggerCommand(pWords, hSender);
    if (!pWords || pWords->m_nWords <= 0 || !g_pEngine)
        return;
    if (crt::CompareNoCase(pWords->m_Words[0], "LOCK") == 0)
        SetUsable(false);
    else if (crt::CompareNoCase(pWords->m_Words[0], "UNLOCK") == 0)
        SetUsable(true);
}

void CKeypad::SetUsable(bool bUsable)
{
    const uint32_t dwRender = g_pEngine->GetRenderFlags(m_hObject);
    g_pEngine->SetRenderFlags(m_hObject,
                              bUsable ? dwRender | RENDERFLAG_BIT2 : dwRender & ~RENDERFLAG_BIT2);
}

void CKeypad::Open(ClientHandle hClient)
{
    if (!hClient || !g_pEngine)
        return;
    const MessageHandle hMsg = g_pEngine->BeginClientMessage(hClient, SMSG_KEYPAD_OPEN);
    if (!hMsg)
        return;
    g_pEngine->WriteObject(hMsg, m_hObject);
    g_pEngine->WriteString(hMsg, m_sType.c_str());
    g_pEngine->FinishMessage(hMsg);
}

void CKeypad::CheckEntry(const char* sEntry, ObjHandle hSender)
{
    if (m_sCode == sEntry) {
        m_sSongSection.clear();
        Accept(hSender);
        return;
    }
    if (IsPiano()) {
        for (int n = 1; n <= kMaxSongs; ++n) {
            char sSection[32];
            std::snprintf(sSection, sizeof sSection, "Song%d", n);
            m_sSongSection = sSection;
            const std::string sNotes = SongValue(m_sSongSection, "Notes");
            if (sNotes.empty())
                break;
            if (sNotes == sEntry) {
                Accept(hSender);
                return;
            }
        }
    }
    Reject(hSender);
}

void CKeypad::Accept(ObjHandle hSender)
{
    m_bSolved = 1;
    g_pEngine->ScheduleUpdate(m_hObject, kNextFrameUpdate);
    g_pEngine->SetIdleTimeout(m_hObject, 0.0f);
    if (!IsPiano())
        SetUsable(false);
    if (CPlayer* pPlayer = CPlayer::FromHandle(hSender))
        SendClientStrings(pPlayer->GetClient(), SMSG_KEYPAD_ACCEPTED);
}

void CKeypad::Reject(ObjHandle hSender)
{
    if (CPlayer* pPlayer = CPlayer::FromHandle(hSender))
        SendClientStrings(pPlayer->GetClient(), SMSG_KEYPAD_REJECTED);
}

void CKeypad::Fire()
{
    if (!m_bSolved || m_sTriggerTarget.empty())
        return;
    if (IsPiano())
        m_bSolved = 0;
    if (!m_sSongSection.empty()) {
        const std::string sTarget = SongValue(m_sSongSection, "Target");
        const std::string sMsg = SongValue(m_sSongSection, "Msg");
        SendTriggerTextByName(this, sTarget.c_str(), sMsg.c_str());
        return;
    }
    SendTriggerTextByName(this, m_sTriggerTarget.c_str(), m_sTriggerMessage.c_str());
}

// Level properties and class records.
// clang-format off
BEGIN_PROPERTIES(CKeypad)
    PropString("Code", ""),
    PropString("TriggerTarget", ""),
    PropString("TriggerMessage", ""),
    PropString("Type", ""),
END_PROPERTIES
REGISTER_CLASS(CKeypad, CQelBase, 0, nullptr, nullptr)
    // clang-format on
