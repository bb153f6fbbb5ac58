#pragma once
// The physical attacks of beasts and bosses: the pounce (a leap with a
// blow), the charge (a run at the target that hits what it touches or
// everything around it) and the grapple (seizing the target and hanging on
// to it). Each locks its character's thinking while it runs, drives the
// character's motion and the engine's physics directly, and gives the
// character's run flag back in End.
//
// The touch mark they read is bit 9 of the character's model keys, which
// the character raises with its toucher link when an actor touches it (a
// "SOUND" animation key raises the same bit).
#include "AI/AIBaseTasks.h"
#include "AI/AIMoveTasks.h"
#include "Framework/AITimer.h"

#include <engine/EngineTypes.h>

#include <cstdint>

// Start record of AITASK_CHARGE.
struct AITaskChargeParams {
    int32_t bStopAtTarget;  // stop dead at the target point instead of sliding past
    int32_t nHitMode;       // 0 no hit, 1 the toucher, 2 every actor within fHitRadius
    float fHitRadius;
};

class CAITaskPounce : public CAITask {
public:
    CAITaskPounce();
    ~CAITaskPounce() override;
    // Record: float* leap speed.
    int Start(CAIBase* pAI, const void* pParams) override;
    void End() override;
    void Update() override;
    // A leap loaded before its blow goes on: its timer and speed, the
    // character's animation and its place in it come back with the game.
    int Resume() override;
    int IsDone() override { return m_bDone; }
    int Succeeded() override { return 1; }
    int32_t GetType() override { return AITASK_POUNCE; }
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;

    float m_fSpeed;
    int32_t m_bOldRun;
    CAITimer m_Timer;

private:
    int32_t m_bHoldsRun;  // Start took m_bRun; End gives it back
};

class CAITaskCharge : public CAITask {
    DECLARE_STATE_MAP(CAITaskCharge, CAITask)

public:
    enum : int32_t {
        CHARGESTATE_AIM = 1,
        CHARGESTATE_WAIT = 2,
        CHARGESTATE_RUN = 3,
        CHARGESTATE_HIT = 4,
        CHARGESTATE_SLOW = 5,
    };

    CAITaskCharge();
    ~CAITaskCharge() override;
    // Record: AITaskChargeParams.
    int Start(CAIBase* pAI, const void* pParams) override;
    // Gives the run flag back and takes back the friction of a slide.
    void End() override;
    // A charge loaded before its end goes on in the state it was saved in
    // (a turn toward the target starts again: the turn is not stored).
    int Resume() override;
    int IsDone() override { return m_bDone; }
    int Succeeded() override { return m_bSucceeded; }
    int32_t GetType() override { return AITASK_CHARGE; }
    // Stored form: the task's, guard, the speeds, the run flag, the target
    // point and direction, then what a charge that goes on after a load
    // needs: the passed flag, the start record, the damage, the friction
    // flag and the delay timer; guard.
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;

    int BeginWait();
    int BeginRun();
    int BeginHit();
    int BeginSlow();

    float m_fChargeSpeed;
    float m_fRunSpeed;
    int32_t m_bOldRun;
    Vector m_vTargetPos;
    Vector m_vDirection;
    CAITaskFaceTarget m_FaceTarget;
    int32_t m_bPassed;
    int32_t m_bStopAtTarget;
    int32_t m_nDamage;
    int32_t m_nHitMode;
    float m_fHitRadius;
    CAITimer m_DelayTimer;

private:
    void Aiming();
    void Waiting();
    void Running();
    void Hitting();
    void Slowing();
    void Finish(int bSucceeded);

    int32_t m_bHoldsRun;
    int32_t m_bFriction;  // BeginSlow set the character's friction
};

class CAITaskGrapple : public CAITask {
    DECLARE_STATE_MAP(CAITaskGrapple, CAITask)

public:
    enum : int32_t {
        GRAPPLESTATE_GRAB = 1,
        GRAPPLESTATE_HOLD = 2,
        GRAPPLESTATE_RELEASE = 3,
    };

    CAITaskGrapple();
    ~CAITaskGrapple() override;
    // Record: any non-null pointer (its content is not read).
    int Start(CAIBase* pAI, const void* pParams) override;
    // Gives the run flag back and lets go of the target when still attached.
    void End() override;
    // A grapple loaded during its hold or release was marked done by its
    // Resume (as every task without a Resume of its own is): at its first
    // update it lets go of the attachment the engine made again, as a live
    // grapple does at each of its endings.
    void Update() override;
    int IsDone() override { return m_bDone; }
    int Succeeded() override { return m_bSucceeded; }
    int32_t GetType() override { return AITASK_GRAPPLE; }
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;

    int BeginGrab();
    int BeginHold();
    int BeginRelease();

    CAITimer m_Timer;
    AttachHandle m_hAttachment;
    int32_t m_bOldRun;
    Vector m_vTargetPos;
    Vector m_vFacing;

private:
    void Grabbing();
    void Holding();
    void Releasing();
    // Lets go of the target: the attachment this task made, or, for a task
    // loaded during its hold or release, the one the engine made again.
    void Detach();
    void Finish(int bSucceeded);

    int32_t m_bHoldsRun;
    // Set by a load in the hold or the release: the attachment is not
    // stored, so the task looks up the engine's attachment of the character
    // to its target when it first needs it (by then every restored object
    // and attachment exists, whatever order the engine restores them in).
    int32_t m_bSeekAttachment;
};
