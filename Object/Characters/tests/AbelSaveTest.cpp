// Abel's stored forms: the three meetings saved and loaded mid-fight, and
// the layouts of the three brains' own blocks.
#include "Characters/tests/AbelTestWorld.h"
#include "Framework/ObjectQueries.h"
#include "tests/MessageBytes.h"
#include "tests/SavedFloats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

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

// A number of a character's own record that is not finite (a guard's sight
// range or target point, Abel's roof centre or wander heading) refuses the
// load, naming the character: none of them is restored to stand for ever.
TEST_F(AbelSave, ANumberOfACharactersRecordThatIsNotFiniteRefusesTheLoad)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIBase* pGuard = SpawnCharacter("CAIBase", {300.0f, 40.0f, 900.0f}, "Guard");
    auto* pAbel = SpawnAbel<CAIAbel>("CAIAbel", "Abel1", {0.0f, 40.0f, 900.0f}, "OnRoof 1");
    ASSERT_TRUE(pGuard && pAbel);
    auto* pBrain = dynamic_cast<CAIAbelBrain*>(pAbel->m_pBrain);
    ASSERT_NE(pBrain, nullptr);
    // Values found again in the saved game by their bytes.
    const std::vector<float> sight = {1234.5f};
    const std::vector<float> target = {-321.25f, 77.5f, 654.75f};
    const std::vector<float> centre = {11.5f, 22.25f, 33.75f};
    const std::vector<float> heading = {0.0f, 0.6f, 0.0f, 0.8f};
    pGuard->m_fSightRange = sight[0];
    pGuard->m_vTargetPos = Vector{target[0], target[1], target[2]};
    pBrain->m_vRoofCenter = Vector{centre[0], centre[1], centre[2]};
    pBrain->m_nMood = AIMOOD_WANDER;
    pBrain->m_rWanderHeading = Rotation{heading[0], heading[1], heading[2], heading[3]};
    SaveAs("fight");
    ASSERT_EQ(Count(SMSG_GAME_SAVED), 1u);
    std::vector<uint8_t> good;
    ASSERT_TRUE(ReadDiskFile(&m_Engine, "Save\\fight.sav", kMaxSaveFileSize, &good));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* sWhat;
        const std::vector<float>& run;
        size_t nIndex;
        float fValue;
        const char* sObject;  // as the refusal names it
    } cases[] = {
        {"the guard's sight range", sight, 0, nan, "object 'Guard' of class 'CAIBase'"},
        {"the guard's target point", target, 2, -inf, "object 'Guard' of class 'CAIBase'"},
        {"Abel's roof centre", centre, 0, inf, "object 'Abel1' of class 'CAIAbel'"},
        {"Abel's wander heading", heading, 3, nan, "object 'Abel1' of class 'CAIAbel'"},
    };
    size_t nRefused = Count(SMSG_LOAD_ERROR);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sWhat);
        const std::vector<uint8_t> bad = WithSavedFloat(good, c.run, c.nIndex, c.fValue);
        ASSERT_TRUE(PutBadSave(m_Engine, bad));
        LoadFrom("bad");
        EXPECT_EQ(Count(SMSG_LOAD_ERROR), ++nRefused);
        EXPECT_EQ(Count(SMSG_GAME_LOADED), 0u);
        EXPECT_TRUE(m_Engine.ConsoleHas("LoadGame Error: 'Save\\bad.sav' holds objects of world"));
        EXPECT_TRUE(m_Engine.ConsoleHas(std::string("could not be restored (") + c.sObject +
                                        " read a number that is not finite at byte "));
    }
    // The saved game itself loads, its characters with their numbers.
    LoadFrom("fight");
    ASSERT_EQ(Count(SMSG_GAME_LOADED), 1u);
    CAIBase* pLoaded = Named("Guard");
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->m_fSightRange, sight[0]);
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
