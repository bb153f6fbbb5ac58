#pragma once
// The player's phone call: ring (3 s of a looping ring), pull (the phone in
// the right hand at ATTACH, the ring stopped at the end), talking (a named
// cinematic scene gets "ON" and the call ends once its dialogue is done;
// without a name the operator's line plays until the call is hung up) and
// away (the phone removed at DETACH, the client told, the reminder armed as
// the next call's scene). The call bit PLAYERSTATUS_PHONECALL is set while a
// call rings or runs.
#include "Framework/AITimer.h"
#include "Player/ActionStateFrame.h"
#include "Player/PlayerState.h"

// The ring's length.
constexpr float kPhoneRingSeconds = 3.0f;
// The operator's line when the call names no scene.
constexpr int32_t kOperatorDialogue = 10000;

class CStatePhoneRing : public CPlayerState {
    DECLARE_STATE_MAP(CStatePhoneRing, CPlayerState)
public:
    CStatePhoneRing();
    // A ring cut short stops its sound: a handle left behind would block
    // every later ring.
    ~CStatePhoneRing() override;
    void Begin() override;
    void Save(MessageHandle hWrite) override;
    void Load(MessageHandle hRead) override;
    int GetType() const override { return PLAYERSTATE_PHONERING; }
    int Start();
    void UpdateRunning();

    CAITimer m_RingTimer;
};

// Parameter: a pointer to a byte, the ring flag (null = 1).
class CStatePhonePull : public CPlayerState {
    DECLARE_STATE_MAP(CStatePhonePull, CPlayerState)
public:
    CStatePhonePull();
    // Stops a ring sound still playing (as the ring's destructor does).
    ~CStatePhonePull() override;
    int Init(CPlayer* pPlayer, const void* pParams) override;
    void Begin() override;
    void Save(MessageHandle hWrite) override;
    void Load(MessageHandle hRead) override;
    int GetType() const override { return PLAYERSTATE_PHONEPULL; }
    int Start(uint8_t bRing);
    void UpdateRunning();

    uint8_t m_bRing;
};

class CStatePhoneTalking : public CPlayerState {
    DECLARE_STATE_MAP(CStatePhoneTalking, CPlayerState)
public:
    CStatePhoneTalking();
    ~CStatePhoneTalking() override;
    void Begin() override;
    int GetType() const override { return PLAYERSTATE_PHONETALKING; }
    int Start();
    void UpdateRunning();

    // The call waits for a scene (not kept in the saved record): the call
    // ends once that scene is done, gone or not a cinematic trigger at all.
    uint8_t m_bWaitsForScene = 0;
};

class CStatePhoneAway : public CPlayerState {
    DECLARE_STATE_MAP(CStatePhoneAway, CPlayerState)
public:
    CStatePhoneAway();
    ~CStatePhoneAway() override;
    void Begin() override;
    void Save(MessageHandle hWrite) override;
    void Load(MessageHandle hRead) override;
    int GetType() const override { return PLAYERSTATE_PHONEAWAY; }
    int Start();
    void UpdateRunning();

    uint8_t m_bPutAway;

private:
    // The client told, the hand and the call bit cleared, the reminder armed.
    void FinishCall();
};

// Stops the player's ring sound when a handle is stored and clears it.
void StopPhoneRing(CPlayer* pPlayer);
