#pragma once
// The tasks through which a character attacks: firing its gun, a melee blow
// with a weapon or a fist, and casting a talent. The fire-weapon and cast
// tasks first turn the character toward its target with an embedded
// CAITaskFaceTarget. Shots and blows are timed by the FIRE key of the
// character's animation.
#include "AI/AIBaseTasks.h"
#include "AI/AIMoveTasks.h"
#include "Framework/AITimer.h"
#include "Framework/ILink.h"

#include <engine/EngineTypes.h>
#include <mfc/CString.h>

#include <cstdint>

// Start record of AITASK_CAST.
struct AITaskCastParams {
    const char* sTalentKey;
    ObjHandle hTarget;  // 0: cast at the point; the character itself: on itself
    Vector vPoint;      // the point, or an offset from the target
    int32_t bForce;     // cast even while the character's talents are suppressed
};

// Where the cast task reports that the engine lacks the talent-instance class.
constexpr int kCastClassLine = 2396;

class CAITaskFireWeapon : public CAITask {
    DECLARE_STATE_MAP(CAITaskFireWeapon, CAITask)

public:
    enum : int32_t { FIRESTATE_AIM = 1, FIRESTATE_FIRE = 2, FIRESTATE_RELOAD = 3 };

    CAITaskFireWeapon();
    ~CAITaskFireWeapon() override;
    // Record: uint8_t* shots, or null for one.
    int Start(CAIBase* pAI, const void* pParams) override;
    void End() override;
    int IsDone() override { return m_bDone; }
    int Succeeded() override { return m_bSucceeded; }
    int32_t GetType() override { return AITASK_FIREWEAPON; }
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;

    uint8_t m_nShots;  // shots left
    int32_t m_bFast;   // a burst of more than one shot
    CAITaskFaceTarget m_FaceTarget;

private:
    void Aim();
    void Firing();
    void Reloading();
    int BeginFire();
    void BeginReload();
};

class CAITaskMelee : public CAITask {
public:
    ~CAITaskMelee() override;
    int Start(CAIBase* pAI, const void* pParams) override;
    void Update() override;
    // A blow loaded before its end goes on: the character's animation, its
    // place in it and the FIRE key it raised come back with the game.
    int Resume() override;
    int IsDone() override { return m_bDone; }
    int Succeeded() override { return m_bSucceeded; }
    int32_t GetType() override { return AITASK_MELEE; }
};

class CAITaskCast : public CAITask {
    DECLARE_STATE_MAP(CAITaskCast, CAITask)

public:
    enum : int32_t { CASTSTATE_AIM = 1, CASTSTATE_CAST = 2 };

    CAITaskCast();
    ~CAITaskCast() override;
    // Record: AITaskCastParams.
    int Start(CAIBase* pAI, const void* pParams) override;
    // Removes the instance this task created while it is still in its cast.
    void End() override;
    // A cast loaded in its cast phase, its instance still in the character's
    // casting link, goes on: it ends when its restored animation (or timer)
    // does. One loaded while it turns to a target still linked turns on
    // (from the restored facing) and casts. Otherwise it is done and
    // refuses, as the base task does.
    int Resume() override;
    int IsDone() override { return m_bDone; }
    int Succeeded() override { return m_bSucceeded; }
    int32_t GetType() override { return AITASK_CAST; }
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    // -> false for a talent key longer than the record holds.
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;

    CString m_sTalentKey;
    CILink m_TargetLink;  // owned by the character's object
    Vector m_vPoint;
    int32_t m_bOnSelf;
    CAITimer m_Timer;  // the cast's length when the model lacks the cast animation
    int32_t m_bTimed;
    CAITaskFaceTarget m_FaceTarget;
    int32_t m_nCastAnim;  // -1: none

private:
    void Aim();
    void Casting();
    int BeginCast();
    // The instance in the character's casting link was made by this task.
    int32_t m_bOwnsInstance;
};
