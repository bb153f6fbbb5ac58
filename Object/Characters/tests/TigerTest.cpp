// The tigers: the fight's decisions, the pounce, the reactions to damage,
// the taunt timer and the turning box.
#include "Characters/tests/CharacterTestWorld.h"

#include <gtest/gtest.h>

namespace chartest {
namespace {

class Tiger : public CharacterWorld {
protected:
    // A tiger B at the gap, in its fight state with the player as a target of
    // the visibility given, the taunt held back.
    CAITigerBrain* FightingTiger(float fGap, const char* sSection, int32_t nVisibility = 4)
    {
        return FightingAtGap<CAITigerBrain>("CAITigerB", fGap, sSection, TIGERSTATE_FIGHT,
                                            nVisibility);
    }
};

TEST_F(Tiger, TheFightDecidesByGapVisibilityTimersAndDraws)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    struct Case {
        const char* sWhat;
        float fGap;
        int32_t nVisibility;
        bool bAttackTimerDone;
        bool bCircleTimerDone;
        const char* sSection;  // "Bold"/"LongReach": every draw passes; "Wary": none
        int32_t nState;
        int32_t nTask;  // the task waiting to start, -1 for any
    } cases[] = {
        {"300, the draw won: pounce", 300.0f, 4, true, false, "Bold", TIGERSTATE_POUNCE,
         AITASK_POUNCE},
        {"200, within the claw's reach: attack", 200.0f, 4, true, false, "LongReach",
         BRAINSTATE_ATTACK, -1},
        {"200, beyond the claw's reach: fall back", 200.0f, 4, true, false, "Bold",
         BRAINSTATE_FALLBACK, -1},
        {"600: chase", 600.0f, 4, true, true, "Bold", BRAINSTATE_CHASE, AITASK_CHASE},
        {"300 partly seen: no pounce", 300.0f, 2, true, false, "Bold", TIGERSTATE_FIGHT, -1},
        {"300, attack timer running, circle timer out: circle", 300.0f, 4, false, true, "Bold",
         BRAINSTATE_CIRCLE, -1},
        {"300, no draw won: nothing", 300.0f, 4, true, true, "Wary", TIGERSTATE_FIGHT, -1},
        {"20, the draw won: claw", 20.0f, 4, true, false, "Bold", BRAINSTATE_ATTACK, -1},
    };
    for (const Case& c : cases) {
        CAITigerBrain* pBrain = FightingTiger(c.fGap, c.sSection, c.nVisibility);
        ASSERT_NE(pBrain, nullptr) << c.sWhat;
        CAIBase* p = pBrain->m_pAI;
        pBrain->m_AttackTimer.Start(c.bAttackTimerDone ? 0.0f : 100.0f);
        pBrain->m_CircleTimer.Start(c.bCircleTimerDone ? 0.0f : 100.0f);
        pBrain->UpdateState();
        // Partly seen: a close-in when the target's point is out of sight.
        const bool bCloseIn = c.nVisibility != 4 && pBrain->m_nState == BRAINSTATE_CLOSEIN;
        EXPECT_TRUE(pBrain->m_nState == c.nState || bCloseIn)
            << c.sWhat << ": " << pBrain->m_nState;
        if (c.nTask >= 0) {
            EXPECT_EQ(p->m_pNextTask ? p->m_pNextTask->GetType() : -1, c.nTask) << c.sWhat;
        }
        EXPECT_EQ(p->m_nAttackMode, ATTACKMODE_FIST) << c.sWhat;
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(Tiger, APounceGoesBackToTheFightWhenItsTaskIsDone)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAITigerBrain* pBrain = FightingTiger(300.0f, "Bold");
    ASSERT_NE(pBrain, nullptr);
    CAIBase* p = pBrain->m_pAI;
    ASSERT_EQ(pBrain->BeginPounce(), 1);
    p->CommitTask();
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nState, TIGERSTATE_POUNCE) << "the leap lasts";
    p->m_pCurTask->End();
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nState, TIGERSTATE_FIGHT);
    p->m_hTarget.Unlink();
    EXPECT_EQ(pBrain->BeginPounce(), 0) << "no target, no leap";
}

// A joining player waits, hidden and without physics, where it was made
// until its join places it: a tiger aiming at it leaps only once it stands
// in the world.
TEST_F(Tiger, LeapsOnlyAtAPlayerItsJoinPlaced)
{
    ASSERT_TRUE(Connect());
    Run(1);
    CPlayer* pPlayer = Player();
    ASSERT_NE(pPlayer, nullptr);
    // The client holds its answers: the join waits.
    std::unique_ptr<TestClient> pHeld = std::move(m_pClient);
    auto* p = SpawnCharacter("CAITigerA", {0.0f, 40.0f, -380.0f}, "T");
    ASSERT_NE(p, nullptr);
    auto* pBrain = dynamic_cast<CAITigerBrain*>(p->m_pBrain);
    ASSERT_NE(pBrain, nullptr);
    HoldLooks(p);
    ASSERT_FALSE(pPlayer->m_bPlaced) << "the join is still under way";
    p->SetTarget(pPlayer->m_hObject, 0);
    EXPECT_EQ(pBrain->BeginPounce(), 0) << "a leap at no one";
    EXPECT_NE(pBrain->m_nState, TIGERSTATE_POUNCE);

    m_pClient = std::move(pHeld);
    Run(10);
    ASSERT_TRUE(pPlayer->m_bPlaced);
    p->SetTarget(pPlayer->m_hObject, 0);
    EXPECT_EQ(pBrain->BeginPounce(), 1);
    EXPECT_EQ(pBrain->m_nState, TIGERSTATE_POUNCE);
}

TEST_F(Tiger, DamageReactions)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    struct Case {
        const char* sWhat;
        float fHealth;  // share of the maximum
        bool bWasHit;
        const char* sSection;
        int32_t nMood;
        int32_t nState;
    } cases[] = {
        {"badly hurt, the flee draw won: tactical", 0.1f, false, "Bold", AIMOOD_TACTICAL,
         BRAINSTATE_TACTICAL},
        {"badly hurt, the draw lost, hit: fall back", 0.1f, true, "Wary", AIMOOD_AGGRESSIVE,
         BRAINSTATE_FALLBACK},
        {"healthy and hit: fall back", 1.0f, true, "Wary", AIMOOD_AGGRESSIVE, BRAINSTATE_FALLBACK},
        {"healthy, not hit: nothing", 1.0f, false, "Bold", AIMOOD_AGGRESSIVE, TIGERSTATE_FIGHT},
    };
    for (const Case& c : cases) {
        CAITigerBrain* pBrain = FightingTiger(300.0f, c.sSection);
        ASSERT_NE(pBrain, nullptr) << c.sWhat;
        CAIBase* p = pBrain->m_pAI;
        p->GetDamage().SetHealth(p->GetDamage().GetMaxHealth() * c.fHealth, 0, false);
        p->m_bWasHit = c.bWasHit;
        // The generic reaction's own draws may act first below half health
        // (a heal): only the tiger's own outcomes count here.
        pBrain->ReactMoodAggressive();
        EXPECT_EQ(pBrain->m_nMood, c.nMood) << c.sWhat;
        EXPECT_EQ(pBrain->m_nState, c.nState) << c.sWhat;
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(Tiger, WithoutATauntSoundTheTauntTimerStaysRunOut)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    for (const char* sSection : {"Bold", "Wary"}) {
        CAITigerBrain* pBrain = FightingTiger(300.0f, sSection);
        ASSERT_NE(pBrain, nullptr);
        pBrain->m_AggressiveTauntTimer.Start(0.0f);
        pBrain->m_AttackTimer.Start(100.0f);
        pBrain->UpdateState();
        EXPECT_TRUE(pBrain->m_AggressiveTauntTimer.IsDone()) << sSection;
        m_Engine.DeleteObject(pBrain->m_pAI->m_hObject);
        Run(1);
    }
}

TEST_F(Tiger, BothVariantsTurnTheirBoxAndAreHostile)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    for (const char* sClass : {"CAITigerA", "CAITigerB"}) {
        CAIBase* p = SpawnCharacter(sClass, {0.0f, 40.0f, 900.0f}, "T");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_Motion.m_bCheckDims, 1) << sClass;
        EXPECT_EQ(p->m_nAlignment, ALIGNMENT_EVIL) << sClass;
        EXPECT_EQ(p->m_pBrain->m_nState, TIGERSTATE_FIGHT) << sClass;
        EXPECT_EQ(ModelOf(p->m_hObject), "models\\monsters\\tiger_1.abc");
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

}  // namespace
}  // namespace chartest
