// The small physics world of each frame: gravity, motion with collisions,
// friction, touches and container contacts, and where they run in a frame.
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace enginetest;

namespace {

// A floor (top y = 0), a wall across it at x 100..110, and a 45-degree ramp
// joining the floor's edge and rising along +x (height = x - 500).
const char* const kWorld = "bounds -1000 -1000 -1000 1000 1000 1000\n"
                           "box -500 -10 -500 500 0 500\n"
                           "box 100 0 -500 110 100 500\n"
                           "ramp 500 -100 700 100 -1 1 0 -500\n";

class Physics : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        ASSERT_EQ(eng.LoadWorldText("physics", kWorld), 0u);
        ASSERT_EQ(eng.StartLevel(), 0u);
        eng.SetWorldGravity({0.0f, -1000.0f, 0.0f});
        eng.SetFrameTime(0.05f);
    }
    ObjHandle Spawn(Vector pos, Vector dims, uint32_t flags, Vector velocity = {})
    {
        const ObjHandle h = SpawnProbe(pos, dims, flags);
        eng.SetVelocity(h, velocity);
        return h;
    }
    // Engine messages of one id that reached hObject since the log was cleared.
    std::vector<LoggedMessage> Received(ObjHandle hObject, uint32_t nId)
    {
        std::vector<LoggedMessage> out;
        for (const LoggedMessage& m : g_Log) {
            if (!m.m_bObjectMessage && m.m_hObject == hObject && m.m_nId == nId)
                out.push_back(m);
        }
        return out;
    }
};

TEST_F(Physics, FallingObjectsLandAndStop)
{
    const ObjHandle crate = Spawn({-200, 20, 0}, {10, 20, 10}, OBJFLAG_SOLID);  // top at y = 40
    const struct {
        const char* what;
        Vector start;
        uint32_t flags;
        float friction;
        float restBottom;  // y of the box's bottom at rest (NAN: on the ramp, wherever it stopped)
        ObjHandle standingOn;
    } cases[] = {
        {"floor", {0, 100, 0}, OBJFLAG_GRAVITY | OBJFLAG_SOLID, 0.0f, 0.0f, eng.GetLevelObject()},
        {"crate", {-200, 100, 0}, OBJFLAG_GRAVITY | OBJFLAG_SOLID, 0.0f, 40.0f, crate},
        {"ramp", {600, 200, 0}, OBJFLAG_GRAVITY | OBJFLAG_SOLID, 20.0f, NAN, eng.GetLevelObject()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ObjHandle h = Spawn(c.start, {5, 5, 5}, c.flags);
        eng.SetFrictionCoefficient(h, c.friction);
        eng.RunFrame();
        EXPECT_LT(Pos(h).y, c.start.y);  // falling
        EXPECT_FLOAT_EQ(Vel(h).y, -50.0f);
        eng.RunFrames(40);
        const Vector rest = Pos(h);
        eng.RunFrames(10);
        EXPECT_NEAR(Pos(h).x, rest.x, 1e-3f);  // it has stopped
        EXPECT_NEAR(Pos(h).y, rest.y, 1e-3f);
        EXPECT_LT(std::fabs(Vel(h).x) + std::fabs(Vel(h).y), 0.01f);
        const float ground = std::isnan(c.restBottom) ? rest.x - 500.0f : c.restBottom;
        EXPECT_NEAR(rest.y - 5.0f, ground, 0.01f);
        EXPECT_GE(rest.y - 5.0f, ground - 1e-3f);  // never inside what it stands on
        CGroundContact g;
        ASSERT_TRUE(eng.QueryGround(h, &g));
        EXPECT_EQ(g.m_hStandingOn, c.standingOn);
        eng.DeleteObject(h);
    }
    // Not world-solid: nothing holds it.
    const ObjHandle ghost = Spawn({0, 100, 0}, {5, 5, 5}, OBJFLAG_GRAVITY);
    eng.RunFrames(20);
    EXPECT_LT(Pos(ghost).y, -100.0f);
    // No gravity flag: it stays where it was put.
    const ObjHandle floating = Spawn({0, 100, 0}, {5, 5, 5}, OBJFLAG_SOLID);
    eng.RunFrames(5);
    EXPECT_EQ(Pos(floating).y, 100.0f);
}

TEST_F(Physics, MovingBoxesStopAtWhatTheyMeet)
{
    const ObjHandle blocker =
        Spawn({80, 50, 0}, {5, 5, 200}, OBJFLAG_OBJECTSOLID);  // a solid object across the way
    const struct {
        const char* what;
        uint32_t flags;
        float endX;
    } cases[] = {
        {"world-solid stops at the wall", OBJFLAG_WORLDSOLID, 95.0f},
        {"object-solid stops at the solid object", OBJFLAG_OBJECTSOLID, 70.0f},
        {"not solid passes both", 0, 250.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Across towards the wall, and along it.
        const ObjHandle h = Spawn({50, 50, -50}, {5, 5, 5}, c.flags, {200, 0, 100});
        eng.RunFrames(20);
        EXPECT_NEAR(Pos(h).x, c.endX, 0.01f);
        EXPECT_LE(Pos(h).x, c.endX);
        EXPECT_FLOAT_EQ(Pos(h).z, 50.0f);  // slides on along the obstacle
        EXPECT_EQ(Vel(h).x, c.endX < 250.0f ? 0.0f : 200.0f);
        EXPECT_EQ(Vel(h).z, 100.0f);
        eng.DeleteObject(h);
        eng.RunFrame();
    }
    EXPECT_EQ(Pos(blocker).x, 80.0f);  // nothing pushes it
}

TEST_F(Physics, FrictionFadesASlideOnTheGround)
{
    const ObjHandle rough =
        Spawn({0, 5.0005f, -100}, {5, 5, 5}, OBJFLAG_GRAVITY | OBJFLAG_SOLID, {50, 0, 0});
    const ObjHandle smooth =
        Spawn({0, 5.0005f, 100}, {5, 5, 5}, OBJFLAG_GRAVITY | OBJFLAG_SOLID, {50, 0, 0});
    const ObjHandle flying = Spawn({0, 300, 0}, {5, 5, 5}, OBJFLAG_SOLID, {50, 0, 0});
    eng.SetFrictionCoefficient(rough, 2.0f);
    eng.SetFrictionCoefficient(flying, 2.0f);
    eng.RunFrames(20);  // one second
    EXPECT_NEAR(Vel(rough).x, 50.0f * std::exp(-2.0f), 0.01f);
    EXPECT_EQ(Vel(smooth).x, 50.0f);
    EXPECT_NEAR(Pos(smooth).x, 50.0f, 1e-3f);
    EXPECT_EQ(Vel(flying).x, 50.0f);         // friction is the ground's
    EXPECT_NEAR(Pos(rough).y, 5.0f, 0.01f);  // resting all the while
}

TEST_F(Physics, MovesFollowRampsUpward)
{
    const ObjHandle h = Spawn({480, 5.001f, 0}, {5, 5, 5}, OBJFLAG_SOLID);
    eng.MoveObjectTo(h, {560, 5.001f, 0});
    EXPECT_FLOAT_EQ(Pos(h).x, 560.0f);
    EXPECT_NEAR(Pos(h).y, 65.0f, 1e-3f);  // on the slope, not inside it
    CGroundContact g;
    ASSERT_TRUE(eng.QueryGround(h, &g));
    EXPECT_NEAR(g.m_vNormal.y, 0.7071068f, 1e-5f);
    // A ghost goes into the slope.
    const ObjHandle ghost = Spawn({480, 5.001f, 50}, {5, 5, 5}, 0);
    eng.MoveObjectTo(ghost, {560, 5.001f, 50});
    EXPECT_FLOAT_EQ(Pos(ghost).y, 5.001f);
}

TEST_F(Physics, TouchesArriveEveryFrameWhileInContact)
{
    const ObjHandle receiver = Spawn({0, 50, 0}, {5, 5, 5}, OBJFLAG_TOUCHNOTIFY);
    const ObjHandle mover = Spawn({-30, 50, 0}, {5, 5, 5}, 0, {100, 0, 0});  // 5 units a frame
    std::vector<int> perFrame;
    for (int i = 0; i < 11; ++i) {
        g_Log.clear();
        eng.RunFrame();
        const auto touches = Received(receiver, ENGMSG_TOUCHNOTIFY);
        perFrame.push_back(static_cast<int>(touches.size()));
        for (const LoggedMessage& m : touches) {
            EXPECT_EQ(m.m_pData, mover);
            EXPECT_FLOAT_EQ(m.m_fData, 100.0f);  // the speed at which they meet
        }
        EXPECT_TRUE(Received(mover, ENGMSG_TOUCHNOTIFY).empty());  // it did not ask
    }
    // Boxes 5 + 5 apart: in contact while the mover is at x -10 .. 10.
    EXPECT_EQ(perFrame, (std::vector<int>{0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0}));
}

TEST_F(Physics, ABoxLandingOnABoxReadsItsDownwardVelocityInItsTouchAndRestsAfterwards)
{
    const ObjHandle below = Spawn({-200, 20, 0}, {10, 20, 10}, OBJFLAG_SOLID);  // top at y = 40
    const ObjHandle faller =
        Spawn({-200, 60, 0}, {5, 5, 5}, OBJFLAG_GRAVITY | OBJFLAG_SOLID | OBJFLAG_TOUCHNOTIFY);
    std::vector<Vector> seen;  // the faller's own velocity in each touch by the box below
    g_Hooks.onEngine = [&](Probe* p, uint32_t id, void* pData, float) -> uint32_t {
        if (id == ENGMSG_TOUCHNOTIFY && p->m_hObject == faller &&
            EngineDataToHandle(pData) == below) {
            Vector v;
            eng.GetVelocity(faller, &v);
            seen.push_back(v);
        }
        return 0;
    };
    for (int i = 0; i < 20 && seen.empty(); ++i)
        eng.RunFrame();
    ASSERT_FALSE(seen.empty());
    EXPECT_LT(seen[0].y, -100.0f);  // it meets the box falling
    // Once the frame's touches are told, the stop applies: between frames
    // a resting object has no velocity into what it stands on.
    EXPECT_FLOAT_EQ(Vel(faller).y, 0.0f);
    const Vector rest = Pos(faller);
    eng.RunFrames(5);
    EXPECT_NEAR(Pos(faller).y, rest.y, 1e-3f);
    EXPECT_NEAR(rest.y - 5.0f, 40.0f, 0.01f);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE(seen[i].y, -1e-3f);  // resting touches carry no downward speed
    g_Hooks.onEngine = nullptr;
}

TEST_F(Physics, WhoIsToldOfATouch)
{
    const ObjHandle a = Spawn({0, 50, 0}, {5, 5, 5}, OBJFLAG_TOUCHNOTIFY);
    const ObjHandle b = Spawn({8, 50, 0}, {5, 5, 5}, OBJFLAG_TOUCHNOTIFY);
    const ObjHandle point = Spawn({0, 50, 0}, {}, OBJFLAG_TOUCHNOTIFY);  // no box: touches nothing
    const ObjHandle grounded = Spawn({-200, 5.0005f, 0}, {5, 5, 5}, OBJFLAG_TOUCHNOTIFY);
    const ObjHandle solidRest =
        Spawn({-200, 15.001f, 0}, {5, 5, 5}, OBJFLAG_SOLID);           // on top of it
    const ObjHandle held = Spawn({}, {4, 4, 4}, OBJFLAG_TOUCHNOTIFY);  // hangs on b, reaches a
    ASSERT_EQ(eng.AttachObject(b, held, nullptr, {}, Rotation{}, nullptr), 0u);
    g_Log.clear();
    eng.RunFrame();
    const auto atA = Received(a, ENGMSG_TOUCHNOTIFY);
    ASSERT_EQ(atA.size(), 2u);
    EXPECT_EQ(atA[0].m_pData, b);
    EXPECT_EQ(atA[1].m_pData, held);
    ASSERT_EQ(Received(b, ENGMSG_TOUCHNOTIFY).size(), 1u);  // not by what hangs on it
    EXPECT_EQ(Received(b, ENGMSG_TOUCHNOTIFY)[0].m_pData, a);
    ASSERT_EQ(Received(held, ENGMSG_TOUCHNOTIFY).size(), 1u);
    EXPECT_TRUE(Received(point, ENGMSG_TOUCHNOTIFY).empty());
    // The floor under it (the level object) and the object on it.
    const auto onGround = Received(grounded, ENGMSG_TOUCHNOTIFY);
    ASSERT_EQ(onGround.size(), 2u);
    EXPECT_EQ(onGround[0].m_pData, eng.GetLevelObject());
    EXPECT_EQ(onGround[1].m_pData, solidRest);

    // A handler that drops the flag at its first touch hears no more.
    g_Hooks.onEngine = [&](Probe* p, uint32_t id, void*, float) -> uint32_t {
        if (id == ENGMSG_TOUCHNOTIFY)
            eng.SetObjFlags(p->m_hObject, eng.GetObjFlags(p->m_hObject) & ~OBJFLAG_TOUCHNOTIFY);
        return 0;
    };
    g_Log.clear();
    eng.RunFrame();
    EXPECT_EQ(Received(grounded, ENGMSG_TOUCHNOTIFY).size(), 1u);
    g_Log.clear();
    eng.RunFrame();
    EXPECT_TRUE(Received(grounded, ENGMSG_TOUCHNOTIFY).empty());
}

TEST_F(Physics, ContainersReportWhatIsInsideEveryFrame)
{
    const ObjHandle volume = Spawn({0, 50, 0}, {20, 20, 20}, OBJFLAG_CONTAINER);
    const ObjHandle mover = Spawn({-40, 50, 0}, {1, 1, 1}, 0, {100, 0, 0});  // 5 units a frame
    std::vector<int> perFrame;
    for (int i = 0; i < 15; ++i) {
        g_Log.clear();
        eng.RunFrame();
        perFrame.push_back(static_cast<int>(Received(volume, ENGMSG_CONTAINEREFFECT).size()));
    }
    // Contacts are taken before the frame's motion: the mover is inside
    // (x -20 .. 20) at the start of frames 5 to 13.
    EXPECT_EQ(perFrame, (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}));
    EXPECT_TRUE(Received(mover, ENGMSG_CONTAINEREFFECT).empty());
}

TEST_F(Physics, ContainerChangesAreApplied)
{
    const ObjHandle volume = Spawn({0, 50, 0}, {20, 20, 20}, OBJFLAG_CONTAINER);
    const ObjHandle inside = Spawn({0, 50, 0}, {1, 1, 1}, 0);
    std::vector<CContainerContact> seen;
    // A current pushes along x (velocity) and a wind blows along z (acceleration).
    g_Hooks.onEngine = [&](Probe* p, uint32_t id, void* pData, float) -> uint32_t {
        if (id != ENGMSG_CONTAINEREFFECT || p->m_hObject != volume)
            return 0;
        auto* c = static_cast<CContainerContact*>(pData);
        seen.push_back(*c);
        c->m_vVelocity.x += 10.0f;
        c->m_vAcceleration.z += 200.0f;
        return 0;
    };
    eng.RunFrame();
    EXPECT_FLOAT_EQ(Pos(inside).x, 0.5f);  // applied before this frame's motion
    eng.RunFrames(2);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].m_hObject, inside);
    EXPECT_FLOAT_EQ(seen[2].m_vVelocity.x, 20.0f);  // the contact starts from the object's velocity
    EXPECT_FLOAT_EQ(seen[2].m_vAcceleration.z, 0.0f);  // a frame's push does not pile up
    EXPECT_FLOAT_EQ(Vel(inside).x, 30.0f);
    EXPECT_FLOAT_EQ(Vel(inside).z, 3 * 200.0f * 0.05f);
    Vector own;
    eng.GetAcceleration(inside, &own);
    EXPECT_EQ(own.z, 0.0f);  // the object's own acceleration is left alone

    // A handler that removes what is inside: nothing is applied to it any more.
    g_Hooks.onEngine = [&](Probe*, uint32_t id, void* pData, float) -> uint32_t {
        if (id == ENGMSG_CONTAINEREFFECT)
            eng.DeleteObject(static_cast<CContainerContact*>(pData)->m_hObject);
        return 0;
    };
    eng.RunFrame();
    EXPECT_FALSE(eng.ObjectExists(inside));
}

TEST_F(Physics, AFrameUpdatesThenContainersThenMotionThenTouches)
{
    const ObjHandle volume =
        Spawn({0, 50, 0}, {20, 20, 20}, OBJFLAG_CONTAINER | OBJFLAG_TOUCHNOTIFY);
    const ObjHandle ball = Spawn({-18, 50, 0}, {1, 1, 1}, 0);
    eng.ScheduleUpdate(volume, 0.001f);
    g_Hooks.onEngine = [&](Probe* p, uint32_t id, void*, float) -> uint32_t {
        if (id == ENGMSG_UPDATE && p->m_hObject == volume)
            eng.SetVelocity(ball, {100, 0, 0});
        return 0;
    };
    g_Log.clear();
    eng.RunFrame();
    std::vector<uint32_t> ids;
    for (const LoggedMessage& m : g_Log) {
        if (m.m_hObject == volume && !m.m_bObjectMessage)
            ids.push_back(m.m_nId);
    }
    EXPECT_EQ(ids,
              (std::vector<uint32_t>{ENGMSG_UPDATE, ENGMSG_CONTAINEREFFECT, ENGMSG_TOUCHNOTIFY}));
    EXPECT_FLOAT_EQ(Pos(ball).x,
                    -13.0f);  // the velocity set in the update moved it in the same frame
}

TEST_F(Physics, AClientsPlayerMovesItself)
{
    static ObjHandle s_player = 0;
    s_player = Spawn({0, 100, 0}, {5, 5, 5}, OBJFLAG_GRAVITY | OBJFLAG_SOLID, {100, 0, 0});
    FakeShell shell;
    shell.m_Hooks.m_pfnOnClientEnterWorld = [](CServerShellZr*, ClientHandle, void*,
                                               uint32_t) -> BaseClass* {
        return g_pEngine->ObjectOf(s_player);
    };
    eng.SetShell(shell.AsShell());
    eng.ClientEnterWorld(eng.AddClient(true));
    eng.RunFrame();
    EXPECT_EQ(Pos(s_player).y, 100.0f);  // not moved by the engine
    EXPECT_EQ(Pos(s_player).x, 0.0f);
    EXPECT_FLOAT_EQ(Vel(s_player).y, -50.0f);  // but its velocity falls
    Vector step;
    eng.Physics()->StepMotion(s_player, 0.05f, &step);
    EXPECT_FLOAT_EQ(step.x, 5.0f);
    eng.PlaceObject(s_player, {0, 5.0005f, 0});
    eng.RunFrame();
    EXPECT_EQ(Vel(s_player).y, 0.0f);  // on the floor it stops falling
    eng.SetShell(nullptr);
}

}  // namespace
