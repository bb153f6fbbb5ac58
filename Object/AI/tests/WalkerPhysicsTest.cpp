// What the walk's stuck test and detour rely on of the engine: a walker
// driven by its motion aggregate moves velocity x frame time every frame on
// open ground, up a ramp and down a step; against a wall or a standing
// character it makes less than half its step; and the velocity it reads in
// its next update is the one its motion aggregate gave.
#include "AI/tests/MovementTestWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace move_test;
using path_test::Wall;

namespace {

constexpr float kSpeed = 90.0f;
constexpr float kStep = kSpeed / 60.0f;

class WalkerPhysics : public MovementWorld {
protected:
    // Drives the walker along +x at kSpeed from inside its update for
    // nFrames frames -> its displacement in each frame. The velocity read at
    // the start of each update (before it is set again) goes to pVelocities.
    std::vector<Vector> Drive(TestWalker* p, int nFrames, std::vector<Vector>* pVelocities)
    {
        std::vector<Vector> moves;
        const Vector vDir = V(1, 0, 0);
        p->m_Motion.SetDirection(&vDir);
        Vector vLast = Pos(p);
        for (int i = 0; i < nFrames; ++i) {
            p->m_fnInUpdate = [&] {
                if (pVelocities) {
                    Vector v{};
                    m_Engine.GetVelocity(p->m_hObject, &v);
                    pVelocities->push_back(v);
                }
                p->m_Motion.SetSpeed(kSpeed);
            };
            m_Engine.RunFrame();
            const Vector vNow = Pos(p);
            moves.push_back(VecSub(vNow, vLast));
            vLast = vNow;
        }
        return moves;
    }
};

TEST_F(WalkerPhysics, AWalkerMakesItsWholeStepEveryFrame)
{
    // A 20-degree ramp rising along +x from x = 100, and a step 12 units
    // down at x = 200.
    const float fSin = 0.34202014f, fCos = 0.93969262f;
    char sRamp[128];
    std::snprintf(sRamp, sizeof(sRamp), "ramp 100 -200 700 200 %g %g 0 %g\n", -fSin, fCos,
                  -100.0f * fSin);
    const struct {
        const char* what;
        std::string sWorld;
        bool bFloor;
        float fLeast;        // the least share of the step made in a frame
        bool bVelocityKept;  // the velocity read back is the one given
    } cases[] = {
        {"open ground", "", true, 0.99f, true},
        // The engine lifts a move onto the ramp after it: a little less of
        // the step is made along the slope, never anything like a bump; the
        // velocity it leaves is cut by the slope (the walk gives its speed
        // again every frame before anything reads it).
        {"up a ramp", sRamp, true, 0.9f, false},
        // The drop is made in one frame, on top of the step.
        {"down a step", "box -4000 -20 -4000 200 0 4000\nbox 200 -32 -4000 4000 -12 4000\n", false,
         0.99f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartWorld(c.sWorld, "", c.bFloor);
        TestWalker* p = SpawnWalker("w", 0, 0);
        ASSERT_NE(p, nullptr);
        std::vector<Vector> velocities;
        const std::vector<Vector> moves = Drive(p, 300, &velocities);
        int nShort = 0;
        for (size_t i = 1; i < moves.size(); ++i) {
            // The step along the ground; never less than half (a bump).
            const float fMoved = VecMag(moves[i]);
            if (fMoved * fMoved * 4.0f < kStep * kStep)
                ++nShort;
            EXPECT_GT(fMoved, kStep * c.fLeast) << "frame " << i;
            EXPECT_LT(moves[i].x, kStep * 1.01f) << "frame " << i;
        }
        EXPECT_EQ(nShort, 0);
        EXPECT_NEAR(Pos(p).x, 300.0f * kStep, 300.0f * kStep * 0.1f);
        // The velocity read in the next update is the one given.
        for (size_t i = 2; i < velocities.size() && c.bVelocityKept; ++i)
            EXPECT_NEAR(VecMag(velocities[i]), kSpeed, kSpeed * 0.02f) << "frame " << i;
    }
}

TEST_F(WalkerPhysics, AgainstAWallOrAStandingCharacterItMakesLessThanHalfItsStep)
{
    const struct {
        const char* what;
        std::string sWorld;
        bool bCharacter;
    } cases[] = {
        {"a wall", Wall(100, 0, -300, 140, 200, 300), false},
        {"a standing character", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartWorld(c.sWorld);
        TestWalker* p = SpawnWalker("w", 0, 0);
        ASSERT_NE(p, nullptr);
        if (c.bCharacter) {
            ASSERT_NE(SpawnWalker("stands", 116, 0), nullptr);
        }
        const std::vector<Vector> moves = Drive(p, 120, nullptr);
        // Touching at x = 84 after 56 frames; from then on less than half.
        for (size_t i = 58; i < moves.size(); ++i)
            EXPECT_LT(VecMagSqr(moves[i]), kStep * kStep * 0.25f) << "frame " << i;
        EXPECT_NEAR(Pos(p).x, 84.0f, 0.5f);
    }
}

}  // namespace
