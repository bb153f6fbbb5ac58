#pragma once
// The player's pistol: draw (the pistol is made at the ATTACH key of
// "UnHolster"), fire (one shot at the FIRE key of "GunFire", at a target or
// a point) and holster (the pistol is removed at the DETACH key of
// "Holster"). The pistol itself (its shot, damage and effect) is a CPistol
// linked by CPlayer::m_Weapon while it is in the hand. The destructors of
// draw and holster finish an action that was cut short, so the hand always
// ends drawn or empty.
#include "Player/ActionStateFrame.h"
#include "Player/PlayerState.h"

class CStateGunPull : public CPlayerState {
    DECLARE_STATE_MAP(CStateGunPull, CPlayerState)
public:
    CStateGunPull();
    ~CStateGunPull() override;
    void Begin() override;
    void Save(MessageHandle hWrite) override;
    void Load(MessageHandle hRead) override;
    int GetType() const override { return PLAYERSTATE_GUNPULL; }
    int Start();
    void UpdateRunning();

    uint8_t m_bDrawn;

private:
    // A pistol in the right hand, linked by the player's m_Weapon -> whether
    // the link holds one now. A pistol already linked is kept.
    bool MakePistol();
};

class CStateGunFire : public CPlayerState {
    DECLARE_STATE_MAP(CStateGunFire, CPlayerState)
public:
    CStateGunFire();
    int Init(CPlayer* pPlayer, const void* pParams) override;
    void Begin() override;
    void Save(MessageHandle hWrite) override;
    void Load(MessageHandle hRead) override;
    int GetType() const override { return PLAYERSTATE_GUNFIRE; }
    // Turns toward the target (a world model's position plus the point), or
    // the point without a target.
    int Start(ObjHandle hTarget, const Vector* pPoint);
    void UpdateRunning();

    ObjHandle m_hTarget;
    Vector m_vPoint;
    uint8_t m_bFired;  // the FIRE key came: the shot is the pistol's now
};

class CStateGunHolster : public CPlayerState {
    DECLARE_STATE_MAP(CStateGunHolster, CPlayerState)
public:
    CStateGunHolster();
    ~CStateGunHolster() override;
    void Begin() override;
    void Save(MessageHandle hWrite) override;
    void Load(MessageHandle hRead) override;
    int GetType() const override { return PLAYERSTATE_GUNHOLSTER; }
    int Start();
    void UpdateRunning();

    uint8_t m_bHolstered;

private:
    // Ends the action with the hand empty and the client told.
    void FinishHolster();
};

// A pistol in the player's right hand, linked by its m_Weapon -> whether the
// link holds one now. A pistol already linked is kept (the draw's ATTACH
// key, and a restored player that held its gun at the save).
bool HoldPistol(CPlayer* pPlayer);

// The shot of the player's fire action that has not left yet: its state
// before the FIRE key, or the pistol's burst after it -> whether one is to
// come, with the action's target and point in *pShot.
bool ShotToCome(const CPlayer* pPlayer, GunFireParams* pShot);
