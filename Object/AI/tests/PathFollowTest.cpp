// Walks along routes of the path graph: the start and goal nodes, skipped
// first nodes, overshoot, the floor check, the stuck test, bump pauses and
// detours, STRICTPATH, and the walk's stored form.
#include "AI/tests/MovementTestWorld.h"
#include "Framework/SaveGuard.h"
#include "tests/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace move_test;
using path_test::AutoPoint;
using path_test::Wall;

namespace {

// What one walk did.
struct WalkRecord {
    int nFrames = 0;  // frames until the movement stopped
    bool bStopped = false;
    bool bFailed = false;
    Vector vEnd{};
    std::vector<Vector> track;    // position after every frame
    std::vector<int32_t> states;  // path-find state after every frame

    // The nearest the walker came to a point, horizontally.
    float Closest(const Vector& v) const
    {
        float f = 1e30f;
        for (const Vector& p : track)
            f = std::min(f, std::sqrt((p.x - v.x) * (p.x - v.x) + (p.z - v.z) * (p.z - v.z)));
        return f;
    }
    float MinX() const
    {
        float f = 1e30f;
        for (const Vector& p : track)
            f = std::min(f, p.x);
        return f;
    }
    bool Entered(int32_t nState) const
    {
        return std::find(states.begin(), states.end(), nState) != states.end();
    }
};

class PathFollow : public MovementWorld {
protected:
    // Starts the walk and runs it until the movement stops or nMaxFrames
    // pass; fEachFrame runs after every frame.
    WalkRecord Walk(TestWalker* p, Vector vGoal, int nMaxFrames,
                    const std::function<void(int)>& fEachFrame = nullptr)
    {
        WalkRecord r;
        int bStarted = 0;
        InUpdate(p, [&] { bStarted = p->m_Movement.MoveToPoint(vGoal); });
        if (!bStarted) {
            r.bStopped = true;
            r.bFailed = true;
            r.vEnd = Pos(p);
            return r;
        }
        for (int i = 1; i <= nMaxFrames; ++i) {
            m_Engine.RunFrame();
            r.track.push_back(Pos(p));
            r.states.push_back(p->m_Movement.m_PathFind.m_nState);
            if (fEachFrame)
                fEachFrame(i);
            if (p->m_Movement.m_nState == MOVESTATE_STOPPED) {
                r.nFrames = i;
                r.bStopped = true;
                r.bFailed = p->m_Movement.m_bFailed != 0;
                break;
            }
        }
        r.vEnd = Pos(p);
        return r;
    }
};

TEST_F(PathFollow, WalksEndAsTheirWorldsAllow)
{
    const Vector vRight = RightOf(V(1, 0, 0));
    const auto Side = [&](float x, float y, float fRight) {
        return V(x + vRight.x * fRight, y, vRight.z * fRight);
    };
    // The wall on the walker's right, 30 to 50 units off its line.
    const Vector a = Side(0, 0, 30), b = Side(200, 200, 50);
    const std::string sRightWall = Wall(std::min(a.x, b.x), 0, std::min(a.z, b.z),
                                        std::max(a.x, b.x), 200, std::max(a.z, b.z));

    const struct Case {
        const char* what;
        std::string sGeometry;
        std::string sPoints;
        bool bFloor;
        Vector vGoal;
        bool bCheckFloor;
        int nArrives;  // 1 arrives, 0 fails, -1 either (only the way it went matters)
        int nMaxFrames;
        std::vector<Vector> passes;  // nodes reached (boxes overlapping: within 32 units)
        float fMinX;                 // the walk never went further back than this
    } cases[] = {
        {"open ground without nodes", "", "", true, V(400, kStandY, 0), true, 1, 300, {}, -1},
        {"a route around a wall",
         Wall(280, 0, -300, 320, 200, 300),
         AutoPoint("N1", 100, kStandY, -400) + AutoPoint("N2", 500, kStandY, -400),
         true,
         V(600, kStandY, 0),
         true,
         1,
         1000,
         {V(100, 0, -400), V(500, 0, -400)},
         -100},
        {"a first node behind is skipped",
         "",
         AutoPoint("B", -100, kStandY, 0) + AutoPoint("C", 300, kStandY, 0) +
             AutoPoint("D", 1100, kStandY, 0),
         true,
         V(600, kStandY, 0),
         true,
         1,
         500,
         {V(300, 0, 0)},
         -10},
        {"candidates farther than the goal are never used",
         "",
         AutoPoint("S", -250, kStandY, 0) + AutoPoint("G", 450, kStandY, 0),
         true,
         V(200, kStandY, 0),
         true,
         1,
         200,
         {},
         -1},
        {"a ledge with the floor check",
         "box -4000 -20 -4000 200 0 4000\n"
         "box 200 -520 -4000 4000 -500 4000\n",
         "",
         false,
         V(400, -460, 0),
         true,
         0,
         300,
         {},
         -1},
        {"a ledge without the floor check",
         "box -4000 -20 -4000 200 0 4000\n"
         "box 200 -520 -4000 4000 -500 4000\n",
         "",
         false,
         V(400, -460, 0),
         false,
         1,
         600,
         {},
         -1},
        {"a wall too wide to step around: a second obstruction fails",
         Wall(100, 0, -300, 140, 200, 300),
         "",
         true,
         V(400, kStandY, 0),
         true,
         0,
         200,
         {},
         -1},
        {"a crate with a wall on its right: detours left at once",
         sRightWall,
         "",
         true,
         Side(400, kStandY, -60),
         true,
         -1,
         500,
         {},
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartWorld(c.sGeometry, c.sPoints, c.bFloor);
        const bool bCrate = std::string(c.what).find("crate") != std::string::npos;
        // Around the crate the walker looks ahead every frame, so it turns
        // before it touches the crate.
        TestWalker* p = SpawnWalker("w", 0, 0, V(1, 0, 0), kStandY, bCrate ? "Careful" : "Walker");
        ASSERT_NE(p, nullptr);
        p->m_bCheckFloor = c.bCheckFloor ? 1 : 0;
        if (bCrate)
            SpawnCrate(V(100, kStandY, 0), V(16, 40, 28));

        const WalkRecord r = Walk(p, c.vGoal, c.nMaxFrames);
        ASSERT_TRUE(r.bStopped) << "still walking at " << r.vEnd.x << " " << r.vEnd.z;
        if (c.nArrives >= 0) {
            EXPECT_EQ(!r.bFailed, c.nArrives == 1)
                << r.vEnd.x << " " << r.vEnd.y << " " << r.vEnd.z;
            EXPECT_EQ(p->m_Movement.HasArrived(), c.nArrives);
        }
        if (c.nArrives == 1) {
            EXPECT_LT(HorizDist(r.vEnd, c.vGoal), 24.0f);
        }
        for (const Vector& v : c.passes)
            EXPECT_LT(r.Closest(v), 32.0f) << "at " << v.x << " " << v.z;
        EXPECT_GE(r.MinX(), c.fMinX);
        if (!c.bCheckFloor) {
            EXPECT_LT(r.vEnd.y, -400.0f);  // down on the lower floor
        }
        if (c.bFloor == false && c.bCheckFloor) {
            EXPECT_NEAR(r.vEnd.y, kStandY, 1.0f);  // stayed above the ledge
        }
        if (bCrate) {
            // Detoured without a pause, to the free side (left), never
            // toward the wall on the right.
            EXPECT_TRUE(r.Entered(CAIStatePathFind::PATHSTATE_DETOUR));
            EXPECT_FALSE(r.Entered(CAIStatePathFind::PATHSTATE_BUMPPAUSE));
            float fMostLeft = 0.0f;
            for (const Vector& v : r.track) {
                EXPECT_LT(VecDot(v, vRight), 14.5f) << v.x;
                fMostLeft = std::min(fMostLeft, VecDot(v, vRight));
            }
            EXPECT_LT(fMostLeft, -30.0f);
        }
        for (const Vector& v : r.track)
            ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    }
}

TEST_F(PathFollow, AGoalInsideTheBoxEndsOnTheNextFrame)
{
    StartWorld("");
    TestWalker* p = SpawnWalker("w", 0, 0);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->m_Movement.MoveToPoint(V(5, kStandY, 5)), 1);
    EXPECT_TRUE(p->m_Movement.m_PathFind.m_Route.IsEmpty());
    m_Engine.RunFrame();
    EXPECT_EQ(p->m_Movement.m_nState, MOVESTATE_STOPPED);
    EXPECT_EQ(p->m_Movement.HasArrived(), 1);
}

TEST_F(PathFollow, NoWayAtAllLeavesItStoppedAndRefused)
{
    // Boxed in on every side.
    StartWorld(Wall(20, 0, -300, 60, 200, 300) + Wall(-60, 0, -300, -20, 200, 300) +
               Wall(-60, 0, 20, 60, 200, 60) + Wall(-60, 0, -60, 60, 200, -20));
    TestWalker* p = SpawnWalker("w", 0, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_Movement.MoveToPoint(V(400, kStandY, 0)), 0);
    EXPECT_EQ(p->m_Movement.m_nState, MOVESTATE_STOPPED);
    EXPECT_EQ(p->m_Motion.GetSpeed(), 0.0f);
    EXPECT_EQ(p->m_Movement.HasArrived(), 1);  // stopped; the walk never began
}

TEST_F(PathFollow, AnOvershotWaypointPlacesTheWalkerOntoIt)
{
    StartWorld("");
    TestWalker* p = SpawnWalker("w", 0, 0);
    ASSERT_NE(p, nullptr);
    m_Engine.SetFrameTime(0.3f);  // 27 units a frame
    const WalkRecord r = Walk(p, V(100, kStandY, 0), 20);
    ASSERT_TRUE(r.bStopped);
    EXPECT_FALSE(r.bFailed);
    EXPECT_FLOAT_EQ(r.vEnd.x, 100.0f);
    EXPECT_FLOAT_EQ(r.vEnd.z, 0.0f);
}

TEST_F(PathFollow, BlockedByACharacterItPausesIdleThenDetours)
{
    StartWorld("");
    TestWalker* p = SpawnWalker("w", 0, 0);
    TestWalker* pOther = SpawnWalker("other", 0, 500);
    ASSERT_TRUE(p && pOther);
    int nPauseStart = 0, nPauseEnd = 0;
    bool bIdleWhilePausing = true;
    const WalkRecord r = Walk(p, V(400, kStandY, 0), 600, [&](int nFrame) {
        const int32_t n = p->m_Movement.m_PathFind.m_nState;
        // The other character steps into its way right in front of it.
        if (nFrame == 30)
            m_Engine.PlaceObject(pOther->m_hObject, V(Pos(p).x + 33.0f, kStandY, 0));
        if (n == CAIStatePathFind::PATHSTATE_BUMPPAUSE) {
            if (!nPauseStart)
                nPauseStart = nFrame;
            if (p->m_Motion.GetSpeed() != 0.0f)
                bIdleWhilePausing = false;
        } else if (nPauseStart && !nPauseEnd) {
            nPauseEnd = nFrame;
            EXPECT_EQ(n, CAIStatePathFind::PATHSTATE_DETOUR);
        }
    });
    ASSERT_GT(nPauseStart, 0);
    ASSERT_GT(nPauseEnd, 0);
    EXPECT_TRUE(bIdleWhilePausing);
    const float fSeconds = static_cast<float>(nPauseEnd - nPauseStart) / 60.0f;
    EXPECT_GE(fSeconds, 0.5f - 1e-3f);
    EXPECT_LE(fSeconds, 1.0f + 2.0f / 60.0f);
    EXPECT_TRUE(r.bStopped);
}

TEST_F(PathFollow, StrictPathNeverDetoursAndWalksOnOnceTheWayIsFree)
{
    StartWorld("");
    TestWalker* p = SpawnWalker("w", 0, 0);
    ASSERT_NE(p, nullptr);
    p->m_bStrictPath = 1;
    const ObjHandle hCrate = SpawnCrate(V(100, kStandY, 0), V(16, 40, 16));
    bool bPaused = false;
    const WalkRecord r = Walk(p, V(400, kStandY, 0), 900, [&](int nFrame) {
        if (p->m_Movement.m_PathFind.m_nState == CAIStatePathFind::PATHSTATE_BUMPPAUSE)
            bPaused = true;
        if (nFrame == 240)
            m_Engine.DeleteObject(hCrate);
    });
    EXPECT_TRUE(bPaused);
    EXPECT_FALSE(r.Entered(CAIStatePathFind::PATHSTATE_DETOUR));
    ASSERT_TRUE(r.bStopped);
    EXPECT_FALSE(r.bFailed);
    EXPECT_GT(r.nFrames, 240);
    for (const Vector& v : r.track)
        EXPECT_NEAR(v.z, 0.0f, 0.5f);
}

}  // namespace

namespace {

// Once the route and the node lists have room, starting a walk and walking
// allocate nothing.
TEST_F(PathFollow, WalkingAllocatesNothingOnceItsListsHaveRoom)
{
    StartWorld(Wall(280, 0, -300, 320, 200, 300),
               AutoPoint("N1", 100, kStandY, -400) + AutoPoint("N2", 500, kStandY, -400));
    TestWalker* p = SpawnWalker("w", 0, 0);
    ASSERT_NE(p, nullptr);
    const WalkRecord first = Walk(p, V(600, kStandY, 0), 1000);
    ASSERT_TRUE(first.bStopped && !first.bFailed);

    // The same way back, counted: the start and 60 frames of the walk's own
    // work (its turning and path-following handlers, run as the character
    // runs them). The character's animation request holds a name already, as
    // within any frame in which it asked for one.
    uint64_t nAllocations = ~0ull;
    InUpdate(p, [&] {
        p->SetAnimation(p->GetIdleAnim(), 1, 1.0f);
        const uint64_t nBefore = alloc_count::Total();
        alloc_count::Begin();
        const int bStarted = p->m_Movement.MoveToPoint(V(0, kStandY, 0));
        for (int i = 0; i < 60; ++i) {
            p->m_Movement.Update();
            p->m_Movement.UpdateState();
        }
        alloc_count::End();
        nAllocations = alloc_count::Total() - nBefore;
        EXPECT_EQ(bStarted, 1);
    });
    EXPECT_EQ(nAllocations, 0u);
    EXPECT_FALSE(p->m_Movement.m_PathFind.m_Route.IsEmpty());
}

}  // namespace
