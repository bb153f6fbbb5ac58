// Movers, riders, turning boxes, steps, swept touches and motion modes on
// small worlds.
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace enginetest;

namespace {

// A floor (top y = 0) with a low ceiling over x 300..500 (bottom y = 100),
// and a doorway: a wall across z -2..2 with a gap at x -32..32.
const char* const kWorld = "bounds -1000 -1000 -1000 1000 1000 1000\n"
                           "box -1000 -10 -1000 1000 0 1000\n"
                           "box 300 100 -100 500 120 100\n"
                           "box -600 0 -2 -32 100 2\n"
                           "box 32 0 -2 600 100 2\n";

class Movers : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        ASSERT_EQ(eng.LoadWorldText("movers", kWorld), 0u);
        ASSERT_EQ(eng.StartLevel(), 0u);
        eng.SetWorldGravity({0.0f, -1000.0f, 0.0f});
        eng.SetFrameTime(0.05f);
    }
    ObjHandle Spawn(Vector pos, Vector dims, uint32_t flags, int16_t type = OBJTYPE_PLAIN)
    {
        return SpawnProbe(pos, dims, flags, type);
    }
    Vector Dims(ObjHandle h)
    {
        Vector v;
        eng.GetExtents(h, &v);
        return v;
    }
    float Bottom(ObjHandle h) { return Pos(h).y - Dims(h).y; }
    float Top(ObjHandle h) { return Pos(h).y + Dims(h).y; }
    bool Overlap(ObjHandle a, ObjHandle b)
    {
        const Vector pa = Pos(a), da = Dims(a), pb = Pos(b), db = Dims(b);
        return std::fabs(pa.x - pb.x) < da.x + db.x && std::fabs(pa.y - pb.y) < da.y + db.y &&
               std::fabs(pa.z - pb.z) < da.z + db.z;
    }
    std::vector<ObjHandle> TouchersOf(ObjHandle h)
    {
        std::vector<ObjHandle> out;
        for (const LoggedMessage& m : g_Log) {
            if (!m.m_bObjectMessage && m.m_hObject == h && m.m_nId == ENGMSG_TOUCHNOTIFY)
                out.push_back(static_cast<ObjHandle>(m.m_pData));
        }
        return out;
    }
    // A door of half sizes (32, 40, 2) hinged at x = -32 of the doorway,
    // turned by yaw (radians; negative swings it into +z): turned, then
    // moved to where its centre goes, as a turning door does it.
    void SwingDoor(ObjHandle door, float yaw)
    {
        Rotation r;
        eng.RotationFromAngles(&r, 0.0f, yaw, 0.0f);
        Vector up, right, forward;
        eng.RotationAxes(r, &up, &right, &forward);
        eng.TurnObject(door, r);
        eng.MoveObjectTo(door, {-32.0f + 32.0f * right.x, 40.0f, 32.0f * right.z});
    }
};

TEST_F(Movers, ABoxRidesALiftUpAndDown)
{
    const ObjHandle lift =
        Spawn({-300, 5, 0}, {40, 5, 40}, OBJFLAG_OBJECTSOLID, OBJTYPE_WORLDMODEL);
    const ObjHandle box = Spawn({-290, 15.001f, 10}, {5, 5, 5}, OBJFLAG_SOLID | OBJFLAG_GRAVITY);
    ASSERT_EQ(eng.GetMotionMode(lift), engine::MotionMode::Mover);
    eng.RunFrame();
    for (float y = 15.0f; y <= 205.0f; y += 10.0f) {  // up, 10 units a frame
        eng.MoveObjectTo(lift, {-300, y, 0});
        eng.RunFrame();
        EXPECT_FLOAT_EQ(Pos(lift).y, y);
        EXPECT_NEAR(Bottom(box), Top(lift), 0.02f) << "lift at " << y;
    }
    for (float y = 195.0f; y >= 5.0f; y -= 10.0f) {  // and down again
        eng.MoveObjectTo(lift, {-300, y, 0});
        eng.RunFrame();
        EXPECT_NEAR(Bottom(box), Top(lift), 0.02f) << "lift at " << y;
    }
    EXPECT_FLOAT_EQ(Pos(box).x, -290.0f);
    EXPECT_FLOAT_EQ(Pos(box).z, 10.0f);

    // A floating platform placed (no collision) carries its rider too.
    eng.PlaceObject(lift, {-300, 25, 0});
    EXPECT_NEAR(Bottom(box), Top(lift), 0.02f);
}

TEST_F(Movers, ARiderAgainstTheCeilingStopsTheLift)
{
    // Under the ceiling (bottom y = 100): the lift's top may reach 100 - 10.
    const ObjHandle lift = Spawn({400, 5, 0}, {40, 5, 40}, OBJFLAG_OBJECTSOLID, OBJTYPE_WORLDMODEL);
    const ObjHandle box = Spawn({400, 15.001f, 0}, {5, 5, 5}, OBJFLAG_SOLID | OBJFLAG_GRAVITY);
    eng.RunFrame();
    for (float y = 15.0f; y <= 155.0f; y += 10.0f) {
        eng.MoveObjectTo(lift, {400, y, 0});
        eng.RunFrame();
    }
    EXPECT_LE(Top(box), 100.0f);
    EXPECT_GT(Top(box), 99.9f);
    EXPECT_NEAR(Bottom(box), Top(lift), 0.02f);
    EXPECT_LT(Top(lift), 90.0f + 0.01f);
}

TEST_F(Movers, AMoverPushesWhatItMeetsAndStopsAtWhatCannotMakeWay)
{
    // A wall-pusher sliding along +x in the open: the crate goes along.
    const ObjHandle pusher =
        Spawn({-400, 20, 300}, {10, 20, 40}, OBJFLAG_OBJECTSOLID, OBJTYPE_WORLDMODEL);
    const ObjHandle crate =
        Spawn({-370, 10.001f, 300}, {10, 10, 10}, OBJFLAG_SOLID | OBJFLAG_GRAVITY);
    eng.MoveObjectTo(pusher, {-300, 20, 300});
    EXPECT_FLOAT_EQ(Pos(pusher).x, -300.0f);
    EXPECT_NEAR(Pos(crate).x, -280.0f, 0.01f);
    EXPECT_FALSE(Overlap(pusher, crate));

    // A character (not a mover) stops at the crate instead.
    const ObjHandle walker = Spawn({-200, 10.001f, 300}, {10, 10, 10}, OBJFLAG_SOLID);
    eng.MoveObjectTo(walker, {-300, 10.001f, 300});
    EXPECT_NEAR(Pos(walker).x, -260.0f, 0.01f);
    EXPECT_NEAR(Pos(crate).x, -280.0f, 0.01f);
}

TEST_F(Movers, ATurningDoorSweepsABoxOutOfItsArc)
{
    const struct {
        const char* what;
        bool walls;          // walls right behind the box and beside it
        float finalDegrees;  // the last angle the door reached as asked
    } cases[] = {
        {"open floor", false, 90.0f},
        {"box in a corner", true, 10.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ObjHandle door =
            Spawn({0, 40, 0}, {32, 40, 2}, OBJFLAG_OBJECTSOLID, OBJTYPE_WORLDMODEL);
        const ObjHandle box = Spawn({20, 5.001f, 20}, {5, 5, 5}, OBJFLAG_SOLID | OBJFLAG_GRAVITY);
        std::vector<ObjHandle> walls;
        if (c.walls) {
            // Level machinery itself (movers pass through each other).
            walls.push_back(Spawn({20, 50, 35}, {40, 50, 8}, OBJFLAG_OBJECTSOLID));  // z 27..43
            walls.push_back(Spawn({35, 50, 20}, {8, 50, 40}, OBJFLAG_OBJECTSOLID));  // x 27..43
            for (ObjHandle w : walls)
                eng.SetMotionMode(w, engine::MotionMode::Mover);
        }
        float reached = 0.0f;
        for (float deg = 10.0f; deg <= 90.0f; deg += 10.0f) {
            SwingDoor(door, -deg * 3.14159265f / 180.0f);
            eng.RunFrame();
            Rotation want, now;
            eng.RotationFromAngles(&want, 0.0f, -deg * 3.14159265f / 180.0f, 0.0f);
            eng.GetOrientation(door, &now);
            if (now.x == want.x && now.y == want.y && now.z == want.z && now.w == want.w)
                reached = deg;
            EXPECT_FALSE(Overlap(door, box)) << deg;
            for (ObjHandle w : walls)
                EXPECT_FALSE(Overlap(w, box)) << deg;
        }
        EXPECT_EQ(reached, c.finalDegrees);
        // Stuck, it has not turned past the box (it turns in small steps).
        Rotation now;
        eng.GetOrientation(door, &now);
        const float degrees =
            2.0f * std::acos(std::fmin(1.0f, std::fabs(now.w))) * 180.0f / 3.14159265f;
        EXPECT_LT(degrees, c.walls ? 25.0f : 90.01f);
        eng.DeleteObject(door);
        eng.DeleteObject(box);
        for (ObjHandle w : walls)
            eng.DeleteObject(w);
        eng.RunFrame();
    }
}

TEST_F(Movers, AnOpenTurningDoorLetsAWalkerThrough)
{
    const ObjHandle door = Spawn({0, 40, 0}, {32, 40, 2}, OBJFLAG_OBJECTSOLID, OBJTYPE_WORLDMODEL);
    const ObjHandle walker =
        Spawn({0, 10.001f, -100}, {10, 10, 10}, OBJFLAG_SOLID | OBJFLAG_GRAVITY);
    eng.SetVelocity(walker, {0, 0, 200});
    eng.RunFrames(20);  // 10 units a frame: at the closed door
    EXPECT_LT(Pos(walker).z, -12.0f + 0.01f);
    EXPECT_GT(Pos(walker).z, -13.0f);

    SwingDoor(door, -1.5707963f);  // open: its box now runs along the wall's edge
    EXPECT_NEAR(Dims(door).x, 2.0f, 0.01f);
    EXPECT_NEAR(Dims(door).z, 32.0f, 0.01f);
    eng.SetVelocity(walker, {0, 0, 200});
    eng.RunFrames(20);
    EXPECT_GT(Pos(walker).z, 100.0f);
}

TEST_F(Movers, WalkersClimbStepsUpToTheStairHeight)
{
    // Steps of 12 up along +x from x 100, then a block rising 24 more.
    ASSERT_EQ(eng.LoadWorldText("stairs", "bounds -1000 -1000 -1000 1000 1000 1000\n"
                                          "box -1000 -10 -1000 1000 0 1000\n"
                                          "box 100 0 -100 1000 12 100\n"
                                          "box 150 12 -100 1000 24 100\n"
                                          "box 200 24 -100 1000 36 100\n"
                                          "box 300 36 -100 1000 60 100\n"),
              0u);
    ASSERT_EQ(eng.StartLevel(), 0u);
    const uint32_t walkerFlags = OBJFLAG_SOLID | OBJFLAG_GRAVITY | OBJFLAG_STAIRSTEP;
    const struct {
        const char* what;
        uint32_t flags;
        float restX;  // where its front stops (its half width is 10)
        float restBottom;
    } cases[] = {
        {"walker", walkerFlags, 300.0f, 36.0f},
        {"no stair flag", OBJFLAG_SOLID | OBJFLAG_GRAVITY, 100.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ObjHandle h = Spawn({0, 24.001f, 0}, {10, 24, 10}, c.flags);
        eng.SetVelocity(h, {100, 0, 0});
        eng.RunFrames(80);
        EXPECT_NEAR(Pos(h).x + 10.0f, c.restX, 0.01f);
        EXPECT_NEAR(Bottom(h), c.restBottom, 0.02f);
        eng.DeleteObject(h);
        eng.RunFrame();
    }

    // Down the steps: the walker stays on the ground the whole way.
    const ObjHandle h = Spawn({280, 60.001f, 0}, {10, 24, 10}, walkerFlags);
    eng.SetVelocity(h, {-100, 0, 0});
    for (int i = 0; i < 60; ++i) {
        eng.RunFrame();
        CGroundContact ground{};
        EXPECT_TRUE(eng.QueryGround(h, &ground) && ground.m_bStanding) << "frame " << i;
        Vector v;
        eng.GetVelocity(h, &v);
        EXPECT_EQ(v.y, 0.0f) << "frame " << i;
    }
    EXPECT_NEAR(Bottom(h), 0.0f, 0.02f);

    // A walker that moves itself climbs the same way.
    const ObjHandle self = Spawn({0, 24.001f, 50}, {10, 24, 10}, walkerFlags);
    eng.SetMotionMode(self, engine::MotionMode::SelfMoved);
    for (float x = 10.0f; x <= 200.0f; x += 5.0f) {
        eng.MoveObjectTo(self, {x, Pos(self).y - 1.0f, 50});
        eng.RunFrame();
    }
    EXPECT_NEAR(Pos(self).x, 200.0f, 0.01f);
    EXPECT_NEAR(Bottom(self), 36.0f, 0.02f);
}

TEST_F(Movers, AFastSmallBoxTouchesWhatItCrossesInTheOrderMet)
{
    eng.SetWorldGravity({0, 0, 0});
    // 1200 units a second: 60 a frame, through a thin wall at x 15 and an
    // actor at x 20..52, ending at x 60 past both (in the open, z 300).
    const ObjHandle bolt = Spawn({0, 50, 300}, {0.1f, 0.1f, 0.1f}, OBJFLAG_TOUCHNOTIFY);
    const ObjHandle wall = Spawn({15, 50, 300}, {0.5f, 20, 20}, OBJFLAG_TOUCHNOTIFY);
    const ObjHandle actor = Spawn({36, 50, 300}, {16, 16, 16}, OBJFLAG_TOUCHNOTIFY);
    const ObjHandle deaf = Spawn({36, 50, 340}, {16, 16, 16}, 0);  // beside the path
    eng.RunFrame();
    g_Log.clear();
    eng.SetVelocity(bolt, {1200, 0, 0});
    eng.RunFrame();
    EXPECT_FLOAT_EQ(Pos(bolt).x, 60.0f);
    EXPECT_EQ(TouchersOf(bolt), (std::vector<ObjHandle>{wall, actor}));
    EXPECT_EQ(TouchersOf(wall), (std::vector<ObjHandle>{bolt}));
    EXPECT_EQ(TouchersOf(actor), (std::vector<ObjHandle>{bolt}));
    (void)deaf;

    // The next frame it is past both: no more touches.
    g_Log.clear();
    eng.RunFrame();
    EXPECT_TRUE(TouchersOf(bolt).empty());
}

TEST_F(Movers, TheMotionModeSaysWhoMovesAnObject)
{
    eng.SetWorldGravity({0, 0, 0});
    const ObjHandle engineMoved = Spawn({0, 50, 200}, {5, 5, 5}, 0);
    const ObjHandle selfMoved = Spawn({0, 50, 250}, {5, 5, 5}, 0);
    eng.SetMotionMode(selfMoved, engine::MotionMode::SelfMoved);
    for (ObjHandle h : {engineMoved, selfMoved}) {
        eng.SetVelocity(h, {100, 0, 0});
        eng.SetAcceleration(h, {20, 0, 0});
    }
    eng.RunFrame();
    EXPECT_GT(Pos(engineMoved).x, 5.0f);
    EXPECT_EQ(Pos(selfMoved).x, 0.0f);
    Vector v;
    eng.GetVelocity(selfMoved, &v);
    EXPECT_FLOAT_EQ(v.x, 101.0f);  // its velocity still advances
    EXPECT_EQ(eng.GetMotionMode(engineMoved), engine::MotionMode::Physics);
}

}  // namespace
