// A character with the real brain and the real tasks, set against the
// player by its initial script, sees the player across open floor and runs
// toward it.
#include "AI/tests/AITestWorld.h"
#include "Framework/VectorOps.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace aitest;

namespace {

class GuardChase : public AIWorldTest {
protected:
    void TearDown() override
    {
        TestAI::s_bRecordingBrain = true;
        TestAI::s_bRealTasks = false;
        AIWorldTest::TearDown();
    }
    Vector PosOf(ObjHandle h)
    {
        Vector v{};
        m_Engine.GetPosition(h, &v);
        return v;
    }
};

TEST_F(GuardChase, AHostileCharacterRunsTowardThePlayerItSees)
{
    TestAI::s_bRecordingBrain = false;
    TestAI::s_bRealTasks = true;
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    TestAI* pAI =
        Spawn("Attributes Human;InitialMessage \"SCRIPT;ALIGNMENT 2\"", {0.0f, 40.0f, 900.0f});
    ASSERT_NE(pAI, nullptr);
    const Vector vStart = PosOf(pAI->m_hObject);
    const Vector vPlayer = PosOf(pPlayer->m_hObject);
    const float fStartGap = std::sqrt(VecDistSqr(vStart, vPlayer));
    // Turned toward the player, which it then sees at once.
    Rotation rToward;
    m_Engine.RotationFromDirection(&rToward, Vector{0.0f, 0.0f, -1.0f}, nullptr);
    m_Engine.SetOrientation(pAI->m_hObject, rToward);
    const Vector vForward{0.0f, 0.0f, -1.0f};
    pAI->m_Motion.SetDirection(&vForward);
    pAI->m_Movement.m_vWantedFacing = vForward;

    // Two seconds of game time.
    const int nFrames = static_cast<int>(2.0f / m_Engine.GetFrameSeconds()) + 1;
    bool bChased = false;
    for (int i = 0; i < nFrames; ++i) {
        Run(1);
        bChased = bChased || pAI->CurrentTaskType() == AITASK_CHASE;
    }
    EXPECT_TRUE(bChased) << "the character never took up the chase";
    const Vector vNow = PosOf(pAI->m_hObject);
    EXPECT_LT(std::sqrt(VecDistSqr(vNow, PosOf(pPlayer->m_hObject))), fStartGap - 100.0f)
        << "the character stayed at " << vNow.x << " " << vNow.y << " " << vNow.z << " (start "
        << vStart.x << " " << vStart.y << " " << vStart.z << ", player " << vPlayer.x << " "
        << vPlayer.y << " " << vPlayer.z << ")";
}

}  // namespace
