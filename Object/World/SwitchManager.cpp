#include "World/SwitchManager.h"

#include "Actors/Actor.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/SaveGuard.h"
#include "Framework/SoundsAndEffects.h"
#include "Framework/TriggerMsgs.h"
#include "Level/EffectHelpers.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Shell/ServerShell.h"
#include "World/Switch.h"
#include "World/WorldModelRecord.h"
#include "Framework/SavedText.h"

#include <runtime/PlainText.h>

// clang-format off
BEGIN_PROPERTIES(CSwitchManager)
    PropString("Code", ""),
    PropString("SwitchName", ""),
    PropString("AccessTrigger", ""),
    PropString("AccessMessage", ""),
    PropReal("ResetTimeFromActivation", 0.0f),
    PropString("ResetTrigger", ""),
    PropString("ResetMessage", ""),
    PropString("OnSound", "", PROPFLAG_FILENAME),
    PropString("OffSound", "", PROPFLAG_FILENAME),
    PropString("SuccessSound", "", PROPFLAG_FILENAME),
    PropString("FailSound", "", PROPFLAG_FILENAME),
    PropString("LockedSound", "", PROPFLAG_FILENAME),
    PropString("LockedCommand", ""),
    PropBool("ManualReset", false),
END_PROPERTIES
REGISTER_CLASS(CSwitchManager, CQelBase, 0, nullptr, nullptr)
    // clang-format on

    namespace
{

    constexpr float kManagerSoundRadius = 300.0f;
    constexpr uint8_t kManagerSoundPriority = 2;
    // Bytes of one object handle in a message.
    constexpr uint32_t kSavedObjectBytes = 4;

}  // namespace

void FindNamedSwitches(const CString& sName, int nCount, const char* sClass, const char* sMissing,
                       const char* sDuplicate,
                       const std::function<void(int, ObjHandle, bool)>& fnTake)
{
    for (int i = 0; i < nCount; ++i) {
        CString sSwitch;
        sSwitch.Format("%s%d", sName.GetString(), i);
        const ObjListHandle hList = g_pEngine->ListObjectsNamed(sSwitch.GetString());
        const uint32_t nFound = hList ? g_pEngine->GetObjectListCount(hList) : 0;
        if (nFound == 0) {
            if (g_pServerShell)
                g_pServerShell->BroadcastConsoleText(sMissing, sSwitch.GetString());
        } else {
            const ObjHandle hFirst = g_pEngine->GetObjectListItem(hList, 0);
            if (nFound > 1 && g_pServerShell)
                g_pServerShell->BroadcastConsoleText(sDuplicate, sSwitch.GetString());
            if (ObjectDerivesFrom(hFirst, sClass))
                fnTake(i, hFirst, nFound == 1);
        }
        if (hList)
            g_pEngine->FreeObjectList(hList);
    }
}

bool SavedCountFits(MessageHandle hRead, uint32_t nCount, uint32_t nTrailing, const char* sClass)
{
    const uint64_t nNeeded = static_cast<uint64_t>(nCount) * kSavedObjectBytes + nTrailing;
    if (nNeeded <= g_pEngine->GetMessageBytesLeft(hRead))
        return true;
    g_pEngine->ConsolePrintf("SaveGame load function error: %s switch count %u too large.", sClass,
                             static_cast<unsigned>(nCount));
    return false;
}

CSwitchManager::CSwitchManager()
    : CQelBase(OBJTYPE_PLAIN),
      m_bFindSwitches(1),
      m_fResetTimeFromActivation(0.0f),
      m_bManualReset(0)
{
}

CSwitchManager::~CSwitchManager() = default;

CSwitchManager* CSwitchManager::FromHandle(ObjHandle hObject)
{
    return static_cast<CSwitchManager*>(QelObjectOfClass(hObject, "CSwitchManager"));
}

void CSwitchManager::ReadProperties()
{
    ReadStringProperty("Code", &m_sCode);
    ReadStringProperty("SwitchName", &m_sSwitchName);
    ReadStringProperty("AccessTrigger", &m_sAccessTrigger);
    ReadStringProperty("AccessMessage", &m_sAccessMessage);
    ReadStringProperty("ResetTrigger", &m_sResetTrigger);
    ReadStringProperty("ResetMessage", &m_sResetMessage);
    ReadStringProperty("OnSound", &m_sOnSound);
    ReadStringProperty("OffSound", &m_sOffSound);
    ReadStringProperty("SuccessSound", &m_sSuccessSound);
    ReadStringProperty("FailSound", &m_sFailSound);
    ReadStringProperty("LockedSound", &m_sLockedSound);
    ReadStringProperty("LockedCommand", &m_sLockedCommand);
    CPropValue value{};
    if (ReadLevelProp("ResetTimeFromActivation", &value))
        m_fResetTimeFromActivation = value.m_fReal;
    if (ReadLevelProp("ManualReset", &value))
        m_bManualReset = value.m_bBool ? 1 : 0;
}

uint32_t CSwitchManager::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    if (!g_pEngine)
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (IsCreatedFromLevel(fData))
            ReadProperties();
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (fData != 3.0f)
            g_pEngine->ScheduleUpdate(m_hObject, 0.001f);
        return nResult;
    }
    case ENGMSG_UPDATE:
        if (m_bFindSwitches) {
            m_bFindSwitches = 0;
            FindSwitches();
        }
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE:
    case ENGMSG_LOAD: return SaveOrLoadManager(this, msgId, pData, fData);
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

void CSwitchManager::FindSwitches()
{
    m_Switches.clear();
    FindNamedSwitches(m_sSwitchName, m_sCode.GetLength(), "CSwitch",
                      "Error, could not locate switch !!!!, (%s)",
                      "Error, duplicate named switches in level !!!!, (%s)",
                      [this](int, ObjHandle hSwitch, bool bSingle) {
                          m_Switches.push_back(hSwitch);
                          if (bSingle)
                              if (CSwitch* pSwitch = CSwitch::FromHandle(hSwitch))
                                  pSwitch->m_hManager = m_hObject;
                      });
}

uint32_t CSwitchManager::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    if (g_pEngine && hRead) {
        if (msgId == OBJMSG_SWITCHCODE) {
            OnCode(static_cast<char>(g_pEngine->ReadByte(hRead)));
        } else if (char sText[kTriggerTextSize]; ReadTriggerText(msgId, hRead, sText)) {
            if (crt::CompareNoCase(sText, "RESET") == 0)
                ResetAll();
            else if (crt::CompareNoCase(sText, "LOCK") == 0)
                SetAllLocked(true);
            else if (crt::CompareNoCase(sText, "UNLOCK") == 0)
                SetAllLocked(false);
        }
        RewindMessage(msgId, hRead);
    }
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CSwitchManager::OnCode(char chCode)
{
    m_sEntered += chCode;
    const int nCode = m_sCode.GetLength();
    if (m_bManualReset && m_sEntered.GetLength() > nCode)
        m_sEntered = m_sEntered.Right(nCode);
    if (m_sEntered.GetLength() != nCode)
        return;
    if (m_sEntered.Compare(m_sCode.GetString()) == 0) {
        SendTriggerTextByName(this, m_sAccessTrigger.GetString(), m_sAccessMessage.GetString());
        PlaySwitchSound(m_hObject, m_sSuccessSound, kManagerSoundRadius, kManagerSoundPriority);
        if (!m_bManualReset)
            SetAllLocked(true);
    } else if (!m_bManualReset) {
        ResetAll();
        SendTriggerTextByName(this, m_sResetTrigger.GetString(), m_sResetMessage.GetString());
        PlaySwitchSound(m_hObject, m_sFailSound, kManagerSoundRadius, kManagerSoundPriority);
    }
}

void CSwitchManager::ResetAll()
{
    for (ObjHandle h : m_Switches)
        if (CSwitch* pSwitch = CSwitch::FromHandle(h))
            pSwitch->Reset();
    m_sEntered.Empty();
}

void CSwitchManager::SetAllLocked(bool bLocked)
{
    for (ObjHandle h : m_Switches)
        if (CSwitch* pSwitch = CSwitch::FromHandle(h))
            pSwitch->m_bLocked = bLocked ? 1 : 0;
}

void CSwitchManager::Save(MessageHandle hWrite)
{
    WriteSaveGuard(hWrite);
    g_pEngine->WriteByte(hWrite, m_bFindSwitches ? 1 : 0);
    for (const CString* p :
         {&m_sCode, &m_sEntered, &m_sSwitchName, &m_sAccessTrigger, &m_sAccessMessage,
          &m_sResetTrigger, &m_sResetMessage, &m_sOnSound, &m_sOffSound, &m_sSuccessSound,
          &m_sFailSound, &m_sLockedSound, &m_sLockedCommand})
        g_pEngine->WriteString(hWrite, p->GetString());
    g_pEngine->WriteFloat(hWrite, m_fResetTimeFromActivation);
    g_pEngine->WriteByte(hWrite, m_bManualReset ? 1 : 0);
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(m_Switches.size()));
    for (ObjHandle h : m_Switches)
        g_pEngine->WriteObject(hWrite, h);
    WriteSaveGuard(hWrite);
}

bool CSwitchManager::Load(MessageHandle hRead)
{
    ReadSaveGuard(hRead, "SwitchManager", 470);
    m_bFindSwitches = g_pEngine->ReadByte(hRead);
    for (CString* p : {&m_sCode, &m_sEntered, &m_sSwitchName, &m_sAccessTrigger, &m_sAccessMessage,
                       &m_sResetTrigger, &m_sResetMessage, &m_sOnSound, &m_sOffSound,
                       &m_sSuccessSound, &m_sFailSound, &m_sLockedSound, &m_sLockedCommand})
        *p = ReadSavedCString(hRead);
    m_fResetTimeFromActivation = g_pEngine->ReadFloat(hRead);
    m_bManualReset = g_pEngine->ReadByte(hRead);
    const uint32_t nCount = g_pEngine->ReadDWord(hRead);
    m_Switches.clear();
    if (!SavedCountFits(hRead, nCount, 2, "SwitchManager"))
        return false;
    for (uint32_t i = 0; i < nCount; ++i)
        m_Switches.push_back(g_pEngine->ReadObject(hRead));
    ReadSaveGuard(hRead, "SwitchManager", 500);
    return true;
}
