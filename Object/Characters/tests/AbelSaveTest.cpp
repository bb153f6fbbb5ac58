// Abel's stored forms: the three meetings saved and loaded mid-fight, and
// the layouts of the three brains' own blocks.
#include "Characters/tests/AbelTestWorld.h"
#include "Framework/ObjectQueries.h"
#include "tests/MessageBytes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace chartest {
namespace {

class AbelSave : public AbelWorld {};

TEST_F(AbelSave, TheThreeMeetingsRoundTripMidFight)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    Place(kTargetClass, "RoofCenter", {0.0f, 40.0f, 1500.0f});
    auto* p1 = SpawnAbel<CAIAbel>("CAIAbel", "Abel1", {0.0f, 40.0f, 900.0f}, "OnRoof 1");
    auto* p2 = SpawnAbel<CAIAbel2>("CAIAbel2", "Abel2", {600.0f, 40.0f, 900.0f},
                                   "FirstBloodTrg Bleeder;FirstBloodMsg bled;"
                                   "SecondStageTrg Stager;SecondStageMsg staged");
    auto* p3 = SpawnAbel<CAIAbel3>("CAIAbel3", "Abel3", {-600.0f, 40.0f, 900.0f},
                                   "Invulnerable \"Shield raise\";EndDazed \"Waker wake\"");
    ASSERT_TRUE(p1 && p2 && p3);
    auto* b1 = dynamic_cast<CAIAbelBrain*>(p1->m_pBrain);
    auto* b2 = dynamic_cast<CAIAbel2Brain*>(p2->m_pBrain);
    auto* b3 = dynamic_cast<CAIAbel3Brain*>(p3->m_pBrain);
    ASSERT_TRUE(b1 && b2 && b3);
    // Abel on his way to the centre in the guard phase.
    b1->Update();
    b1->m_bGuardPhase = 1;
    p1->EndNextTask();
    ASSERT_EQ(b1->BeginRunToCenter(), 1);
    // The second stage, first blood fired, a taunt owed.
    b2->m_bSecondStage = 1;
    b2->m_bFirstBloodDone = 1;
    b2->m_bKnockTaunt = 1;
    // Low and dazed; a group of his own that a restore keeps.
    b3->m_bLowHealth = 1;
    ASSERT_EQ(b3->BeginDazed(), 1);
    p3->SetAlignment(ALIGNMENT_NEUTRAL);
    Run(1);
    SaveAs("abel");
    LoadFrom("abel");

    auto* q1 = Named<CAIAbel>("Abel1");
    auto* q2 = Named<CAIAbel2>("Abel2");
    auto* q3 = Named<CAIAbel3>("Abel3");
    ASSERT_TRUE(q1 && q2 && q3);
    auto* c1 = dynamic_cast<CAIAbelBrain*>(q1->m_pBrain);
    auto* c2 = dynamic_cast<CAIAbel2Brain*>(q2->m_pBrain);
    auto* c3 = dynamic_cast<CAIAbel3Brain*>(q3->m_pBrain);
    ASSERT_TRUE(c1 && c2 && c3);
    EXPECT_EQ(q1->m_bOnRoof, 1);
    EXPECT_EQ(c1->m_bOnRoof, 1);
    EXPECT_EQ(c1->m_bGuardPhase, 1);
    EXPECT_EQ(c1->m_nState, ABELSTATE_RUNTOCENTER);
    EXPECT_FLOAT_EQ(c1->m_vRoofCenter.z, 1500.0f);
    EXPECT_EQ(c1->m_bAttached1 + c1->m_bAttached2, 2);
    EXPECT_EQ(std::string(q2->m_sFirstBloodMsg), "bled");
    EXPECT_EQ(std::string(q2->m_sSecondStageTrg), "Stager");
    EXPECT_EQ(c2->m_bSecondStage, 1);
    EXPECT_EQ(c2->m_bFirstBloodDone, 1);
    EXPECT_EQ(c2->m_bKnockTaunt, 1);
    EXPECT_EQ(std::string(q3->m_sInvulnerableTarget), "Shield");
    EXPECT_EQ(std::string(q3->m_sEndDazedMessage), "wake");
    EXPECT_EQ(c3->m_bLowHealth, 1);
    EXPECT_EQ(c3->m_nState, ABEL3STATE_DAZED);
    EXPECT_EQ(std::string(q3->GetIdleAnim()), "Dazed");
    // The restored last Abel re-read his dazed animation, cannot die again
    // and kept the group he had.
    EXPECT_FALSE(q3->GetDamage().IsDamageable());
    EXPECT_EQ(q3->m_nAlignment, ALIGNMENT_NEUTRAL);
    // The restored Abel fights on: his run goes on to the centre.
    const Vector vBefore = Pos(q1->m_hObject);
    Run(Frames(1.0f));
    EXPECT_GT(Pos(q1->m_hObject).z, vBefore.z);
}

// Saved while he casts in the guard phase, the restored Abel has lost the
// cast he waited for: the wait ends as a failed cast's would, and he runs
// on to the centre, where the guards start.
TEST_F(AbelSave, ACastLostByALoadLetsTheGuardPhaseRunGoOn)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    Place(kTargetClass, "RoofCenter", {0.0f, 40.0f, 1500.0f});
    Place(kTargetClass, "StartGuardsTrigger");
    Place(kTargetClass, "DeathCinematic");
    auto* p1 = SpawnAbel<CAIAbel>("CAIAbel", "Abel1", {0.0f, 40.0f, 1300.0f}, "OnRoof 1");
    ASSERT_NE(p1, nullptr);
    auto* b1 = dynamic_cast<CAIAbelBrain*>(p1->m_pBrain);
    ASSERT_NE(b1, nullptr);
    b1->Update();
    b1->m_bGuardPhase = 1;
    p1->SetTarget(pPlayer->m_hObject, 0);
    p1->EndNextTask();
    ASSERT_EQ(b1->BeginWaveOfForce(), 1);
    Run(1);
    ASSERT_EQ(p1->CurrentTaskType(), AITASK_CAST);
    SaveAs("cast");
    LoadFrom("cast");

    auto* q1 = Named<CAIAbel>("Abel1");
    ASSERT_NE(q1, nullptr);
    auto* c1 = dynamic_cast<CAIAbelBrain*>(q1->m_pBrain);
    ASSERT_NE(c1, nullptr);
    EXPECT_EQ(c1->m_nState, ABELSTATE_WAVEOFFORCE);
    EXPECT_GE(FramesUntil([&] { return c1->m_nState == ABELSTATE_GUARDS ||
                                       c1->m_nState == ABELSTATE_FIGHT; },
                          Frames(10.0f)),
              0)
        << "the run to the centre and the guards";
    EXPECT_EQ(TextsTo(FindObjectByName("StartGuardsTrigger")),
              std::vector<std::string>{"trigger"});
    // The fight reaches its end: the next loss of all health.
    Kill(pPlayer->m_hObject, q1);
    EXPECT_EQ(TextsTo(FindObjectByName("DeathCinematic")), std::vector<std::string>{"trigger"});
}

// Saved in his pause after a charge, the second Abel keeps the time he had
// left, appended to his record after the texts.
TEST_F(AbelSave, TheSecondMeetingsPauseKeepsItsTimeLeft)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    auto* p2 = SpawnAbel<CAIAbel2>("CAIAbel2", "Abel2", {600.0f, 40.0f, 900.0f}, "");
    ASSERT_NE(p2, nullptr);
    auto* b2 = dynamic_cast<CAIAbel2Brain*>(p2->m_pBrain);
    ASSERT_NE(b2, nullptr);
    p2->EndNextTask();
    ASSERT_EQ(b2->BeginPause(), 1);
    Run(Frames(1.0f));
    ASSERT_EQ(b2->m_nState, ABEL2STATE_PAUSE);
    const float fLeft = b2->m_PauseTimer.m_fDuration - b2->m_PauseTimer.GetElapsed();
    ASSERT_GT(fLeft, 3.0f);

    // The record: the texts' closing guard, then the timer, its duration first.
    const MessageHandle h = NewMessage(8192);
    p2->OnEngineMessage(ENGMSG_SAVE, EngineHandleToData(h), 0.0f);
    const std::vector<uint8_t> bytes = MessageBytes(m_Engine, h);
    m_Engine.ReleaseMessage(h);
    const size_t nTimer = CAITimer::kSavedBytes;
    ASSERT_GE(bytes.size(), nTimer + 2);
    const size_t n = bytes.size() - nTimer;
    EXPECT_EQ(bytes[n - 2] | bytes[n - 1] << 8, SAVE_GUARD_WORD);
    float fDuration = 0.0f;
    std::memcpy(&fDuration, &bytes[n], sizeof fDuration);
    EXPECT_FLOAT_EQ(fDuration, 5.0f);

    SaveAs("pause");
    LoadFrom("pause");
    auto* q2 = Named<CAIAbel2>("Abel2");
    ASSERT_NE(q2, nullptr);
    auto* c2 = dynamic_cast<CAIAbel2Brain*>(q2->m_pBrain);
    ASSERT_NE(c2, nullptr);
    ASSERT_EQ(c2->m_nState, ABEL2STATE_PAUSE);
    EXPECT_NEAR(c2->m_PauseTimer.m_fDuration - c2->m_PauseTimer.GetElapsed(), fLeft, 0.05f);
    Run(Frames(fLeft - 0.5f));
    EXPECT_EQ(c2->m_nState, ABEL2STATE_PAUSE) << "still paused";
    EXPECT_GE(FramesUntil([&] { return c2->m_nState != ABEL2STATE_PAUSE; }, Frames(2.0f)), 0);
}

TEST_F(AbelSave, TheBrainsOwnBlocks)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    auto* p1 = SpawnAbel<CAIAbel>("CAIAbel", "Abel1", {0.0f, 40.0f, 900.0f}, "OnRoof 1");
    auto* p2 = SpawnAbel<CAIAbel2>("CAIAbel2", "Abel2", {600.0f, 40.0f, 900.0f}, "");
    auto* p3 = SpawnAbel<CAIAbel3>("CAIAbel3", "Abel3", {-600.0f, 40.0f, 900.0f}, "");
    ASSERT_TRUE(p1 && p2 && p3);
    struct Case {
        CAIBrain* pBrain;
        size_t nOwn;    // bytes of the brain's own block
        bool bGuarded;  // framed by the guard words
    } cases[] = {
        // guard, two timers, five bytes, the centre, two bytes, guard
        {p1->m_pBrain, 2 + 13 + 13 + 5 + 12 + 2 + 2, true},
        // guard, a byte, a timer, three bytes, the task's two bytes, guard
        {p2->m_pBrain, 2 + 1 + 13 + 3 + 2 + 2, true},
        // two timers, two bytes
        {p3->m_pBrain, 13 + 13 + 2, false},
    };
    for (const Case& c : cases) {
        const MessageHandle hAll = NewMessage(4096);
        const MessageHandle hBase = NewMessage(4096);
        ASSERT_TRUE(c.pBrain->Save(hAll, 0));
        ASSERT_TRUE(c.pBrain->CAIBrain::Save(hBase, 0));
        const std::vector<uint8_t> all = MessageBytes(m_Engine, hAll);
        const size_t nBase = MessageBytes(m_Engine, hBase).size();
        EXPECT_EQ(all.size() - nBase, c.nOwn);
        if (c.bGuarded) {
            EXPECT_EQ(all[0] | all[1] << 8, SAVE_GUARD_WORD);
            EXPECT_EQ(all[all.size() - 2] | all[all.size() - 1] << 8, SAVE_GUARD_WORD);
        }
        // Read back, it takes the same bytes.
        m_Engine.ResetReadPos(hAll);
        EXPECT_TRUE(c.pBrain->Load(hAll, 0));
        EXPECT_EQ(m_Engine.GetMessageBytesLeft(hAll), 0u);
        m_Engine.ReleaseMessage(hAll);
        m_Engine.ReleaseMessage(hBase);
    }
}

}  // namespace
}  // namespace chartest
