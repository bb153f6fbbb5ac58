#pragma once
// The tasks that move or turn a character: chase, flee, move to object,
// move to point, follow path, face direction, circle, feint and dodge, and
// the turning step CAITaskFaceTarget that the fire-weapon, cast and charge
// tasks embed. They all work through the character's movement state
// (CAIBase::m_Movement) and keep the task contract of CAITask: none deletes
// itself, each sets its done and succeeded flags for whoever watches it, and
// a task whose End gives back a character word gives back only what its
// Start took.
#include "AI/AIBaseTasks.h"
#include "AI/PathNodeList.h"
#include "Framework/AITimer.h"

#include <engine/EngineTypes.h>

#include <cstdint>

// Start records.
struct AITaskFleeParams {  // AITASK_FLEE
    ObjHandle hFrom;       // 0 = flee from the point
    Vector vFrom;
    float fDistance;
    int32_t bRun;
};
struct AITaskMoveToObjectParams {  // AITASK_MOVETOOBJECT (the character's target)
    float fMinDist;
    float fMaxDist;
};
struct AITaskFollowPathParams {  // AITASK_FOLLOWPATH
    const CPathNodeList* pNodes;
    int32_t bLock;
};
struct AITaskCircleParams {  // AITASK_CIRCLE
    float fAngle;            // radians about the vertical
    Vector vCentre;
};
struct AITaskDodgeParams {  // AITASK_DODGE
    ObjHandle hFrom;        // the talent instance to get out of the way of
    int32_t bRun;
};

class CAITaskChase : public CAITask {
    DECLARE_STATE_MAP(CAITaskChase, CAITask)

public:
    enum : int32_t { CHASESTATE_FOLLOW = 1 };

    CAITaskChase();
    ~CAITaskChase() override;
    // Record: int* bRun, or null to run.
    int Start(CAIBase* pAI, const void* pParams) override;
    void End() override;
    void Update() override;
    // A chase loaded while its movement still goes after the target (or has
    // just failed, which the next update reads) goes on with that movement:
    // its route, detour and timers come back with the character. Otherwise
    // it is done and refuses, as the base task does.
    int Resume() override;
    int IsDone() override { return m_bDone; }
    int Succeeded() override { return m_bSucceeded; }
    int32_t GetType() override { return AITASK_CHASE; }
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;

    uint8_t m_bTargetLost;
    uint8_t m_bMoveFailed;
    CAITimer m_RepathTimer;  // only restarts itself
    int32_t m_bOldRun;       // the character's m_bRun before the chase

private:
    void Follow();
    int32_t m_bHoldsRun;  // Start took m_bRun; End gives it back
};

class CAITaskFlee : public CAITask {
public:
    ~CAITaskFlee() override;
    int Start(CAIBase* pAI, const void* pParams) override;
    void Update() override;
    int IsDone() override { return m_bDone; }
    int Succeeded() override { return m_bSucceeded; }
    int32_t GetType() override { return AITASK_FLEE; }
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;

    CAITimer m_Timer;  // stored; the flee itself does not use it
};

class CAITaskMoveToObject : public CAITask {
public:
    ~CAITaskMoveToObject() override;
    int Start(CAIBase* pAI, const void* pParams) override;
    void Update() override;
    int IsDone() override { return m_bDone; }
    int Succeeded() override { return m_bSucceeded; }
    int32_t GetType() override { return AITASK_MOVETOOBJECT; }
};

class CAITaskMoveToPoint : public CAITask {
public:
    ~CAITaskMoveToPoint() override;
    // Record: Vector* destination.
    int Start(CAIBase* pAI, const void* pParams) override;
    void Update() override;
    int IsDone() override { return m_bDone; }
    int Succeeded() override { return m_bSucceeded; }
    int32_t GetType() override { return AITASK_MOVETOPOINT; }
};

class CAITaskFollowPath : public CAITask {
public:
    CAITaskFollowPath();
    ~CAITaskFollowPath() override;
    int Start(CAIBase* pAI, const void* pParams) override;
    // Gives the character its walk and run speeds back.
    void End() override;
    void Update() override;
    int IsDone() override { return m_bDone; }
    int Succeeded() override { return m_bSucceeded; }
    // Starts again over the nodes not yet reached.
    int Resume() override;
    int32_t GetType() override { return AITASK_FOLLOWPATH; }
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    // -> false for a node count beyond the record or beyond kAIMaxSavedRoute.
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;

    CPathNodeList m_Nodes;  // nodes still to walk; the first is the last reached for a patrol
    int32_t m_bMoveNext;
    CAITimer m_PauseTimer;  // stored; nothing starts it, so a retry follows at once
    int32_t m_bPausing;
    int32_t m_bLock;
};

class CAITaskFaceDirection : public CAITask {
public:
    ~CAITaskFaceDirection() override;
    // Record: Vector* direction.
    int Start(CAIBase* pAI, const void* pParams) override;
    void Update() override;
    int IsDone() override { return m_bDone; }
    int Succeeded() override { return m_bSucceeded; }
    int32_t GetType() override { return AITASK_FACEDIRECTION; }
};

// The turning step other tasks embed (not made by id): turns toward the
// target for at most 1.0 s.
class CAITaskFaceTarget : public CAITask {
public:
    ~CAITaskFaceTarget() override;
    int Start(CAIBase* pAI, const void* pParams) override;
    void Update() override;
    int IsDone() override { return m_bDone; }
    int Succeeded() override { return m_bSucceeded; }
    // Its own block only (guard, timer, guard); the owning tasks write it.
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;

    CAITimer m_Timer;
};

class CAITaskCircle : public CAITask {
public:
    ~CAITaskCircle() override;
    int Start(CAIBase* pAI, const void* pParams) override;
    void Update() override;
    int IsDone() override { return m_bDone; }
    int Succeeded() override { return m_bSucceeded; }
    int32_t GetType() override { return AITASK_CIRCLE; }
};

class CAITaskFeint : public CAITask {
public:
    ~CAITaskFeint() override;
    // Record: AITaskFeintParams.
    int Start(CAIBase* pAI, const void* pParams) override;
    void Update() override;
    int IsDone() override { return m_bDone; }
    int Succeeded() override { return m_bSucceeded; }
    int32_t GetType() override { return AITASK_FEINT; }
};

class CAITaskDodge : public CAITaskFeint {
public:
    CAITaskDodge();
    ~CAITaskDodge() override;
    int Start(CAIBase* pAI, const void* pParams) override;
    void End() override;
    int32_t GetType() override { return AITASK_DODGE; }
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;

    int32_t m_bOldRun;

private:
    int32_t m_bHoldsRun;  // Start took m_bRun; End gives it back
};
