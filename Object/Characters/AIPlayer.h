#pragma once
// CAIPlayer: the AI character that stands in for the player while the
// player is swapped out. The player spawns it from "CAIPlayer Name
// AIPlayer" where it stands and sends it "Hold 1"; the proxy takes the first
// player's model and skin, cannot be hurt, holds still while its hold count
// is above 0 ("Hold 1" raises it, "Hold 0" lowers it) and is placed by its
// MoveTo when a teleport aimed at the player arrives. It has no brain: it
// acts only through the tasks of the scripts sent to it. While it walks a
// path, a hostile character that touches it is removed.
#include "AI/AIBase.h"

#include <engine/EngineTypes.h>

#include <cstdint>

// The AI character base the proxy builds on.
using CAIPlayerBase = CAIBase;

class CAIPlayer : public CAIPlayerBase {
public:
    CAIPlayer();
    ~CAIPlayer() override;

    // The proxy of a handle, or null when the object is none or not a CAIPlayer.
    static CAIPlayer* FromHandle(ObjHandle hObject);

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    void Update() override;
    // The scripted animation, else the player's stand with or without the gun.
    const char* GetIdleAnim() override;
    // The scripted animation, else the player's run or walk with or without
    // the gun (no melee forms).
    const char* GetWalkAnim() override;
    // No brain: one it may have goes -> 1.
    int CreateBrain() override;

    // The player's side, set and id; then the first player's model and skin
    // into the create record, each only when it fits the record's field
    // (a longer name leaves the record's own).
    void CopyPlayerLook(CObjectCreateRecord* pRecord);

    // Held while the character's hold count (CAIBase) is above 0: "Hold 1"
    // raises it, "Hold 0" lowers it (not below 0).
    bool IsHeld() const { return m_nHoldCount > 0; }

    // A hostile AI character touching the proxy on its path loses its
    // collision and gravity and drops to health 0 (no damager, no notice).
    void RemoveHostileToucher(ObjHandle hToucher);

    int32_t m_bSetStartAnim;  // the start animation is still to be set
    uint8_t m_nFramesSeen;    // counts the first update
};

DECLARE_CLASS_RECORD(CAIPlayer);
