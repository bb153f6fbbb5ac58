#pragma once
// CAITask: one action an AI character carries out over several frames
// (walking somewhere, playing an animation, firing a burst). Characters start
// tasks by id through CAIBase::StartTask; CAIBase::CreateTask turns the id
// into an object through the task table below, whose entries the task
// families fill (an empty entry makes nothing).
//
// The contract every task keeps:
// - Start stores the character and returns 1, or 0 when its preconditions
//   fail (leaving the character as it found it);
// - a task never deletes itself: it sets its flags, and whoever watches it
//   starts the next task;
// - End marks it done, clears the character's task lock and detaches it;
// - a task that starts another task (through its character's StartTask) has
//   thereby been ended and detached: it touches nothing of its character
//   after that call.
#include "AI/AIState.h"

#include <engine/EngineTypes.h>

#include <cstdint>

enum AITaskId : int32_t {
    AITASK_NONE = 0,
    AITASK_IDLE = 1,
    AITASK_CHASE = 2,
    AITASK_FLEE = 3,
    AITASK_MOVETOOBJECT = 4,
    AITASK_MOVETOPOINT = 5,
    AITASK_TALK = 6,
    AITASK_PLAYANIMATION = 7,
    AITASK_PLAYDIALOGUE = 8,
    AITASK_FACEDIRECTION = 9,
    AITASK_DEATH = 10,
    AITASK_DEAD = 11,
    AITASK_FOLLOWPATH = 12,
    AITASK_PAIN = 13,
    AITASK_BESUMMONED = 14,
    AITASK_FIREWEAPON = 15,
    AITASK_MELEE = 16,
    AITASK_WARNING = 17,
    AITASK_TAUNT = 18,
    AITASK_CIRCLE = 19,
    AITASK_FEINT = 20,
    AITASK_DODGE = 21,
    AITASK_CAST = 22,
    AITASK_TAKENHOSTAGE = 23,
    AITASK_HOLSTERWEAPON = 24,
    AITASK_PULLWEAPON = 25,
    AITASK_POUNCE = 26,
    AITASK_CHARGE = 27,
    AITASK_GRAPPLE = 28,
    AITASK_COUNT = 29
};

// Start records of the tasks this family's users pass around.
struct AITaskFeintParams {  // AITASK_FEINT
    float fSide;            // signed side-step distance
    Vector vCentre;
};

class CAITask : public CAIState {
public:
    CAITask();
    // Ends the task first, then leaves it detached.
    ~CAITask() override;

    int Start(CAIBase* pAI, const void* pParams) override;
    void End() override;
    int IsDone() override;
    int Succeeded() override;
    // Restarts a task after an interruption -> 1 when it resumed; this one
    // marks itself done and refuses.
    virtual int Resume();
    virtual int32_t GetType();
    // Stored form: the state's (id, owner), then the done, succeeded and
    // forced flags as three bytes. Load -> false when the state part is
    // refused.
    virtual bool Save(MessageHandle hWrite, uint32_t dwFlags);
    virtual bool Load(MessageHandle hRead, uint32_t dwFlags);

    int32_t m_bDone;
    int32_t m_bSucceeded;
    int32_t m_bForced;
};

// Makes a new task of one id (pooled memory) -> null when no memory is left.
using AITaskFactory = CAITask* (*)();
// The task table by id, 0 to 28; entry 0 makes the base task.
extern AITaskFactory g_AITaskFactories[AITASK_COUNT];
// The task of an id from the table -> null for an id outside the table, an
// empty entry or no memory.
CAITask* CreateTaskById(int32_t nId);
