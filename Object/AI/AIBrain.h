#pragma once
// CAIBrain: the decision maker of an AI character. It holds the character's
// mood (its standing attitude) and runs as a state machine that the
// character's Think drives once per think period: Update keeps the target
// and hints current, UpdateState runs the brain state's handler, PostUpdate
// keeps a task running. The brain acts only by starting tasks and watching
// them end.
//
// Brain states 1-10 are the ten moods' decision loops; 11-27 are short
// combat states that start one task and go back to the mood when it ends
// (AIBrainCombat.cpp, with the cover search and the reactions to incoming
// talents). Character brains derive from this class and number their own
// states from 29 on; an empty entry of their map runs this class's handler.
#include "AI/AIState.h"
#include "Framework/AITimer.h"
#include "Framework/BaseState.h"
#include "Framework/ILink.h"

#include <engine/EngineTypes.h>

#include <cstdint>

class CActor;
class CSpellInst;
class CSpellDef;

enum AIMood : int32_t {
    AIMOOD_AGGRESSIVE = 0,
    AIMOOD_TACTICAL = 1,
    AIMOOD_HOLD = 2,
    AIMOOD_PANIC = 3,
    AIMOOD_AGGRESSIVE_WALK = 4,
    AIMOOD_IDLE = 5,
    AIMOOD_NONE = 6,
    AIMOOD_WANDER = 7,
    AIMOOD_FOLLOW = 8,
    AIMOOD_PATROL = 9,
};
constexpr int32_t AIMOOD_COUNT = 10;

enum AIBrainState : int32_t {
    BRAINSTATE_AGGRESSIVE = 1,
    BRAINSTATE_TACTICAL = 2,
    BRAINSTATE_HOLD = 3,
    BRAINSTATE_PANIC = 4,
    BRAINSTATE_AGGRESSIVE_WALK = 5,
    BRAINSTATE_IDLE = 6,
    BRAINSTATE_NONE = 7,
    BRAINSTATE_WANDER = 8,
    BRAINSTATE_FOLLOW = 9,
    BRAINSTATE_PATROL = 10,
    BRAINSTATE_WARNING = 11,
    BRAINSTATE_ADVANCE = 12,
    BRAINSTATE_ATTACK = 13,
    BRAINSTATE_FIRE = 14,
    BRAINSTATE_DODGE = 15,
    BRAINSTATE_FALLBACK = 16,
    BRAINSTATE_CIRCLE = 17,
    BRAINSTATE_CHASE = 18,
    BRAINSTATE_CLOSEIN = 19,
    BRAINSTATE_FEINT = 20,
    BRAINSTATE_FLEE = 21,
    BRAINSTATE_TAKECOVER = 22,
    BRAINSTATE_TAUNT = 23,
    BRAINSTATE_PAIN = 24,
    BRAINSTATE_KNOCKBACK = 25,
    BRAINSTATE_WATCH = 26,
    BRAINSTATE_HOSTAGE = 27,
    // The brain state after construction (no handler).
    BRAINSTATE_INITIAL = 28,
};
constexpr uint16_t kNoPathNode = 0xFFFF;
// The most reaction profiles ranked for one incoming talent.
constexpr int kMaxRankedProfiles = 50;

class CAIBrain : public CAIState {
    DECLARE_STATE_MAP(CAIBrain, CAIState)

public:
    CAIBrain();
    // Releases the held cover node and the counter-talent link.
    ~CAIBrain() override;

    // ---- Frame ---------------------------------------------------------------
    // Revenge on the last attacker, the target check, the pending hint.
    void Update() override;
    // Keeps a task running: an idle task when none runs or waits.
    void PostUpdate() override;
    // Attaches, then the idle mood, else mood None.
    int Start(CAIBase* pAI, const void* pParams) override;

    // ---- Moods -------------------------------------------------------------------
    // Stores the mood, then runs its Begin -> its result; 0 outside 0-9.
    virtual int SetMood(int32_t nMood);
    // The reaction of the current mood -> 0 outside 0-9.
    int ReactInMood();
    virtual int BeginMoodAggressive();
    virtual int BeginMoodTactical();
    virtual int BeginMoodHold();
    virtual int BeginMoodPanic();
    virtual int BeginMoodAggressiveWalk();
    virtual int BeginMoodIdle();
    virtual int BeginMoodNone();
    virtual int BeginMoodWander();
    virtual int BeginMoodFollow();
    virtual int BeginMoodPatrol();

    // ---- Combat states (AIBrainCombat.cpp) ---------------------------------------
    virtual int BeginWarning();
    virtual int BeginAdvance();
    virtual int BeginAttack();
    virtual int BeginFireWeapon();
    virtual int BeginFallBack();
    virtual int BeginCircle();
    virtual int BeginChase();
    virtual int BeginCloseIn();
    virtual int BeginTaunt();
    virtual int BeginFeint();
    virtual int BeginFlee();
    virtual int BeginDodge(ObjHandle hFrom);
    // With bTowardTarget only nodes toward the target qualify.
    virtual int BeginTakeCover(int bTowardTarget);
    virtual int BeginPain();
    // A push: the pain task, friction, and the pushes the engine delivered
    // this frame (GetVector13C, read into *pVelocity, in thousandths) as
    // velocity -> 0 when the pain task cannot start.
    virtual int BeginKnockBack(Vector* pVelocity);
    virtual int BeginWatch();
    virtual int BeginHostage();

    // ---- Stored form -------------------------------------------------------------
    virtual bool Save(MessageHandle hWrite, uint32_t dwFlags);
    // -> false when the state part is refused (a state id the brain does
    // not know).
    virtual bool Load(MessageHandle hRead, uint32_t dwFlags);

    // ---- Perception and reactions ------------------------------------------------
    virtual void FireHint();
    virtual int ReactToTalents();
    virtual int ReactToTalent(CSpellInst* pInstance);
    // Takes the object as target at the visibility, then warns it.
    virtual int SpotTarget(const CILink& link, int nVisibility);
    virtual int React();
    virtual int Perceive();
    virtual int ReactMoodAggressive();
    virtual int ReactMoodTactical();
    virtual int ReactMoodHold() { return Perceive(); }
    virtual int ReactMoodPanic() { return 0; }
    virtual int ReactMoodAggressiveWalk() { return 0; }
    virtual int ReactMoodIdle();
    virtual int ReactMoodNone() { return 0; }
    virtual int ReactMoodWander() { return ReactMoodAggressive(); }
    virtual int ReactMoodFollow() { return Perceive(); }
    virtual int ReactMoodPatrol() { return Perceive(); }

    // ---- Shared operations -------------------------------------------------------
    void StartHint(int32_t n);
    void KillHint();
    // The next Update re-checks the target.
    void ResetTargetCheck() { m_nTargetCheckFrame = 0; }
    void ResetTauntTimer();
    void ResetAttackTimer();
    void ResetAdvanceTimer();
    void ResetCircleTimer();
    void ChooseAttackModeForTarget();
    void MarkCoverNode(uint16_t nNode);
    void ReleaseCoverNode();
    void StartPatrolPath();
    // The patrol's walk: the route started or resumed, again from its start
    // when it was walked, the last reached node noted, the mood entered
    // again when the route ran out.
    void FollowPatrolRoute();

    // ---- Update handlers (the state map) -----------------------------------------
    void UpdateAggressive();
    void UpdateTactical();
    void UpdateHold();
    void UpdatePanic();
    void UpdateIdle();
    void UpdateNone() {}
    void UpdateWander();
    void UpdateFollow();
    void UpdatePatrol();
    void UpdateWarning();
    void UpdateAdvance();
    void UpdateAttack();
    void UpdateFire();
    void UpdateDodge();
    void UpdateFallBack();
    void UpdateCircle();
    void UpdateChase();
    void UpdateCloseIn();
    void UpdateFeint();
    void UpdateFlee();
    void UpdateTakeCover();
    void ReenterMood();
    void UpdatePain();
    void UpdateKnockBack();
    void UpdateWatch();
    void UpdateHostage();
    void ExitIdle() { m_bIdleFlag = 0; }
    void ExitKnockBack();

    // ---- Members, in order ---------------------------------------------------------
    int32_t m_nMood;
    CAITimer m_MercyTimer;
    CAITimer m_StateTimer;
    CAITimer m_AttackTimer;
    CAITimer m_TauntTimer;
    int32_t m_bCircleSide;
    CAITimer m_CircleTimer;
    CAITimer m_AdvanceTimer;
    int32_t m_nAttackCount;
    float m_fReserved;
    uint16_t m_nCoverNode;
    uint8_t m_bIdleFlag;
    CAITimer m_WanderTimer;
    uint8_t m_bWanderPause;
    CAITimer m_IdleSoundTimer;
    CAITimer m_AggressiveTauntTimer;
    uint8_t m_bMoodFlag;
    Rotation m_rWanderHeading;
    float m_fMinWanderRange;
    float m_fMaxWanderRange;
    float m_fMaxWanderArc;
    float m_fWanderTime;
    CAITimer m_ShieldTimer;
    CAITimer m_HealTimer;
    uint16_t m_nPatrolNode;
    int32_t m_nTargetCheckFrame;
    CILink m_CounterTalent;
    CAITimer m_HintTimer;
    int32_t m_nHint;
    uint8_t m_bHintFired;
    CAITimer m_FallBackTimer;
    int32_t m_bFallBackWindow;

protected:
    // The mood lock refuses a mood other than the current one.
    bool MoodLocked(int32_t nMood) const;
    // ExitState, then the mood's brain state and the mood -> 1.
    int EnterMood(int32_t nMood, int32_t nState);
    // A mood whose only step sets the run flag (nRun; -1 leaves it).
    int BeginPlainMood(int32_t nMood, int32_t nState, int32_t nRun);
    // ExitState, then the state -> 1.
    int EnterState(int32_t nState);
    // Back to the mood (SetMood with the current mood).
    void BackToMood() { SetMood(m_nMood); }
    // The self-heal cast of the aggressive and tactical reactions -> 1 when
    // its task started.
    int TrySelfHeal();
    // The visible actor target, or null.
    CActor* VisibleTarget() const;
    // The actor target, or null (visible or not).
    CActor* TargetActor() const;
    // An idle sound (idle and wander moods).
    void PlayIdleSound(bool bKeepHandle);
    // The aggressive taunt: once its timer has run out, a draw above
    // "TauntChance" plays a "taunt" sound; a played sound restarts the timer
    // with "NextTauntTime", and with bRestartWithoutSound so does a won draw
    // whose set has no sound.
    void TauntSound(bool bRestartWithoutSound = false);
    // The fist or melee mode below the fist range (hold and patrol).
    void CloseRangeMode();
};

// Draws r = rand / 32767 from the module's 15-bit generator.
float BrainDraw();
// Seconds left on a timer, 0 once it is done.
float TimerSecondsLeft(const CAITimer& timer);
// The objects of the character's incoming-talent list, in list order, into
// pOut (at most nMax) -> how many.
int IncomingTalentHandles(const CAIBase& ai, ObjHandle* pOut, int nMax);
// Edge distance between two objects: centre distance less the horizontal
// radius of each box.
float EdgeDistance(ObjHandle hA, ObjHandle hB);
