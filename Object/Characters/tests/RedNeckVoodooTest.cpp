// The rednecks and voodoo men: their classes' values, the fights of redneck
// A, redneck B and the assassin as tables of what they try, the taunt, the
// damage reactions and the assassin's bursts.
#include "Characters/tests/SquadTestWorld.h"

#include <gtest/gtest.h>

namespace chartest {
namespace {

class Henchmen : public SquadWorld {};

TEST_F(Henchmen, TheClassesValues)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    struct Case {
        const char* sClass;
        int32_t nId;
        const char* sSet;
        uint8_t nWeapon;  // after the first update (the pistol of a set's "Weapon")
        int32_t bNoRetreat;
        const char* sModel;
        int32_t nState;
    } cases[] = {
        {"CAIRedNeckA", 45, "AIRedNeckADefault", 4, 1, "models\\characters\\manfat_1.abc",
         REDNECKASTATE_FIGHT},
        {"CAIRedNeckB", 46, "AIRedNeckDefault", 1, 0, "models\\characters\\manshirt_1.abc",
         REDNECKBSTATE_FIGHT},
        {"CAIVoodooAssassin", 61, "AIVoodooAssassin", 3, 0, "models\\characters\\manshirt_1.abc",
         ASSASSINSTATE_FIGHT},
        {"CAIVoodooThug", 62, "AIVoodooThug", 4, 1, "models\\characters\\manmuscle_1.abc",
         BRAINSTATE_AGGRESSIVE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sClass);
        CAIBase* p = SpawnCharacter(c.sClass, {0.0f, 40.0f, 600.0f}, "H",
                                    "Attributes Armed;Weapon 3;ModelName models\\test\\grunt.abc");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_nCharacterId, c.nId);
        EXPECT_STREQ(p->m_sAttributeSet, c.sSet);
        EXPECT_EQ(p->m_nWeaponKind, c.nWeapon);
        EXPECT_EQ(p->m_bNoRetreat, c.bNoRetreat);
        EXPECT_EQ(ModelOf(p->m_hObject), c.sModel);
        EXPECT_EQ(p->m_nAlignment, ALIGNMENT_EVIL);
        EXPECT_EQ(p->m_pBrain->m_nMood, AIMOOD_AGGRESSIVE);
        EXPECT_EQ(p->m_pBrain->m_nState, c.nState);
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
    auto* pA = SpawnCharacter("CAIRedNeckA", {0.0f, 40.0f, 600.0f}, "A");
    ASSERT_NE(pA, nullptr);
    EXPECT_EQ(pA->m_bRun, 1) << "A runs in its fight";
    EXPECT_NE(dynamic_cast<CAIVoodooThugBrain*>(
                  SpawnCharacter("CAIVoodooThug", {200.0f, 40.0f, 600.0f}, "T")->m_pBrain),
              nullptr);
}

TEST_F(Henchmen, RedneckAChasesBeyondItsMinimumRangeAndStrikesWithinIt)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    struct Case {
        const char* sWhat;
        float fGap;
        bool bTarget;
        std::vector<std::string> tried;
    } cases[] = {
        {"no target: the mood again", 50.0f, false, {"mood"}},
        {"a gap above 0: chase", 50.0f, true, {"chase"}},
        {"still a little apart: chase", 0.5f, true, {"chase"}},
        {"touching: strike", -1.0f, true, {"attack"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        CAIBase* p = ScriptedAtGap<CAIRedNeckABrain>("CAIRedNeckA", c.fGap, "SquadBold", 4);
        ASSERT_NE(p, nullptr);
        if (!c.bTarget)
            p->SetTarget(0, 0);
        EXPECT_EQ(Decide<CAIRedNeckABrain>(p, &CAIRedNeckABrain::Fight, REDNECKASTATE_FIGHT, {}),
                  c.tried);
        if (c.bTarget) {
            EXPECT_EQ(p->m_fMinAttackRange, 0.0f) << "its bat's or its fists' range";
        }
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(Henchmen, TauntsOnlyWhenTheDrawIsAboveTheChance)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    for (const char* sSection : {"SquadBold", "Taunter"}) {
        SCOPED_TRACE(sSection);
        const bool bTaunts = std::string(sSection) == "Taunter";
        for (const char* sClass : {"CAIRedNeckA", "CAIVoodooAssassin"}) {
            SCOPED_TRACE(sClass);
            CAIBase* p = CharacterAtGap(sClass, 50.0f, "Taunt");
            ASSERT_NE(p, nullptr);
            // The assassin's model has no taunts: nothing to play.
            const bool bHasTaunt = std::string(sClass) == "CAIRedNeckA";
            p->m_sAttributeSet = sSection;
            p->m_pBrain->m_AggressiveTauntTimer.Start(0.0f);
            const size_t nSounds = m_Engine.Sounds().size();
            p->m_pBrain->UpdateState();
            bool bTaunted = false;
            for (size_t i = nSounds; i < m_Engine.Sounds().size(); ++i)
                bTaunted |= std::string(m_Engine.Sounds()[i].m_Request.m_sFile) ==
                            "sounds\\redneck\\taunt.wav";
            EXPECT_EQ(bTaunted, bTaunts && bHasTaunt);
            // A won draw restarts the timer: the redneck's with its sound,
            // the assassin's even without one.
            EXPECT_EQ(p->m_pBrain->m_AggressiveTauntTimer.IsDone(), !bTaunts);
            m_Engine.DeleteObject(p->m_hObject);
            Run(1);
        }
    }
}

TEST_F(Henchmen, RedneckBClearsItsShotButNeverFeintsAtAFullySeenTarget)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    struct Case {
        const char* sWhat;
        int32_t nVisibility;
        const char* sSection;
        std::set<std::string> starting;
        std::vector<std::string> tried;
    } cases[] = {
        {"fully seen: the common decisions", TARGETVIS_FULL, "SquadWary", {"feint", "advance"}, {}},
        {"seen from above: the common decisions", TARGETVIS_TOP, "SquadWary", {"feint"}, {}},
        {"partly seen, no advance drawn: feint", TARGETVIS_SIDE, "SquadWary", {"feint"}, {"feint"}},
        {"partly seen, the advance drawn", TARGETVIS_SIDE, "SquadBold", {"advance"}, {"advance"}},
        {"partly seen, neither starts", TARGETVIS_SIDE, "SquadWary", {}, {"feint"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        CAIBase* p =
            ScriptedAtGap<CAIRedNeckBBrain>("CAIRedNeckB", 500.0f, c.sSection, c.nVisibility);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->m_hWeapon.m_hTarget, 0u);
        p->m_pBrain->m_AdvanceTimer.Start(0.0f);
        p->m_pBrain->m_AttackTimer.Start(0.0f);
        EXPECT_EQ(
            Decide<CAIRedNeckBBrain>(p, &CAIRedNeckBBrain::Fight, REDNECKBSTATE_FIGHT, c.starting),
            c.tried);
        EXPECT_EQ(p->m_nAttackMode, ATTACKMODE_GUN);
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(Henchmen, TheAssassinsFight)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    struct Case {
        const char* sWhat;
        float fGap;
        int32_t nVisibility;
        const char* sSection;
        std::set<std::string> starting;
        std::vector<std::string> tried;
    } cases[] = {
        {"unseen: nothing", 500.0f, TARGETVIS_NONE, "SquadBold", {"attack"}, {}},
        {"too far, the chase goes on to the next steps",
         1500.0f,
         TARGETVIS_FULL,
         "SquadBold",
         {"chase"},
         {"chase", "attack", "advance", "mood"}},
        {"too far, no chase: advance",
         1500.0f,
         TARGETVIS_FULL,
         "SquadBold",
         {"advance"},
         {"chase", "advance"}},
        {"too close: fall back", 5.0f, TARGETVIS_FULL, "SquadBold", {"fall back"}, {"fall back"}},
        {"too close, no fall back: the close attack",
         5.0f,
         TARGETVIS_FULL,
         "SquadBold",
         {"attack"},
         {"fall back", "attack"}},
        {"in range, every draw lost", 500.0f, TARGETVIS_FULL, "SquadWary", {"attack"}, {"mood"}},
        {"in range, partly seen: no attack",
         500.0f,
         TARGETVIS_SIDE,
         "SquadBold",
         {},
         {"advance", "mood"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        CAIBase* p = ScriptedAtGap<CAIVoodooAssassinBrain>("CAIVoodooAssassin", c.fGap, c.sSection,
                                                           c.nVisibility);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->m_hWeapon.m_hTarget, 0u);
        p->m_pBrain->m_AggressiveTauntTimer.Start(100.0f);
        p->m_pBrain->m_AdvanceTimer.Start(0.0f);
        p->m_pBrain->m_AttackTimer.Start(0.0f);
        EXPECT_EQ(Decide<CAIVoodooAssassinBrain>(p, &CAIVoodooAssassinBrain::Fight,
                                                 ASSASSINSTATE_FIGHT, c.starting),
                  c.tried);
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(Henchmen, DamageReactionsAndTheAssassinsBurst)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    // Badly hurt with every draw won: B and the assassin turn tactical, A
    // and the thug fight on.
    for (const char* sClass :
         {"CAIRedNeckA", "CAIRedNeckB", "CAIVoodooAssassin", "CAIVoodooThug"}) {
        SCOPED_TRACE(sClass);
        CAIBase* p = CharacterAtGap(sClass, 300.0f, "Hurt");
        ASSERT_NE(p, nullptr);
        p->m_sAttributeSet = "SquadBold";
        p->SetTarget(Player()->m_hObject, 0);
        p->m_nTargetVisibility = TARGETVIS_FULL;
        p->GetDamage().SetHealth(p->GetDamage().GetMaxHealth() * 0.1f, 0, false);
        p->m_pBrain->ReactMoodAggressive();
        const bool bGivesWay = p->m_bNoRetreat == 0;
        EXPECT_EQ(p->m_pBrain->m_nMood == AIMOOD_TACTICAL, bGivesWay);
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
    // Hit at full health: B falls back.
    CAIBase* pB = CharacterAtGap("CAIRedNeckB", 300.0f, "Hit");
    ASSERT_NE(pB, nullptr);
    pB->m_sAttributeSet = "SquadWary";
    pB->SetTarget(Player()->m_hObject, 0);
    pB->m_bWasHit = 1;
    EXPECT_EQ(pB->m_pBrain->ReactMoodAggressive(), 1);
    EXPECT_EQ(pB->m_pBrain->m_nState, BRAINSTATE_FALLBACK);

    // The assassin's attack is a burst of the fire task.
    CAIBase* p = CharacterAtGap("CAIVoodooAssassin", 300.0f, "Burst");
    ASSERT_NE(p, nullptr);
    p->SetTarget(Player()->m_hObject, 0);
    p->m_nTargetVisibility = TARGETVIS_FULL;
    p->SelectAttackMode(ATTACKMODE_GUN);
    ASSERT_EQ(p->m_pBrain->BeginAttack(), 1);
    EXPECT_EQ(p->m_pBrain->m_nState, BRAINSTATE_FIRE);
}

}  // namespace
}  // namespace chartest
