// Adrian in and out of his chamber: which blows count, the stumbles, the
// revenge and the death triggers, the summoned hot chicks and where they
// appear, the out-of-chamber word, the crowd's sounds and the kill message.
#include "Characters/tests/ShowmenTestWorld.h"
#include "AI/AIActionTasks.h"
#include "Characters/BossSummons.h"

#include <runtime/CrtRandom.h>

#include <gtest/gtest.h>

#include <set>

namespace chartest {
namespace {

class Adrian : public ShowmenWorld {
protected:
    CAIAdrian* NewAdrian(const char* sSection = "Adrian")
    {
        CAIAdrian* p = Boss<CAIAdrian>("CAIAdrian", "Adrian1", sSection);
        if (p)
            p->SetTalentUse("SwordBox", 1.0f, 1.0f);
        return p;
    }
    static CAIAdrianBrain* Brain(CAIBase* p) { return dynamic_cast<CAIAdrianBrain*>(p->m_pBrain); }
    // Out of the chamber, fighting, no task waiting.
    CAIAdrianBrain* Fighting(CAIAdrian* p)
    {
        Tell(p, "OutOfChamber");
        p->EndNextTask();
        return Brain(p);
    }
};

TEST_F(Adrian, PropertiesAndSetUp)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    ExpectBossProperties(&CLASS_RECORD(CAIAdrian));
    if (HasFatalFailure())
        return;
    CAIAdrian* p = NewAdrian();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_nCharacterId, 2);
    EXPECT_EQ(p->m_bCanFeelPain, 0);
    EXPECT_EQ(p->m_bNoDifficultyScaling, 1);
    EXPECT_EQ(p->m_bPushable, 0);
    EXPECT_EQ(p->m_nAlignment, ALIGNMENT_EVIL);
    EXPECT_EQ(m_Engine.GetRenderFlags(p->m_hObject) & 0x1u, 0u)
        << "hidden until the level shows him";
    EXPECT_EQ(ModelOf(p->m_hObject), kAdrianModel);
    CAIAdrianBrain* pBrain = Brain(p);
    ASSERT_NE(pBrain, nullptr);
    EXPECT_EQ(pBrain->m_SummonClasses.size(), 3u);
    EXPECT_EQ(pBrain->m_ApplauseSounds.size(), 2u);
    EXPECT_EQ(pBrain->m_GaspSounds.size(), 1u);
    EXPECT_EQ(pBrain->m_Summoned.m_nMax, 5);
    EXPECT_EQ(pBrain->m_Summoned.m_hOwner, p->m_hObject);
    EXPECT_TRUE(BrainDeclaresItsStates<CAIAdrianBrain>());

    // The hot chicks.
    for (auto [sClass, nId] : {std::pair{"CAIHotChickA", 29}, std::pair{"CAIHotChickB", 30},
                               std::pair{"CAIHotChickC", 31}}) {
        CAIBase* pChick = SpawnCharacter(sClass, {200.0f, 40.0f, 200.0f}, sClass);
        ASSERT_NE(pChick, nullptr) << sClass;
        EXPECT_EQ(pChick->m_nCharacterId, nId) << sClass;
        EXPECT_EQ(std::string(pChick->m_sAttributeSet), std::string(sClass + 1)) << sClass;
        EXPECT_EQ(pChick->m_nAlignment, ALIGNMENT_EVIL) << sClass;
        EXPECT_STREQ(pChick->GetWalkAnim(), "Walk") << sClass;
        EXPECT_EQ(ModelOf(pChick->m_hObject), "models\\characters\\hotchick_1.abc") << sClass;
    }
}

TEST_F(Adrian, WhichBlowsCount)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    const ObjHandle hGun = Place("CWarningObject", "Pistol");
    struct Case {
        const char* sWhat;
        bool bInChamber;
        int nSender;  // 0 a gun, 1 a talent
        int32_t nTotem;
        int32_t nSubType;
        bool bCounts;
    } cases[] = {
        {"chamber: a gun", true, 0, 0, 0, false},
        {"chamber: a fire projectile", true, 1, TOTEM_FIRE, SUBTYPE_PROJECTILE, false},
        {"fight: a gun", false, 0, 0, 0, true},
        {"fight: a blocking talent", false, 1, TOTEM_FIRE, SUBTYPE_BLOCKING, false},
        {"fight: a glyph", false, 1, TOTEM_SUN, SUBTYPE_GLYPH, false},
        {"fight: an illusion projectile", false, 1, TOTEM_ILLUSION, SUBTYPE_PROJECTILE, false},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // A projectile of every other totem counts.
    for (int32_t t = TOTEM_FIRE; t <= TOTEM_ICE; ++t)
        if (t != TOTEM_ILLUSION)
            all.push_back(
                {"fight: a projectile of a totem", false, 1, t, SUBTYPE_PROJECTILE, true});
    for (const Case& c : all) {
        CAIAdrian* p = NewAdrian();
        ASSERT_NE(p, nullptr) << c.sWhat;
        if (!c.bInChamber)
            Fighting(p);
        ObjHandle hSender = hGun;
        if (c.nSender == 1) {
            CSpellInst* pInst = PlayerTalent("Shot", c.nTotem, c.nSubType);
            ASSERT_NE(pInst, nullptr);
            hSender = pInst->m_hObject;
        }
        const float fSeen = Hit(hSender, p, -10.0f);
        EXPECT_FLOAT_EQ(fSeen, c.bCounts ? -10.0f : 0.0f) << c.sWhat << " " << c.nTotem;
        EXPECT_EQ(Brain(p)->m_nTimesHit, c.bCounts ? 1 : 0) << c.sWhat << " " << c.nTotem;
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(Adrian, StumblesRevengeAndTheDeathTriggers)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    const ObjHandle hGun = Place("CWarningObject", "Pistol");
    const ObjHandle hDeath0 = Place(kTargetClass, "StartDeathTrigger0");
    const ObjHandle hDeath1 = Place(kTargetClass, "StartDeathTrigger1");
    CAIAdrian* p = NewAdrian();
    ASSERT_NE(p, nullptr);
    CAIAdrianBrain* pBrain = Fighting(p);
    // The first blow: a stumble with the crowd's gasp.
    Hit(hGun, p, -1.0f);
    EXPECT_EQ(pBrain->m_nState, ADRIANSTATE_STUMBLE);
    EXPECT_EQ(NextTask(p), AITASK_PLAYANIMATION);
    EXPECT_EQ(CrowdSounds("Sounds\\Ambients\\CrowdGasp.wav"), 1u);
    // A blow during the stumble: the revenge talent with applause, no count.
    p->CommitTask();
    const size_t nCheers =
        CrowdSounds("Sounds\\Events\\Cheer1.wav") + CrowdSounds("Sounds\\Events\\Cheer2.wav");
    Hit(hGun, p, -1.0f);
    EXPECT_EQ(pBrain->m_nState, ADRIANSTATE_REVENGE);
    EXPECT_EQ(NextTask(p), AITASK_CAST);
    EXPECT_EQ(pBrain->m_nTimesHit, 1);
    EXPECT_EQ(CrowdSounds("Sounds\\Events\\Cheer1.wav") + CrowdSounds("Sounds\\Events\\Cheer2.wav"),
              nCheers + 1);

    // The fourth blow ahead of and behind the forward object.
    for (bool bAhead : {true, false}) {
        const ObjHandle hForward =
            Place(kTargetClass, "ForwardObject", VecAdd(Pos(p->m_hObject), {0.0f, 0.0f, 100.0f}));
        p->m_Movement.m_vWantedFacing = {0.0f, 0.0f, bAhead ? 1.0f : -1.0f};
        pBrain->m_nTimesHit = 3;
        pBrain->m_nState = BRAINSTATE_AGGRESSIVE;
        Received().clear();
        Hit(hGun, p, -1.0f);
        EXPECT_EQ(TextsTo(bAhead ? hDeath0 : hDeath1), std::vector<std::string>{"ON"}) << bAhead;
        EXPECT_TRUE(TextsTo(bAhead ? hDeath1 : hDeath0).empty()) << bAhead;
        EXPECT_EQ(pBrain->m_nState, BRAINSTATE_IDLE);
        m_Engine.DeleteObject(hForward);
        Run(1);
    }
    // No forward object: the first trigger.
    pBrain->m_nTimesHit = 3;
    Received().clear();
    Hit(hGun, p, -1.0f);
    EXPECT_EQ(TextsTo(hDeath0), std::vector<std::string>{"ON"});
}

// Told out of his chamber in the middle of a bow, he stops; the stop ends
// the bow, and he fights on instead of standing until he is hit.
TEST_F(Adrian, OutOfTheChamberDuringABowHeFightsOn)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIAdrian* p = NewAdrian();
    ASSERT_NE(p, nullptr);
    p->EndNextTask();
    const AITaskPlayAnimationParams bow{"Bow", 0};
    ASSERT_EQ(p->StartTask(AITASK_PLAYANIMATION, &bow, 0), 1);
    p->CommitTask();
    Run(2);
    ASSERT_EQ(p->CurrentTaskType(), AITASK_PLAYANIMATION);
    ASSERT_EQ(p->m_bTaskLocked, 1);
    Tell(p, "OutOfChamber");
    EXPECT_GE(FramesUntil([&] { return p->CurrentTaskType() != AITASK_PLAYANIMATION; },
                          Frames(3.0f)),
              0)
        << "the brain thinks again";
    // The fight reaches its end.
    const ObjHandle hCinematic = Place(kTargetClass, "DeathCinematicTrigger");
    Kill(Player()->m_hObject, p);
    EXPECT_EQ(TextsTo(hCinematic), std::vector<std::string>{"ON"});
}

TEST_F(Adrian, ContinuousDamageCountsInEveryUpdate)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    const ObjHandle hVolume = Place("CDamageVolumeBrush", "Volume");
    CAIAdrian* p = NewAdrian();
    ASSERT_NE(p, nullptr);
    CAIAdrianBrain* pBrain = Fighting(p);
    for (int i = 1; i <= 3; ++i) {
        // An update later he stands again.
        pBrain->m_nState = BRAINSTATE_AGGRESSIVE;
        p->EndNextTask();
        Hit(hVolume, p, -0.5f, OBJMSG_CONTINUOUSDAMAGE);
        EXPECT_EQ(pBrain->m_nTimesHit, i);
    }
}

TEST_F(Adrian, SummonCountsSpacingAndTheListsMaximum)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIAdrian* p = NewAdrian("AdrianMany");
    ASSERT_NE(p, nullptr);
    std::set<int> counts;
    for (int i = 0; i < 60; ++i)
        counts.insert(DrawSummonCount(*p));
    EXPECT_EQ(counts, (std::set<int>{2, 3, 4}));

    CAIAdrianBrain* pBrain = Brain(p);
    pBrain->m_nPendingSummons = 7;
    pBrain->m_SummonTimer.Start(0.0f);
    pBrain->Update();
    EXPECT_EQ(CountOf("CAIHotChick"), 1u);
    EXPECT_EQ(pBrain->m_nPendingSummons, 6);
    pBrain->Update();
    EXPECT_EQ(CountOf("CAIHotChick"), 1u) << "one per second";
    for (int i = 0; i < 8; ++i)
        Run(20);
    EXPECT_EQ(pBrain->m_nPendingSummons, 0);
    EXPECT_EQ(CountOf("CAIHotChick"), 5u) << "extra ones are deleted at once";
    EXPECT_EQ(pBrain->m_Summoned.Count(), 5);

    // Out of the chamber every one of them dies.
    Tell(p, "OutOfChamber");
    Run(1);
    EXPECT_EQ(CountOf("CAIHotChick"), DyingOf("CAIHotChick")) << "none left standing";
}

TEST_F(Adrian, SummonsStillPendingEndWithTheChamber)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIAdrian* p = NewAdrian();
    ASSERT_NE(p, nullptr);
    CAIAdrianBrain* pBrain = Brain(p);
    pBrain->m_nPendingSummons = 3;
    pBrain->m_SummonTimer.Start(0.0f);
    pBrain->Update();
    ASSERT_EQ(CountOf("CAIHotChick"), 1u);
    // The first has appeared (no longer shielded by its appearance).
    Run(20);
    ASSERT_EQ(CountOf("CAIHotChick"), 1u);
    pBrain->m_SummonTimer.Start(10.0f);
    Tell(p, "OutOfChamber");
    EXPECT_EQ(pBrain->m_nPendingSummons, 0);
    for (int i = 0; i < 4; ++i)
        Run(20);
    EXPECT_EQ(CountOf("CAIHotChick"), DyingOf("CAIHotChick")) << "none comes into the fight";
}

// A hot chick that has not yet appeared, or still appears, when the chamber
// ends (her appearance keeps her from being hurt) never comes into the fight,
// also when the game is saved and loaded just after.
class AdrianChamberEnd : public Adrian,
                         public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(AdrianChamberEnd, EveryHotChickEndsWithIt)
{
    const auto [nFrames, bSaved] = GetParam();
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIAdrian* p = NewAdrian();
    ASSERT_NE(p, nullptr);
    CAIAdrianBrain* pBrain = Brain(p);
    pBrain->m_nPendingSummons = 1;
    pBrain->m_SummonTimer.Start(0.0f);
    pBrain->Update();
    ASSERT_EQ(pBrain->m_Summoned.Count(), 1);
    Run(nFrames);
    CAIBase* pChick = FirstOf("CAIHotChick");
    ASSERT_NE(pChick, nullptr);
    const bool bAppearing = nFrames > 2;
    if (bAppearing) {
        EXPECT_EQ(pChick->CurrentTaskType(), AITASK_BESUMMONED);
        EXPECT_TRUE(pChick->m_bInvulnerable) << "her appearance shields her";
    }
    Tell(p, "OutOfChamber");
    if (bAppearing) {
        EXPECT_TRUE(pChick->GetDamage().IsDead()) << "the kill is taken whole";
    }
    if (bSaved)
        SaveAndLoad("chamber");
    for (int i = 0; i < 6; ++i)
        Run(20);
    EXPECT_EQ(CountOf("CAIHotChick"), DyingOf("CAIHotChick")) << "none comes into the fight";
    EXPECT_EQ(CountOf("CAIHotChick"), 0u) << "gone once dead, none kept by her appearance";
}

INSTANTIATE_TEST_SUITE_P(, AdrianChamberEnd,
                         ::testing::Combine(::testing::Values(0, 1, 4), ::testing::Bool()));

// A "MaxTimesDazed" beyond the byte the count is kept in is reached at the
// count's top, and the death trigger starts.
TEST_F(Adrian, AMaxTimesDazedBeyondTheCountsByteIsReachedAtItsTop)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    const ObjHandle hGun = Place("CWarningObject", "Pistol");
    const ObjHandle hDeath0 = Place(kTargetClass, "StartDeathTrigger0");
    CAIAdrian* p = NewAdrian("AdrianDazedLong");
    ASSERT_NE(p, nullptr);
    p->GetDamage().SetMaxHealth(10000.0f);
    p->GetDamage().SetHealth(10000.0f, 0, false);
    CAIAdrianBrain* pBrain = Fighting(p);
    for (int i = 0; i < 254; ++i) {
        pBrain->m_nState = BRAINSTATE_AGGRESSIVE;
        p->EndNextTask();
        Hit(hGun, p, -1.0f);
    }
    ASSERT_EQ(pBrain->m_nTimesHit, 254);
    EXPECT_EQ(pBrain->m_nState, ADRIANSTATE_STUMBLE);
    EXPECT_TRUE(TextsTo(hDeath0).empty());
    pBrain->m_nState = BRAINSTATE_AGGRESSIVE;
    p->EndNextTask();
    Hit(hGun, p, -1.0f);
    EXPECT_EQ(TextsTo(hDeath0), std::vector<std::string>{"ON"});
    EXPECT_EQ(pBrain->m_nState, BRAINSTATE_IDLE);
    // Further blows keep the count at its top and start the trigger again.
    pBrain->m_nState = BRAINSTATE_AGGRESSIVE;
    Hit(hGun, p, -1.0f);
    EXPECT_EQ(pBrain->m_nTimesHit, kMaxTimesHit);
    EXPECT_EQ(TextsTo(hDeath0).size(), 2u);
}

TEST_F(Adrian, SummonPointNearestThePlayer)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    const Vector vPlayer = Pos(Player()->m_hObject);
    struct Case {
        const char* sWhat;
        std::vector<std::pair<int, float>> points;  // number, x offset from the player
        float fExpectX;
    } cases[] = {
        {"none: the player's place", {}, 0.0f},
        {"the nearest", {{0, 600.0f}, {2, -300.0f}, {3, 900.0f}}, -300.0f},
        {"a tie: the lower number", {{3, 300.0f}, {1, -300.0f}}, -300.0f},
    };
    for (const Case& c : cases) {
        CAIAdrian* p = NewAdrian();
        ASSERT_NE(p, nullptr);
        std::vector<ObjHandle> placed;
        for (auto [n, x] : c.points)
            placed.push_back(Place(kTargetClass, ("SummonPoint" + std::to_string(n)).c_str(),
                                   VecAdd(vPlayer, {x, 0.0f, 0.0f})));
        CAIAdrianBrain* pBrain = Brain(p);
        pBrain->m_nPendingSummons = 1;
        pBrain->m_SummonTimer.Start(0.0f);
        pBrain->Update();
        ASSERT_EQ(pBrain->m_Summoned.Count(), 1) << c.sWhat;
        ObjHandle hChick = 0;
        const ObjListHandle hList = m_Engine.ListObjectsInSphere({}, 1.0e6f);
        for (uint32_t i = 0; i < m_Engine.GetObjectListCount(hList); ++i)
            if (ObjectDerivesFrom(m_Engine.GetObjectListItem(hList, i), "CAIHotChick"))
                hChick = m_Engine.GetObjectListItem(hList, i);
        m_Engine.FreeObjectList(hList);
        ASSERT_NE(hChick, 0u) << c.sWhat;
        EXPECT_NEAR(Pos(hChick).x, vPlayer.x + c.fExpectX, 150.0f) << c.sWhat;
        pBrain->m_Summoned.KillAll();
        m_Engine.DeleteObject(hChick);
        m_Engine.DeleteObject(p->m_hObject);
        for (ObjHandle h : placed)
            m_Engine.DeleteObject(h);
        Run(1);
    }
}

TEST_F(Adrian, TheOutOfChamberWord)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    for (auto [sText, bLeaves] :
         {std::pair{"OutOfChamber", true}, std::pair{"OUTOFCHAMBER", true},
          std::pair{"outofchamber", true}, std::pair{"OutOfChamber now", false},
          std::pair{"OutOf", false}}) {
        CAIAdrian* p = NewAdrian();
        ASSERT_NE(p, nullptr);
        Tell(p, sText);
        EXPECT_EQ(Brain(p)->m_bInChamber, bLeaves ? 0 : 1) << sText;
        if (bLeaves) {
            EXPECT_EQ(Brain(p)->m_nMood, AIMOOD_AGGRESSIVE) << sText;
        }
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(Adrian, InvisibilityGaspAndApplause)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIAdrian* p = NewAdrian();
    ASSERT_NE(p, nullptr);
    CAIAdrianBrain* pBrain = Brain(p);
    CSpellInst* pInst = PlayerTalent("Invisibility", TOTEM_ILLUSION, SUBTYPE_NONE);
    ASSERT_NE(pInst, nullptr);
    pInst->m_pSpellDef->m_dwSpellBits = SPELLBIT_INVISIBILITY;
    p->m_CastSpell.Link(p->m_hObject, pInst->m_hObject);
    pBrain->Update();
    EXPECT_EQ(pBrain->m_bInvisible, 1);
    EXPECT_EQ(CrowdSounds("Sounds\\Events\\ooo.wav"), 1u);
    pBrain->Update();
    EXPECT_EQ(CrowdSounds("Sounds\\Events\\ooo.wav"), 1u) << "only when it changes";
    p->m_CastSpell.Unlink();
    pBrain->Update();
    EXPECT_EQ(pBrain->m_bInvisible, 0);
    EXPECT_EQ(CrowdSounds("Sounds\\Events\\Cheer1.wav") + CrowdSounds("Sounds\\Events\\Cheer2.wav"),
              1u);
    EXPECT_FALSE(pBrain->m_InvisibleTimer.IsDone());
}

TEST_F(Adrian, KillMessages)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    const ObjHandle hDeathModel = Place("CDeathWorldModel", "Curtain");
    const ObjHandle hGun = Place("CWarningObject", "Pistol");
    CAIAdrian* p = NewAdrian();
    ASSERT_NE(p, nullptr);
    // Without the cinematic object nothing happens.
    Kill(hGun, p);
    EXPECT_EQ(NextTask(p) == AITASK_DEATH, false);
    EXPECT_FALSE(p->GetDamage().IsDead());
    const ObjHandle hCinematic = Place(kTargetClass, "DeathCinematicTrigger");
    Received().clear();
    Kill(hDeathModel, p);
    EXPECT_TRUE(TextsTo(hCinematic).empty()) << "a death world model's kill is dropped";
    Kill(hGun, p);
    EXPECT_EQ(TextsTo(hCinematic), std::vector<std::string>{"ON"});
    EXPECT_NE(NextTask(p), AITASK_DEATH);
}

}  // namespace
}  // namespace chartest
