#pragma once
// The states of what happens to the player's body: death (the player stays
// in it for good and no state may follow), and recoil when hit. The fall
// and land states (PlayerState.h) are the other two of this family; their
// Begin and Update live with the player's fall handling.
#include "Player/ActionStateFrame.h"
#include "Player/PlayerState.h"

// Death: drops the weapon and the talents, stops the player, tells the
// clients, fails the mission and locks the queue.
class CStateDeath : public CPlayerState {
    DECLARE_STATE_MAP(CStateDeath, CPlayerState)
public:
    CStateDeath();
    // Parameters: null for a death, or kRestoredDeath for the body of a
    // player restored dead, which gets the lock and the flags of a dead
    // player but no sound, effect or mission text again.
    int Init(CPlayer* pPlayer, const void* pParams) override;
    void Begin() override;
    int GetType() const override { return PLAYERSTATE_DEATH; }
    int Start();
    void UpdateRunning() {}

    static const uint8_t kRestoredDeath;

    // The death effect's name: the character's "DeathFx" (multiplayer) or
    // "SPDeathFx" (single player) for a death without a killing totem
    // (killer totem 11); empty otherwise.
    static CString DeathFxName(const CString& sCharacter, int32_t nKillerTotem, bool bMultiplayer);

private:
    bool m_bRestored = false;
};

// Recoil: the clients see the controls locked (the lock count stays) while
// the player plays its recoil.
class CStateRecoil : public CPlayerState {
    DECLARE_STATE_MAP(CStateRecoil, CPlayerState)
public:
    CStateRecoil();
    void Begin() override;
    void End() override;
    int GetType() const override { return PLAYERSTATE_RECOIL; }
    int Start();
    void UpdateRunning();
};

// Plays a random word of the character's "painsounds" as the player's
// dialogue sound (land, recoil).
void PlayPainSound(CPlayer* pPlayer);
