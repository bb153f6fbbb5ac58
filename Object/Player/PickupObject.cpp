#include "Player/PickupObject.h"

#include "Actors/Actor.h"
#include "Framework/CommandMgr.h"
#include "Framework/GameServices.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/SaveGuard.h"
#include "Framework/SoundsAndEffects.h"
#include "Level/ClientFX.h"
#include "Level/EffectHelpers.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Shell/ServerShell.h"
#include "Framework/SavedText.h"

#include <ButeMgr.h>

#include <cstdlib>
#include <runtime/PlainText.h>

BEGIN_PROPERTIES(CPickupObject)
PropBool("PlayerOnly", true), PropString("FxName"), PropString("PickupFxName"),
    PropString("RespawnFxName"), PropString("Model", nullptr, PROPFLAG_FILENAME),
    PropString("Skin", nullptr, PROPFLAG_FILENAME), PropString("Command"),
    PropBool("Gravity", true),
    PropVector("Dims", 24.0f, 24.0f, 24.0f, PROPFLAG_HIDDEN | PROPFLAG_DIMS),
    PropString("Sound", nullptr, PROPFLAG_FILENAME), PropBool("Clickable", false),
    PropString("ClickCommand"), PropLongInt("DistanceToActivate", 0), PropReal("RespawnTime", 0.0f),
    PropReal("MPRespawnTime", 10.0f), PropBool("WaitForTrigger", false),
    END_PROPERTIES REGISTER_CLASS(CPickupObject, CQelBase, 0, nullptr, nullptr)

        static_assert(std::size(s_PropDefs_CPickupObject) == 17,
                      "sixteen properties after the placeholder");

namespace {

constexpr uint32_t kShownFlags = OBJFLAG_VISIBLE | OBJFLAG_BIT24;
constexpr uint32_t kTouchableFlags = OBJFLAG_VISIBLE | OBJFLAG_TOUCHNOTIFY | OBJFLAG_BIT24;

// A string property that replaces the value only when it is not empty.
void ReadNonEmpty(const char* sName, CString* pValue)
{
    CPropValue value;
    if (ReadLevelProp(sName, &value) && value.m_sString[0] != '\0')
        *pValue = value.m_sString;
}

void AddObjFlags(ObjHandle hObject, uint32_t dwFlags)
{
    g_pEngine->SetObjFlags(hObject, g_pEngine->GetObjFlags(hObject) | dwFlags);
}

void ClearObjFlags(ObjHandle hObject, uint32_t dwFlags)
{
    g_pEngine->SetObjFlags(hObject, g_pEngine->GetObjFlags(hObject) & ~dwFlags);
}

}  // namespace

CPickupObject::CPickupObject()
    : CQelBase(OBJTYPE_MODEL),
      m_sSound("sounds\\items\\pickup.wav"),
      m_vDims{24.0f, 24.0f, 24.0f},
      m_bGravity(1),
      m_bClickable(0),
      m_nDistanceToActivate(0),
      m_fRespawnTime(IsMultiplayer() ? 10.0f : 0.0f),
      m_bWaitForTrigger(0),
      m_bPlayerOnly(1),
      m_bFromWorld(0),
      m_nUpdateCount(0)
{
}

CPickupObject::~CPickupObject()
{
    // The effect objects stay; only the links go.
    m_WaitFxLink.Unlink();
    m_FxLink.Unlink();
}

bool CPickupObject::TakesClientMessage(uint8_t nId) const
{
    return nId == OBJMSG_ACTIVATE || CQelBase::TakesClientMessage(nId);
}

int CPickupObject::GiveTo(ObjHandle /*hToucher*/)
{
    return 0;
}

void CPickupObject::RunCommand(const CString& sCommand)
{
    if (CCommandMgr::IsValidCmd(sCommand.GetString()))
        CCommandMgr::ProcessCmd(this, sCommand.GetString(), -1);
}

void CPickupObject::RunTouchCommand()
{
    RunCommand(m_sCommand);
}

void CPickupObject::SetFxFlags(uint32_t dwFlags)
{
    if (g_pEngine && m_FxLink.m_hTarget)
        g_pEngine->SetObjFlags(m_FxLink.m_hTarget, dwFlags);
}

void CPickupObject::RemoveFxObject(CILink& link)
{
    if (g_pEngine && link.m_hTarget)
        g_pEngine->DeleteObject(link.m_hTarget);
    link.Unlink();
}

void CPickupObject::PlayPickupSound()
{
    if (m_sSound.IsEmpty() || !g_pEngine)
        return;
    Vector vPos{};
    g_pEngine->GetPosition(m_hObject, &vPos);
    PlaySoundFromPos(vPos, m_sSound.GetString(), 1000.0f, 1, false, false, false, 100);
}

void CPickupObject::OnPickedUp()
{
    if (!g_pEngine)
        return;
    ClearObjFlags(m_hObject, kTouchableFlags);
    SetFxFlags(0);
    if (m_fRespawnTime <= 0.0f) {
        g_pEngine->DeleteObject(m_hObject);
        return;
    }
    g_pEngine->SetIdleTimeout(m_hObject, 0.0f);
    g_pEngine->SetActivity(m_hObject, ACTIVITY_AWAKE);
    g_pEngine->ScheduleUpdate(m_hObject, m_fRespawnTime);
    m_nUpdateCount = 0;
}

int CPickupObject::Respawn(int bWithEffect)
{
    if (!g_pEngine)
        return 0;
    AddObjFlags(m_hObject, kTouchableFlags);
    SetFxFlags(kShownFlags);
    g_pEngine->SetIdleTimeout(m_hObject, 1.0f);
    g_pEngine->SetActivity(m_hObject, ACTIVITY_AWAKE);
    return bWithEffect ? Show() : 0;
}

int CPickupObject::Show()
{
    if (!g_pEngine)
        return 0;
    const bool bSingle = !IsMultiplayer();
    if (bSingle && !m_FxLink.m_hTarget)
        m_FxLink.Link(m_hObject, CreateMiniClientFX(m_hObject, m_sFxName.GetString(), 1));

    if (m_bWaitForTrigger) {
        const CString sWaitFx = g_ServerButes.GetString("General", "PowerupWaitFx", CString(""));
        if (!sWaitFx.IsEmpty() && bSingle) {
            if (!m_WaitFxLink.m_hTarget)
                m_WaitFxLink.Link(m_hObject, CreateMiniClientFX(m_hObject, sWaitFx.GetString(), 1));
            ClearObjFlags(m_hObject, OBJFLAG_VISIBLE);
            SetFxFlags(0);
            g_pEngine->SetIdleTimeout(m_hObject, 0.0f);
            g_pEngine->SetActivity(m_hObject, ACTIVITY_AWAKE);
        }
        return 0;
    }

    AddObjFlags(m_hObject, OBJFLAG_VISIBLE);
    g_pEngine->SetIdleTimeout(m_hObject, 1.0f);
    g_pEngine->SetActivity(m_hObject, ACTIVITY_AWAKE);
    if (bSingle) {
        RemoveFxObject(m_WaitFxLink);
        SetFxFlags(kShownFlags);
    }
    if (!m_sFxName.IsEmpty() && !m_bFromWorld && !m_sRespawnFxName.IsEmpty())
        CreateClientFXOnObject(m_hObject, m_sRespawnFxName.GetString(), 2);
    return 1;
}

// ---------------------------------------------------------------------------
// Engine messages

void CPickupObject::CopyLookInto(CObjectCreateRecord* pRecord) const
{
    if (!pRecord)
        return;
    CopyRecordText(pRecord->m_sFilename, m_sModel.GetString());
    CopyRecordText(pRecord->m_sSkinName, m_sSkin.GetString());
}

uint32_t CPickupObject::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        if (CQelBase::OnEngineMessage(msgId, pData, fData) != 0)
            return 1;
        m_bFromWorld = fData == 1.0f ? 1 : 0;
        if (fData == 1.0f || fData == 2.0f) {
            ReadProps();
            if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
                pRecord->m_nObjectType = OBJTYPE_MODEL;
                pRecord->m_dwFlags = OBJFLAG_VISIBLE | OBJFLAG_BIT8 | OBJFLAG_BIT24;
                if (m_bGravity)
                    pRecord->m_dwFlags |= OBJFLAG_GRAVITY | OBJFLAG_WORLDSOLID;
                CopyLookInto(pRecord);
            }
        }
        return 0;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (nResult != 0)
            return nResult;
        if (fData != 3.0f)
            FirstUpdate();
        return 0;
    }
    case ENGMSG_UPDATE: UpdatePickup(); return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_TOUCHNOTIFY:
        OnTouch(EngineDataToHandle(pData));
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData); h && g_pEngine)
            SaveRecord(h);
        return nResult;
    }
    case ENGMSG_LOAD: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData); h && g_pEngine)
            LoadRecord(h);
        return nResult;
    }
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

void CPickupObject::ReadProps()
{
    CPropValue value;
    if (ReadLevelProp("PlayerOnly", &value))
        m_bPlayerOnly = value.m_bBool ? 1 : 0;
    ReadNonEmpty("FxName", &m_sFxName);
    ReadNonEmpty("PickupFxName", &m_sPickupFxName);
    ReadNonEmpty("RespawnFxName", &m_sRespawnFxName);
    ReadNonEmpty("Model", &m_sModel);
    ReadNonEmpty("Skin", &m_sSkin);
    ReadNonEmpty("Command", &m_sCommand);
    if (ReadLevelProp("Gravity", &value))
        m_bGravity = value.m_bBool ? 1 : 0;
    if (ReadLevelProp("Dims", &value))
        m_vDims = value.m_vVector;
    ReadNonEmpty("Sound", &m_sSound);
    if (ReadLevelProp("Clickable", &value))
        m_bClickable = value.m_bBool ? 1 : 0;
    if (ReadLevelProp("ClickCommand", &value))
        m_sClickCommand = value.m_sString;
    if (ReadLevelProp("DistanceToActivate", &value))
        m_nDistanceToActivate = static_cast<uint32_t>(value.m_nLong < 0 ? 0 : value.m_nLong);
    if (ReadLevelProp(IsMultiplayer() ? "MPRespawnTime" : "RespawnTime", &value))
        m_fRespawnTime = value.m_fReal;
    if (ReadLevelProp("WaitForTrigger", &value))
        m_bWaitForTrigger = value.m_bBool ? 1 : 0;
}

void CPickupObject::FirstUpdate()
{
    if (!g_pEngine)
        return;
    m_nDistanceToActivate = NormaliseUseDistance(m_nDistanceToActivate);
    if (m_bClickable)
        g_pEngine->SetRenderFlags(m_hObject, RENDERFLAG_CLICKABLE | RENDERFLAG_BIT11 |
                                                 UseDistanceRenderBits(m_nDistanceToActivate));
    g_pEngine->SetIdleTimeout(m_hObject, 1.0f);
    g_pEngine->SetActivity(m_hObject, ACTIVITY_AWAKE);
    g_pEngine->SetObjectReal(m_hObject, 255.0f);
    g_pEngine->SetObjectParam(m_hObject, 0);
    g_pEngine->SetExtents(m_hObject, m_vDims);
    g_pEngine->ScheduleUpdate(m_hObject, 0.01f);
    m_nUpdateCount = 0;
    Show();
    m_bFromWorld = 0;
    Preload();
}

void CPickupObject::Preload()
{
    if (!g_pEngine || !(g_pEngine->GetServerModeFlags() & SERVERMODE_PRELOAD))
        return;
    g_pEngine->PreloadFile(0, m_sModel.GetString(), 0);
    g_pEngine->PreloadFile(2, m_sSkin.GetString(), 0);
    g_pEngine->PreloadFile(3, m_sSound.GetString(), 0);
    if (g_pServerShell) {
        g_pServerShell->CacheClientFx(m_sFxName.GetString());
        g_pServerShell->CacheClientFx(m_sPickupFxName.GetString());
        g_pServerShell->CacheClientFx(m_sRespawnFxName.GetString());
    }
}

void CPickupObject::UpdatePickup()
{
    if (!g_pEngine)
        return;
    if (m_bPendingMove) {
        AddObjFlags(m_hObject, kShownFlags);
        g_pEngine->ScheduleUpdate(m_hObject, 0.001f);
        m_nUpdateCount = 0;
        return;
    }
    AddObjFlags(m_hObject, kTouchableFlags);
    if (m_nUpdateCount >= 2) {
        g_pEngine->ScheduleUpdate(m_hObject, 0.0f);
        return;
    }
    if (++m_nUpdateCount == 1)
        Respawn(1);
    g_pEngine->ScheduleUpdate(m_hObject, 0.001f);
}

void CPickupObject::OnTouch(ObjHandle hToucher)
{
    if (!g_pEngine || !hToucher || m_bWaitForTrigger || m_nUpdateCount < 2 || m_bPendingMove)
        return;
    if (!CActor::FromHandle(hToucher))
        return;
    if (m_bPlayerOnly && !CPlayer::FromHandle(hToucher))
        return;
    if (!GiveTo(hToucher))
        return;
    RunTouchCommand();
    PlayPickupSound();
    if (!m_sPickupFxName.IsEmpty())
        CreateClientFXOnObject(hToucher, m_sPickupFxName.GetString(), 2);
    OnPickedUp();
}

// ---------------------------------------------------------------------------
// Object messages

uint32_t CPickupObject::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    if (g_pEngine) {
        switch (msgId) {
        case OBJMSG_ACTIVATE: OnActivate(hSender); break;
        case OBJMSG_TELEKINESIS: RunCommand(m_sClickCommand); break;
        case OBJMSG_TRIGGER:
            if (hRead) {
                char sText[kTriggerTextSize];
                g_pEngine->ReadString(hRead, sText, sizeof sText);
                ForEachStatement(sText,
                                 [this](const CWordList& words) { HandlePickupWord(words); });
            }
            break;
        default: break;
        }
    }
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CPickupObject::OnActivate(ObjHandle hSender)
{
    // A player's activation (what a client forwards) counts only while the
    // pickup shows itself clickable and from within the distance the
    // clients were told.
    if (CPlayer::FromHandle(hSender)) {
        if (!(g_pEngine->GetRenderFlags(m_hObject) & RENDERFLAG_CLICKABLE))
            return;
        if (!IsWithinUseDistance(hSender, m_hObject, m_nDistanceToActivate))
            return;
    }
    RunCommand(m_sClickCommand);
}

void CPickupObject::HandlePickupWord(const CWordList& words)
{
    const char* sWord = words.m_Words[0];
    if (crt::CompareNoCase(sWord, "Trigger") == 0) {
        if (m_bWaitForTrigger) {
            m_bWaitForTrigger = 0;
            Show();
        }
    } else if (crt::CompareNoCase(sWord, "HIDE") == 0) {
        ClearObjFlags(m_hObject, kTouchableFlags);
        SetFxFlags(0);
        g_pEngine->SetIdleTimeout(m_hObject, 0.0f);
        g_pEngine->SetActivity(m_hObject, ACTIVITY_AWAKE);
    } else if (crt::CompareNoCase(sWord, "UNHIDE") == 0) {
        Respawn(0);
        if (!IsMultiplayer() && !m_FxLink.m_hTarget)
            m_FxLink.Link(m_hObject, CreateMiniClientFX(m_hObject, m_sFxName.GetString(), 1));
        SetFxFlags(kShownFlags);
    } else if (crt::CompareNoCase(sWord, "LOCK") == 0) {
        ClearObjFlags(m_hObject, OBJFLAG_TOUCHNOTIFY);
    } else if (crt::CompareNoCase(sWord, "LOCKTRIGGER") == 0) {
        g_pEngine->SetRenderFlags(m_hObject,
                                  g_pEngine->GetRenderFlags(m_hObject) & ~RENDERFLAG_CLICKABLE);
    } else if (crt::CompareNoCase(sWord, "UNLOCK") == 0) {
        AddObjFlags(m_hObject, OBJFLAG_TOUCHNOTIFY);
    } else if (crt::CompareNoCase(sWord, "SCALE") == 0) {
        if (words.m_nWords >= 4) {
            const Vector vScale{crt::ReadFloat(words.m_Words[1], nullptr),
                                crt::ReadFloat(words.m_Words[2], nullptr),
                                crt::ReadFloat(words.m_Words[3], nullptr)};
            g_pEngine->SetScale(m_hObject, vScale);
        }
    } else if (crt::CompareNoCase(sWord, "TELEPORT") == 0) {
        m_nUpdateCount = 0;
        AddObjFlags(m_hObject, kShownFlags);
    }
}

// ---------------------------------------------------------------------------
// Saved record

void CPickupObject::SaveRecord(MessageHandle hWrite)
{
    EngineServer* e = g_pEngine;
    WriteSaveGuard(hWrite);
    for (const CString* s : {&m_sSound, &m_sFxName, &m_sPickupFxName, &m_sRespawnFxName, &m_sModel,
                             &m_sSkin, &m_sCommand})
        e->WriteString(hWrite, s->GetString());
    e->WriteVector(hWrite, m_vDims);
    e->WriteByte(hWrite, m_bGravity ? 1 : 0);
    e->WriteByte(hWrite, m_bClickable ? 1 : 0);
    e->WriteString(hWrite, m_sClickCommand.GetString());
    e->WriteDWord(hWrite, m_nDistanceToActivate);
    e->WriteFloat(hWrite, m_fRespawnTime);
    e->WriteByte(hWrite, m_bWaitForTrigger ? 1 : 0);
    e->WriteByte(hWrite, m_nUpdateCount);
    e->WriteObject(hWrite, m_WaitFxLink.m_hTarget);
    e->WriteObject(hWrite, m_FxLink.m_hTarget);
    WriteSaveGuard(hWrite);
}

void CPickupObject::LoadRecord(MessageHandle hRead)
{
    EngineServer* e = g_pEngine;
    ReadSaveGuard(hRead, "PickupObject", 572);
    for (CString* s : {&m_sSound, &m_sFxName, &m_sPickupFxName, &m_sRespawnFxName, &m_sModel,
                       &m_sSkin, &m_sCommand})
        *s = ReadSavedCString(hRead);
    e->ReadVector(hRead, &m_vDims);
    m_bGravity = e->ReadByte(hRead);
    m_bClickable = e->ReadByte(hRead);
    m_sClickCommand = ReadSavedCString(hRead);
    m_nDistanceToActivate = e->ReadDWord(hRead);
    m_fRespawnTime = e->ReadFloat(hRead);
    m_bWaitForTrigger = e->ReadByte(hRead);
    m_nUpdateCount = e->ReadByte(hRead);
    m_WaitFxLink.Link(m_hObject, e->ReadObject(hRead));
    m_FxLink.Link(m_hObject, e->ReadObject(hRead));
    ReadSaveGuard(hRead, "PickupObject", 595);
    Preload();
}
