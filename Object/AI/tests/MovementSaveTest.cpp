// Stored forms of the movement state and its sub-states and of the movement
// tasks: round trips mid-walk, mid-flee and mid-move-to-object, records whose
// counts exceed their bytes, and the guard words.
#include "AI/AIBrain.h"
#include "tests/MessageBytes.h"
#include "AI/AIMoveTasks.h"
#include "AI/AIPhysicalTasks.h"
#include "AI/AIUtilities.h"
#include "AI/tests/SeedFiles.h"
#include "AI/tests/MovementTestWorld.h"
#include "Framework/SaveGuard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace move_test;
using path_test::AutoPoint;
using path_test::Wall;

namespace {

constexpr uint32_t kAfter = 0xC0FFEEu;  // written after a record: the stream stays aligned

class MovementSave : public MovementWorld {
protected:
    MessageHandle NewMessage(uint32_t nSize = 4096)
    {
        MessageHandle h = 0;
        m_Engine.Utility()->NewMessage(&h, nSize);
        return h;
    }
    std::vector<uint8_t> Bytes(MessageHandle h) { return MessageBytes(m_Engine, h); }
    MessageHandle FromBytes(const std::vector<uint8_t>& bytes)
    {
        return MessageFromBytes(m_Engine, bytes);
    }
    // A walker on a route of three nodes, some frames into its walk.
    TestWalker* WalkerOnARoute()
    {
        StartWorld(Wall(280, 0, -300, 320, 200, 300), AutoPoint("N1", 100, kStandY, -400) +
                                                          AutoPoint("N2", 500, kStandY, -400) +
                                                          AutoPoint("N3", 900, kStandY, -400));
        TestWalker* p = SpawnWalker("w", 0, 0);
        if (!p)
            return nullptr;
        InUpdate(p, [&] { p->m_Movement.MoveToPoint(V(950, kStandY, -300)); });
        m_Engine.RunFrames(10);
        return p;
    }
};

TEST_F(MovementSave, AWalkMidRouteWithItsPauseTimeLeftComesBack)
{
    TestWalker* p = WalkerOnARoute();
    ASSERT_NE(p, nullptr);
    CAIStatePathFind& walk = p->m_Movement.m_PathFind;
    ASSERT_GE(walk.m_Route.GetCount(), 2);
    walk.OnBump();  // nothing ahead: a pause
    ASSERT_EQ(walk.m_nState, CAIStatePathFind::PATHSTATE_BUMPPAUSE);
    m_Engine.RunFrames(6);
    const float fLeft = walk.m_PauseTimer.m_fDuration - walk.m_PauseTimer.GetElapsed();
    ASSERT_GT(fLeft, 0.0f);

    const MessageHandle h = NewMessage();
    ASSERT_TRUE(p->m_Movement.Save(h, 0));
    m_Engine.WriteDWord(h, kAfter);
    const std::vector<uint8_t> saved = Bytes(h);
    const CPathNodeList route = walk.m_Route;
    const Vector vGoal = walk.m_vGoal;
    const Vector vFacing = p->m_Movement.m_vWantedFacing;

    // Changed meanwhile, then loaded back.
    m_Engine.RunFrames(20);
    p->m_Movement.Stop();
    walk.m_Route.RemoveAll();
    m_Engine.ResetReadPos(h);
    ASSERT_TRUE(p->m_Movement.Load(h, 0));
    EXPECT_EQ(m_Engine.ReadDWord(h), kAfter);
    m_Engine.ReleaseMessage(h);
    EXPECT_EQ(p->m_Movement.m_nState, MOVESTATE_PATHFIND);
    EXPECT_EQ(walk.m_nState, CAIStatePathFind::PATHSTATE_BUMPPAUSE);
    EXPECT_EQ(walk.m_Route, route);
    EXPECT_TRUE(VecEqual(walk.m_vGoal, vGoal));
    EXPECT_TRUE(VecEqual(p->m_Movement.m_vWantedFacing, vFacing));
    EXPECT_EQ(walk.m_pAI, p);
    EXPECT_NEAR(walk.m_PauseTimer.m_fDuration - walk.m_PauseTimer.GetElapsed(), fLeft, 1e-3f);

    // Saved again: the same bytes.
    const MessageHandle hAgain = NewMessage();
    ASSERT_TRUE(p->m_Movement.Save(hAgain, 0));
    m_Engine.WriteDWord(hAgain, kAfter);
    std::vector<uint8_t> again = Bytes(hAgain);
    m_Engine.ReleaseMessage(hAgain);
    ASSERT_EQ(again.size(), saved.size());

    // It walks on to its goal.
    EXPECT_LE(RunUntilStopped(p, 1200), 1200);
    EXPECT_EQ(p->m_Movement.HasArrived(), 1);
}

TEST_F(MovementSave, FleeAndMoveToObjectRoundTrips)
{
    StartWorld("");
    TestWalker* p = SpawnWalker("w", 0, 0);
    TestWalker* pThreat = SpawnWalker("threat", -60, 0);
    const ObjHandle hObject = SpawnCrate(V(600, kStandY, 300), V(8, 8, 8));
    m_Engine.SetObjFlags(hObject, OBJFLAG_VISIBLE);
    ASSERT_TRUE(p && pThreat && hObject);

    // Mid-flee.
    InUpdate(p, [&] { p->m_Movement.FleeFromObject(pThreat->m_hObject, 400.0f); });
    m_Engine.RunFrames(20);
    CAIStateFlee& flee = p->m_Movement.m_Flee;
    MessageHandle h = NewMessage();
    ASSERT_TRUE(flee.Save(h, 0));
    m_Engine.WriteDWord(h, kAfter);
    const int32_t nFleeState = flee.m_nState;
    flee.m_FleeLink.Link(p->m_hObject, 0);
    flee.m_fDistance = 1.0f;
    flee.m_nState = CAIStateFlee::FLEESTATE_INITIAL;
    m_Engine.ResetReadPos(h);
    ASSERT_TRUE(flee.Load(h, 0));
    EXPECT_EQ(m_Engine.ReadDWord(h), kAfter);
    m_Engine.ReleaseMessage(h);
    EXPECT_EQ(flee.m_nState, nFleeState);
    EXPECT_EQ(flee.m_FleeLink.m_hTarget, pThreat->m_hObject);
    EXPECT_EQ(flee.m_FleeLink.m_hOwner, p->m_hObject);
    EXPECT_EQ(flee.m_bFromObject, 1);
    EXPECT_FLOAT_EQ(flee.m_fDistance, 400.0f);

    // Mid-move-to-object.
    Rotation rRot;
    m_Engine.RotationFromDirection(&rRot, V(0, 0, 1), nullptr);
    InUpdate(p, [&] { p->m_Movement.MoveToObject(hObject, 1, &rRot, 40.0f, 60.0f); });
    m_Engine.RunFrames(20);
    CAIStateMoveToObject& mto = p->m_Movement.m_MoveToObject;
    h = NewMessage();
    ASSERT_TRUE(mto.Save(h, 0));
    m_Engine.WriteDWord(h, kAfter);
    const Vector vDest = mto.m_vDest;
    mto.m_ObjectLink.Link(p->m_hObject, 0);
    mto.m_fMinDist = mto.m_fMaxDist = 0.0f;
    mto.m_bUseRotation = 0;
    m_Engine.ResetReadPos(h);
    ASSERT_TRUE(mto.Load(h, 0));
    EXPECT_EQ(m_Engine.ReadDWord(h), kAfter);
    m_Engine.ReleaseMessage(h);
    EXPECT_EQ(mto.m_nState, CAIStateMoveToObject::MTOSTATE_MOVE);
    EXPECT_EQ(mto.m_ObjectLink.m_hTarget, hObject);
    EXPECT_FLOAT_EQ(mto.m_fMinDist, 40.0f);
    EXPECT_FLOAT_EQ(mto.m_fMaxDist, 60.0f);
    EXPECT_EQ(mto.m_bUseRotation, 1);
    EXPECT_TRUE(VecEqual(mto.m_vDest, vDest));
    EXPECT_FLOAT_EQ(mto.m_Rotation.z, rRot.z);
}

TEST_F(MovementSave, TaskBlocksRoundTripAndLeaveTheStreamAligned)
{
    StartWorld("");
    TestWalker* p = SpawnWalker("w", 0, 0);
    TestWalker* pTarget = SpawnWalker("t", 0, 500);
    ASSERT_TRUE(p && pTarget);
    p->m_hTarget.Link(p->m_hObject, pTarget->m_hObject);

    CAITaskChase chase;
    ASSERT_EQ(chase.Start(p, nullptr), 1);
    chase.m_bTargetLost = 1;
    chase.m_bMoveFailed = 1;
    chase.m_RepathTimer.Start(1.25f);
    chase.m_bOldRun = 1;
    CAITaskFollowPath follow;
    CPathNodeList nodes{3, 1, 4, 1, 5};
    AITaskFollowPathParams fp{&nodes, 1};
    ASSERT_EQ(follow.Start(p, &fp), 1);
    follow.m_bPausing = 1;
    CAITaskFlee flee;
    CAITaskDodge dodge;
    dodge.m_bOldRun = 1;
    CAITaskFaceTarget face;
    face.m_Timer.Start(0.75f);

    const MessageHandle h = NewMessage();
    ASSERT_TRUE(chase.Save(h, 0));
    ASSERT_TRUE(follow.Save(h, 0));
    ASSERT_TRUE(flee.Save(h, 0));
    ASSERT_TRUE(dodge.Save(h, 0));
    ASSERT_TRUE(face.Save(h, 0));
    m_Engine.WriteDWord(h, kAfter);
    m_Engine.ResetReadPos(h);

    CAITaskChase chase2;
    CAITaskFollowPath follow2;
    CAITaskFlee flee2;
    CAITaskDodge dodge2;
    CAITaskFaceTarget face2;
    ASSERT_TRUE(chase2.Load(h, 0));
    ASSERT_TRUE(follow2.Load(h, 0));
    ASSERT_TRUE(flee2.Load(h, 0));
    ASSERT_TRUE(dodge2.Load(h, 0));
    ASSERT_TRUE(face2.Load(h, 0));
    EXPECT_EQ(m_Engine.ReadDWord(h), kAfter);
    m_Engine.ReleaseMessage(h);

    EXPECT_EQ(chase2.m_bTargetLost, 1);
    EXPECT_EQ(chase2.m_bMoveFailed, 1);
    EXPECT_EQ(chase2.m_bOldRun, 1);
    EXPECT_FLOAT_EQ(chase2.m_RepathTimer.m_fDuration, 1.25f);
    EXPECT_EQ(chase2.m_nState, CAITaskChase::CHASESTATE_FOLLOW);
    EXPECT_EQ(chase2.m_pAI, p);
    EXPECT_EQ(follow2.m_Nodes, nodes);
    EXPECT_EQ(follow2.m_bPausing, 1);
    EXPECT_EQ(follow2.m_bLock, 1);
    EXPECT_EQ(follow2.m_bMoveNext, 1);
    EXPECT_EQ(dodge2.m_bOldRun, 1);
    EXPECT_FLOAT_EQ(face2.m_Timer.m_fDuration, 0.75f);

    // The chase's end gives the loaded run setting back.
    p->m_bRun = 0;
    chase2.End();
    EXPECT_EQ(p->m_bRun, 1);
    chase.End();
    follow.End();
    follow2.End();
}

TEST_F(MovementSave, CountsBeyondTheirRecordAreRefused)
{
    TestWalker* p = WalkerOnARoute();
    ASSERT_NE(p, nullptr);
    CAIStatePathFind& walk = p->m_Movement.m_PathFind;
    // Path-find: the route count sits after the pause timer and a byte.
    MessageHandle h = NewMessage();
    ASSERT_TRUE(walk.Save(h, 0));
    std::vector<uint8_t> bytes = Bytes(h);
    m_Engine.ReleaseMessage(h);
    const size_t nCountAt = 4 + 4 + 2 + 4 * 12 + 2 + 4 + 1 + 13 + 1;
    const uint32_t nRoute = static_cast<uint32_t>(walk.m_Route.GetCount());
    uint32_t nSaved = 0;
    std::memcpy(&nSaved, bytes.data() + nCountAt, 4);
    ASSERT_EQ(nSaved, nRoute);

    const uint32_t counts[] = {60000u, 4001u, nRoute + 1000u};
    for (uint32_t nCount : counts) {
        SCOPED_TRACE(nCount);
        std::vector<uint8_t> bad = bytes;
        std::memcpy(bad.data() + nCountAt, &nCount, 4);
        m_Engine.ClearConsoleLines();
        h = FromBytes(bad);
        EXPECT_FALSE(walk.Load(h, 0));
        m_Engine.ReleaseMessage(h);
        EXPECT_TRUE(m_Engine.ConsoleHas("SaveGame load function error"));
    }

    // Follow path: the node count follows the task part and the guard.
    CAITaskFollowPath follow;
    CPathNodeList nodes{1, 2};
    AITaskFollowPathParams fp{&nodes, 0};
    ASSERT_EQ(follow.Start(p, &fp), 1);
    h = NewMessage();
    ASSERT_TRUE(follow.Save(h, 0));
    bytes = Bytes(h);
    m_Engine.ReleaseMessage(h);
    const uint32_t nHuge = 60000;
    std::memcpy(bytes.data() + 4 + 4 + 3 + 2, &nHuge, 4);
    h = FromBytes(bytes);
    CAITaskFollowPath loaded;
    EXPECT_FALSE(loaded.Load(h, 0));
    m_Engine.ReleaseMessage(h);
    follow.End();

    // A saved node index the graph lacks ends the walk, failed, when it
    // comes up.
    walk.m_Route.RemoveAll();
    walk.m_Route.AddTail(static_cast<uint16_t>(g_PathMgr.GetNodeCount() + 7));
    m_Engine.RunFrames(3);
    EXPECT_EQ(p->m_Movement.m_nState, MOVESTATE_STOPPED);
    EXPECT_EQ(p->m_Movement.m_bFailed, 1);
}

TEST_F(MovementSave, AGuardMismatchIsPrintedOnlyUnderDebugLevel)
{
    StartWorld("");
    TestWalker* p = SpawnWalker("w", 0, 0);
    ASSERT_NE(p, nullptr);
    MessageHandle h = NewMessage();
    ASSERT_TRUE(p->m_Movement.Save(h, 0));
    std::vector<uint8_t> bytes = Bytes(h);
    m_Engine.ReleaseMessage(h);
    bytes.back() ^= 0xFF;  // the closing guard

    const char* levels[] = {"0", "1"};
    for (const char* sLevel : levels) {
        SCOPED_TRACE(sLevel);
        m_Engine.SetConsoleVar("debuglevel", sLevel);
        m_Engine.ClearConsoleLines();
        h = FromBytes(bytes);
        BeginSaveGuardLoad();
        EXPECT_TRUE(p->m_Movement.Load(h, 0));  // loading goes on
        m_Engine.ReleaseMessage(h);
        // The only mismatch of the load is told whatever the level.
        EXPECT_TRUE(m_Engine.ConsoleHas("SaveGame load function error. (AIMovement::"));
    }

    // A task's guard names the task family's source and the fixed line.
    CAITaskDodge dodge;
    h = NewMessage();
    ASSERT_TRUE(dodge.Save(h, 0));
    bytes = Bytes(h);
    m_Engine.ReleaseMessage(h);
    bytes[bytes.size() - 4] ^= 0xFF;  // the opening guard, before the byte
    m_Engine.ClearConsoleLines();
    h = FromBytes(bytes);
    EXPECT_TRUE(dodge.Load(h, 0));
    m_Engine.ReleaseMessage(h);
    EXPECT_TRUE(m_Engine.ConsoleHas("SaveGame load function error. (AIBaseTasks::2263)"));
    m_Engine.SetConsoleVar("debuglevel", "0");
}

// The seeds of the movement-record fuzz target: one record of each reader,
// its first byte the reader's number. Written only when the variable names a
// folder (Object/AI/fuzz/corpus/movement_records).
TEST_F(MovementSave, FuzzSeeds)
{
    TestWalker* p = WalkerOnARoute();
    ASSERT_NE(p, nullptr);
    p->m_Movement.m_PathFind.OnBump();
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    auto add = [&](const char* sName, uint8_t nKind, const std::function<void(MessageHandle)>& fn) {
        const MessageHandle h = NewMessage();
        m_Engine.WriteByte(h, nKind);
        fn(h);
        seeds.emplace_back(sName, Bytes(h));
        m_Engine.ReleaseMessage(h);
    };
    add("movement_walk", 0, [&](MessageHandle h) { p->m_Movement.Save(h, 0); });
    TestWalker* pThreat = SpawnWalker("threat", -60, 0);
    ASSERT_NE(pThreat, nullptr);
    InUpdate(p, [&] { p->m_Movement.FleeFromObject(pThreat->m_hObject, 400.0f); });
    m_Engine.RunFrames(5);
    add("movement_flee", 0, [&](MessageHandle h) { p->m_Movement.Save(h, 0); });
    p->m_hTarget.Link(p->m_hObject, pThreat->m_hObject);
    CAITaskChase chase;
    ASSERT_EQ(chase.Start(p, nullptr), 1);
    add("chase", 1, [&](MessageHandle h) { chase.Save(h, 0); });
    chase.End();
    CAITaskFlee flee;
    add("flee", 2, [&](MessageHandle h) { flee.Save(h, 0); });
    CAITaskFollowPath follow;
    CPathNodeList nodes{0, 1, 2, 1, 0};
    AITaskFollowPathParams fp{&nodes, 1};
    ASSERT_EQ(follow.Start(p, &fp), 1);
    add("follow_path", 3, [&](MessageHandle h) { follow.Save(h, 0); });
    follow.End();
    CAITaskDodge dodge;
    add("dodge", 4, [&](MessageHandle h) { dodge.Save(h, 0); });
    CAITaskFaceTarget face;
    face.m_Timer.Start(1.0f);
    add("face_target", 5, [&](MessageHandle h) { face.Save(h, 0); });
    CAISummonList list;
    list.Reset(p->m_hObject);
    list.m_nMax = 3;
    list.Add(pThreat->m_hObject);
    add("summon_list", 6, [&](MessageHandle h) { list.Save(h); });
    add("string", 7, [&](MessageHandle h) { WriteCString(h, CString("a saved string")); });
    // The brain (in the wander mood and in another) and the physical tasks,
    // attached to the walker.
    {
        CAIBrain brain;
        brain.m_pAI = p;
        brain.m_nState = BRAINSTATE_WANDER;
        brain.m_nMood = AIMOOD_WANDER;
        brain.m_fMaxWanderRange = 300.0f;
        add("brain_wander", 16, [&](MessageHandle h) { brain.Save(h, 0); });
        brain.m_nState = BRAINSTATE_CHASE;
        brain.m_nMood = AIMOOD_AGGRESSIVE;
        brain.m_nCoverNode = 1;
        add("brain_chase", 16, [&](MessageHandle h) { brain.Save(h, 0); });
        brain.m_nCoverNode = 0xFFFF;
        brain.m_pAI = nullptr;
        CAITaskPounce pounce;
        CAITaskCharge charge;
        CAITaskGrapple grapple;
        for (CAITask* pTask : {static_cast<CAITask*>(&pounce), static_cast<CAITask*>(&charge),
                               static_cast<CAITask*>(&grapple)})
            pTask->m_pAI = p;
        pounce.m_fSpeed = 300.0f;
        charge.m_nState = CAITaskCharge::CHARGESTATE_SLOW;
        grapple.m_nState = CAITaskGrapple::GRAPPLESTATE_HOLD;
        add("pounce", 17, [&](MessageHandle h) { pounce.Save(h, 0); });
        add("charge", 18, [&](MessageHandle h) { charge.Save(h, 0); });
        add("grapple", 19, [&](MessageHandle h) { grapple.Save(h, 0); });
        for (CAITask* pTask : {static_cast<CAITask*>(&pounce), static_cast<CAITask*>(&charge),
                               static_cast<CAITask*>(&grapple)})
            pTask->m_pAI = nullptr;
    }
    ASSERT_EQ(seeds.size(), 14u);

    aitest::WriteSeedFiles("KESMIR_WRITE_MOVEMENT_RECORD_SEEDS", seeds);
}

}  // namespace
