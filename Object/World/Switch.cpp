#include "World/Switch.h"

#include "Actors/Actor.h"
#include "Framework/CommandMgr.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/SaveGuard.h"
#include "Framework/SoundsAndEffects.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Level/EffectHelpers.h"
#include "Shell/ServerShell.h"
#include "Talents/SpellInst.h"
#include "World/SwitchManager.h"
#include "World/WorldModelRecord.h"
#include "Framework/SavedText.h"

#include <algorithm>
#include <cstring>
#include <runtime/PlainText.h>

// clang-format off
BEGIN_PROPERTIES(CSwitch)
    PropString("Model", "", PROPFLAG_DIMS | PROPFLAG_FILENAME),
    PropString("Skin", "", PROPFLAG_FILENAME),
    PropString("OnCommand", ""),
    PropString("OffCommand", ""),
    PropBool("TriggerOnly", false),
    PropLongInt("DistanceToActivate", 0),
    PropBool("SayLocked", true),
END_PROPERTIES
REGISTER_CLASS(CSwitch, CQelBase, 0, nullptr, nullptr)
    // clang-format on

    namespace
{

    constexpr uint32_t kSwitchCreateFlags = OBJFLAG_VISIBLE | OBJFLAG_OBJECTSOLID |
                                            OBJFLAG_WORLDSOLID | OBJFLAG_TOUCHNOTIFY |
                                            OBJFLAG_BIT19 | OBJFLAG_BIT20 | OBJFLAG_BIT23;
    constexpr float kSwitchSoundRadius = 2500.0f;
    constexpr float kNextUpdate = 0.001f;

}  // namespace

// ---------------------------------------------------------------------------
// What the switch classes share

bool RunSwitchCommand(BaseClass* pSender, const CString& sCommand)
{
    if (sCommand.IsEmpty() || !CCommandMgr::IsValidCmd(sCommand.GetString()))
        return false;
    CCommandMgr::ProcessCmd(pSender, sCommand.GetString(), -1);
    return true;
}

void PlaySwitchAnimation(ObjHandle hObject, const char* sAnimation)
{
    if (!g_pEngine)
        return;
    const int32_t nAnim = g_pEngine->FindAnimation(hObject, sAnimation);
    if (nAnim >= 0)
        g_pEngine->PlayAnimation(hObject, nAnim);
}

void ShowSwitchOff(ObjHandle hObject)
{
    PlaySwitchAnimation(hObject, "Off");
    Vector vDims{};
    const int32_t nAnim = g_pEngine->FindAnimation(hObject, "Off");
    if (nAnim >= 0 && g_pEngine->GetAnimationExtents(hObject, nAnim, &vDims) == 0)
        g_pEngine->SetExtents(hObject, vDims);
    g_pEngine->ObjectOp108(hObject, 0);
    Rotation rRot;
    g_pEngine->GetOrientation(hObject, &rRot);
    g_pEngine->GetExtents(hObject, &vDims);
    GetRotatedBoxDims(rRot, &vDims);
    g_pEngine->SetExtents(hObject, vDims);
}

void PlaySwitchSound(ObjHandle hSwitch, const CString& sSound, float fRadius, uint8_t nPriority)
{
    if (!sSound.IsEmpty())
        PlaySoundFromObject(hSwitch, sSound.GetString(), fRadius, nPriority, false, false, false,
                            kSoundVolumeFull);
}

void ReadStringProperty(const char* sName, CString* pOut)
{
    CPropValue value{};
    if (ReadLevelProp(sName, &value))
        *pOut = value.m_sString;
}

void ReadSwitchModelRecord(CObjectCreateRecord* pRecord, float fData, uint32_t dwFlags,
                           const char* sSource, int nLine)
{
    if (IsCreatedFromLevel(fData)) {
        ReadLevelPropText("Model", pRecord->m_sFilename, sizeof pRecord->m_sFilename);
        ReadLevelPropText("Skin", pRecord->m_sSkinName, sizeof pRecord->m_sSkinName);
        pRecord->m_dwFlags = dwFlags;
    }
    pRecord->m_nObjectType = OBJTYPE_MODEL;
    if ((!pRecord->m_sFilename[0] || !pRecord->m_sSkinName[0]) && g_pServerShell)
        g_pServerShell->BroadcastConsoleText("Missing Model or Skin:  %s, %d", sSource, nLine);
}

// ---------------------------------------------------------------------------
// CSwitch

CSwitch::CSwitch()
    : CQelBase(OBJTYPE_MODEL),
      m_hManager(0),
      m_nState(SWITCH_OFF),
      m_nPending(0),
      m_bLocked(0),
      m_bTriggerOnly(0),
      m_nDistanceToActivate(0),
      m_bSayLocked(1)
{
}

CSwitch::~CSwitch()
{
    // A switch removed while it turns on must not leave its player locked.
    ReleasePlayer();
}

CSwitch* CSwitch::FromHandle(ObjHandle hObject)
{
    return static_cast<CSwitch*>(QelObjectOfClass(hObject, "CSwitch"));
}

bool CSwitch::TakesClientMessage(uint8_t nMsgId) const
{
    return nMsgId == OBJMSG_ACTIVATE || CQelBase::TakesClientMessage(nMsgId);
}

CSwitchManager* CSwitch::Manager() const
{
    return m_hManager ? CSwitchManager::FromHandle(m_hManager) : nullptr;
}

uint32_t CSwitch::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    if (!g_pEngine)
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        auto* pRecord = static_cast<CObjectCreateRecord*>(pData);
        if (!pRecord)
            return nResult;
        if (IsCreatedFromLevel(fData)) {
            ReadStringProperty("OnCommand", &m_sOnCommand);
            ReadStringProperty("OffCommand", &m_sOffCommand);
            CPropValue value{};
            if (ReadLevelProp("TriggerOnly", &value))
                m_bTriggerOnly = value.m_bBool ? 1 : 0;
            if (ReadLevelProp("DistanceToActivate", &value))
                m_nDistanceToActivate = static_cast<uint32_t>(std::max<int32_t>(value.m_nLong, 0));
            if (ReadLevelProp("SayLocked", &value))
                m_bSayLocked = value.m_bBool ? 1 : 0;
        }
        ReadSwitchModelRecord(pRecord, fData, kSwitchCreateFlags, "Switch", 96);
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (fData != 3.0f) {
            m_nDistanceToActivate = NormaliseUseDistance(m_nDistanceToActivate);
            g_pEngine->ObjectOp20C(m_hObject, 255.0f);
            g_pEngine->SetRenderFlags(m_hObject, UseDistanceRenderBits(m_nDistanceToActivate) |
                                                     RENDERFLAG_BIT10 | RENDERFLAG_BIT2);
            ShowSwitchOff(m_hObject);
        }
        return nResult;
    }
    case ENGMSG_ANIMKEY: EndTurn(); return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_UPDATE:
        // A turning animation without a model key ends the turn when it
        // has played to its end.
        if (IsTurning()) {
            if (g_pEngine->AnimationStatus(m_hObject) & 1u)
                EndTurn();
            else
                g_pEngine->ScheduleUpdate(m_hObject, kNextUpdate);
        }
        FinishPending();
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return ParentMessageWithOwnPart<CQelBase>(this, msgId, pData, fData, &CSwitch::Save,
                                                  &CSwitch::Load);
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

bool CSwitch::IsTurning() const
{
    return m_nState == SWITCH_TURNINGON || m_nState == SWITCH_TURNINGOFF_ALT ||
           m_nState == SWITCH_TURNINGOFF;
}

void CSwitch::EndTurn()
{
    if (m_nState == SWITCH_TURNINGON) {
        m_nState = SWITCH_ON;
        m_nPending = SWITCH_PENDING_ON;
    } else if (m_nState == SWITCH_TURNINGOFF_ALT || m_nState == SWITCH_TURNINGOFF) {
        m_nState = SWITCH_OFF;
        m_nPending = SWITCH_PENDING_OFF;
    } else {
        return;
    }
    g_pEngine->ScheduleUpdate(m_hObject, kNextUpdate);
}

void CSwitch::WatchTurn(const char* sAnimation)
{
    // Without the animation no model key will come: the turn ends at once.
    if (g_pEngine->FindAnimation(m_hObject, sAnimation) < 0)
        EndTurn();
    else
        g_pEngine->ScheduleUpdate(m_hObject, kNextUpdate);
}

void CSwitch::FinishPending()
{
    if (m_nPending == SWITCH_PENDING_OFF) {
        PlaySwitchAnimation(m_hObject, "Off");
        m_nPending = SWITCH_PENDING_NONE;
        RunSwitchCommand(this, m_sOffCommand);
    } else if (m_nPending == SWITCH_PENDING_ON) {
        PlaySwitchAnimation(m_hObject, "On");
        m_nPending = SWITCH_PENDING_NONE;
        if (Manager()) {
            if (const MessageHandle h =
                    g_pEngine->BeginObjectMessage(m_hObject, m_hManager, OBJMSG_SWITCHCODE)) {
                const char* sName = g_pEngine->GetNameOf(m_hObject);
                const size_t nLength = sName ? strlen(sName) : 0;
                g_pEngine->WriteByte(h, nLength ? static_cast<uint8_t>(sName[nLength - 1]) : 0);
                g_pEngine->FinishMessage(h);
            }
        }
        RunSwitchCommand(this, m_sOnCommand);
        ReleasePlayer();
    }
}

uint32_t CSwitch::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    if (g_pEngine) {
        switch (msgId) {
        case OBJMSG_ACTIVATE:
        case OBJMSG_TELEKINESIS: OnUse(hSender, msgId); break;
        case OBJMSG_TRIGGER:
            if (char sText[kTriggerTextSize]; ReadTriggerText(msgId, hRead, sText)) {
                if (crt::CompareNoCase(sText, "LOCK") == 0) {
                    m_bLocked = 1;
                } else if (crt::CompareNoCase(sText, "UNLOCK") == 0) {
                    m_bLocked = 0;
                } else if (crt::CompareNoCase(sText, "RESET") == 0) {
                    Reset();
                } else if (crt::CompareNoCase(sText, "ACTIVATE") == 0 && m_nState == SWITCH_OFF &&
                           !m_bLocked) {
                    StartTurningOn(nullptr);
                }
                RewindMessage(msgId, hRead);
            }
            break;
        default: break;
        }
    }
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CSwitch::OnUse(ObjHandle hSender, uint32_t msgId)
{
    if (m_bTriggerOnly || (m_nState != SWITCH_OFF && m_nState != SWITCH_ON))
        return;
    CPlayer* pPlayer = nullptr;
    bool bCastByCharacter = false;
    if (msgId == OBJMSG_ACTIVATE) {
        pPlayer = CPlayer::FromHandle(hSender);
        if (!pPlayer || pPlayer->m_nLockCount > 0 || g_nFreezeCount > 0)
            return;
        // A client's use counts only from within the distance it was told.
        if (!IsWithinUseDistance(hSender, m_hObject, m_nDistanceToActivate))
            return;
    } else if (CSpellInst* pInst = CSpellInst::FromHandle(hSender)) {
        pPlayer = CPlayer::FromHandle(pInst->m_hCaster.m_hTarget);
        bCastByCharacter = pPlayer == nullptr;
    }
    if (m_bLocked) {
        if (CSwitchManager* pManager = Manager())
            PlaySwitchSound(m_hObject, pManager->m_sLockedSound, kSwitchSoundRadius, 0);
        if (m_bSayLocked && !bCastByCharacter)
            if (CPlayer* pFirst = GetFirstPlayer())
                pFirst->SayLocked();
        return;
    }
    if (m_nState == SWITCH_OFF)
        StartTurningOn(pPlayer);
}

void CSwitch::StartTurningOn(CPlayer* pPlayer)
{
    PlaySwitchAnimation(m_hObject, "OffOn");
    if (CSwitchManager* pManager = Manager())
        PlaySwitchSound(m_hObject, pManager->m_sOnSound, kSwitchSoundRadius, 0);
    m_nState = SWITCH_TURNINGON;
    if (pPlayer) {
        ReleasePlayer();
        pPlayer->LockControls();
        m_Player.Link(m_hObject, pPlayer->m_hObject);
    }
    WatchTurn("OffOn");
}

void CSwitch::ReleasePlayer()
{
    if (m_Player.m_hTarget && g_pEngine)
        if (CPlayer* pPlayer = CPlayer::FromHandle(m_Player.m_hTarget))
            pPlayer->UnlockControls();
    m_Player.Unlink();
}

void CSwitch::Reset()
{
    if (!g_pEngine)
        return;
    if (m_nState == SWITCH_TURNINGON || m_nState == SWITCH_ON) {
        PlaySwitchAnimation(m_hObject, "OnOff");
        m_nState = SWITCH_TURNINGOFF;
        WatchTurn("OnOff");
    } else if (m_nState == SWITCH_TURNINGOFF_ALT) {
        m_nState = SWITCH_TURNINGOFF;
    } else {
        PlaySwitchAnimation(m_hObject, "Off");
        m_nState = SWITCH_OFF;
    }
    ReleasePlayer();
    if (CSwitchManager* pManager = Manager())
        PlaySwitchSound(m_hObject, pManager->m_sOffSound, kSwitchSoundRadius, 0);
    RunSwitchCommand(this, m_sOffCommand);
    m_bLocked = 0;
}

void CSwitch::Save(MessageHandle hWrite)
{
    WriteSaveGuard(hWrite);
    g_pEngine->WriteObject(hWrite, m_hManager);
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(m_nState));
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(m_bLocked));
    g_pEngine->WriteString(hWrite, m_sOnCommand.GetString());
    g_pEngine->WriteString(hWrite, m_sOffCommand.GetString());
    g_pEngine->WriteByte(hWrite, m_bTriggerOnly ? 1 : 0);
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(m_nPending));
    g_pEngine->WriteDWord(hWrite, m_nDistanceToActivate);
    g_pEngine->WriteByte(hWrite, m_bSayLocked ? 1 : 0);
    g_pEngine->WriteObject(hWrite, m_Player.m_hTarget);
    WriteSaveGuard(hWrite);
}

void CSwitch::Load(MessageHandle hRead)
{
    ReadSaveGuard(hRead, "Switch", 594);
    m_hManager = g_pEngine->ReadObject(hRead);
    m_nState = static_cast<int32_t>(g_pEngine->ReadDWord(hRead));
    m_bLocked = static_cast<int32_t>(g_pEngine->ReadDWord(hRead));
    m_sOnCommand = ReadSavedCString(hRead);
    m_sOffCommand = ReadSavedCString(hRead);
    m_bTriggerOnly = g_pEngine->ReadByte(hRead);
    m_nPending = static_cast<int32_t>(g_pEngine->ReadDWord(hRead));
    m_nDistanceToActivate = g_pEngine->ReadDWord(hRead);
    m_bSayLocked = g_pEngine->ReadByte(hRead);
    const ObjHandle hPlayer = g_pEngine->ReadObject(hRead);
    m_Player.Unlink();
    if (hPlayer)
        m_Player.Link(m_hObject, hPlayer);
    ReadSaveGuard(hRead, "Switch", 607);
}
