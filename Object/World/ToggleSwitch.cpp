#include "World/ToggleSwitch.h"

#include "Actors/Actor.h"
#include "Framework/GameServices.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/SoundsAndEffects.h"
#include "Framework/TriggerMsgs.h"
#include "Framework/VectorOps.h"
#include "Level/EffectHelpers.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Shell/ServerShell.h"
#include "World/Switch.h"
#include "World/SwitchManager.h"
#include "World/WorldModelRecord.h"
#include "Framework/SavedText.h"

#include <ButeMgr.h>

#include <runtime/PlainText.h>

// clang-format off
BEGIN_PROPERTIES(CToggleSwitch)
    PropString("Model", "", PROPFLAG_DIMS | PROPFLAG_FILENAME),
    PropString("Skin", "", PROPFLAG_FILENAME),
    PropString("OnCommand", ""),
    PropString("OffCommand", ""),
    PropString("ClickCommand", ""),
END_PROPERTIES
REGISTER_CLASS(CToggleSwitch, CQelBase, 0, nullptr, nullptr)

BEGIN_PROPERTIES(CToggleSwitchManager)
    PropString("InitialState", ""),
    PropString("Code", ""),
    PropString("ToggleSwitchName", ""),
    PropString("AccessTrigger", ""),
    PropString("AccessMessage", ""),
    PropString("OnSound", "", PROPFLAG_FILENAME),
    PropString("OffSound", "", PROPFLAG_FILENAME),
    PropString("SuccessSound", "", PROPFLAG_FILENAME),
    PropString("LockedSound", "", PROPFLAG_FILENAME),
    PropString("LockedCommand", ""),
END_PROPERTIES
REGISTER_CLASS(CToggleSwitchManager, CQelBase, 0, nullptr, nullptr)
    // clang-format on

    namespace
{

    constexpr uint32_t kToggleCreateFlags = OBJFLAG_VISIBLE | OBJFLAG_OBJECTSOLID |
                                            OBJFLAG_WORLDSOLID | OBJFLAG_TOUCHNOTIFY |
                                            OBJFLAG_BIT19 | OBJFLAG_BIT23;
    constexpr float kToggleSoundRadius = 300.0f;
    constexpr uint8_t kToggleSoundPriority = 2;
    constexpr float kNextUpdate = 0.001f;

}  // namespace

// ---------------------------------------------------------------------------
// CToggleSwitch

CToggleSwitch::CToggleSwitch()
    : CQelBase(OBJTYPE_MODEL),
      m_bLocked(0),
      m_nIndex(0),
      m_hManager(0),
      m_nState(SWITCH_OFF),
      m_nPending(0)
{
}

CToggleSwitch::~CToggleSwitch() = default;

CToggleSwitch* CToggleSwitch::FromHandle(ObjHandle hObject)
{
    return static_cast<CToggleSwitch*>(QelObjectOfClass(hObject, "CToggleSwitch"));
}

bool CToggleSwitch::TakesClientMessage(uint8_t nMsgId) const
{
    return nMsgId == OBJMSG_ACTIVATE || CQelBase::TakesClientMessage(nMsgId);
}

CToggleSwitchManager* CToggleSwitch::Manager() const
{
    return m_hManager ? CToggleSwitchManager::FromHandle(m_hManager) : nullptr;
}

uint32_t CToggleSwitch::OnEngineMessage(uint32_t msgId, void* pData, float fData)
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
            ReadStringProperty("ClickCommand", &m_sClickCommand);
        }
        ReadSwitchModelRecord(pRecord, fData, kToggleCreateFlags, "ToggleSwitch", 90);
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (fData != 3.0f) {
            g_pEngine->ObjectOp20C(m_hObject, 255.0f);
            g_pEngine->SetRenderFlags(m_hObject,
                                      m_sClickCommand.IsEmpty()
                                          ? RENDERFLAG_BIT0
                                          : RENDERFLAG_BIT10 | RENDERFLAG_BIT2 | RENDERFLAG_BIT0);
            ShowSwitchOff(m_hObject);
        }
        return nResult;
    }
    case ENGMSG_ANIMKEY:
        if (m_nState == SWITCH_TURNINGOFF_ALT) {
            m_nState = SWITCH_OFF;
            m_nPending = SWITCH_PENDING_OFF;
            g_pEngine->ScheduleUpdate(m_hObject, kNextUpdate);
        } else if (m_nState == SWITCH_TURNINGON) {
            m_nState = SWITCH_ON;
            m_nPending = SWITCH_PENDING_ON;
            g_pEngine->ScheduleUpdate(m_hObject, kNextUpdate);
        }
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_UPDATE: FinishPending(); return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return SaveOrLoadAfterBase<CQelBase>(this, msgId, pData, fData,
                                             [this](MessageHandle h, bool bSave) {
                                                 if (!h)
                                                     return;
                                                 if (bSave) {
                                                     g_pEngine->WriteDWord(h, m_bLocked);
                                                     g_pEngine->WriteDWord(h, m_nIndex);
                                                     g_pEngine->WriteObject(h, m_hManager);
                                                     g_pEngine->WriteDWord(h, m_nState);
                                                     g_pEngine->WriteDWord(h, m_nPending);
                                                     g_pEngine->WriteString(h, m_sOnCommand);
                                                     g_pEngine->WriteString(h, m_sOffCommand);
                                                     g_pEngine->WriteString(h, m_sClickCommand);
                                                 } else {
                                                     m_bLocked = g_pEngine->ReadDWord(h);
                                                     m_nIndex = g_pEngine->ReadDWord(h);
                                                     m_hManager = g_pEngine->ReadObject(h);
                                                     m_nState = g_pEngine->ReadDWord(h);
                                                     m_nPending = g_pEngine->ReadDWord(h);
                                                     m_sOnCommand = ReadSavedCString(h);
                                                     m_sOffCommand = ReadSavedCString(h);
                                                     m_sClickCommand = ReadSavedCString(h);
                                                 }
                                             });
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

void CToggleSwitch::FinishPending()
{
    if (m_nPending == SWITCH_PENDING_OFF) {
        PlaySwitchAnimation(m_hObject, "Off");
        m_nPending = SWITCH_PENDING_NONE;
        ReportPosition(OBJMSG_TOGGLESWITCHOFF);
        RunSwitchCommand(this, m_sOffCommand);
    } else if (m_nPending == SWITCH_PENDING_ON) {
        PlaySwitchAnimation(m_hObject, "On");
        m_nPending = SWITCH_PENDING_NONE;
        ReportPosition(OBJMSG_TOGGLESWITCHON);
        RunSwitchCommand(this, m_sOnCommand);
    }
}

void CToggleSwitch::ReportPosition(uint32_t msgId)
{
    if (!Manager())
        return;
    if (const MessageHandle h = g_pEngine->BeginObjectMessage(m_hObject, m_hManager, msgId)) {
        g_pEngine->WriteByte(h, static_cast<uint8_t>(m_nIndex));
        g_pEngine->FinishMessage(h);
    }
}

uint32_t CToggleSwitch::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    if (g_pEngine) {
        switch (msgId) {
        case OBJMSG_ACTIVATE:
            // A player's click counts only from within the distance the
            // clients were told.
            if (IsWithinUseDistance(hSender, m_hObject,
                                    (g_pEngine->GetRenderFlags(m_hObject) >> 24) * 10))
                RunSwitchCommand(this, m_sClickCommand);
            break;
        case OBJMSG_TELEKINESIS: RunSwitchCommand(this, m_sClickCommand); break;
        case OBJMSG_ACCELERATE:
            if (hRead) {
                Vector vPush{};
                g_pEngine->ReadVector(hRead, &vPush);
                OnPush(vPush);
                RewindMessage(msgId, hRead);
            }
            break;
        default: break;
        }
    }
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CToggleSwitch::OnPush(const Vector& vPush)
{
    Rotation rRot;
    g_pEngine->GetOrientation(m_hObject, &rRot);
    Vector vUp, vRight, vForward;
    g_pEngine->RotationAxes(rRot, &vUp, &vRight, &vForward);
    const float d = vForward.x * vPush.x + vForward.y * vPush.y + vForward.z * vPush.z;
    CToggleSwitchManager* pManager = Manager();
    if (m_bLocked) {
        if (pManager) {
            PlaySwitchSound(m_hObject, pManager->m_sLockedSound, kToggleSoundRadius,
                            kToggleSoundPriority);
            SpeakLockedLine(pManager->m_sLockedCommand);
        }
        return;
    }
    if (m_nState == SWITCH_OFF && d < 0.0f) {
        PlaySwitchAnimation(m_hObject, "OffOn");
        if (pManager)
            PlaySwitchSound(m_hObject, pManager->m_sOffSound, kToggleSoundRadius,
                            kToggleSoundPriority);
        m_nState = SWITCH_TURNINGON;
    } else if (m_nState == SWITCH_ON && d >= 0.0f) {
        PlaySwitchAnimation(m_hObject, "OnOff");
        if (pManager)
            PlaySwitchSound(m_hObject, pManager->m_sOnSound, kToggleSoundRadius,
                            kToggleSoundPriority);
        m_nState = SWITCH_TURNINGOFF_ALT;
    }
}

void CToggleSwitch::SpeakLockedLine(const CString& sCommand)
{
    if (sCommand.IsEmpty())
        return;
    CWordList words;
    WordListBegin(&words, sCommand.GetString());
    if (g_pEngine->Utility()->SplitWords(&words) != SPLIT_OK || words.m_nWords < 2)
        return;
    const ObjListHandle hList = g_pEngine->ListObjectsNamed(words.m_Words[0]);
    const ObjHandle hFirst = hList && g_pEngine->GetObjectListCount(hList) > 0
                                 ? g_pEngine->GetObjectListItem(hList, 0)
                                 : 0;
    if (hList)
        g_pEngine->FreeObjectList(hList);
    CActor* pActor = hFirst ? CActor::FromHandle(hFirst) : nullptr;
    if (!pActor)
        return;
    const float fAdvance =
        g_bSubtitles ? g_ServerButes.GetFloat("General", "AutoAdvanceTime", 0.25f) : 0.0f;
    pActor->PlayDialogueString(words.m_Words[1], nullptr, false, 0, nullptr, nullptr, nullptr, 0,
                               fAdvance);
}

void CToggleSwitch::SetOnOff(bool bOn)
{
    if (!g_pEngine)
        return;
    const uint32_t dwFlags = g_pEngine->GetObjFlags(m_hObject);
    g_pEngine->SetObjFlags(m_hObject, dwFlags & ~OBJFLAG_BIT7);
    PlaySwitchAnimation(m_hObject, bOn ? "On" : "Off");
    m_nState = bOn ? SWITCH_ON : SWITCH_OFF;
    g_pEngine->SetObjFlags(m_hObject, g_pEngine->GetObjFlags(m_hObject) | OBJFLAG_BIT7);
}

// ---------------------------------------------------------------------------
// CToggleSwitchManager

CToggleSwitchManager::CToggleSwitchManager()
    : CQelBase(OBJTYPE_PLAIN),
      m_bFindSwitches(1)
{
}

CToggleSwitchManager::~CToggleSwitchManager() = default;

CToggleSwitchManager* CToggleSwitchManager::FromHandle(ObjHandle hObject)
{
    return static_cast<CToggleSwitchManager*>(QelObjectOfClass(hObject, "CToggleSwitchManager"));
}

uint32_t CToggleSwitchManager::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    if (!g_pEngine)
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (IsCreatedFromLevel(fData)) {
            ReadStringProperty("InitialState", &m_sInitialState);
            ReadStringProperty("Code", &m_sCode);
            ReadStringProperty("ToggleSwitchName", &m_sToggleSwitchName);
            ReadStringProperty("AccessTrigger", &m_sAccessTrigger);
            ReadStringProperty("AccessMessage", &m_sAccessMessage);
            ReadStringProperty("OnSound", &m_sOnSound);
            ReadStringProperty("OffSound", &m_sOffSound);
            ReadStringProperty("SuccessSound", &m_sSuccessSound);
            ReadStringProperty("LockedSound", &m_sLockedSound);
            ReadStringProperty("LockedCommand", &m_sLockedCommand);
        }
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        g_pEngine->ScheduleUpdate(m_hObject, kNextUpdate);
        return nResult;
    }
    case ENGMSG_UPDATE:
        if (m_bFindSwitches) {
            FindSwitches();
            ApplyInitialState();
            m_bFindSwitches = 0;
        }
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE:
    case ENGMSG_LOAD: return SaveOrLoadManager(this, msgId, pData, fData);
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

void CToggleSwitchManager::FindSwitches()
{
    m_Switches.clear();
    FindNamedSwitches(m_sToggleSwitchName, m_sCode.GetLength(), "CToggleSwitch",
                      "Error, could not locate ToggleSwitch !!!!, (%s)",
                      "Error, duplicate named ToggleSwitches in level !!!!, (%s)",
                      [this](int i, ObjHandle hSwitch, bool bSingle) {
                          m_Switches.push_back(hSwitch);
                          if (bSingle)
                              if (CToggleSwitch* pSwitch = CToggleSwitch::FromHandle(hSwitch)) {
                                  pSwitch->m_nIndex = i;
                                  pSwitch->m_hManager = m_hObject;
                              }
                      });
}

void CToggleSwitchManager::ApplyInitialState()
{
    int i = 0;
    for (ObjHandle h : m_Switches) {
        if (i >= m_sInitialState.GetLength())
            break;
        if (CToggleSwitch* pSwitch = CToggleSwitch::FromHandle(h))
            pSwitch->SetOnOff(m_sInitialState[i] != '0');
        ++i;
    }
    m_sState = m_sInitialState;
}

void CToggleSwitchManager::SetAllLocked(bool bLocked)
{
    for (ObjHandle h : m_Switches)
        if (CToggleSwitch* pSwitch = CToggleSwitch::FromHandle(h))
            pSwitch->m_bLocked = bLocked ? 1 : 0;
}

uint32_t CToggleSwitchManager::OnObjectMessage(ObjHandle hSender, uint32_t msgId,
                                               MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    if (g_pEngine && hRead) {
        if (msgId == OBJMSG_TOGGLESWITCHON || msgId == OBJMSG_TOGGLESWITCHOFF) {
            OnPosition(g_pEngine->ReadByte(hRead), msgId == OBJMSG_TOGGLESWITCHON);
        } else if (char sText[kTriggerTextSize]; ReadTriggerText(msgId, hRead, sText)) {
            if (crt::CompareNoCase(sText, "LOCK") == 0)
                SetAllLocked(true);
            else if (crt::CompareNoCase(sText, "UNLOCK") == 0)
                SetAllLocked(false);
        }
        RewindMessage(msgId, hRead);
    }
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CToggleSwitchManager::OnPosition(uint32_t nIndex, bool bOn)
{
    m_sState.SetAt(static_cast<int>(nIndex), bOn ? '1' : '0');
    if (m_sState.Compare(m_sCode.GetString()) != 0)
        return;
    SendTriggerTextByName(this, m_sAccessTrigger.GetString(), m_sAccessMessage.GetString());
    PlaySwitchSound(m_hObject, m_sSuccessSound, kToggleSoundRadius, kToggleSoundPriority);
    SetAllLocked(true);
}

void CToggleSwitchManager::Save(MessageHandle hWrite)
{
    g_pEngine->WriteByte(hWrite, m_bFindSwitches ? 1 : 0);
    for (const CString* p : {&m_sInitialState, &m_sCode, &m_sState, &m_sToggleSwitchName,
                             &m_sAccessTrigger, &m_sAccessMessage, &m_sOnSound, &m_sOffSound,
                             &m_sLockedSound, &m_sSuccessSound, &m_sLockedCommand})
        g_pEngine->WriteString(hWrite, p->GetString());
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(m_Switches.size()));
    for (ObjHandle h : m_Switches)
        g_pEngine->WriteObject(hWrite, h);
}

bool CToggleSwitchManager::Load(MessageHandle hRead)
{
    m_Switches.clear();
    m_bFindSwitches = g_pEngine->ReadByte(hRead);
    for (CString* p : {&m_sInitialState, &m_sCode, &m_sState, &m_sToggleSwitchName,
                       &m_sAccessTrigger, &m_sAccessMessage, &m_sOnSound, &m_sOffSound,
                       &m_sLockedSound, &m_sSuccessSound, &m_sLockedCommand})
        *p = ReadSavedCString(hRead);
    const uint32_t nCount = g_pEngine->ReadDWord(hRead);
    if (!SavedCountFits(hRead, nCount, 0, "ToggleSwitchManager"))
        return false;
    for (uint32_t i = 0; i < nCount; ++i)
        m_Switches.push_back(g_pEngine->ReadObject(hRead));
    return true;
}
