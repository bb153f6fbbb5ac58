// The brain: moods and the mood lock, the start rule, a character brain's
// own map, the per-think target bookkeeping and hints, React and PostUpdate,
// the mood updates with their draws fixed, and the stored form.
#include "AI/AIMoveTasks.h"
#include "AI/tests/BrainTestWorld.h"

#include "Framework/SaveGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace braintest {
namespace {

struct MoodRow {
    int32_t nMood;
    int32_t nState;
    int32_t nRun;  // the run flag after the mood began; -1 unchanged
};

TEST_F(BrainWorld, EachMoodEntersItsStateWithItsSteps)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    BrainAI* pAI = SpawnBrain("Calm");
    ASSERT_NE(pAI, nullptr);
    CAIBrain* pBrain = pAI->m_pBrain;
    ASSERT_NE(pBrain, nullptr);
    EXPECT_EQ(pBrain->m_nMood, AIMOOD_AGGRESSIVE) << "the character sets mood 0 after the start";

    const MoodRow kRows[] = {
        {AIMOOD_AGGRESSIVE, BRAINSTATE_AGGRESSIVE, 1},
        {AIMOOD_TACTICAL, BRAINSTATE_TACTICAL, 1},
        {AIMOOD_HOLD, BRAINSTATE_HOLD, -1},
        {AIMOOD_PANIC, BRAINSTATE_PANIC, -1},
        {AIMOOD_AGGRESSIVE_WALK, BRAINSTATE_AGGRESSIVE_WALK, -1},
        {AIMOOD_IDLE, BRAINSTATE_IDLE, 0},
        {AIMOOD_NONE, BRAINSTATE_NONE, -1},
        {AIMOOD_WANDER, BRAINSTATE_WANDER, 0},
        {AIMOOD_FOLLOW, BRAINSTATE_FOLLOW, 1},
        {AIMOOD_PATROL, BRAINSTATE_PATROL, 1},
    };
    for (const MoodRow& row : kRows) {
        SCOPED_TRACE(row.nMood);
        // Leaving the attack state resets the attack timer (its exit handler).
        pBrain->m_nState = BRAINSTATE_ATTACK;
        pBrain->m_AttackTimer = CAITimer();
        pBrain->m_bIdleFlag = 1;
        pAI->m_bRun = 7;
        pAI->m_bNoRetreat = 0;
        Trace().clear();
        EXPECT_EQ(pBrain->SetMood(row.nMood), 1);
        EXPECT_EQ(pBrain->m_nMood, row.nMood);
        EXPECT_EQ(pBrain->m_nState, row.nState);
        EXPECT_EQ(pAI->m_bRun, row.nRun < 0 ? 7 : row.nRun);
        EXPECT_FALSE(pBrain->m_AttackTimer.IsDone()) << "the old state's exit ran";
        EXPECT_EQ(Started(AITASK_IDLE), row.nMood == AIMOOD_IDLE);
        EXPECT_EQ(pAI->m_bNoRetreat, row.nMood == AIMOOD_PATROL ? 1 : 0);
        if (row.nMood == AIMOOD_IDLE) {
            EXPECT_EQ(pBrain->m_bIdleFlag, 0);
        }
        if (row.nMood == AIMOOD_WANDER) {
            EXPECT_FLOAT_EQ(pBrain->m_fWanderTime, 2.0f);
            EXPECT_FLOAT_EQ(pBrain->m_fMinWanderRange, 250.0f);
            EXPECT_FLOAT_EQ(pBrain->m_fMaxWanderRange, 1000.0f);
            EXPECT_NEAR(pBrain->m_fMaxWanderArc, 45.0f * 3.14159265f / 180.0f, 1e-5f);
            EXPECT_FLOAT_EQ(pBrain->m_rWanderHeading.w, 1.0f);
            EXPECT_EQ(pBrain->m_bWanderPause, 1);
            EXPECT_FALSE(pBrain->m_WanderTimer.IsDone());
        }
    }

    // The idle mood again with an idle task running starts none.
    pBrain->SetMood(AIMOOD_IDLE);
    pAI->CommitTask();
    Trace().clear();
    EXPECT_EQ(pBrain->SetMood(AIMOOD_IDLE), 1);
    EXPECT_FALSE(Started(AITASK_IDLE));

    // Leaving state 6 clears the idle flag.
    pBrain->m_bIdleFlag = 1;
    pBrain->SetMood(AIMOOD_HOLD);
    EXPECT_EQ(pBrain->m_bIdleFlag, 0);

    // The mood lock refuses the brain's own Begin of another mood, never
    // SetMood, and not the current mood.
    pAI->m_bMoodLock = 1;
    EXPECT_EQ(pBrain->BeginMoodAggressive(), 0);
    EXPECT_EQ(pBrain->m_nState, BRAINSTATE_HOLD);
    EXPECT_EQ(pBrain->BeginMoodHold(), 1);
    EXPECT_EQ(pBrain->SetMood(AIMOOD_AGGRESSIVE), 1);
    EXPECT_EQ(pBrain->m_nState, BRAINSTATE_AGGRESSIVE);
    pAI->m_bMoodLock = 0;

    // A mood outside 0-9 is stored and refused; nothing reacts in it.
    pBrain->m_nTargetCheckFrame = 5;
    EXPECT_EQ(pBrain->SetMood(12), 0);
    EXPECT_EQ(pBrain->m_nMood, 12);
    EXPECT_EQ(pBrain->m_nTargetCheckFrame, 0) << "a change re-checks the target";
    EXPECT_EQ(pBrain->ReactInMood(), 0);
    pBrain->m_nTargetCheckFrame = 5;
    pBrain->SetMood(12);
    EXPECT_EQ(pBrain->m_nTargetCheckFrame, 5) << "the same mood keeps the check";
}

TEST_F(BrainWorld, StartEntersIdleElseNoneAndOwnMapsFallBack)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    BrainAI* pAI = SpawnBrain("Calm");
    ASSERT_NE(pAI, nullptr);

    auto* pBrain = new CAIBrain();
    EXPECT_EQ(pBrain->m_nState, BRAINSTATE_INITIAL);
    EXPECT_EQ(pBrain->m_nMood, AIMOOD_NONE);
    EXPECT_EQ(pBrain->m_nCoverNode, kNoPathNode);
    EXPECT_EQ(pBrain->m_nPatrolNode, kNoPathNode);
    EXPECT_EQ(pBrain->m_nHint, -1);
    EXPECT_TRUE(pBrain->IsKnownState(28));
    EXPECT_FALSE(pBrain->IsKnownState(29));
    EXPECT_EQ(pBrain->Start(pAI, nullptr), 1);
    EXPECT_EQ(pBrain->m_nState, BRAINSTATE_IDLE);
    delete pBrain;

    // The lock refuses the idle mood from mood None: the brain falls back.
    pAI->m_bMoodLock = 1;
    pBrain = new CAIBrain();
    EXPECT_EQ(pBrain->Start(pAI, nullptr), 1);
    EXPECT_EQ(pBrain->m_nState, BRAINSTATE_NONE);
    EXPECT_EQ(pBrain->m_nMood, AIMOOD_NONE);
    delete pBrain;
    pAI->m_bMoodLock = 0;

    // A character brain runs its own state and CAIBrain's for the others.
    BrainAI::s_bOwnBrain = true;
    BrainAI* pOwn = SpawnBrain("Calm", Vector{200.0f, 40.0f, 300.0f});
    ASSERT_NE(pOwn, nullptr);
    auto* pOwnBrain = dynamic_cast<OwnBrain*>(pOwn->m_pBrain);
    ASSERT_NE(pOwnBrain, nullptr);
    pOwnBrain->m_nState = 29;
    pOwnBrain->UpdateState();
    EXPECT_EQ(pOwnBrain->m_nOwnRuns, 1);
    EXPECT_TRUE(pOwnBrain->IsKnownState(29));
    pOwnBrain->m_nMood = AIMOOD_NONE;
    pOwnBrain->m_nState = BRAINSTATE_KNOCKBACK;  // standing still: back to the mood
    pOwnBrain->UpdateState();
    EXPECT_EQ(pOwnBrain->m_nState, BRAINSTATE_NONE);
    EXPECT_EQ(pOwnBrain->m_nOwnRuns, 1);
}

struct AttackerRow {
    const char* sName;
    int32_t nAlignment;
    bool bSummoned;
    bool bEnemy;  // made an enemy of the character
    bool bDead;
    bool bForgiven;
    bool bTaken;
};

TEST_F(BrainWorld, RevengeOnTheLastAttacker)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    const AttackerRow kRows[] = {
        {"friendly", ALIGNMENT_EVIL, false, true, false, true, false},
        {"summoned friend", ALIGNMENT_EVIL, true, true, false, false, true},
        {"dead enemy", ALIGNMENT_GOOD, false, true, true, false, false},
        {"enemy", ALIGNMENT_GOOD, false, true, false, false, true},
    };
    float x = 0.0f;
    for (const AttackerRow& row : kRows) {
        SCOPED_TRACE(row.sName);
        BrainAI* pAI = SpawnBrain("Calm", Vector{x, 40.0f, 300.0f});
        BrainAI* pOther = SpawnBrain("Calm", Vector{x + 100.0f, 40.0f, 300.0f});
        x += 300.0f;
        ASSERT_TRUE(pAI && pOther);
        pAI->SetAlignment(ALIGNMENT_EVIL);
        pOther->SetAlignment(row.nAlignment);
        pOther->m_bSummoned = row.bSummoned ? 1 : 0;
        if (row.bEnemy)
            pAI->SetAlliance(pOther, -1);
        if (row.bDead)
            pOther->GetDamage().SetDead(true);
        pAI->m_Killer.Link(pAI->m_hObject, pOther->m_hObject);
        pAI->m_nTargetVisibility = TARGETVIS_NONE;
        pAI->m_pBrain->Update();
        EXPECT_EQ(pAI->m_Killer.m_hTarget == 0, row.bForgiven);
        EXPECT_EQ(pAI->m_hTarget.m_hTarget == pOther->m_hObject, row.bTaken);
        if (row.bTaken) {
            EXPECT_EQ(pAI->m_nTargetVisibility, TARGETVIS_FULL);
        }
    }
}

TEST_F(BrainWorld, TheTargetIsCheckedOnlyWhenItMoved)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    BrainAI* pAI = SpawnBrain("Calm");
    ASSERT_NE(pAI, nullptr);
    CAIBrain* pBrain = pAI->m_pBrain;
    pAI->SetTarget(pPlayer->m_hObject, 0);

    // Not moved since the last check: the visibility stays as it is.
    pAI->m_nTargetVisibility = TARGETVIS_SIDE;
    pBrain->m_nTargetCheckFrame = pPlayer->m_nLastMoveFrame;
    pBrain->Update();
    EXPECT_EQ(pAI->m_nTargetVisibility, TARGETVIS_SIDE);
    EXPECT_EQ(pBrain->m_nTargetCheckFrame, m_pShell->GetFrame());

    // Moved since: re-checked, the old grade kept as the previous one.
    pBrain->ResetTargetCheck();
    pAI->m_nPrevTargetVisibility = TARGETVIS_NONE;
    pBrain->Update();
    EXPECT_EQ(pAI->m_nPrevTargetVisibility, TARGETVIS_SIDE);
    EXPECT_EQ(pAI->m_nTargetVisibility, pAI->GetVisibility(pPlayer->m_hObject));

    // A target that died is dropped.
    BrainAI* pOther = SpawnBrain("Calm", Vector{300.0f, 40.0f, 300.0f});
    ASSERT_NE(pOther, nullptr);
    pAI->SetTarget(pOther->m_hObject, 0);
    pOther->GetDamage().SetDead(true);
    pOther->m_nLastMoveFrame = m_pShell->GetFrame();
    pBrain->ResetTargetCheck();
    pBrain->Update();
    EXPECT_EQ(pAI->m_hTarget.m_hTarget, 0u);
}

TEST_F(BrainWorld, HintsFireAfterTheirDelay)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    BrainAI* pAI = SpawnBrain("Hinter");
    ASSERT_NE(pAI, nullptr);
    CAIBrain* pBrain = pAI->m_pBrain;

    pBrain->StartHint(1);
    EXPECT_FLOAT_EQ(pBrain->m_HintTimer.m_fDuration, 2.0f);
    pBrain->Update();
    EXPECT_EQ(pBrain->m_nHint, 1);
    Run(static_cast<int>(2.1f / m_Engine.GetFrameSeconds()) + 2);
    pBrain->Update();
    EXPECT_EQ(pBrain->m_nHint, -1);
    EXPECT_EQ(pBrain->m_bHintFired, 1);

    // Without its HintDelay the hint waits 30 s.
    pBrain->m_bHintFired = 0;
    pBrain->StartHint(2);
    EXPECT_FLOAT_EQ(pBrain->m_HintTimer.m_fDuration, 30.0f);
    // A killed hint never fires.
    pBrain->KillHint();
    pBrain->Update();
    EXPECT_EQ(pBrain->m_nHint, -1);
    EXPECT_EQ(pBrain->m_bHintFired, 0);
    // A hint whose trigger object does not exist is dropped silently.
    pBrain->StartHint(3);
    Run(static_cast<int>(1.1f / m_Engine.GetFrameSeconds()) + 2);
    pBrain->Update();
    EXPECT_EQ(pBrain->m_nHint, -1);
    EXPECT_EQ(pBrain->m_bHintFired, 1);
}

TEST_F(BrainWorld, ReactReentersTheMoodAndPostUpdateKeepsATask)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    BrainAI* pAI = SpawnBrain("Calm");
    ASSERT_NE(pAI, nullptr);
    CAIBrain* pBrain = pAI->m_pBrain;
    pBrain->SetMood(AIMOOD_NONE);

    // No task: PostUpdate starts the idle task and clears the hit flag.
    pAI->StartTask(AITASK_NONE, nullptr, 1);
    pAI->CommitTask();
    delete pAI->m_pCurTask;
    pAI->m_pCurTask = nullptr;
    pAI->m_bWasHit = 1;
    Trace().clear();
    pBrain->PostUpdate();
    EXPECT_TRUE(Started(AITASK_IDLE));
    EXPECT_EQ(pAI->m_bWasHit, 0);
    pAI->EndNextTask();

    // A finished, detached task: React goes back to the mood.
    pBrain->m_nState = BRAINSTATE_CHASE;
    EXPECT_EQ(pBrain->React(), 1);
    EXPECT_EQ(pBrain->m_nState, BRAINSTATE_NONE);

    // A running task: pain only within 0.5 s of the hit.
    RecordingTask::s_bDone = 0;
    GiveTask(pAI, AITASK_IDLE);
    pAI->m_bWasHit = 1;
    pAI->m_HitTimer.Start(0.0f);
    Trace().clear();
    EXPECT_EQ(pBrain->React(), 1);
    EXPECT_TRUE(Started(AITASK_PAIN));
    EXPECT_EQ(pBrain->m_nState, BRAINSTATE_PAIN);
    pAI->CommitTask();

    pBrain->SetMood(AIMOOD_NONE);
    pAI->m_HitTimer.Start(0.0f);
    Run(static_cast<int>(0.6f / m_Engine.GetFrameSeconds()) + 1);
    pAI->m_bWasHit = 1;
    Trace().clear();
    EXPECT_EQ(pBrain->React(), 0);
    EXPECT_FALSE(Started(AITASK_PAIN));

    // A character that feels no pain.
    pAI->m_bCanFeelPain = 0;
    pAI->m_HitTimer.Start(0.0f);
    EXPECT_EQ(pBrain->React(), 0);
}

TEST_F(BrainWorld, AggressiveChasesAndAttacksInOneUpdate)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    BrainAI* pAI = SpawnBrain("Eager");
    ASSERT_NE(pAI, nullptr);
    CAIBrain* pBrain = pAI->m_pBrain;
    RecordingTask::s_bDone = 0;
    GiveTask(pAI, AITASK_IDLE);
    pBrain->SetMood(AIMOOD_AGGRESSIVE);
    pAI->SetTarget(pPlayer->m_hObject, 0);
    pAI->m_nTargetVisibility = TARGETVIS_FULL;
    pBrain->m_nTargetCheckFrame = 0x7FFFFFFF;
    HoldLooks(pAI);
    pBrain->m_nAttackCount = 99;
    Trace().clear();
    pBrain->UpdateState();
    EXPECT_TRUE(Started(AITASK_CHASE)) << "the target lies beyond the fist's range";
    // The attack is tried in the same update (its count drawn); its task
    // waits behind the chase's, so the chase goes on.
    EXPECT_EQ(pBrain->m_nAttackCount, 1);
    EXPECT_EQ(pBrain->m_nState, BRAINSTATE_CHASE);
}

TEST_F(BrainWorld, HealthExactlyHalfIsHealthyForAggressiveAndHurtForTactical)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    BrainAI* pAI = SpawnBrain("Eager");
    ASSERT_NE(pAI, nullptr);
    CAIBrain* pBrain = pAI->m_pBrain;
    HoldLooks(pAI);
    pAI->SetTarget(pPlayer->m_hObject, 0);
    pAI->m_nTargetVisibility = TARGETVIS_FULL;
    pAI->GetDamage().SetHealth(pAI->GetDamage().GetMaxHealth() * 0.5f, 0, false);

    // Aggressive: healthy, so no retreat to the tactical mood.
    pBrain->SetMood(AIMOOD_AGGRESSIVE);
    EXPECT_EQ(pBrain->ReactMoodAggressive(), 0);
    EXPECT_EQ(pBrain->m_nMood, AIMOOD_AGGRESSIVE);

    // Below half: FleeDamageChance 1.0 turns tactical (the draw below 0.5
    // that gates it comes from the seeded generator).
    pAI->GetDamage().SetHealth(pAI->GetDamage().GetMaxHealth() * 0.4f, 0, false);
    int nTactical = 0;
    for (int i = 0; i < 20 && nTactical == 0; ++i) {
        pBrain->SetMood(AIMOOD_AGGRESSIVE);
        nTactical = pBrain->ReactMoodAggressive();
    }
    EXPECT_EQ(nTactical, 1);
    EXPECT_EQ(pBrain->m_nMood, AIMOOD_TACTICAL);

    // Tactical at exactly half is hurt: FaceDamageChance is not drawn, so
    // it does not turn aggressive.
    pAI->GetDamage().SetHealth(pAI->GetDamage().GetMaxHealth() * 0.5f, 0, false);
    pBrain->SetMood(AIMOOD_TACTICAL);
    pAI->m_bWasHit = 0;
    EXPECT_EQ(pBrain->ReactMoodTactical(), 0);
    EXPECT_EQ(pBrain->m_nMood, AIMOOD_TACTICAL);
    // Above half it faces the damage.
    pAI->GetDamage().SetHealth(pAI->GetDamage().GetMaxHealth() * 0.6f, 0, false);
    EXPECT_EQ(pBrain->ReactMoodTactical(), 1);
    EXPECT_EQ(pBrain->m_nMood, AIMOOD_AGGRESSIVE);
}

TEST_F(BrainWorld, TacticalClosesInElseTurnsAggressive)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    BrainAI* pAI = SpawnBrain("Calm");
    ASSERT_NE(pAI, nullptr);
    CAIBrain* pBrain = pAI->m_pBrain;
    HoldLooks(pAI);
    RecordingTask::s_bDone = 0;
    GiveTask(pAI, AITASK_IDLE);
    pBrain->SetMood(AIMOOD_TACTICAL);
    pAI->SetTarget(pPlayer->m_hObject, 0);
    // Not fully visible and its last position in sight: close-in refused.
    pAI->m_nTargetVisibility = TARGETVIS_SIDE;
    pAI->m_vTargetPos = Vector{0.0f, 60.0f, 150.0f};
    Face(pAI, pAI->m_vTargetPos);
    ASSERT_TRUE(pAI->CanSeePoint(&pAI->m_vTargetPos));
    pBrain->m_nTargetCheckFrame = 0x7FFFFFFF;
    pBrain->UpdateState();
    EXPECT_EQ(pAI->m_hTarget.m_hTarget, 0u);
    EXPECT_EQ(pBrain->m_nMood, AIMOOD_AGGRESSIVE);
}

TEST_F(BrainWorld, PanicFleesAndPleadsForMercyEveryFiveToTenSeconds)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    BrainAI* pAI = SpawnBrain("Calm");
    ASSERT_NE(pAI, nullptr);
    CAIBrain* pBrain = pAI->m_pBrain;
    HoldLooks(pAI);
    pBrain->SetMood(AIMOOD_PANIC);
    pAI->SetTarget(pPlayer->m_hObject, 0);
    Trace().clear();
    pBrain->UpdateState();
    EXPECT_TRUE(Started(AITASK_FLEE));
    EXPECT_GE(pBrain->m_MercyTimer.m_fDuration, 5.0f);
    EXPECT_LE(pBrain->m_MercyTimer.m_fDuration, 10.0f);
    pAI->CommitTask();
    // Fleeing already: no new flee; the mercy timer runs.
    RecordingTask::s_bDone = 0;
    Trace().clear();
    const float fDuration = pBrain->m_MercyTimer.m_fDuration;
    pBrain->UpdateState();
    EXPECT_FALSE(Started(AITASK_FLEE));
    EXPECT_FLOAT_EQ(pBrain->m_MercyTimer.m_fDuration, fDuration);
}

TEST_F(BrainWorld, WanderPausesThenStepsAlongItsHeading)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    BrainAI* pAI = SpawnBrain("Calm");
    ASSERT_NE(pAI, nullptr);
    CAIBrain* pBrain = pAI->m_pBrain;
    HoldLooks(pAI);
    RecordingTask::s_bDone = 0;
    GiveTask(pAI, AITASK_IDLE);
    pBrain->SetMood(AIMOOD_WANDER);
    pBrain->m_WanderTimer.Start(0.0f);
    // Arrived with the pause pending: the pause starts.
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_bWanderPause, 0);
    EXPECT_FLOAT_EQ(pBrain->m_WanderTimer.m_fDuration, 2.0f);
    EXPECT_EQ(pAI->m_Movement.m_nState, MOVESTATE_STOPPED);
    // After the pause a step of 250-1000 units.
    pBrain->m_WanderTimer.Start(0.0f);
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_bWanderPause, 1);
    EXPECT_NE(pAI->m_Movement.m_nState, MOVESTATE_STOPPED) << "walking to the step's end";
    EXPECT_NE(pBrain->m_rWanderHeading.w, 1.0f) << "the heading turned from the identity";
}

TEST_F(BrainWorld, BrainStoredFormHoldsTheWanderValuesOnlyInTheWanderMood)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    BrainAI* pAI = SpawnBrain("Calm");
    ASSERT_NE(pAI, nullptr);
    CAIBrain* pBrain = pAI->m_pBrain;

    auto save = [&](CAIBrain* p) {
        MessageHandle h = 0;
        m_Engine.Utility()->NewMessage(&h, 4096);
        EXPECT_TRUE(p->Save(h, 0));
        return h;
    };
    pBrain->SetMood(AIMOOD_HOLD);
    pBrain->m_nAttackCount = 3;
    pBrain->m_fReserved = 1.5f;
    pBrain->m_nHint = 4;
    MessageHandle hHold = save(pBrain);
    const uint32_t nHold = m_Engine.GetMessageLength(hHold);
    pBrain->SetMood(AIMOOD_WANDER);
    MessageHandle hWander = save(pBrain);
    const uint32_t nWander = m_Engine.GetMessageLength(hWander);
    EXPECT_EQ(nWander - nHold, 16u + 16u) << "a rotation and four floats";

    // Layout: guard, state id, owner, mood byte.
    m_Engine.ResetReadPos(hHold);
    EXPECT_EQ(m_Engine.ReadWord(hHold), SAVE_GUARD_WORD);
    EXPECT_EQ(m_Engine.ReadDWord(hHold), static_cast<uint32_t>(BRAINSTATE_HOLD));
    EXPECT_EQ(m_Engine.ReadObject(hHold), pAI->m_hObject);
    EXPECT_EQ(m_Engine.ReadByte(hHold), AIMOOD_HOLD);

    for (MessageHandle h : {hHold, hWander}) {
        m_Engine.ResetReadPos(h);
        CAIBrain loaded;
        ASSERT_TRUE(loaded.Load(h, 0));
        EXPECT_EQ(loaded.m_pAI, pAI);
        EXPECT_EQ(loaded.m_nAttackCount, 3);
        EXPECT_FLOAT_EQ(loaded.m_fReserved, 1.5f);
        EXPECT_EQ(loaded.m_nHint, 4);
        EXPECT_EQ(m_Engine.GetMessageBytesLeft(h), 0u) << "everything read";
        if (h == hWander) {
            EXPECT_EQ(loaded.m_nMood, AIMOOD_WANDER);
            EXPECT_FLOAT_EQ(loaded.m_fMaxWanderRange, 1000.0f);
        }
        loaded.m_pAI = nullptr;
    }

    // A state id the brain does not know is refused.
    MessageHandle hBad = save(pBrain);
    m_Engine.ResetReadPos(hBad);
    m_Engine.ReadWord(hBad);
    m_Engine.WriteDWord(hBad, 200u);
    m_Engine.ResetReadPos(hBad);
    CAIBrain refused;
    EXPECT_FALSE(refused.Load(hBad, 0));
    EXPECT_EQ(refused.m_nState, BRAINSTATE_INITIAL);
    for (MessageHandle h : {hHold, hWander, hBad})
        m_Engine.ReleaseMessage(h);
}

}  // namespace
}  // namespace braintest

namespace braintest {
namespace {

TEST_F(BrainWorld, PatrolResumesFromTheLastReachedNodeElseWalksTheRouteTwice)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    BrainAI::s_RealTasks = {AITASK_FOLLOWPATH};
    BrainAI* pAI = SpawnBrain("Calm");
    ASSERT_NE(pAI, nullptr);
    CAIBrain* pBrain = pAI->m_pBrain;
    for (uint16_t n : {1, 2, 3})
        pAI->m_Path.AddTail(n);
    auto route = [&] {
        std::vector<uint16_t> out;
        const auto* pTask = dynamic_cast<const CAITaskFollowPath*>(pAI->m_pNextTask);
        if (pTask)
            out.assign(pTask->m_Nodes.begin(), pTask->m_Nodes.end());
        pAI->CommitTask();
        return out;
    };
    struct Row {
        uint16_t nPatrolNode;
        std::vector<uint16_t> route;
    };
    const Row kRows[] = {
        {kNoPathNode, {1, 2, 3, 1, 2, 3}},  // no node reached: the route twice
        {2, {2, 3}},                        // resumes from the last reached node
        {7, {1, 2, 3}},                     // a node not on the route: once
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.nPatrolNode);
        pBrain->m_nPatrolNode = row.nPatrolNode;
        pBrain->StartPatrolPath();
        EXPECT_EQ(route(), row.route);
    }

    // The patrol mood notes the first node still to walk and starts over
    // when the walk is done.
    pBrain->SetMood(AIMOOD_PATROL);
    EXPECT_EQ(pAI->m_bNoRetreat, 1);
    pBrain->m_nPatrolNode = kNoPathNode;
    pBrain->StartPatrolPath();
    pAI->CommitTask();
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nPatrolNode, 1);
    auto* pTask = dynamic_cast<CAITaskFollowPath*>(pAI->m_pCurTask);
    ASSERT_NE(pTask, nullptr);
    pTask->m_bDone = 1;
    pBrain->UpdateState();
    EXPECT_EQ(route(), (std::vector<uint16_t>{1, 2, 3}));
}

}  // namespace
}  // namespace braintest

namespace braintest {
namespace {

TEST_F(BrainWorld, HoldFollowAndTacticalUpdates)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    BrainAI* pAI = SpawnBrain("Eager");
    BrainAI* pLeader = SpawnBrain("Calm", Vector{600.0f, 40.0f, 300.0f}, kGruntPath, "Leader");
    ASSERT_TRUE(pAI && pLeader);
    CAIBrain* pBrain = pAI->m_pBrain;
    HoldLooks(pAI);
    RecordingTask::s_bDone = 0;
    auto ready = [&](int32_t nMood) {
        pBrain->SetMood(nMood);
        pAI->CommitTask();
        GiveTask(pAI, AITASK_IDLE);
        pAI->SetTarget(pPlayer->m_hObject, 0);
        pAI->m_nTargetVisibility = TARGETVIS_FULL;
        pAI->m_vTargetPos = Pos(pPlayer->m_hObject);
        pBrain->m_nTargetCheckFrame = 0x7FFFFFFF;
        pBrain->m_AttackTimer = CAITimer();
        Trace().clear();
    };

    // Hold: fists below FistMaxRange, the attack drawn (AttackChance 1).
    ready(AIMOOD_HOLD);
    pAI->m_fMinAttackRange = 0.0f;
    pBrain->UpdateState();
    EXPECT_FLOAT_EQ(pAI->m_fMinAttackRange, 10.0f);
    EXPECT_TRUE(Started(AITASK_MELEE));
    EXPECT_EQ(pBrain->m_nState, BRAINSTATE_ATTACK);

    // Follow: the leader farther than the follow distance: walk to it.
    ready(AIMOOD_FOLLOW);
    pAI->m_hFollowObject.Link(pAI->m_hObject, pLeader->m_hObject);
    pAI->m_fFollowDistance = 100.0f;
    pBrain->UpdateState();
    EXPECT_EQ(pAI->m_Movement.m_nState, MOVESTATE_MOVETOOBJECT);
    EXPECT_FALSE(Started(AITASK_MELEE)) << "following comes first";
    pAI->m_Movement.Stop();

    // Tactical: with the attack timer running and the circle timer done, a
    // circle around the target's last position.
    ready(AIMOOD_TACTICAL);
    pBrain->m_AttackTimer.Start(100.0f);
    pBrain->m_CircleTimer = CAITimer();
    pBrain->m_AdvanceTimer.Start(100.0f);
    pAI->GetDamage().SetHealth(pAI->GetDamage().GetMaxHealth() * 0.4f, 0, false);
    pBrain->UpdateState();
    EXPECT_TRUE(Started(AITASK_CIRCLE));
    EXPECT_EQ(pBrain->m_nState, BRAINSTATE_CIRCLE);
}

}  // namespace
}  // namespace braintest
