#pragma once
// CTrigger: the level designer's relay. An invisible box that, when an object
// it admits touches it or when it receives a trigger text, sends up to ten
// trigger texts to named objects, at once or after per-entry delays. It can
// need several activations per firing, re-arm after a reset time, be locked
// and unlocked (also by a key), play a sound when it fires, and send its
// texts to the object that touched it instead of to the named targets.
//
// Doors keep a trigger of their own, the exit trigger and the trigger timer
// derive from it: they use the members and the four virtual operations
// (HandleKeyMsg, SendTargetMsg, SendAllTargetMsgs, Activate) directly.
#include "Framework/HashTable.h"
#include "Framework/ILink.h"
#include "Framework/QelBase.h"

#include <engine/EngineTypes.h>

#include <cstdint>

// Number of target/message entries of a trigger.
constexpr int kTriggerEntries = 10;
// m_nNextDelayed when no delayed entry is pending.
constexpr uint8_t kNoDelayedEntry = kTriggerEntries;

// One target/message entry.
struct TriggerTargetMsg {
    float m_fDelay;            // seconds; above 0 = a delayed entry
    TextHandle m_hstrTarget;   // object name, "/Class" or empty
    TextHandle m_hstrMessage;  // the trigger text
    TextHandle m_hstrSpare;    // never set; kept in saves
};

// The trigger's own words: upper-case word -> TRIGCMD_*.
extern CHashTable s_TriggerCommands;
enum TriggerCommand : int {
    TRIGCMD_LOCK = 0,
    TRIGCMD_UNLOCK = 1,
    TRIGCMD_REMOVE = 2,
    TRIGCMD_RESET = 3,
    TRIGCMD_UNTRIGGER = 4,
};

class CTrigger : public CQelBase {
public:
    CTrigger();
    ~CTrigger() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // Generic words first, then LOCK, UNLOCK, RESET, UNTRIGGER; every other
    // word (REMOVE and an empty text included) activates the trigger.
    void HandleTriggerCommand(const CWordList* pWords, ObjHandle hSender) override;

    // OBJMSG_UNLOCKKEY: byte (ignored), key name, byte usable. Only unlocks.
    virtual void HandleKeyMsg(ObjHandle hSender, MessageHandle hRead);
    // Sends entry nIndex (to the activator with SendToToucher).
    virtual void SendTargetMsg(int32_t nIndex);
    // Sends the ten entries in order.
    virtual void SendAllTargetMsgs();
    // Counts an activation and fires when the count is reached.
    virtual void Activate();

    // Whether the object may set the trigger off by touch.
    bool IsActivator(ObjHandle hObject);
    void OnTouch(ObjHandle hToucher);
    // Immediate entries first in entry order, then delayed ones by delay;
    // entries of equal delay keep their entry order.
    void SortTargetMsgs();
    void PlayActivationSound();

    uint8_t m_bArmed;
    Vector m_vDims;
    float m_fResetTime;
    TextHandle m_hstrActivationSound;
    float m_fSoundRadius;
    TriggerTargetMsg m_TargetMsgs[kTriggerEntries];
    uint8_t m_nDelayedMsgs;  // entries whose delay is above 0
    uint8_t m_nNextDelayed;  // next entry to send; kNoDelayedEntry = none pending
    float m_fActivateTime;   // game time of the last firing with delayed entries
    uint8_t m_bTouchActivate;
    uint8_t m_bPlayerActivate;
    uint8_t m_bAIActivate;
    uint8_t m_bObjectActivate;
    uint8_t m_bTriggerRelayActivate;
    uint8_t m_bNamedObjectActivate;
    uint8_t m_bLocked;
    int32_t m_nActivationCount;  // activations per firing
    int32_t m_nActivations;      // counted since the last firing (may go below 0)
    TextHandle m_hstrSpare1;     // saved only
    TextHandle m_hstrLockedSound;
    TextHandle m_hstrSpare2;  // saved only
    TextHandle m_hstrUnlockedSound;
    TextHandle m_hstrUnlockKeyName;
    TextHandle m_hstrActivationObjectName;
    int32_t m_bSendToToucher;
    CILink m_Activator;   // the object that last set the trigger off by touch
    int32_t m_bReArm;     // re-arm at once when the current firing ends

protected:
    void ReadProps();
    void InitialUpdate(float fData);
    // The engine update: sends due delayed entries, waits for the reset
    // time, re-arms.
    void UpdateEntries();
    bool Save(MessageHandle hWrite);
    bool Load(MessageHandle hRead);
    // Re-arms now: armed, nothing pending, no update, asleep.
    void ReArmNow();
    // After the last entry of a firing went out: re-arm with m_bReArm, then
    // the reset-time wake-up.
    void ScheduleReset();
};

// Makes a text handle of a level property when it is found and not empty
// (an old handle is freed first); an empty or missing property leaves it.
void ReadTextProp(const char* sName, TextHandle* pText);
// Frees a text handle (0 is ignored) and clears it.
void FreeTextHandle(TextHandle* pText);
// The text of a handle; "" for none.
const char* TextOfHandle(TextHandle hText);
// Reads a saved text into the handle (the old one freed); an empty text
// gives no handle, as an empty property does.
void ReadSavedText(MessageHandle hRead, TextHandle* pText);

DECLARE_CLASS_RECORD(CTrigger);
