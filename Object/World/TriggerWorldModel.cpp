#include "World/TriggerWorldModel.h"

#include "Framework/CommandMgr.h"
#include "Framework/GameServices.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/SoundsAndEffects.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include <ButeMgr.h>
#include "World/Trigger.h"
#include "Framework/SavedText.h"

#include <runtime/PlainText.h>

BEGIN_PROPERTIES(CTriggerWorldModel)
PropString("Command"), PropString("TelekinesisCommand"), PropBool("Locked", false),
    PropString("LockedSound"), PropLongInt("LockedDialogue", 0),
    PropLongInt("DistanceToActivate", 0),
    END_PROPERTIES REGISTER_CLASS(CTriggerWorldModel, CQelBase, 0, nullptr, nullptr)

        namespace
{
    constexpr uint32_t kWorldModelFlags =
        OBJFLAG_VISIBLE | OBJFLAG_BIT8 | OBJFLAG_OBJECTSOLID | OBJFLAG_BIT23;
}  // namespace

CTriggerWorldModel::CTriggerWorldModel()
    : CQelBase(OBJTYPE_WORLDMODEL),
      m_bLocked(0),
      m_hstrLockedSound(0),
      m_nLockedDialogue(0),
      m_nDistanceToActivate(0)
{
}

CTriggerWorldModel::~CTriggerWorldModel()
{
    FreeTextHandle(&m_hstrLockedSound);
}

bool CTriggerWorldModel::TakesClientMessage(uint8_t nMsgId) const
{
    return nMsgId == OBJMSG_ACTIVATE;
}

uint32_t CTriggerWorldModel::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        if (CQelBase::OnEngineMessage(msgId, pData, fData) != 0)
            return 1;
        if (fData == 1.0f || fData == 2.0f) {
            CPropValue value;
            if (ReadLevelProp("Command", &value))
                m_sCommand = value.m_sString;
            if (ReadLevelProp("TelekinesisCommand", &value))
                m_sTelekinesisCommand = value.m_sString;
            if (ReadLevelProp("Locked", &value))
                m_bLocked = value.m_bBool;
            ReadTextProp("LockedSound", &m_hstrLockedSound);
            if (ReadLevelProp("LockedDialogue", &value))
                m_nLockedDialogue = value.m_nLong;
            if (ReadLevelProp("DistanceToActivate", &value))
                m_nDistanceToActivate = static_cast<uint32_t>(std::max<int32_t>(value.m_nLong, 0));
        }
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            CopyRecordText(pRecord->m_sFilename, pRecord->m_sName);
            pRecord->m_sSkinName[0] = '\0';
            pRecord->m_dwFlags = kWorldModelFlags;
        }
        return 0;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (fData != 3.0f && g_pEngine) {
            m_nDistanceToActivate = NormaliseUseDistance(m_nDistanceToActivate);
            uint32_t dwRender = UseDistanceRenderBits(m_nDistanceToActivate) | RENDERFLAG_BIT11;
            if (!m_bLocked)
                dwRender |= RENDERFLAG_BIT2;
            g_pEngine->SetRenderFlags(m_hObject, dwRender);
            g_pEngine->SetIdleTimeout(m_hObject, 1.0f);
            g_pEngine->SetActivity(m_hObject, ACTIVITY_IDLETIMEOUT);
            PreloadLockedSound();
        }
        return nResult;
    }
    case ENGMSG_SAVE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData); h && g_pEngine) {
            g_pEngine->WriteString(h, m_sCommand.GetString());
            g_pEngine->WriteString(h, m_sTelekinesisCommand.GetString());
            g_pEngine->WriteByte(h, m_bLocked ? 1 : 0);
            g_pEngine->WriteText(h, m_hstrLockedSound);
            g_pEngine->WriteDWord(h, static_cast<uint32_t>(m_nLockedDialogue));
            g_pEngine->WriteDWord(h, m_nDistanceToActivate);
        }
        return nResult;
    }
    case ENGMSG_LOAD: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData); h && g_pEngine) {
            m_sCommand = ReadSavedCString(h);
            m_sTelekinesisCommand = ReadSavedCString(h);
            m_bLocked = g_pEngine->ReadByte(h);
            ReadSavedText(h, &m_hstrLockedSound);
            m_nLockedDialogue = static_cast<int32_t>(g_pEngine->ReadDWord(h));
            m_nDistanceToActivate = g_pEngine->ReadDWord(h);
            PreloadLockedSound();
        }
        return nResult;
    }
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

void CTriggerWorldModel::PreloadLockedSound()
{
    if (m_hstrLockedSound && (g_pEngine->GetServerModeFlags() & SERVERMODE_PRELOAD))
        g_pEngine->PreloadFile(3, TextOfHandle(m_hstrLockedSound), 0);
}

uint32_t CTriggerWorldModel::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    if (g_pEngine) {
        switch (msgId) {
        case OBJMSG_ACTIVATE: OnUse(hSender); break;
        case OBJMSG_TELEKINESIS:
            if (!m_bLocked)
                RunCommand(m_sTelekinesisCommand);
            break;
        case OBJMSG_TRIGGER:
            if (hRead) {
                char sText[kTriggerTextSize];
                g_pEngine->ReadString(hRead, sText, sizeof sText);
                if (crt::CompareNoCase(sText, "LOCK") == 0)
                    SetLocked(true);
                else if (crt::CompareNoCase(sText, "UNLOCK") == 0)
                    SetLocked(false);
            }
            break;
        default: break;
        }
    }
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CTriggerWorldModel::OnUse(ObjHandle hSender)
{
    CPlayer* pPlayer = CPlayer::FromHandle(hSender);
    // A client's use arrives with its player as sender: it counts only from
    // within the distance the clients were told.
    if (pPlayer && !IsWithinUseDistance(hSender, m_hObject, m_nDistanceToActivate))
        return;
    if (!m_bLocked) {
        RunCommand(m_sCommand);
        return;
    }
    if (m_nLockedDialogue != 0 && pPlayer) {
        const float fAdvance =
            g_bSubtitles ? g_ServerButes.GetFloat("General", "AutoAdvanceTime", 0.25f) : 0.0f;
        pPlayer->PlayDialogueById(m_nLockedDialogue, nullptr, false, 0, nullptr, nullptr, nullptr,
                                  0, fAdvance);
    }
    if (const char* sSound = TextOfHandle(m_hstrLockedSound); sSound[0] != '\0')
        PlaySoundFromObject(m_hObject, sSound, 200.0f, 2, false, false, false, kSoundVolumeFull, 0,
                            true);
}

void CTriggerWorldModel::RunCommand(const CString& sCommand)
{
    if (CCommandMgr::IsValidCmd(sCommand.GetString()))
        CCommandMgr::ProcessCmd(this, sCommand.GetString(), -1);
}

void CTriggerWorldModel::SetLocked(bool bLocked)
{
    const uint32_t dwRender = g_pEngine->GetRenderFlags(m_hObject);
    g_pEngine->SetRenderFlags(m_hObject,
                              bLocked ? dwRender & ~RENDERFLAG_BIT2 : dwRender | RENDERFLAG_BIT2);
    m_bLocked = bLocked ? 1 : 0;
}
