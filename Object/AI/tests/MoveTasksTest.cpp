// The movement tasks, started and ended through the character's task
// protocol: what each one's start takes, when it ends and whether it
// succeeded, and what its end gives back.
#include "AI/AIMoveTasks.h"
#include "AI/tests/MovementTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace move_test;
using path_test::AutoPoint;
using path_test::Point;
using path_test::Wall;

namespace {

constexpr float kPi = 3.14159265f;

class MoveTasks : public MovementWorld {
protected:
    // Starts a task inside the walker's update; it is current after the next
    // frame's commit -> StartTask's result.
    int Start(TestWalker* p, int32_t nId, const void* pParams)
    {
        int nResult = 0;
        InUpdate(p, [&] { nResult = p->StartTask(nId, pParams, 0); });
        return nResult;
    }
    // Runs frames until the current task is done -> frames run (nMax + 1
    // when it never was).
    int RunUntilTaskDone(CAIBase* p, int nMax)
    {
        for (int i = 1; i <= nMax; ++i) {
            m_Engine.RunFrame();
            if (p->m_pCurTask && p->m_pCurTask->IsAttached() && p->m_pCurTask->IsDone())
                return i;
        }
        return nMax + 1;
    }
    CAITask* Cur(CAIBase* p) { return p->m_pCurTask; }
};

TEST_F(MoveTasks, ChaseEndsWhenTheTargetIsLostOrTheWayFails)
{
    StartWorld(Wall(400, 0, -500, 440, 200, 500));
    TestWalker* p = SpawnWalker("w", 0, 0);
    TestWalker* pTarget = SpawnWalker("t", 300, 0);
    ASSERT_TRUE(p && pTarget);

    // Lost: the target is cleared; the chase ends on its next update.
    p->m_hTarget.Link(p->m_hObject, pTarget->m_hObject);
    ASSERT_EQ(Start(p, AITASK_CHASE, nullptr), 1);
    m_Engine.RunFrames(5);
    auto* pChase = static_cast<CAITaskChase*>(Cur(p));
    ASSERT_NE(pChase, nullptr);
    EXPECT_EQ(pChase->m_nState, CAITaskChase::CHASESTATE_FOLLOW);
    EXPECT_EQ(pChase->IsDone(), 0);
    EXPECT_EQ(p->m_bRun, 1);
    p->m_hTarget.Link(p->m_hObject, 0);
    m_Engine.RunFrame();
    EXPECT_EQ(pChase->m_bTargetLost, 1);
    EXPECT_EQ(pChase->IsDone(), 1);
    EXPECT_EQ(pChase->Succeeded(), 0);

    // Blocked: a target behind a wall too wide to step around.
    m_Engine.PlaceObject(pTarget->m_hObject, V(700, kStandY, 0));
    m_Engine.PlaceObject(p->m_hObject, V(300, kStandY, 0));
    p->m_hTarget.Link(p->m_hObject, pTarget->m_hObject);
    const int32_t bWalk = 0;
    ASSERT_EQ(Start(p, AITASK_CHASE, &bWalk), 1);
    EXPECT_EQ(p->m_bRun, 0);
    m_Engine.RunFrame();
    pChase = static_cast<CAITaskChase*>(Cur(p));
    ASSERT_LE(RunUntilTaskDone(p, 300), 300);
    EXPECT_EQ(pChase->m_bMoveFailed, 1);
    EXPECT_EQ(pChase->m_bTargetLost, 0);
    EXPECT_EQ(pChase->Succeeded(), 0);
}

TEST_F(MoveTasks, AChaseLoadedOnItsWayRoundAWallGoesOnToItsTarget)
{
    // The way round the wall's south end runs by N1 and N2.
    StartWorld(Wall(280, 0, -300, 320, 200, 300), AutoPoint("N1", 100, kStandY, -400) +
                                                      AutoPoint("N2", 500, kStandY, -400));
    TestWalker* p = SpawnWalker("w", 0, 0);
    TestWalker* pTarget = SpawnWalker("t", 600, 0);
    ASSERT_TRUE(p && pTarget);
    p->m_hTarget.Link(p->m_hObject, pTarget->m_hObject);
    ASSERT_EQ(Start(p, AITASK_CHASE, nullptr), 1);
    // On its way round: south of the wall's end, not yet past it.
    for (int i = 0; i < 600 && Pos(p).z > -300.0f; ++i)
        m_Engine.RunFrame();
    ASSERT_LE(Pos(p).z, -300.0f) << "the chase never went round";
    ASSERT_LT(Pos(p).x, 280.0f);

    struct Case {
        const char* what;
        std::function<void()> fnBeforeSave;
        bool bGoesOn;
    };
    const Case cases[] = {
        {"walking after the target", [] {}, true},
        // Something else stopped the movement under the chase: nothing of
        // the chase is left to go on with.
        {"its movement stopped", [&] { p->m_Movement.Stop(); }, false},
    };
    const std::vector<uint8_t> before = SaveBlockOf(p->m_hObject);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(LoadBlockInto(p->m_hObject, before), 0u);
        c.fnBeforeSave();
        ASSERT_EQ(LoadBlockInto(p->m_hObject, SaveBlockOf(p->m_hObject)), 0u);
        auto* pChase = static_cast<CAITaskChase*>(Cur(p));
        ASSERT_NE(pChase, nullptr);
        ASSERT_EQ(pChase->GetType(), AITASK_CHASE);
        EXPECT_EQ(pChase->IsDone(), c.bGoesOn ? 0 : 1);
        if (!c.bGoesOn)
            continue;
        // The restored chase comes round the wall to its target, still
        // running when it gets there.
        bool bReached = false;
        for (int i = 0; i < 900 && !bReached && !pChase->IsDone(); ++i) {
            m_Engine.RunFrame();
            bReached = HorizDist(Pos(p), Pos(pTarget)) < 60.0f;
        }
        EXPECT_TRUE(bReached) << "stopped at " << Pos(p).x << " " << Pos(p).z;
        EXPECT_EQ(Cur(p), pChase);
        EXPECT_EQ(pChase->IsDone(), 0);
    }
}

TEST_F(MoveTasks, AChaseWhoseWalkTheWorldStopsAtOnceEndsFailed)
{
    // A pen of tall walls round the walker: no step and no detour out.
    StartWorld(Wall(20, 0, -60, 40, 200, 60) + Wall(-40, 0, -60, -20, 200, 60) +
               Wall(-60, 0, 20, 60, 200, 40) + Wall(-60, 0, -40, 60, 200, -20));
    TestWalker* p = SpawnWalker("w", 0, 0);
    ASSERT_NE(p, nullptr);
    // A target the walker can stand on (not solid): the chase arrives at once.
    const ObjHandle hTarget = SpawnCrate(V(0, kStandY, 0), V(4, 4, 4));
    ASSERT_NE(hTarget, 0u);
    m_Engine.SetObjFlags(hTarget, OBJFLAG_VISIBLE);
    p->m_hTarget.Link(p->m_hObject, hTarget);
    ASSERT_EQ(Start(p, AITASK_CHASE, nullptr), 1);
    m_Engine.RunFrames(5);
    auto* pChase = static_cast<CAITaskChase*>(Cur(p));
    ASSERT_NE(pChase, nullptr);
    ASSERT_EQ(pChase->IsDone(), 0);
    ASSERT_EQ(pChase->Succeeded(), 1) << "the chase stands on its target";

    // The target leaves the pen: every walk after it is stopped at once.
    m_Engine.PlaceObject(hTarget, V(400, kStandY, 0));
    ASSERT_LE(RunUntilTaskDone(p, 120), 120) << "the chase reads as arrived";
    EXPECT_EQ(pChase->m_bMoveFailed, 1);
    EXPECT_EQ(pChase->Succeeded(), 0);
    EXPECT_EQ(p->m_Movement.HasArrived(), 0);
    EXPECT_LT(HorizDist(Pos(p), V(0, 0, 0)), 5.0f);
}

TEST_F(MoveTasks, MoveToPointArrivesStopsWhenBlockedAndTurnsFirstWhenBehind)
{
    StartWorld("");
    TestWalker* p = SpawnWalker("w", 0, 0);
    TestWalker* pOther = SpawnWalker("other", 0, 600);
    ASSERT_TRUE(p && pOther);

    const struct {
        const char* what;
        Vector vPoint;
        bool bBlock;  // another character steps in front of it
        bool bSucceeds;
    } cases[] = {
        {"arriving", V(300, kStandY, 0), false, true},
        {"blocked: stops moving", V(600, kStandY, 0), true, false},
        // Behind the walker: it stands still while it turns, then walks.
        {"behind the walker", V(-300, kStandY, 0), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Facing +x wherever the last case left it.
        p->m_Movement.SetFacingDirection(V(1, 0, 0), 1);
        m_Engine.RunFrames(20);
        const Vector vFrom = Pos(p);
        const Vector vPoint = VecAdd(vFrom, V(c.vPoint.x, 0, 0));
        ASSERT_EQ(Start(p, AITASK_MOVETOPOINT, &vPoint), 1);
        int nFrames = 0;
        for (nFrames = 1; nFrames <= 600; ++nFrames) {
            m_Engine.RunFrame();
            if (c.bBlock && nFrames == 60)
                m_Engine.PlaceObject(pOther->m_hObject, VecAdd(Pos(p), V(33, 0, 0)));
            if (Cur(p) && Cur(p)->IsDone())
                break;
        }
        ASSERT_LE(nFrames, 600);
        EXPECT_EQ(Cur(p)->Succeeded(), c.bSucceeds ? 1 : 0);
        if (c.bSucceeds)
            EXPECT_LT(HorizDist(Pos(p), vPoint), 24.0f);
        else
            EXPECT_LT(nFrames, 60 + 10);  // ends once it stands still
        m_Engine.PlaceObject(pOther->m_hObject, V(0, kStandY, 600));
    }
}

// A point above or below the walker's box, such as a fall-back point on the
// line from a target that stands lower: the walk cannot bring it nearer in
// height. The walker goes straight to the point's column, turning no more
// than the way there asks, and arrives there; it does not stall over the
// point nor circle it (facing the point with its tilt, the walker, which
// turns about the vertical only, all but stopped turning and moving near
// the column and never arrived).
TEST_F(MoveTasks, MoveToAPointAboveOrBelowArrivesInItsColumnWithoutCircling)
{
    m_Engine.SetFrameTime(0.05f);
    StartWorld("");
    TestWalker* p = SpawnWalker("w", 0, 0);
    ASSERT_NE(p, nullptr);
    const struct {
        const char* what;
        Vector vOffset;  // from the walker, which faces +x
    } cases[] = {
        {"ahead, above the box", V(200, 60, 0)},          // off a lower target's line
        {"ahead, below the box", V(200, -60, 0)},         // under the floor
        {"far above, off to the side", V(60, 400, 150)},  // nearly straight up
        {"behind, above the box", V(-150, 80, 20)},       // turns first
        {"near, beside, above the box", V(10, 60, 30)},   // most of a quarter turn
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        p->m_Movement.SetFacingDirection(V(1, 0, 0), 1);
        m_Engine.RunFrames(10);
        const Vector vPoint = VecAdd(Pos(p), c.vOffset);
        ASSERT_EQ(Start(p, AITASK_MOVETOPOINT, &vPoint), 1);
        // The turn of every frame, for 10 s or until the task is done.
        float fTurned = 0.0f;
        Vector vLast = Forward(p);
        bool bDone = false;
        for (int i = 0; i < 200 && !bDone; ++i) {
            m_Engine.RunFrame();
            const Vector vNow = Forward(p);
            fTurned += std::acos(std::clamp(VecDot(vLast, vNow), -1.0f, 1.0f));
            vLast = vNow;
            bDone = Cur(p) && Cur(p)->IsAttached() && Cur(p)->IsDone();
        }
        EXPECT_LT(fTurned * 180.0f / kPi, 200.0f) << "degrees turned";
        EXPECT_TRUE(bDone) << "still walking 10 s on, " << HorizDist(Pos(p), vPoint)
                           << " units from the point's column";
        if (!bDone)
            continue;
        EXPECT_EQ(Cur(p)->Succeeded(), 1);
        EXPECT_LE(HorizDist(Pos(p), vPoint), 24.0f);
        EXPECT_NEAR(Pos(p).y, kStandY, 1.0f);
        EXPECT_EQ(p->m_Movement.m_nState, MOVESTATE_STOPPED);
    }
}

TEST_F(MoveTasks, FollowPathWalksItsNodesSendsTheKeyMessageAndGivesTheSpeedsBack)
{
    StartWorld("", Point("Key", 300, kStandY, 0,
                         "AIKey 1\nTriggerTarget Listener\nTriggerMessage hello there\n") +
                       AutoPoint("A", 300, kStandY, 300));
    CObjectCreateRecord rec = VisibleRecord("Listener", V(0, kStandY, -500));
    ASSERT_NE(SpawnFrom("TestListener", &rec), nullptr);
    TestWalker* p = SpawnWalker("w", 0, 0);
    ASSERT_NE(p, nullptr);
    const uint16_t nKey = g_PathMgr.FindNodeByName("Key");
    ASSERT_NE(nKey, PATHNODE_NONE);

    // One AIKey node: walks there, sends its message, and succeeds on the
    // next update.
    CPathNodeList nodes{nKey};
    AITaskFollowPathParams params{&nodes, 1};
    ASSERT_EQ(Start(p, AITASK_FOLLOWPATH, &params), 1);
    EXPECT_EQ(p->m_bTaskLocked, 1);
    m_Engine.RunFrames(2);
    EXPECT_FLOAT_EQ(p->m_fWalkSpeed, 45.0f);
    EXPECT_FLOAT_EQ(p->m_fRunSpeed, 60.0f);
    int nFrames = 0;
    while (TestListener::s_Texts.empty() && nFrames < 600) {
        m_Engine.RunFrame();
        ++nFrames;
    }
    ASSERT_EQ(TestListener::s_Texts.size(), 1u);
    EXPECT_EQ(TestListener::s_Texts[0], "hello there");
    EXPECT_EQ(Cur(p)->IsDone(), 0);
    m_Engine.RunFrame();
    EXPECT_EQ(Cur(p)->IsDone(), 1);
    EXPECT_EQ(Cur(p)->Succeeded(), 1);
    EXPECT_EQ(TestListener::s_Texts.size(), 1u);

    // An index that names no node ends it, not succeeded.
    CPathNodeList bad{static_cast<uint16_t>(g_PathMgr.GetNodeCount() + 5)};
    params = {&bad, 0};
    ASSERT_EQ(Start(p, AITASK_FOLLOWPATH, &params), 1);
    EXPECT_LE(RunUntilTaskDone(p, 5), 5);
    EXPECT_EQ(Cur(p)->Succeeded(), 0);

    // Replaced by another task: the walk and run speeds come back.
    CPathNodeList walk{g_PathMgr.FindNodeByName("A")};
    params = {&walk, 0};
    ASSERT_EQ(Start(p, AITASK_FOLLOWPATH, &params), 1);
    m_Engine.RunFrames(10);
    EXPECT_FLOAT_EQ(p->m_fWalkSpeed, 45.0f);
    const Vector vDir = V(0, 0, 1);
    ASSERT_EQ(Start(p, AITASK_FACEDIRECTION, &vDir), 1);
    EXPECT_FLOAT_EQ(p->m_fWalkSpeed, 90.0f);
    EXPECT_FLOAT_EQ(p->m_fRunSpeed, 180.0f);

    // An empty list is refused.
    CPathNodeList none;
    params = {&none, 0};
    EXPECT_EQ(Start(p, AITASK_FOLLOWPATH, &params), 0);
}

TEST_F(MoveTasks, TurningTasksEndOnceFacing)
{
    StartWorld("");
    TestWalker* p = SpawnWalker("w", 0, 0);
    TestWalker* pTarget = SpawnWalker("t", 0, 300);
    ASSERT_TRUE(p && pTarget);

    // Face a direction: done and succeeded within 18 degrees of it.
    const Vector vNorth = V(0, 0, 1);
    ASSERT_EQ(Start(p, AITASK_FACEDIRECTION, &vNorth), 1);
    const int nFrames = RunUntilTaskDone(p, 60);
    EXPECT_LE(nFrames, 16);
    EXPECT_EQ(Cur(p)->Succeeded(), 1);
    EXPECT_GT(VecDot(Forward(p), vNorth), 0.95f);
    EXPECT_EQ(Start(p, AITASK_FACEDIRECTION, nullptr), 0);

    // The embedded face-target step: without a target it times out after
    // 1.0 s, not succeeded; with one it succeeds once facing it.
    const struct {
        bool bTarget;
        bool bSucceeds;
        int nMinFrames;
        int nMaxFrames;
    } cases[] = {{false, false, 59, 62}, {true, true, 1, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bTarget);
        p->m_Movement.SetFacingDirection(V(1, 0, 0), 1);
        m_Engine.RunFrames(20);
        p->m_hTarget.Link(p->m_hObject, c.bTarget ? pTarget->m_hObject : 0);
        CAITaskFaceTarget face;
        ASSERT_EQ(face.Start(p, nullptr), 1);
        int i = 0;
        while (!face.IsDone() && i < 100) {
            m_Engine.RunFrame();
            face.Update();
            ++i;
        }
        EXPECT_GE(i, c.nMinFrames);
        EXPECT_LE(i, c.nMaxFrames);
        EXPECT_EQ(face.Succeeded(), c.bSucceeds ? 1 : 0);
        face.End();
    }
}

TEST_F(MoveTasks, CircleFeintAndDodge)
{
    StartWorld("");
    TestWalker* p = SpawnWalker("w", 200, 0);
    ASSERT_NE(p, nullptr);

    // Circle a quarter turn about the origin: the same distance from it.
    AITaskCircleParams circle{3.14159265f / 2.0f, V(0, kStandY, 0)};
    ASSERT_EQ(Start(p, AITASK_CIRCLE, &circle), 1);
    EXPECT_EQ(p->m_bTaskLocked, 1);
    ASSERT_LE(RunUntilTaskDone(p, 600), 600);
    EXPECT_EQ(Cur(p)->Succeeded(), 1);
    EXPECT_NEAR(HorizDist(Pos(p), V(0, 0, 0)), 200.0f, 20.0f);
    EXPECT_NEAR(std::fabs(Pos(p).z), 200.0f, 20.0f);

    // A feint while slowed ends at its first update.
    const Vector vFrom = Pos(p);
    AITaskFeintParams feint{100.0f, V(vFrom.x - 300.0f, kStandY, vFrom.z)};
    ASSERT_EQ(Start(p, AITASK_FEINT, &feint), 1);
    m_Engine.RunFrame();
    ASSERT_NE(Cur(p), nullptr);
    EXPECT_EQ(Cur(p)->GetType(), AITASK_FEINT);
    p->m_fSpeedMultiplier = 0.5f;
    Cur(p)->Update();
    EXPECT_EQ(Cur(p)->IsDone(), 1);
    EXPECT_EQ(Cur(p)->Succeeded(), 0);
}

TEST_F(MoveTasks, DodgeStepsAwayFromTheSideTheCoursePasses)
{
    StartWorld("");
    TestWalker* p = SpawnWalker("w", 0, 0, V(1, 0, 0));
    ASSERT_NE(p, nullptr);
    const Vector vForward = V(1, 0, 0);
    const Vector vRight = *p->m_Motion.GetRight();
    const ObjHandle hTalent = SpawnCrate(V(0, kStandY, 0), V(4, 4, 4));
    m_Engine.SetObjFlags(hTalent, OBJFLAG_VISIBLE);

    // A talent whose course passes 30 units on the walker's right, coming
    // from in front of it and from behind it: the walker steps left.
    const float fromAhead[] = {400.0f, -400.0f};
    for (float fAhead : fromAhead) {
        SCOPED_TRACE(fAhead);
        m_Engine.PlaceObject(p->m_hObject, V(0, kStandY, 0));
        p->m_Movement.SetFacingDirection(vForward, 1);
        m_Engine.RunFrames(20);
        const Vector vStart = Pos(p);
        m_Engine.PlaceObject(
            hTalent, VecAdd(VecAdd(vStart, VecScale(vForward, fAhead)), VecScale(vRight, 30.0f)));
        Rotation r;
        m_Engine.RotationFromDirection(&r, VecScale(vForward, fAhead > 0 ? -1.0f : 1.0f), nullptr);
        m_Engine.SetOrientation(hTalent, r);

        Vector vPass{};
        ASSERT_EQ(p->PredictTalentPath(hTalent, &vPass), 1);
        EXPECT_NEAR(VecDot(VecSub(vPass, vStart), vForward), 0.0f, 1e-2f);
        EXPECT_NEAR(VecDot(VecSub(vPass, vStart), vRight), 30.0f, 1e-2f);

        p->m_bRun = 0;
        AITaskDodgeParams dodge{hTalent, 1};
        ASSERT_EQ(Start(p, AITASK_DODGE, &dodge), 1);
        EXPECT_EQ(p->m_bRun, 1);
        ASSERT_LE(RunUntilTaskDone(p, 300), 300);
        const float fSide = VecDot(VecSub(Pos(p), vStart), vRight);
        EXPECT_LT(fSide, -80.0f);  // 100 to 200 units to the left, give or take the box
        EXPECT_GT(fSide, -216.0f);
        EXPECT_EQ(p->m_bRun, 1);
        const Vector vDir = V(1, 0, 0);
        ASSERT_EQ(Start(p, AITASK_FACEDIRECTION, &vDir), 1);  // the dodge ends
        EXPECT_EQ(p->m_bRun, 0);
    }

    // Flying away from the walker: refused, m_bRun untouched.
    Rotation r;
    m_Engine.RotationFromDirection(&r, VecSub(Pos(hTalent), Pos(p)), nullptr);
    m_Engine.SetOrientation(hTalent, r);
    Vector vPass{};
    EXPECT_EQ(p->PredictTalentPath(hTalent, &vPass), 0);
    AITaskDodgeParams dodge{hTalent, 1};
    EXPECT_EQ(Start(p, AITASK_DODGE, &dodge), 0);
    EXPECT_EQ(p->m_bRun, 0);
}

TEST_F(MoveTasks, RunFlagAfterChaseDodgeAndFleeStartedAndRefused)
{
    // An enclosure far off for starts that cannot walk.
    StartWorld(Wall(980, 0, -300, 1020, 200, 300) + Wall(1060, 0, -300, 1100, 200, 300) +
               Wall(1000, 0, 20, 1080, 200, 60) + Wall(1000, 0, -60, 1080, 200, -20));
    TestWalker* p = SpawnWalker("w", 0, 0);
    TestWalker* pTarget = SpawnWalker("t", 0, 400);
    ASSERT_TRUE(p && pTarget);
    const Vector vDir = V(1, 0, 0);

    // Chase: taken and given back at the end; refused: untouched.
    p->m_bRun = 0;
    EXPECT_EQ(Start(p, AITASK_CHASE, nullptr), 0);  // no target
    EXPECT_EQ(p->m_bRun, 0);
    p->m_hTarget.Link(p->m_hObject, pTarget->m_hObject);
    ASSERT_EQ(Start(p, AITASK_CHASE, nullptr), 1);
    EXPECT_EQ(p->m_bRun, 1);
    ASSERT_EQ(Start(p, AITASK_FACEDIRECTION, &vDir), 1);
    EXPECT_EQ(p->m_bRun, 0);
    // Refused because no walk starts: given back before it returns.
    const Vector vWest = V(-1, 0, 0);
    ASSERT_EQ(Start(p, AITASK_FACEDIRECTION, &vWest), 1);  // the target is ahead
    m_Engine.PlaceObject(p->m_hObject, V(1040, kStandY, 0));
    m_Engine.RunFrames(30);
    EXPECT_EQ(Start(p, AITASK_CHASE, nullptr), 0);
    EXPECT_EQ(p->m_bRun, 0);
    m_Engine.RunFrame();
    EXPECT_EQ(p->m_bRun, 0);  // the refused task's deletion gave nothing back

    // Flee: its own setting stays, started or refused.
    m_Engine.PlaceObject(p->m_hObject, V(0, kStandY, 0));
    m_Engine.RunFrame();
    AITaskFleeParams flee{pTarget->m_hObject, {}, 300.0f, 1};
    ASSERT_EQ(Start(p, AITASK_FLEE, &flee), 1);
    EXPECT_EQ(p->m_bRun, 1);
    ASSERT_EQ(Start(p, AITASK_FACEDIRECTION, &vDir), 1);
    EXPECT_EQ(p->m_bRun, 1);
    EXPECT_EQ(Start(p, AITASK_FLEE, nullptr), 0);
    EXPECT_EQ(p->m_bRun, 1);
}

// An AIKey message that makes the walker start another task ends the follow
// path inside its own update; it touches the walker no more.
TEST_F(MoveTasks, AKeyMessageThatStartsAnotherTaskEndsTheFollowPath)
{
    StartWorld("", Point("Key", 200, kStandY, 0,
                         "AIKey 1\nTriggerTarget w\nTriggerMessage turn around\n"));
    TestWalker* p = SpawnWalker("w", 0, 0);
    ASSERT_NE(p, nullptr);
    std::string sHeard;
    const Vector vBack = V(-1, 0, 0);
    p->m_fnOnTrigger = [&](const char* sText) {
        sHeard = sText;
        p->StartTask(AITASK_FACEDIRECTION, &vBack, 1);
    };
    CPathNodeList nodes{g_PathMgr.FindNodeByName("Key")};
    AITaskFollowPathParams params{&nodes, 1};
    ASSERT_EQ(Start(p, AITASK_FOLLOWPATH, &params), 1);
    m_Engine.RunFrame();
    auto* pFollow = static_cast<CAITaskFollowPath*>(Cur(p));
    ASSERT_NE(pFollow, nullptr);
    for (int i = 0; i < 600 && sHeard.empty(); ++i)
        m_Engine.RunFrame();
    EXPECT_EQ(sHeard, "turn around");
    m_Engine.RunFrame();
    ASSERT_NE(Cur(p), nullptr);
    EXPECT_EQ(Cur(p)->GetType(), AITASK_FACEDIRECTION);
    EXPECT_EQ(p->m_bTaskLocked, 0);  // the follow path's lock went with it
    EXPECT_FLOAT_EQ(p->m_fWalkSpeed, 90.0f);
    ASSERT_LE(RunUntilTaskDone(p, 60), 60);
    EXPECT_GT(VecDot(Forward(p), vBack), 0.95f);
}

}  // namespace
