#pragma once
// CPlayerState: the base of the player's action states. A state is a small
// pooled object that the player queues (CPlayer::AddState); the head of the
// queue is the current state, runs every frame until it marks itself done,
// and the next queued state then begins.
//
// Every state takes its memory from the size-class pools, never from the
// general heap: CreatePlayerState constructs it in a pool slot of its size,
// and its deleting destructor gives the slot back (class operator delete
// with the size).
//
// This file also declares the seven inline states (pushed, play dialogue,
// fall, land, clear, swap out, play as the second character); the action
// states have their own headers (StateCast.h, StateBody.h, StateMoves.h).
// The table of CreatePlayerState leaves the ids of states not built yet
// empty: they give no state.
#include "Actors/Actor.h"
#include "Framework/AITimer.h"
#include "Framework/BaseState.h"

#include <engine/EngineTypes.h>
#include <mfc/CString.h>

#include <cstddef>
#include <cstdint>

class CPlayer;

// Player-state ids.
constexpr int PLAYERSTATE_ITEMPUTAWAY = 1;
constexpr int PLAYERSTATE_ITEMSELECT = 2;
constexpr int PLAYERSTATE_GUNPULL = 3;
constexpr int PLAYERSTATE_GUNFIRE = 4;
constexpr int PLAYERSTATE_GUNHOLSTER = 5;
constexpr int PLAYERSTATE_PHONERING = 6;
constexpr int PLAYERSTATE_PHONEPULL = 7;
constexpr int PLAYERSTATE_PHONEAWAY = 8;
constexpr int PLAYERSTATE_PHONETALKING = 9;
constexpr int PLAYERSTATE_CAST = 10;
constexpr int PLAYERSTATE_BADGESHOW = 11;
constexpr int PLAYERSTATE_IDLE = 12;
constexpr int PLAYERSTATE_RECOIL = 13;
constexpr int PLAYERSTATE_PUSHED = 14;
constexpr int PLAYERSTATE_PLAYDIALOGUE = 15;
constexpr int PLAYERSTATE_DEATH = 16;
constexpr int PLAYERSTATE_MOVE = 17;
constexpr int PLAYERSTATE_PUNCH = 18;
constexpr int PLAYERSTATE_PICKUPTALENT = 19;
constexpr int PLAYERSTATE_SPELLMODE = 20;
constexpr int PLAYERSTATE_FALL = 21;
constexpr int PLAYERSTATE_LAND = 22;
constexpr int PLAYERSTATE_CLEAR = 23;
constexpr int PLAYERSTATE_SWAPOUT = 24;
constexpr int PLAYERSTATE_PLAYASBOBBY = 25;
constexpr int PLAYERSTATE_COUNT = 25;

// State numbers of an action state.
constexpr int32_t ACTION_ENDED = 0;
constexpr int32_t ACTION_RUNNING = 1;
constexpr int32_t ACTION_WAITING = 2;

class CPlayerState : public CBaseState {
public:
    CPlayerState();
    ~CPlayerState() override = default;

    // Pool memory: the slot class of the object's size.
    static void* operator new(size_t nBytes) noexcept;
    static void operator delete(void* pMemory, size_t nBytes) noexcept;

    // Stores the owner and clears the done mark -> 1; subclasses copy their
    // parameters (the untyped record AddState hands over).
    virtual int Init(CPlayer* pPlayer, const void* pParams);
    // Locks the player's controls.
    virtual void Begin();
    // Releases one control lock.
    virtual void End();
    // State number, the owner's object, done and reserved bytes.
    virtual void Save(MessageHandle hWrite);
    virtual void Load(MessageHandle hRead);
    virtual int GetType() const { return 0; }

    CPlayer* m_pPlayer;
    uint8_t m_bDone;
    uint8_t m_bReserved;
};

// A new state of the id, in pool memory; null for an id outside 1-25, an
// id whose state is not built, or no memory.
CPlayerState* CreatePlayerState(int nId);

// ---------------------------------------------------------------------------
// Inline states

class CStatePushed : public CPlayerState {
public:
    CStatePushed();
    int Init(CPlayer* pPlayer, const void* pParams) override;
    void Begin() override;
    void Update() override;
    void Save(MessageHandle hWrite) override;
    void Load(MessageHandle hRead) override;
    int GetType() const override { return PLAYERSTATE_PUSHED; }

    Vector m_vPush;
    int32_t m_bFirstFrame;
};

// The parameters of the cast, gun-fire and badge states.
struct CastParams {
    char m_sKey[256];
    ObjHandle m_hTarget;
    Vector m_vPoint;
};
struct GunFireParams {
    ObjHandle m_hTarget;
    Vector m_vPoint;
};
struct BadgeShowParams {
    ObjHandle m_hTarget;
};

// The parameters of the dialogue state.
struct PlayDialogueParams {
    uint32_t m_nDialogueId;
    uint32_t m_nFlag;  // the low byte is the flag
    const char* m_sAnim;
};

class CStatePlayDialogue : public CPlayerState {
public:
    CStatePlayDialogue();
    int Init(CPlayer* pPlayer, const void* pParams) override;
    void Begin() override;
    void End() override {}
    void Update() override;
    void Save(MessageHandle hWrite) override;
    void Load(MessageHandle hRead) override;
    int GetType() const override { return PLAYERSTATE_PLAYDIALOGUE; }

    CString m_sAnim;
    uint32_t m_nDialogueId;
    uint8_t m_bFlag;
    uint8_t m_bStartAnim;
};

// Fall: locks the controls and plays the fall for at most three seconds
// (the landing replaces it). Land: locks the controls for the landing.
class CStateFall : public CPlayerState {
public:
    CStateFall();
    int Init(CPlayer* pPlayer, const void* pParams) override;
    void Begin() override;
    void Update() override;
    // The fall timer after CPlayerState's part.
    void Save(MessageHandle hWrite) override;
    void Load(MessageHandle hRead) override;
    int GetType() const override { return PLAYERSTATE_FALL; }

    CAITimer m_FallTimer;
};

class CStateLand : public CPlayerState {
public:
    int Init(CPlayer* pPlayer, const void* pParams) override;
    void Begin() override;
    void Update() override;
    int GetType() const override { return PLAYERSTATE_LAND; }
};

class CStateClear : public CPlayerState {
public:
    void Begin() override;
    int GetType() const override { return PLAYERSTATE_CLEAR; }
};

class CStateSwapOut : public CPlayerState {
public:
    void Begin() override;
    void Update() override;
    int GetType() const override { return PLAYERSTATE_SWAPOUT; }
};

class CStatePlayAsBobby : public CPlayerState {
public:
    void Begin() override;
    int GetType() const override { return PLAYERSTATE_PLAYASBOBBY; }
};
