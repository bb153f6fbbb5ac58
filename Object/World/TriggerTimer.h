#pragma once
// CTriggerTimer: a trigger that fires when a countdown runs out. "ON" starts
// the countdown, shown on every client (SMSG_COUNTDOWN); when it has run out
// the clients are told to stop it and the timer activates itself with an
// empty trigger text. "OFF" ends the countdown at the next update, with the
// stop message and the activation. A running countdown is saved with the
// seconds it has left and goes on after a load. Every other text and every
// touch is the trigger's.
#include "Framework/AITimer.h"
#include "World/Trigger.h"

// Modes of SMSG_COUNTDOWN.
constexpr uint8_t COUNTDOWN_START = 0;
constexpr uint8_t COUNTDOWN_STOP = 1;

// Sends SMSG_COUNTDOWN to all clients in a new 1024-byte message: the mode
// and, with bWithSeconds, the seconds.
void SendCountdownMsg(uint8_t nMode, float fSeconds, bool bWithSeconds);

class CTriggerTimer : public CTrigger {
public:
    CTriggerTimer();

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    void HandleTriggerCommand(const CWordList* pWords, ObjHandle hSender) override;

    float m_fCountDownTime;  // "CountDownTime"
    CAITimer m_Timer;        // the running countdown (game clock)
    uint8_t m_bCounting;     // a countdown is shown on the clients
    // Set by a load that restored a running countdown: the next update shows
    // it to the clients again (not saved).
    uint8_t m_bResendCountdown;

private:
    // The seconds the running countdown has left (0 when it has run out).
    float RemainingSeconds() const;
    void UpdateCountdown();
};

DECLARE_CLASS_RECORD(CTriggerTimer);
