#pragma once
// CSwitchManager: the lock of a set of CSwitch objects named <SwitchName>0,
// <SwitchName>1, ... It collects the code characters its switches send in
// the order they come on and compares them with its code: a match sends the
// access text (and locks the switches unless ManualReset), a mismatch
// resets every switch and sends the reset text. It also owns the sounds
// the switches play.
#include "Framework/QelBase.h"

#include <mfc/CString.h>

#include <functional>
#include <vector>

// Finds the switches <sName>0 .. <sName>(nCount-1) of a manager: a missing
// name prints sMissing, several objects of a name print sDuplicate and take
// the first; an object whose class is not sClass is not taken. fnTake gets
// the index, the object and whether it was the only one of its name.
void FindNamedSwitches(const CString& sName, int nCount, const char* sClass, const char* sMissing,
                       const char* sDuplicate,
                       const std::function<void(int, ObjHandle, bool)>& fnTake);
// Reads a saved count of object handles -> false (with a console line)
// when the bytes left cannot hold nCount handles plus nTrailing bytes.
bool SavedCountFits(MessageHandle hRead, uint32_t nCount, uint32_t nTrailing, const char* sClass);

// ENGMSG_SAVE / ENGMSG_LOAD of a switch manager: CQelBase's block, then the
// manager's own (Save / Load); a load the manager refuses answers 1.
template <class TManager>
uint32_t SaveOrLoadManager(TManager* pManager, uint32_t msgId, void* pData, float fData)
{
    const uint32_t nResult = pManager->CQelBase::OnEngineMessage(msgId, pData, fData);
    const MessageHandle h = EngineDataToHandle(pData);
    if (!h)
        return nResult;
    if (msgId == ENGMSG_SAVE)
        pManager->Save(h);
    else if (!pManager->Load(h))
        return 1;
    return nResult;
}

class CSwitchManager : public CQelBase {
public:
    CSwitchManager();
    ~CSwitchManager() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    static CSwitchManager* FromHandle(ObjHandle hObject);

    void FindSwitches();
    // Reset on every switch, then the entered characters are forgotten.
    void ResetAll();
    void SetAllLocked(bool bLocked);

    int32_t m_bFindSwitches;
    CString m_sCode;
    CString m_sEntered;
    CString m_sSwitchName;
    CString m_sAccessTrigger;
    CString m_sAccessMessage;
    CString m_sResetTrigger;
    CString m_sResetMessage;
    CString m_sOnSound;
    CString m_sOffSound;
    CString m_sSuccessSound;
    CString m_sFailSound;
    CString m_sLockedSound;
    CString m_sLockedCommand;
    float m_fResetTimeFromActivation;
    std::vector<ObjHandle> m_Switches;
    int32_t m_bManualReset;

    void Save(MessageHandle hWrite);
    // False when the record is damaged beyond use (a switch count that the
    // bytes left cannot hold).
    bool Load(MessageHandle hRead);

private:
    void OnCode(char chCode);
    void ReadProperties();
};

DECLARE_CLASS_RECORD(CSwitchManager);
