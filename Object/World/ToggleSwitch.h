#pragma once
// The lever puzzle: each CToggleSwitch is flipped by a push (a talent's
// OBJMSG_ACCELERATE) against its forward axis to turn on, along it to turn
// off; its CToggleSwitchManager keeps one character per switch ('1' on, '0'
// off), sets every switch to its initial position and sends its access
// text once the positions equal its code. A player's use only runs the
// switch's click command.
#include "Framework/QelBase.h"

#include <mfc/CString.h>

#include <vector>

class CToggleSwitchManager;

class CToggleSwitch : public CQelBase {
public:
    CToggleSwitch();
    ~CToggleSwitch() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // Clients may use a toggle switch (OBJMSG_ACTIVATE: its click command).
    bool TakesClientMessage(uint8_t nMsgId) const override;

    static CToggleSwitch* FromHandle(ObjHandle hObject);

    // Shows the position at once ("On" or "Off"), without the turn.
    void SetOnOff(bool bOn);

    int32_t m_bLocked;
    int32_t m_nIndex;  // position in the manager's text
    ObjHandle m_hManager;
    int32_t m_nState;
    int32_t m_nPending;
    CString m_sOnCommand;
    CString m_sOffCommand;
    CString m_sClickCommand;

private:
    CToggleSwitchManager* Manager() const;
    void OnPush(const Vector& vPush);
    void SpeakLockedLine(const CString& sCommand);
    void FinishPending();
    void ReportPosition(uint32_t msgId);
};

class CToggleSwitchManager : public CQelBase {
public:
    CToggleSwitchManager();
    ~CToggleSwitchManager() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    static CToggleSwitchManager* FromHandle(ObjHandle hObject);

    void FindSwitches();
    void ApplyInitialState();
    void SetAllLocked(bool bLocked);

    int32_t m_bFindSwitches;
    CString m_sInitialState;
    CString m_sCode;
    CString m_sState;
    CString m_sToggleSwitchName;
    CString m_sAccessTrigger;
    CString m_sAccessMessage;
    CString m_sOnSound;
    CString m_sOffSound;
    CString m_sLockedSound;
    CString m_sSuccessSound;
    CString m_sLockedCommand;
    std::vector<ObjHandle> m_Switches;

    void Save(MessageHandle hWrite);
    // False when the switch count does not fit the bytes left.
    bool Load(MessageHandle hRead);

private:
    void OnPosition(uint32_t nIndex, bool bOn);
};

DECLARE_CLASS_RECORD(CToggleSwitch);
DECLARE_CLASS_RECORD(CToggleSwitchManager);
