// The AI character's frame, thinking and task protocol.
#include "AI/tests/AITestWorld.h"

#include "Level/Camera.h"
#include "Module/EngineInterface.h"

#include <gtest/gtest.h>

namespace aitest {
namespace {

using Strings = std::vector<std::string>;

// The trace entries that start with a prefix.
Strings Only(const std::string& sPrefix)
{
    Strings out;
    for (const std::string& s : Trace())
        if (s.rfind(sPrefix, 0) == 0)
            out.push_back(s);
    return out;
}

TEST_F(AIWorldTest, HoldAndTheFirstUpdateDoNothing)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    TestAI* pAI = Spawn("");
    ASSERT_NE(pAI, nullptr);
    pAI->m_nHoldCount = 1;
    Trace().clear();
    pAI->Update();
    EXPECT_TRUE(Trace().empty());
    EXPECT_EQ(pAI->m_bUpdatedOnce, 0);
    pAI->m_nHoldCount = 0;
    pAI->Update();
    EXPECT_EQ(pAI->m_bUpdatedOnce, 1);
    EXPECT_EQ(pAI->m_bSetupPending, 1) << "the first update only marks itself";
}

TEST_F(AIWorldTest, SetupUpdateRunsOnce)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    CopyRecordText(rec.m_sName, "Listener");
    BaseClass* pListener = m_Engine.SpawnObject(m_Engine.FindClass("CIdleObject"), &rec);
    ASSERT_NE(pListener, nullptr);
    TestAI* pAI = Spawn("Weapon 1;InitialMessage \"msg Listener hello\"");
    ASSERT_NE(pAI, nullptr);
    Received().clear();
    Run(5);
    EXPECT_EQ(m_Engine.GetActivityMode(pAI->m_hObject), ACTIVITY_IDLETIMEOUT);
    EXPECT_FLOAT_EQ(m_Engine.GetIdleTimeout(pAI->m_hObject), 10.0f);
    EXPECT_EQ(m_Engine.GetActivity(pAI->m_hObject), 0u) << "updated every frame: awake";
    EXPECT_NE(pAI->m_hWeapon.m_hTarget, 0u);
    int nTriggers = 0;
    for (const auto& r : Received())
        nTriggers += r.nId == OBJMSG_TRIGGER && r.hTarget == pListener->m_hObject;
    EXPECT_EQ(nTriggers, 1) << "the initial message runs once";
    const ObjHandle hWeapon = pAI->m_hWeapon.m_hTarget;
    Run(3);
    EXPECT_EQ(pAI->m_hWeapon.m_hTarget, hWeapon);
}

TEST_F(AIWorldTest, PlayerLookPeriodWithTheKeyIsExact)
{
    TestAI* pAI = ReadyWith("Attributes Looker");
    ASSERT_NE(pAI, nullptr);
    pAI->m_PlayerLookTimer.Start(0.0f);
    pAI->Update();
    EXPECT_FLOAT_EQ(pAI->m_PlayerLookTimer.m_fDuration, 0.5f);
    TestAI* pOther = Spawn("");
    ASSERT_NE(pOther, nullptr);
    Run(2);
    for (int i = 0; i < 20; ++i) {
        pOther->m_PlayerLookTimer.Start(0.0f);
        pOther->Update();
        EXPECT_GE(pOther->m_PlayerLookTimer.m_fDuration, 0.25f);
        EXPECT_LE(pOther->m_PlayerLookTimer.m_fDuration, 0.75f);
    }
}

TEST_F(AIWorldTest, SpotOfAHostileCharacterFacesTheTarget)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    TestAI* pAI = Spawn("");
    ASSERT_NE(pAI, nullptr);
    Run(2);
    pAI->SetAlignment(ALIGNMENT_EVIL);
    ASSERT_EQ(pAI->StartTask(AITASK_IDLE, nullptr, 0), 1);
    pAI->CommitTask();
    pAI->SetTarget(pPlayer->m_hObject, 0);
    pAI->m_nSeenPlayerVisibility = TARGETVIS_FULL;
    pAI->m_bSpotPending = 1;
    pAI->m_PlayerLookTimer.Start(100.0f);
    pAI->m_Movement.m_vWantedFacing = Vector{0.0f, 0.0f, 1.0f};
    pAI->Update();
    EXPECT_EQ(pAI->m_bSpotPending, 0);
    EXPECT_LT(pAI->m_Movement.m_vWantedFacing.z, 0.0f) << "turned toward the player behind it";
    EXPECT_EQ(pAI->m_Movement.m_bFastTurn, 1);

    // A response that fires ends the update there.
    TestAI* pOther = Spawn("Spot \"Listener hello\"");
    ASSERT_NE(pOther, nullptr);
    Run(2);
    pOther->m_nResponseIndex[AIRESPONSE_SPOT] = 1;
    pOther->m_nSeenPlayerVisibility = TARGETVIS_FULL;
    pOther->m_bSpotPending = 1;
    pOther->m_PlayerLookTimer.Start(100.0f);
    Trace().clear();
    pOther->Update();
    EXPECT_TRUE(Only("brain.").empty()) << "no thinking after the response";
}

TEST_F(AIWorldTest, ThawPauseAfterTheFirstCinematic)
{
    for (int32_t nLevel : {1, 2}) {
        SCOPED_TRACE(nLevel);
        CPlayer* pPlayer = ReadyAt(nLevel);
        ASSERT_NE(pPlayer, nullptr);
        TestAI* pAI = Spawn("");
        ASSERT_NE(pAI, nullptr);
        Run(2);
        pAI->m_hSeenPlayer.Link(pAI->m_hObject, pPlayer->m_hObject);
        pAI->m_PlayerLookTimer.Start(100.0f);
        g_nActiveCameras = 1;
        pAI->Update();
        g_nActiveCameras = 0;
        pAI->Update();
        if (nLevel == 2) {
            EXPECT_EQ(pAI->m_bCinematicSeen, 0) << "level 2 never pauses";
            EXPECT_TRUE(pAI->m_ThawTimer.IsDone());
        } else {
            EXPECT_EQ(pAI->m_bThawDone, 1);
            EXPECT_GE(pAI->m_ThawTimer.m_fDuration, 0.5f);
            EXPECT_LE(pAI->m_ThawTimer.m_fDuration, 1.0f);
        }
        DeleteShell();
    }
}

TEST_F(AIWorldTest, FrameRunsTaskThinkAndCommitInOrder)
{
    TestAI* pAI = ReadyWith("");
    ASSERT_NE(pAI, nullptr);
    ASSERT_EQ(pAI->StartTask(AITASK_CHASE, nullptr, 0), 1);
    pAI->CommitTask();
    RecordingTask::s_bDone = 1;
    pAI->m_PlayerLookTimer.Start(100.0f);
    Trace().clear();
    pAI->Update();
    const Strings kWant = {"task.Update",  "task.UpdateState",  "task.PostUpdate",
                           "brain.Update", "brain.UpdateState", "brain.PostUpdate"};
    EXPECT_EQ(Trace(), kWant);
}

// ---------------------------------------------------------------------------
// The thinking gate

struct ThinkCase {
    const char* sName;
    void (*pfnSet)(TestAI* pAI);
    bool bThinks;
};

class AIThinkTest : public AIWorldTest, public ::testing::WithParamInterface<ThinkCase> {};

TEST_P(AIThinkTest, Gate)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    TestAI* pAI = Spawn("");
    ASSERT_NE(pAI, nullptr);
    Run(2);
    ASSERT_EQ(pAI->StartTask(AITASK_CHASE, nullptr, 0), 1);
    pAI->CommitTask();
    RecordingTask::s_bDone = 0;
    pAI->m_ThinkTimer.Start(0.0f);
    GetParam().pfnSet(pAI);
    Trace().clear();
    pAI->Think();
    g_nFreezeCount = 0;
    EXPECT_EQ(!Only("brain.Update").empty(), GetParam().bThinks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AIThinkTest,
    ::testing::Values(
        ThinkCase{"Thinks", [](TestAI*) {}, true},
        ThinkCase{"NoBrain",
                  [](TestAI* p) {
                      delete p->m_pBrain;
                      p->m_pBrain = nullptr;
                  },
                  false},
        ThinkCase{"DetachedBrain", [](TestAI* p) { p->m_pBrain->End(); }, false},
        ThinkCase{"Freeze", [](TestAI*) { g_nFreezeCount = 1; }, false},
        ThinkCase{"FreezeThinkInCinematics",
                  [](TestAI* p) {
                      g_nFreezeCount = 1;
                      p->m_bThinkInCinematics = 1;
                  },
                  true},
        ThinkCase{"FreezeIgnoreCinematics",
                  [](TestAI* p) {
                      g_nFreezeCount = 1;
                      p->m_bIgnoreCinematics = 1;
                  },
                  true},
        ThinkCase{"FirstPlayerDead", [](TestAI*) { GetFirstPlayer()->GetDamage().SetDead(true); },
                  false},
        ThinkCase{"LockedTask", [](TestAI* p) { p->m_bTaskLocked = 1; }, false},
        ThinkCase{"ThinkTimerRuns", [](TestAI* p) { p->m_ThinkTimer.Start(5.0f); }, false},
        ThinkCase{"DoneTaskThinksAtOnce",
                  [](TestAI* p) {
                      p->m_ThinkTimer.Start(5.0f);
                      p->m_bTaskLocked = 1;
                      RecordingTask::s_bDone = 1;
                  },
                  true},
        ThinkCase{"ThawTimerRuns",
                  [](TestAI* p) {
                      p->m_bThawDone = 1;
                      p->m_ThawTimer.Start(5.0f);
                  },
                  false}),
    [](const auto& info) { return std::string(info.param.sName); });

TEST_F(AIWorldTest, NextThinkPeriodWithAndWithoutTarget)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    TestAI* pAI = Spawn("");
    ASSERT_NE(pAI, nullptr);
    Run(2);
    for (int i = 0; i < 10; ++i) {
        pAI->m_ThinkTimer.Start(0.0f);
        pAI->Think();
        EXPECT_GE(pAI->m_ThinkTimer.m_fDuration, 1.1f);
        EXPECT_LE(pAI->m_ThinkTimer.m_fDuration, 1.2f);
    }
    pAI->SetTarget(pPlayer->m_hObject, 0);
    pAI->m_ThinkTimer.Start(0.0f);
    pAI->Think();
    EXPECT_GE(pAI->m_ThinkTimer.m_fDuration, 0.1f);
    EXPECT_LE(pAI->m_ThinkTimer.m_fDuration, 0.2f);
}

// ---------------------------------------------------------------------------
// Tasks

TEST_F(AIWorldTest, TaskStartsCommitsAndRefusals)
{
    TestAI* pAI = ReadyWith("");
    ASSERT_NE(pAI, nullptr);
    pAI->CommitTask();

    // Two unforced starts in a frame: the first wins.
    EXPECT_EQ(pAI->StartTask(AITASK_CHASE, nullptr, 0), 1);
    EXPECT_EQ(pAI->StartTask(AITASK_FLEE, nullptr, 0), 0);
    pAI->CommitTask();
    EXPECT_EQ(pAI->CurrentTaskType(), AITASK_CHASE);

    // A forced start replaces the pending one and is marked.
    EXPECT_EQ(pAI->StartTask(AITASK_IDLE, nullptr, 0), 1);
    EXPECT_EQ(pAI->StartTask(AITASK_PAIN, nullptr, 1), 1);
    EXPECT_EQ(pAI->m_pNextTask->m_bForced, 1);
    pAI->CommitTask();
    EXPECT_EQ(pAI->CurrentTaskType(), AITASK_PAIN);

    // Id 29 and a task of another type: refused, the current one untouched.
    EXPECT_EQ(pAI->StartTask(AITASK_COUNT, nullptr, 0), 0);
    RecordingTask::s_nReportType = AITASK_IDLE;
    EXPECT_EQ(pAI->StartTask(AITASK_CHASE, nullptr, 0), 0);
    RecordingTask::s_nReportType = -1;
    EXPECT_EQ(pAI->m_pNextTask, nullptr);
    EXPECT_TRUE(pAI->m_pCurTask->IsAttached());
    RecordingTask::s_bDone = 0;
    EXPECT_EQ(pAI->IsTaskDone(), 0);
    EXPECT_EQ(pAI->TaskSucceeded(), 1);

    // A refused Start has already ended the current task.
    RecordingTask::s_nRefuseType = AITASK_FLEE;
    EXPECT_EQ(pAI->StartTask(AITASK_FLEE, nullptr, 0), 0);
    EXPECT_FALSE(pAI->m_pCurTask->IsAttached());
    EXPECT_EQ(pAI->IsTaskDone(), 1);
    EXPECT_EQ(pAI->TaskSucceeded(), 0);
    pAI->CommitTask();
    EXPECT_EQ(pAI->m_pCurTask, nullptr);
    EXPECT_EQ(pAI->IsTaskDone(), 1);
    EXPECT_EQ(pAI->TaskSucceeded(), 0);
}

TEST_F(AIWorldTest, TaskStartingAnotherFromItsUpdateIsNotRunDetached)
{
    TestAI* pAI = ReadyWith("");
    ASSERT_NE(pAI, nullptr);
    ASSERT_EQ(pAI->StartTask(AITASK_CHASE, nullptr, 0), 1);
    pAI->CommitTask();
    RecordingTask::s_nStartFromUpdate = AITASK_FLEE;
    pAI->m_PlayerLookTimer.Start(100.0f);
    Trace().clear();
    pAI->Update();
    EXPECT_TRUE(Only("task.UpdateState").empty()) << "the ended task runs no further step";
    EXPECT_EQ(pAI->CurrentTaskType(), AITASK_FLEE);
}

TEST_F(AIWorldTest, BaseTaskStoredForm)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    TestAI* pAI = Spawn("");
    ASSERT_NE(pAI, nullptr);
    CAITask* pTask = CreateTaskById(AITASK_NONE);
    ASSERT_NE(pTask, nullptr);
    ASSERT_EQ(pTask->Start(pAI, nullptr), 1);
    pTask->m_bSucceeded = 1;
    pTask->m_bForced = 1;
    MessageHandle hMsg = NewMessage();
    ASSERT_TRUE(pTask->Save(hMsg, 0));
    EXPECT_EQ(m_Engine.GetMessageLength(hMsg), 4u + 4u + 3u);
    CAITask* pCopy = CreateTaskById(AITASK_NONE);
    m_Engine.ResetReadPos(hMsg);
    ASSERT_TRUE(pCopy->Load(hMsg, 0));
    EXPECT_EQ(pCopy->m_pAI, pAI);
    EXPECT_EQ(pCopy->m_bDone, 0);
    EXPECT_EQ(pCopy->m_bSucceeded, 1);
    EXPECT_EQ(pCopy->m_bForced, 1);
    pAI->m_bTaskLocked = 1;
    delete pTask;  // ends first: the lock goes
    EXPECT_EQ(pAI->m_bTaskLocked, 0);
    delete pCopy;
    m_Engine.ReleaseMessage(hMsg);
    EXPECT_EQ(CreateTaskById(-1), nullptr);
    EXPECT_EQ(CreateTaskById(AITASK_COUNT), nullptr);
    EXPECT_EQ(CreateTaskById(AITASK_POUNCE), nullptr) << "filled by the task families";
}

TEST_F(AIWorldTest, BrainMadeAtTheFirstUpdateInMoodZero)
{
    TestAI::s_bRecordingBrain = false;
    ASSERT_NE(ReadyAt(1), nullptr);
    TestAI* pAI = Spawn("");
    ASSERT_NE(pAI, nullptr);
    ASSERT_NE(pAI->m_pBrain, nullptr);
    EXPECT_EQ(pAI->m_pBrain->m_nMood, AIMOOD_AGGRESSIVE);
    EXPECT_EQ(pAI->m_pBrain->m_nState, BRAINSTATE_INITIAL);
    EXPECT_EQ(pAI->m_pBrain->m_nCoverNode, kNoPathNode);
    EXPECT_EQ(pAI->m_pBrain->m_nHint, -1);
    EXPECT_EQ(pAI->m_pBrain->m_pAI, pAI);
}

TEST_F(AIWorldTest, ShellMovedPassStampsACharactersMove)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    TestAI* pAI = Spawn("");
    ASSERT_NE(pAI, nullptr);
    Run(3);
    m_Engine.PlaceObject(pAI->m_hObject, Vector{50.0f, 40.0f, 300.0f});
    pAI->m_nEnemyLookFrame = 7;
    Run(1);
    EXPECT_EQ(pAI->m_nLastMoveFrame, m_pShell->GetFrame()) << "an updating character is awake";
    EXPECT_EQ(pAI->m_nEnemyLookFrame, 0u) << "its move resets its perception";
}

TEST_F(AIWorldTest, TeleportFacingKeepsTheWantedFacingForAZeroDirection)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    TestAI* pAI = Spawn("");
    ASSERT_NE(pAI, nullptr);
    pAI->TeleportFacing(Vector{3.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(pAI->m_Movement.m_vWantedFacing.x, 1.0f);
    EXPECT_EQ(pAI->m_Movement.m_bFastTurn, 1);
    pAI->m_Movement.m_bFastTurn = 0;
    pAI->TeleportFacing(Vector{});
    EXPECT_FLOAT_EQ(pAI->m_Movement.m_vWantedFacing.x, 1.0f) << "kept";
}

TEST_F(AIWorldTest, PainSoundOfACharacterComesFromItsModelsSet)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    TestAI* pAI = Spawn("");
    ASSERT_NE(pAI, nullptr);
    ASSERT_NE(g_DamageHooks.m_pfnPlayPainSound, nullptr);
    const size_t nBefore = m_Engine.Sounds().size();
    g_DamageHooks.m_pfnPlayPainSound(pAI);
    ASSERT_EQ(m_Engine.Sounds().size(), nBefore + 1);
    EXPECT_STREQ(m_Engine.Sounds().back().m_Request.m_sFile, "ouch.wav");
}

}  // namespace
}  // namespace aitest
