#pragma once
// The player's smaller action states: idle (the fall-back whenever the
// queue is empty), move (stands at the head while the client walks the
// player), punch (two invisible fists follow the hands), badge (the badge
// held out to a character), talent pickup (the animation and the client's
// messages of a new talent card) and spell mode (a talent into the hand).
#include "Player/ActionStateFrame.h"
#include "Player/PlayerState.h"

#include <mfc/CString.h>

// Damage of a punch's fists; more while the player's current talent is
// exactly "FistsOfFire".
constexpr float kPunchDamage = -2.0f;
constexpr float kFistsOfFireDamage = -8.0f;

class CStateIdle : public CPlayerState {
    DECLARE_STATE_MAP(CStateIdle, CPlayerState)
public:
    CStateIdle();
    void Begin() override { Start(); }
    void End() override {}
    int GetType() const override { return PLAYERSTATE_IDLE; }
    int Start();
    void UpdateRunning();
};

class CStateMove : public CPlayerState {
    DECLARE_STATE_MAP(CStateMove, CPlayerState)
public:
    CStateMove();
    int Init(CPlayer* pPlayer, const void* pParams) override;
    void Begin() override { Start(m_vDest); }
    void End() override {}
    void Save(MessageHandle hWrite) override;
    void Load(MessageHandle hRead) override;
    int GetType() const override { return PLAYERSTATE_MOVE; }
    int Start(const Vector& vDest);
    void UpdateRunning() {}

    Vector m_vDest;
};

class CStatePunch : public CPlayerState {
    DECLARE_STATE_MAP(CStatePunch, CPlayerState)
public:
    CStatePunch();
    // A punch cut short removes the fists it still links: left behind they
    // would hurt the next actor that touches them.
    ~CStatePunch() override;
    void Begin() override;
    int GetType() const override { return PLAYERSTATE_PUNCH; }
    // -> 0 while this punch already runs.
    int Start();
    void UpdateRunning();

    // The fists' damage for the player's current talent.
    static float FistDamage(const CPlayer* pPlayer);

private:
    void RemoveFists();
};

class CStateBadgeShow : public CPlayerState {
    DECLARE_STATE_MAP(CStateBadgeShow, CPlayerState)
public:
    CStateBadgeShow();
    int Init(CPlayer* pPlayer, const void* pParams) override;
    void Begin() override;
    void End() override;
    void Save(MessageHandle hWrite) override;
    void Load(MessageHandle hRead) override;
    int GetType() const override { return PLAYERSTATE_BADGESHOW; }
    int Start();
    void UpdateRunning();

    ObjHandle m_hTarget;
};

// Parameter: a CString with the talent key.
class CStatePickupTalent : public CPlayerState {
public:
    int Init(CPlayer* pPlayer, const void* pParams) override;
    void Begin() override;
    void Update() override;
    void End() override;
    void Save(MessageHandle hWrite) override;
    void Load(MessageHandle hRead) override;
    int GetType() const override { return PLAYERSTATE_PICKUPTALENT; }

    CString m_sTalent;
};

// Parameter: a CString with the talent key. It takes no control lock, so
// its End releases none: a lock another holder took (a client's freeze)
// stays.
class CStateSpellMode : public CPlayerState {
public:
    int Init(CPlayer* pPlayer, const void* pParams) override;
    void Begin() override { Start(); }
    void End() override {}
    void Save(MessageHandle hWrite) override;
    void Load(MessageHandle hRead) override;
    int GetType() const override { return PLAYERSTATE_SPELLMODE; }
    int Start();

    CString m_sTalent;
};
