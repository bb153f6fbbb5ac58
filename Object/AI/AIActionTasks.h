#pragma once
// The tasks in which a character mostly stands and acts: idling, talking,
// playing an animation, holding a dialogue with the player, dying and lying
// dead, flinching, appearing when summoned, warning and taunting the player,
// being taken hostage, and putting away or drawing its weapon. They play
// animations through CAIBase::SetAnimation and end when the animation has
// finished, when a sound has finished, or on a timer. A task whose End
// gives back a character word gives back only what its own Start took.
#include "AI/AIBaseTasks.h"
#include "Framework/AITimer.h"

#include <engine/EngineTypes.h>
#include <mfc/CString.h>

#include <cstdint>

class CAIBase;

// Start records.
struct AITaskTalkParams {  // AITASK_TALK
    const char* sDialogue;
    const char* sSecond;  // the speaker text, or null
};
struct AITaskPlayAnimationParams {  // AITASK_PLAYANIMATION
    const char* sAnim;
    int32_t bLoop;
};
struct AITaskPlayDialogueParams {  // AITASK_PLAYDIALOGUE
    int32_t nDialogue;
    int32_t nDialogueFlag;
    const char* sAnim;  // the talk animation
    int32_t bFace;
};
struct AITaskDeathParams {  // AITASK_DEATH
    const char* sDeathFx;
    int32_t bUseFx;
};

// How long the dead body lies before it goes.
constexpr float kDeadBodySeconds = 10.0f;

class CAITaskIdle : public CAITask {
public:
    ~CAITaskIdle() override;
    int Start(CAIBase* pAI, const void* pParams) override;
    int IsDone() override { return 0; }
    int Succeeded() override { return 1; }
    int32_t GetType() override { return AITASK_IDLE; }
};

class CAITaskTalk : public CAITask {
public:
    ~CAITaskTalk() override;
    int Start(CAIBase* pAI, const void* pParams) override;
    void Update() override;
    int IsDone() override { return m_bDone; }
    int Succeeded() override { return m_bSucceeded; }
    int32_t GetType() override { return AITASK_TALK; }
};

class CAITaskPlayAnimation : public CAITask {
public:
    CAITaskPlayAnimation();
    ~CAITaskPlayAnimation() override;
    int Start(CAIBase* pAI, const void* pParams) override;
    int Resume() override;
    void Update() override;
    int IsDone() override { return m_bDone; }
    int Succeeded() override { return m_bSucceeded; }
    int32_t GetType() override { return AITASK_PLAYANIMATION; }
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;

    CString m_sAnim;
    int32_t m_bLoop;
};

class CAITaskPlayDialogue : public CAITask {
    DECLARE_STATE_MAP(CAITaskPlayDialogue, CAITask)

public:
    enum : int32_t { DIALOGUESTATE_TURN = 1, DIALOGUESTATE_TALK = 2, DIALOGUESTATE_TURNBACK = 3 };

    CAITaskPlayDialogue();
    ~CAITaskPlayDialogue() override;
    int Start(CAIBase* pAI, const void* pParams) override;
    int Resume() override;
    int IsDone() override { return m_bDone; }
    int Succeeded() override { return m_bSucceeded; }
    int32_t GetType() override { return AITASK_PLAYDIALOGUE; }
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;

    CString m_sAnim;
    int32_t m_nDialogue;
    int32_t m_nDialogueFlag;
    CAITimer m_Timer;
    int32_t m_bFace;
    int32_t m_bTurned;
    Vector m_vOldFacing;
    Vector m_vPlayerPos;
    uint8_t m_bHaveOldFacing;

private:
    int TurnToPlayer();
    int Talk();
    int TurnBack();
    void Turning();
    void Talking();
    void TurningBack();
};

class CAITaskDeath : public CAITask {
public:
    ~CAITaskDeath() override;
    int Start(CAIBase* pAI, const void* pParams) override;
    void Update() override;
    int IsDone() override { return 0; }
    int Succeeded() override { return 1; }
    int32_t GetType() override { return AITASK_DEATH; }
};

class CAITaskDead : public CAITask {
public:
    ~CAITaskDead() override;
    int Start(CAIBase* pAI, const void* pParams) override;
    void Update() override;
    int IsDone() override { return 0; }
    int Succeeded() override { return 1; }
    int32_t GetType() override { return AITASK_DEAD; }
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;

    CAITimer m_Timer;
};

class CAITaskPain : public CAITask {
public:
    ~CAITaskPain() override;
    int Start(CAIBase* pAI, const void* pParams) override;
    void Update() override;
    int IsDone() override { return m_bDone; }
    int Succeeded() override { return m_bSucceeded; }
    int32_t GetType() override { return AITASK_PAIN; }
};

class CAITaskBeSummoned : public CAITask {
public:
    CAITaskBeSummoned();
    ~CAITaskBeSummoned() override;
    // Record: const char** effect name, or null.
    int Start(CAIBase* pAI, const void* pParams) override;
    void End() override;
    void Update() override;
    int IsDone() override { return m_bDone; }
    int Succeeded() override { return m_bSucceeded; }
    int32_t GetType() override { return AITASK_BESUMMONED; }
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;

    int32_t m_nSummonAnim;
    int32_t m_bOldInvulnerable;

private:
    int32_t m_bHoldsInvulnerable;  // Start made the character invulnerable
};

class CAITaskWarning : public CAITask {
public:
    ~CAITaskWarning() override;
    int Start(CAIBase* pAI, const void* pParams) override;
    void Update() override;
    int IsDone() override { return m_bDone; }
    int Succeeded() override { return 1; }
    int32_t GetType() override { return AITASK_WARNING; }
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;

    CAITimer m_Timer;
};

class CAITaskTaunt : public CAITask {
public:
    ~CAITaskTaunt() override;
    int Start(CAIBase* pAI, const void* pParams) override;
    void Update() override;
    int IsDone() override { return m_bDone; }
    int Succeeded() override { return m_bSucceeded; }
    int32_t GetType() override { return AITASK_TAUNT; }
};

class CAITaskTakenHostage : public CAITask {
public:
    CAITaskTakenHostage();
    ~CAITaskTakenHostage() override;
    // Record: int* bRun, or null to run.
    int Start(CAIBase* pAI, const void* pParams) override;
    void End() override;
    void Update() override;
    int IsDone() override { return m_bDone; }
    int Succeeded() override { return 0; }
    int32_t GetType() override { return AITASK_TAKENHOSTAGE; }
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;

    int32_t m_bOldRun;

private:
    int32_t m_bHoldsRun;  // Start took m_bRun; End gives it back
};

class CAITaskHolsterWeapon : public CAITask {
public:
    ~CAITaskHolsterWeapon() override;
    int Start(CAIBase* pAI, const void* pParams) override;
    void Update() override;
    int32_t GetType() override { return AITASK_HOLSTERWEAPON; }
};

class CAITaskPullWeapon : public CAITask {
public:
    ~CAITaskPullWeapon() override;
    // Record: uint8_t* weapon type.
    int Start(CAIBase* pAI, const void* pParams) override;
    void Update() override;
    int32_t GetType() override { return AITASK_PULLWEAPON; }
};

// A task whose Start succeeded runs: its character's thinking locked (or
// not), both flags cleared -> 1.
int AITaskRunning(CAITask* pTask, int bLock);

// Whether the character's current animation has finished (not while an
// animation it asked for this frame has yet to start).
bool AICharacterAnimationDone(const CAIBase* pAI);
