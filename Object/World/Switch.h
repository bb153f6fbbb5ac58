#pragma once
// CSwitch: one switch of a combination lock. The player uses it (or a
// telekinesis talent turns it); it animates from "Off" through "OffOn" to
// "On", runs its commands, and reports the last character of its own name
// to its CSwitchManager, which compares the characters with its code. While
// it turns on, the player who used it has its controls locked.
//
// Also what the switch classes share: running a command text, the model
// animations by name, the first-update box of the "Off" animation and
// strings read back from a save.
#include "Framework/ILink.h"
#include "Framework/QelBase.h"

#include <engine/EngineRecords.h>

#include <mfc/CString.h>

class CPlayer;
class CSwitchManager;

// Switch states.
constexpr int32_t SWITCH_OFF = 1;
constexpr int32_t SWITCH_TURNINGOFF_ALT = 2;  // treated like SWITCH_TURNINGOFF
constexpr int32_t SWITCH_TURNINGON = 3;
constexpr int32_t SWITCH_ON = 4;
constexpr int32_t SWITCH_TURNINGOFF = 5;
// Work waiting for a switch's next update.
constexpr int32_t SWITCH_PENDING_ON = 4;
constexpr int32_t SWITCH_PENDING_OFF = 1;
constexpr int32_t SWITCH_PENDING_NONE = -1;

// Runs the command text with the object as sender when the command manager
// accepts it -> whether it ran.
bool RunSwitchCommand(BaseClass* pSender, const CString& sCommand);
// Plays the model's animation of that name (nothing when the model has none).
void PlaySwitchAnimation(ObjHandle hObject, const char* sAnimation);
// The first update's box: the "Off" animation plays, the box becomes that
// animation's box, the object parameter is set to 0 and the box is turned by
// the orientation.
void ShowSwitchOff(ObjHandle hObject);
// Plays a manager's sound on the switch (nothing for an empty name).
void PlaySwitchSound(ObjHandle hSwitch, const CString& sSound, float fRadius, uint8_t nPriority);
// A string level property into the text when the level gives it.
void ReadStringProperty(const char* sName, CString* pOut);
// The model switch classes' precreate record: from a level, "Model" and
// "Skin" are read into it and its flags become dwFlags; the type is always
// a model; an empty file or skin name is reported to the clients with the
// source name and line.
void ReadSwitchModelRecord(CObjectCreateRecord* pRecord, float fData, uint32_t dwFlags,
                           const char* sSource, int nLine);

class CSwitch : public CQelBase {
public:
    CSwitch();
    ~CSwitch() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // Clients may use a switch (OBJMSG_ACTIVATE).
    bool TakesClientMessage(uint8_t nMsgId) const override;

    // The switch of a handle, or null when the object is none or no switch.
    static CSwitch* FromHandle(ObjHandle hObject);

    // Back to off (called by the manager): the "OnOff" animation when on or
    // turning on, the held player released, the manager's off sound and the
    // off command; the lock is cleared.
    void Reset();

    ObjHandle m_hManager;
    int32_t m_nState;
    int32_t m_nPending;
    int32_t m_bLocked;
    CString m_sOnCommand;
    CString m_sOffCommand;
    int32_t m_bTriggerOnly;
    uint32_t m_nDistanceToActivate;
    int32_t m_bSayLocked;
    CILink m_Player;  // the player whose controls are locked while it turns on

private:
    // The manager while it exists (looked up by handle at each use).
    CSwitchManager* Manager() const;
    void OnUse(ObjHandle hSender, uint32_t msgId);
    void StartTurningOn(CPlayer* pPlayer);
    void ReleasePlayer();
    void FinishPending();
    bool IsTurning() const;
    // The end of a turn (a model key, the end of the animation, or at once
    // without one): the next update finishes it.
    void EndTurn();
    // Watches a turn that plays the animation until it ends.
    void WatchTurn(const char* sAnimation);

public:
    void Save(MessageHandle hWrite);
    void Load(MessageHandle hRead);
};

DECLARE_CLASS_RECORD(CSwitch);
