#pragma once
// CAIStateMovement: a character's legs and neck. It turns the character
// toward a wanted direction, drives its motion aggregate with a speed and
// runs the character's movement sub-states. This is its first part: the
// members, the attach, stopping, the speed and the wanted facing.
#include "AI/AIState.h"

#include <engine/EngineTypes.h>

#include <cstdint>

enum AIMoveState : int32_t {
    MOVESTATE_STOPPED = 1,
    MOVESTATE_FLEE = 2,
    MOVESTATE_MOVETOOBJECT = 3,
    MOVESTATE_PATHFIND = 4,
    MOVESTATE_INITIAL = 5,
};

class CAIStateMovement : public CAIState {
public:
    CAIStateMovement();
    ~CAIStateMovement() override;

    // Attaches to the character, takes its current forward axis as the
    // wanted facing and stops -> 1.
    int Start(CAIBase* pAI, const void* pParams) override;
    // The movement state never finishes.
    int IsDone() override { return 0; }

    // Idle animation, speed 0, state STOPPED -> 1.
    int Stop();
    // The motion aggregate's speed.
    void SetSpeedScale(float fSpeed);
    // The wanted facing (normalised; a zero direction keeps the old one) and
    // whether to turn at double rate.
    void SetFacingDirection(const Vector& vDir, int bFast);
    // Faces a point; nothing when it is the character's own position.
    void FacePoint(const Vector& vPoint, int bFast);
    // Keep facing the target while stopped (both flags); with bFace and a
    // target while stopped, turns toward it at once.
    void SetFaceTarget(int bFace, int bKeep);
    // The move speed times the facing cosine, 0 when facing away.
    float GetCurrentSpeed();

    int32_t m_bFailed;
    uint8_t m_bFaceTarget;
    int32_t m_bFastTurn;
    float m_fFacingDot;
    Vector m_vWantedFacing;
    float m_fCurSpeed;

private:
    // The character's current forward axis.
    Vector CurrentForward() const;
};
