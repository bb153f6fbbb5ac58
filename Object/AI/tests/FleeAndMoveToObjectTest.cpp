// Fleeing from objects and points, and going to an object and staying near it.
#include "AI/AIBaseTasks.h"
#include "AI/tests/MovementTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

using namespace move_test;
using path_test::AutoPoint;
using path_test::Wall;

namespace {

class FleeAndMoveToObject : public MovementWorld {};

TEST_F(FleeAndMoveToObject, AFleeFromAPointNeverEndsOneFromAnObjectEndsWhenItGoes)
{
    StartWorld("");
    TestWalker* p = SpawnWalker("w", 0, 0);
    TestWalker* pThreat = SpawnWalker("threat", -50, 0);
    ASSERT_TRUE(p && pThreat);

    int bStarted = 0;
    InUpdate(p, [&] { bStarted = p->m_Movement.FleeFromPoint(V(-50, kStandY, 0), 300.0f); });
    ASSERT_EQ(bStarted, 1);
    m_Engine.RunFrames(600);
    EXPECT_EQ(p->m_Movement.m_nState, MOVESTATE_FLEE);
    EXPECT_EQ(p->m_Movement.m_Flee.m_nState, CAIStateFlee::FLEESTATE_HOLD);
    EXPECT_EQ(p->m_Movement.HasArrived(), 1);
    EXPECT_GT(Pos(p).x, 200.0f);  // ran away, straight (no nodes)

    // From the object: running until the object is deleted, then stopped,
    // not failed.
    m_Engine.PlaceObject(pThreat->m_hObject, V(Pos(p).x - 50.0f, kStandY, 0));
    InUpdate(p, [&] { bStarted = p->m_Movement.FleeFromObject(pThreat->m_hObject, 300.0f); });
    ASSERT_EQ(bStarted, 1);
    m_Engine.RunFrames(30);
    EXPECT_EQ(p->m_Movement.m_Flee.m_nState, CAIStateFlee::FLEESTATE_RUNAWAY);
    m_Engine.DeleteObject(pThreat->m_hObject);
    m_Engine.RunFrames(2);
    EXPECT_EQ(p->m_Movement.m_nState, MOVESTATE_STOPPED);
    EXPECT_EQ(p->m_Movement.m_bFailed, 0);
    EXPECT_EQ(p->m_Motion.GetSpeed(), 0.0f);
}

TEST_F(FleeAndMoveToObject, HoldingItRechecksEveryQuarterToHalfSecond)
{
    StartWorld("");
    TestWalker* p = SpawnWalker("w", 0, 0);
    ASSERT_NE(p, nullptr);
    // The last known target position lies far beyond the flee distance.
    p->m_vTargetPos = V(3000, kStandY, 0);
    InUpdate(p, [&] { p->m_Movement.FleeFromPoint(V(-50, kStandY, 0), 300.0f); });
    m_Engine.RunFrames(300);
    CAIStateFlee& flee = p->m_Movement.m_Flee;
    ASSERT_EQ(flee.m_nState, CAIStateFlee::FLEESTATE_HOLD);
    const Vector vHeld = Pos(p);
    std::set<float> starts;
    for (int i = 0; i < 180; ++i) {
        m_Engine.RunFrame();
        EXPECT_EQ(flee.m_nState, CAIStateFlee::FLEESTATE_HOLD);
        EXPECT_GE(flee.m_Timer.m_fDuration, 0.25f);
        EXPECT_LE(flee.m_Timer.m_fDuration, 0.5f);
        starts.insert(flee.m_Timer.m_fStart);
    }
    EXPECT_GE(starts.size(), 6u);  // 3 s of re-checks
    EXPECT_LE(starts.size(), 13u);
    EXPECT_LT(HorizDist(Pos(p), vHeld), 0.01f);
    EXPECT_EQ(p->m_sCurAnim.IsEmpty() ? CString("Idle") : p->m_sCurAnim, CString("Idle"));
}

TEST_F(FleeAndMoveToObject, AnExitNodeIsPreferredToANearerPlainNode)
{
    StartWorld("", AutoPoint("Plain", 150, kStandY, 0) +
                       AutoPoint("Way", 300, kStandY, 100, "Exit 1\n"));
    TestWalker* p = SpawnWalker("w", 0, 0);
    ASSERT_NE(p, nullptr);
    InUpdate(p, [&] { p->m_Movement.FleeFromPoint(V(-100, kStandY, 0), 600.0f); });
    CAIStateFlee& flee = p->m_Movement.m_Flee;
    EXPECT_EQ(flee.m_nState, CAIStateFlee::FLEESTATE_TONODE);
    EXPECT_FLOAT_EQ(flee.m_vFleeNode.x, 300.0f);
    EXPECT_FLOAT_EQ(flee.m_vFleeNode.z, 100.0f);
    float fClosest = 1e30f;
    for (int i = 0; i < 400; ++i) {
        m_Engine.RunFrame();
        fClosest = std::min(fClosest, HorizDist(Pos(p), V(300, 0, 100)));
    }
    EXPECT_LT(fClosest, 32.0f);
}

TEST_F(FleeAndMoveToObject, ItStaysBetweenTheDistancesAndRewalksOnlyWhenTheObjectMovesAway)
{
    StartWorld("");
    TestWalker* p = SpawnWalker("w", 0, 0);
    const ObjHandle hObject = SpawnCrate(V(500, kStandY, 0), V(10, 10, 10));
    m_Engine.SetObjFlags(hObject, OBJFLAG_VISIBLE);  // not in the way
    ASSERT_TRUE(p && hObject);

    CAIStateMoveToObject& mto = p->m_Movement.m_MoveToObject;
    int bStarted = 0;
    InUpdate(p,
             [&] { bStarted = p->m_Movement.MoveToObject(hObject, 0, nullptr, 100.0f, 200.0f); });
    ASSERT_EQ(bStarted, 1);
    EXPECT_FLOAT_EQ(mto.m_vDest.x, 350.0f);
    EXPECT_FLOAT_EQ(mto.m_vDest.z, 0.0f);
    m_Engine.RunFrames(300);
    ASSERT_EQ(mto.m_nState, CAIStateMoveToObject::MTOSTATE_WAIT);
    EXPECT_EQ(p->m_Movement.HasArrived(), 1);
    EXPECT_LT(HorizDist(Pos(p), V(350, 0, 0)), 17.0f);

    // The object moves on; the walker follows only once the point it aims
    // for lies more than (200 - 100) / 2 + 0.1 away.
    const float moves[] = {30.0f, 40.0f};
    int nRewalks = 0;
    for (float fMove : moves) {
        SCOPED_TRACE(fMove);
        const Vector vObject = VecAdd(Pos(hObject), V(fMove, 0, 0));
        m_Engine.PlaceObject(hObject, vObject);
        const Vector P = Pos(p);
        const Vector vToward = VecScale(VecSub(P, vObject), 150.0f / VecMag(VecSub(P, vObject)));
        const bool bRewalk = HorizDist(P, VecAdd(vObject, vToward)) > 50.1f;
        nRewalks += bRewalk ? 1 : 0;
        m_Engine.RunFrames(15);  // past the wait of 0.1 to 0.2 s
        EXPECT_EQ(mto.m_nState, bRewalk ? CAIStateMoveToObject::MTOSTATE_MOVE
                                        : CAIStateMoveToObject::MTOSTATE_WAIT);
        m_Engine.RunFrames(200);
    }
    EXPECT_EQ(nRewalks, 1);  // 30 units: it waits; 70 units: it walks again

    // Deleted: the movement stops, not failed.
    m_Engine.DeleteObject(hObject);
    m_Engine.RunFrames(2);
    EXPECT_EQ(p->m_Movement.m_nState, MOVESTATE_STOPPED);
    EXPECT_EQ(p->m_Movement.m_bFailed, 0);
}

TEST_F(FleeAndMoveToObject, AnOffsetInTheObjectsFrameAndFacingIt)
{
    StartWorld("");
    TestWalker* p = SpawnWalker("w", 0, 0);
    const ObjHandle hObject = SpawnCrate(V(300, kStandY, 300), V(10, 10, 10));
    m_Engine.SetObjFlags(hObject, OBJFLAG_VISIBLE);
    ASSERT_TRUE(p && hObject);
    // The object faces +x; the offset, the forward axis of a rotation facing
    // +x, is 100 units along the object's right axis.
    Rotation rObject, rOffset;
    m_Engine.RotationFromDirection(&rObject, V(1, 0, 0), nullptr);
    m_Engine.SetOrientation(hObject, rObject);
    m_Engine.RotationFromDirection(&rOffset, V(1, 0, 0), nullptr);
    InUpdate(p, [&] { p->m_Movement.MoveToObject(hObject, 1, &rOffset, 50.0f, 150.0f); });
    const Vector vDest = p->m_Movement.m_MoveToObject.m_vDest;
    EXPECT_NEAR(HorizDist(vDest, Pos(hObject)), 100.0f, 1e-3f);
    Vector vUp, vRight, vForward;
    m_Engine.RotationAxes(rObject, &vUp, &vRight, &vForward);
    EXPECT_NEAR(VecDot(VecSub(vDest, Pos(hObject)), vRight), 100.0f, 1e-3f);

    p->m_Movement.m_bFaceTarget = 1;
    m_Engine.RunFrames(400);
    ASSERT_EQ(p->m_Movement.HasArrived(), 1);
    Vector vToObject = VecSub(Pos(hObject), Pos(p));
    vToObject.y = 0;
    EXPECT_GT(VecDot(Forward(p), VecScale(vToObject, 1.0f / VecMag(vToObject))), 0.99f);
}

TEST_F(FleeAndMoveToObject, AMoveToObjectThatCannotStartStopsTheWalker)
{
    // An enclosure far off: a walker put inside cannot take a step.
    StartWorld(Wall(980, 0, -300, 1020, 200, 300) + Wall(1060, 0, -300, 1100, 200, 300) +
               Wall(1000, 0, 20, 1080, 200, 60) + Wall(1000, 0, -60, 1080, 200, -20));
    TestWalker* p = SpawnWalker("w", 0, 0);
    const ObjHandle hObject = SpawnCrate(V(0, kStandY, 600), V(10, 10, 10));
    ASSERT_TRUE(p && hObject);
    InUpdate(p, [&] { p->m_Movement.MoveToPoint(V(-600, kStandY, 0)); });
    m_Engine.RunFrames(60);
    ASSERT_GT(p->m_Motion.GetSpeed(), 0.0f);

    m_Engine.PlaceObject(p->m_hObject, V(1040, kStandY, 0));
    int bStarted = 1;
    InUpdate(p, [&] { bStarted = p->m_Movement.MoveToObject(hObject, 0, nullptr, 0, 0); });
    EXPECT_EQ(bStarted, 0);
    EXPECT_EQ(p->m_Movement.m_nState, MOVESTATE_STOPPED);
    EXPECT_EQ(p->m_Motion.GetSpeed(), 0.0f);
    const Vector vAt = Pos(p);
    m_Engine.RunFrames(30);
    EXPECT_LT(HorizDist(Pos(p), vAt), 0.01f);
}

}  // namespace

namespace {

// Zero-length directions: a threat or an object at the walker's own
// position, a feint about its own position. Nothing that is not a number
// reaches the engine.
TEST_F(FleeAndMoveToObject, ZeroLengthDirectionsGiveNoNaN)
{
    StartWorld("");
    TestWalker* p = SpawnWalker("w", 0, 0);
    const ObjHandle hObject = SpawnCrate(V(0, kStandY, 0), V(1, 1, 1));
    m_Engine.SetObjFlags(hObject, OBJFLAG_VISIBLE);
    ASSERT_TRUE(p && hObject);
    const struct {
        const char* what;
        std::function<void()> start;
    } cases[] = {
        {"a flee from its own position", [&] { p->m_Movement.FleeFromPoint(Pos(p), 300.0f); }},
        {"going to an object at its own position",
         [&] {
             m_Engine.PlaceObject(hObject, Pos(p));
             p->m_Movement.MoveToObject(hObject, 0, nullptr, 100.0f, 200.0f);
         }},
        {"a feint about its own position",
         [&] {
             AITaskFeintParams feint{100.0f, Pos(p)};
             p->StartTask(AITASK_FEINT, &feint, 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InUpdate(p, c.start);
        for (int i = 0; i < 60; ++i) {
            m_Engine.RunFrame();
            const Vector P = Pos(p), F = Forward(p);
            Vector vVelocity{};
            m_Engine.GetVelocity(p->m_hObject, &vVelocity);
            ASSERT_TRUE(std::isfinite(P.x) && std::isfinite(P.y) && std::isfinite(P.z));
            ASSERT_TRUE(std::isfinite(F.x) && std::isfinite(F.z));
            ASSERT_TRUE(std::isfinite(vVelocity.x) && std::isfinite(vVelocity.z));
            ASSERT_TRUE(std::isfinite(p->m_Movement.m_vWantedFacing.x));
        }
        p->m_Movement.Stop();
    }
}

}  // namespace
