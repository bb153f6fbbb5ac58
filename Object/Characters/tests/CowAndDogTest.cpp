// Cows thrown by a push, the dog that hunts them, and the sample push talent
// cast at a dog and at a psionic child.
#include "Characters/tests/CharacterTestWorld.h"

#include "Framework/ObjectMsgs.h"
#include "tests/SpellTextHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace chartest {
namespace {

class CowAndDog : public CharacterWorld {
protected:
    void Push(CAIBase* p, const Vector& v)
    {
        const MessageHandle h =
            m_Engine.BeginObjectMessage(Player()->m_hObject, p->m_hObject, OBJMSG_ACCELERATE);
        m_Engine.WriteVector(h, v);
        m_Engine.FinishMessage(h);
    }
    float Speed(CAIBase* p)
    {
        Vector v{};
        m_Engine.GetVelocity(p->m_hObject, &v);
        return VecMag(v);
    }
};

TEST_F(CowAndDog, APushThrowsTheCowWhichLiesFiveSecondsOnceAtRest)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIBase* pCow = SpawnCharacter("CAICowA", {0.0f, 40.0f, 400.0f}, "Cow");
    ASSERT_NE(pCow, nullptr);
    pCow->m_bRun = 1;
    pCow->m_Motion.SetSpeed(180.0f);  // running
    const Vector vStart = Pos(pCow->m_hObject);
    Push(pCow, {600.0f, 0.0f, 0.0f});
    auto* pBrain = static_cast<CAICowBrain*>(pCow->m_pBrain);
    EXPECT_EQ(pBrain->m_nState, COWSTATE_THROWN);
    EXPECT_EQ(m_Engine.GetFrictionCoefficient(pCow->m_hObject), 5.0f);
    EXPECT_EQ(pCow->CurrentTaskType() == AITASK_PAIN, false) << "no pain task";
    // Sliding: no fall while the speed is 3 or more.
    Run(1);
    EXPECT_GT(Speed(pCow), 3.0f);
    EXPECT_NE(AnimationOf(pCow->m_hObject), "Death1");
    ASSERT_GE(FramesUntil([&] { return AnimationOf(pCow->m_hObject) == "Death1"; }, Frames(5.0f)),
              0);
    EXPECT_LT(Speed(pCow), 3.0f);
    EXPECT_GT(Pos(pCow->m_hObject).x - vStart.x, 50.0f) << "the push slid the cow visibly";

    // A second push while it lies restarts the thrown state, not the fall.
    Run(Frames(2.0f));
    Push(pCow, {100.0f, 0.0f, 0.0f});
    EXPECT_EQ(pBrain->m_nState, COWSTATE_THROWN);
    EXPECT_EQ(pBrain->m_bFalling, 1);
    EXPECT_EQ(m_Engine.GetFrictionCoefficient(pCow->m_hObject), 5.0f)
        << "the push while thrown keeps its friction";
    const int n = FramesUntil([&] { return pBrain->m_nState != COWSTATE_THROWN; }, Frames(5.0f));
    ASSERT_GE(n, 0);
    EXPECT_LT(n, Frames(3.5f)) << "up when the first timer ran out";
    EXPECT_EQ(pBrain->m_bFalling, 0);
    EXPECT_EQ(pBrain->m_nMood, AIMOOD_AGGRESSIVE);
    EXPECT_EQ(m_Engine.GetFrictionCoefficient(pCow->m_hObject), 0.0f) << "friction taken back";
}

// A cow pushed while it idles gets up after its fall: the idle from before
// the push ends, and a new one stands it up.
TEST_F(CowAndDog, AnIdleCowPushedOverGetsUpAfterItsFall)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIBase* pCow = SpawnCharacter("CAICowA", {0.0f, 40.0f, 400.0f}, "Cow");
    ASSERT_NE(pCow, nullptr);
    Run(2);
    ASSERT_EQ(pCow->CurrentTaskType(), AITASK_IDLE);
    Push(pCow, {300.0f, 0.0f, 0.0f});
    ASSERT_GE(FramesUntil([&] { return AnimationOf(pCow->m_hObject) == "Death1"; }, Frames(5.0f)),
              0);
    ASSERT_GE(
        FramesUntil([&] { return pCow->m_pBrain->m_nState != COWSTATE_THROWN; }, Frames(6.0f)), 0);
    EXPECT_GE(FramesUntil([&] { return AnimationOf(pCow->m_hObject) != "Death1"; }, Frames(1.0f)),
              0)
        << "up again";
    Run(Frames(2.0f));
    EXPECT_NE(AnimationOf(pCow->m_hObject), "Death1");
    EXPECT_EQ(pCow->CurrentTaskType(), AITASK_IDLE);
}

TEST_F(CowAndDog, ACowWithoutAFallGetsUpOnceAtRest)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    // The family base takes the level's model: one without "Death1".
    CAIBase* pCow =
        SpawnCharacter("CAICow", {0.0f, 40.0f, 400.0f}, "Cow", "ModelName models\\test\\grunt.abc");
    ASSERT_NE(pCow, nullptr);
    Push(pCow, {300.0f, 0.0f, 0.0f});
    ASSERT_EQ(pCow->m_pBrain->m_nState, COWSTATE_THROWN);
    ASSERT_GE(
        FramesUntil([&] { return pCow->m_pBrain->m_nState != COWSTATE_THROWN; }, Frames(3.0f)), 0);
    EXPECT_NE(AnimationOf(pCow->m_hObject), "Death1");
}

TEST_F(CowAndDog, TheDogHuntsTheCowAndTheCowHuntsNobody)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    auto* pCow = SpawnCharacter("CAICowA", {0.0f, 40.0f, 400.0f}, "Cow");
    auto* pDog = SpawnCharacter("CAIDogA", {150.0f, 40.0f, 400.0f}, "Dog");
    ASSERT_TRUE(pCow && pDog);
    EXPECT_EQ(pDog->IsEnemy(pCow), 1);
    EXPECT_EQ(pCow->IsEnemy(pDog), 0);
    EXPECT_EQ(pCow->IsEnemy(Player()), 0);
    EXPECT_EQ(pDog->m_pBrain->m_nMood, AIMOOD_AGGRESSIVE) << "the generic brain";
    EXPECT_EQ(typeid(*pDog->m_pBrain), typeid(CAIBrain));
}

// The sample deployment's push talent, cast by the client's player through
// the engine at a hostile character, slides it away from the caster.
class SampleGustCast : public CowAndDog {
protected:
    void SetUp() override
    {
        CowAndDog::SetUp();
        const std::string sPack =
            spelltest::ReadFile(std::string(OBJECT_SOURCE_DIR) + "/../data/talents/SamplePack.txt");
        ASSERT_NE(sPack.find("\"SampleGust\""), std::string::npos);
        WriteFile(DeployDir() / "run" / "Talents" / "SamplePack.ENC", Encipher(sPack, kTestKey));
        m_JoinTalents = {"SampleGust"};
    }
    // The player at READY, casting without a delay.
    CPlayer* ReadyToCast()
    {
        CPlayer* pPlayer = ReadyAt(1);
        if (pPlayer) {
            pPlayer->m_CastDelay.m_fDuration = 0.0f;
            pPlayer->m_ActionDelay.m_fDuration = 0.0f;
        }
        return pPlayer;
    }
};

TEST_F(SampleGustCast, SlidesAHostileDogAwayFromTheCaster)
{
    ASSERT_NE(ReadyToCast(), nullptr);
    CAIBase* pDog = SpawnCharacter("CAIDogA", {0.0f, 40.0f, 300.0f}, "Dog");
    ASSERT_NE(pDog, nullptr);
    ASSERT_EQ(pDog->m_nAlignment, ALIGNMENT_EVIL);
    const Vector vStart = Pos(pDog->m_hObject);

    m_pClient->SendCast("SampleGust", pDog->m_hObject, Vector{0.0f, 0.0f, 0.0f});
    ASSERT_GE(
        FramesUntil([&] { return pDog->m_pBrain->m_nState == BRAINSTATE_KNOCKBACK; }, Frames(3.0f)),
        0)
        << "the push reached the dog's brain";
    float fFarthest = 0.0f;
    FramesUntil(
        [&] {
            fFarthest = std::max(fFarthest, Pos(pDog->m_hObject).z - vStart.z);
            return pDog->m_pBrain->m_nState != BRAINSTATE_KNOCKBACK;
        },
        Frames(5.0f));
    EXPECT_GT(fFarthest, 50.0f) << "the gust slid the dog visibly away from the player";
}

// Pushing an innocent child fails the player's mission, however it is
// protected.
TEST_F(SampleGustCast, CastAtAPsionicChildFailsTheMission)
{
    ASSERT_NE(ReadyToCast(), nullptr);
    CAIBase* pChild = SpawnCharacter("CAIPsionicGirlB", {0.0f, 40.0f, 300.0f}, "Kid");
    ASSERT_NE(pChild, nullptr);
    pChild->m_Damage.SetInvulnerable(true);
    m_pClient->SendCast("SampleGust", pChild->m_hObject, Vector{0.0f, 0.0f, 0.0f});
    ASSERT_GE(FramesUntil([&] { return !m_pClient->m_MissionFailures.empty(); }, Frames(3.0f)), 0);
    EXPECT_EQ(m_pClient->m_MissionFailures, std::vector<uint32_t>{6502u}) << "once";
    EXPECT_EQ(pChild->m_pBrain->m_nState, BRAINSTATE_KNOCKBACK);
}

}  // namespace
}  // namespace chartest
