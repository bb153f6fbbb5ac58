// The movement state: turning at the character's rate, the speed it walks at
// while it turns, facing targets, and the walks it starts and stops.
#include "AI/tests/MovementTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace move_test;

namespace {

constexpr float kPi = 3.14159265f;

class MovementState : public MovementWorld {};

TEST_F(MovementState, TurnsAtItsRateAndSnapsOntoTheWantedFacing)
{
    StartWorld("");
    const struct {
        const char* what;
        Vector vFrom;
        Vector vTo;
        int bFast;
        int nMinFrames;  // frames at least needed to face vTo
        int nMaxFrames;  // frames at most
    } cases[] = {
        // 90 degrees at 6 degrees a frame (2 pi at 60 frames a second).
        {"east to north", V(1, 0, 0), V(0, 0, 1), 0, 14, 15},
        {"east to north, fast", V(1, 0, 0), V(0, 0, 1), 1, 7, 8},
        // Exactly behind: the clamped arc cosine still turns it, 30 frames.
        {"exactly behind", V(1, 0, 0), V(-1, 0, 0), 0, 29, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestWalker* p = SpawnWalker(c.what, 0, 0, c.vFrom);
        ASSERT_NE(p, nullptr);
        p->m_Movement.SetFacingDirection(c.vTo, c.bFast);
        int nFrames = 0;
        while (VecDot(Forward(p), c.vTo) < 0.99999f && nFrames < 100) {
            m_Engine.RunFrame();
            ++nFrames;
            if (nFrames == 1 && !c.bFast) {
                // 6 degrees after the first frame.
                EXPECT_NEAR(std::acos(std::clamp(VecDot(Forward(p), c.vFrom), -1.0f, 1.0f)),
                            kPi / 30.0f, 1e-3f);
            }
        }
        EXPECT_GE(nFrames, c.nMinFrames);
        EXPECT_LE(nFrames, c.nMaxFrames);
        EXPECT_FALSE(std::isnan(Forward(p).x));
        m_Engine.DeleteObject(p->m_hObject);
        m_Engine.RunFrame();
    }
}

TEST_F(MovementState, FacingItsOwnPositionOrAZeroDirectionChangesNothing)
{
    StartWorld("");
    TestWalker* p = SpawnWalker("w", 0, 0, V(1, 0, 0));
    ASSERT_NE(p, nullptr);
    p->m_Movement.SetFacingDirection(V(0, 0, 1), 0);
    p->m_Movement.FacePoint(Pos(p), 1);
    EXPECT_EQ(p->m_Movement.m_bFastTurn, 0);
    p->m_Movement.SetFacingDirection(V(0, 0, 0), 0);
    EXPECT_FLOAT_EQ(p->m_Movement.m_vWantedFacing.z, 1.0f);
    p->m_Movement.SetFacingDirection(V(NAN, 0, 0), 0);
    EXPECT_FLOAT_EQ(p->m_Movement.m_vWantedFacing.z, 1.0f);
}

TEST_F(MovementState, CurrentSpeedFollowsTheFacingCosine)
{
    StartWorld("");
    TestWalker* p = SpawnWalker("w", 0, 0, V(1, 0, 0));
    ASSERT_NE(p, nullptr);
    const struct {
        float fDegrees;
        float fSpeed;
    } cases[] = {{0, 90.0f}, {60, 45.0f}, {90, 0.0f}, {120, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fDegrees);
        const float a = c.fDegrees * kPi / 180.0f;
        p->m_Movement.SetFacingDirection(V(std::cos(a), 0, std::sin(a)), 0);
        EXPECT_NEAR(p->m_Movement.GetCurrentSpeed(), c.fSpeed, 1e-3f);
    }
    p->m_bRun = 1;
    p->m_Movement.SetFacingDirection(V(1, 0, 0), 0);
    EXPECT_NEAR(p->m_Movement.GetCurrentSpeed(), 180.0f, 1e-3f);
}

TEST_F(MovementState, FaceTargetTurnsOnceOrKeepsFollowing)
{
    StartWorld("");
    TestWalker* p = SpawnWalker("w", 0, 0, V(1, 0, 0));
    TestWalker* pTarget = SpawnWalker("t", 0, 300, V(1, 0, 0));
    ASSERT_TRUE(p && pTarget);
    p->m_hTarget.Link(p->m_hObject, pTarget->m_hObject);

    // Once, fast: facing the target within 8 frames, then no more following.
    p->m_Movement.SetFaceTarget(1, 0);
    EXPECT_EQ(p->m_Movement.m_bFastTurn, 1);
    EXPECT_EQ(p->m_Movement.m_bFaceTarget, 0);
    m_Engine.RunFrames(8);
    EXPECT_GT(VecDot(Forward(p), V(0, 0, 1)), 0.9999f);
    m_Engine.PlaceObject(pTarget->m_hObject, V(-300, kStandY, 0));
    p->m_nTargetVisibility = 4;
    m_Engine.RunFrames(30);
    EXPECT_GT(VecDot(Forward(p), V(0, 0, 1)), 0.9999f);

    // Kept: follows it while it is perceived.
    p->m_Movement.SetFaceTarget(1, 1);
    m_Engine.RunFrames(40);
    EXPECT_GT(VecDot(Forward(p), V(-1, 0, 0)), 0.999f);
    p->m_nTargetVisibility = 0;
    m_Engine.PlaceObject(pTarget->m_hObject, V(0, kStandY, -300));
    m_Engine.RunFrames(40);
    EXPECT_GT(VecDot(Forward(p), V(-1, 0, 0)), 0.999f);
}

TEST_F(MovementState, StopsIdleAndArrivesByState)
{
    StartWorld("");
    TestWalker* p = SpawnWalker("w", 0, 0);
    ASSERT_NE(p, nullptr);
    CAIStateMovement& m = p->m_Movement;
    EXPECT_EQ(m.m_nState, MOVESTATE_STOPPED);
    EXPECT_EQ(m.HasArrived(), 1);
    m.m_bFailed = 1;
    EXPECT_EQ(m.HasArrived(), 0);
    ASSERT_EQ(m.MoveToPoint(V(300, kStandY, 0)), 1);
    EXPECT_EQ(m.m_nState, MOVESTATE_PATHFIND);
    EXPECT_EQ(m.HasArrived(), 0);
    m_Engine.RunFrames(10);
    EXPECT_EQ(p->m_sCurAnim.IsEmpty() ? CString("Walk") : p->m_sCurAnim, CString("Walk"));
    m.Stop();
    EXPECT_EQ(m.m_nState, MOVESTATE_STOPPED);
    EXPECT_EQ(p->m_Motion.GetSpeed(), 0.0f);
    EXPECT_EQ(p->m_sCurAnim, CString("Idle"));
    EXPECT_EQ(m.HasArrived(), 1);
    // No object: nothing changes.
    EXPECT_EQ(m.MoveToObject(0, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(m.FleeFromObject(0, 500.0f), 0);
    EXPECT_EQ(m.m_nState, MOVESTATE_STOPPED);
}

}  // namespace
