// The wing demons: the fight's decisions with the charge from afar, the
// reactions to damage and the taunt.
#include "Characters/tests/CharacterTestWorld.h"

#include <gtest/gtest.h>

namespace chartest {
namespace {

class WingDemon : public CharacterWorld {
protected:
    // A wing demon at the gap, in its fight state with the player as a fully
    // seen target, the taunt held back.
    CAIWingDemonBrain* FightingDemon(float fGap, const char* sSection,
                                     const char* sClass = "CAIWingDemonA")
    {
        return FightingAtGap<CAIWingDemonBrain>(sClass, fGap, sSection, WDS_FIGHT);
    }
};

TEST_F(WingDemon, TheFightDecidesByGapTimersAndDraws)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    struct Case {
        const char* sWhat;
        float fGap;
        bool bAttackTimerDone;
        bool bAdvanceTimerDone;
        const char* sSection;  // "Bold"/"LongReach": attack and circle draws pass
        int32_t nState;
        int32_t nTask;  // the task waiting to start, -1 for any
    } cases[] = {
        {"beyond 250, within reach: charge", 280.0f, true, false, "LongReach", WDS_CHARGE,
         AITASK_CHARGE},
        {"near: a plain attack", 20.0f, true, false, "Bold", BRAINSTATE_ATTACK, -1},
        {"within 250, nothing started: step back", 80.0f, true, true, "Wary", BRAINSTATE_FALLBACK,
         -1},
        {"beyond 250, attack timer running: circle", 280.0f, false, false, "LongReach",
         BRAINSTATE_CIRCLE, -1},
        {"beyond the reach: chase", 600.0f, true, true, "Bold", BRAINSTATE_CHASE, AITASK_CHASE},
        {"the advance draw won: advance", 80.0f, false, true, "Advancer", BRAINSTATE_ADVANCE, -1},
    };
    for (const Case& c : cases) {
        CAIWingDemonBrain* pBrain = FightingDemon(c.fGap, c.sSection);
        ASSERT_NE(pBrain, nullptr) << c.sWhat;
        CAIBase* p = pBrain->m_pAI;
        pBrain->m_AttackTimer.Start(c.bAttackTimerDone ? 0.0f : 100.0f);
        pBrain->m_AdvanceTimer.Start(c.bAdvanceTimerDone ? 0.0f : 100.0f);
        pBrain->m_CircleTimer.Start(0.0f);
        pBrain->UpdateState();
        EXPECT_EQ(pBrain->m_nState, c.nState) << c.sWhat;
        if (c.nTask >= 0) {
            EXPECT_EQ(p->m_pNextTask ? p->m_pNextTask->GetType() : -1, c.nTask) << c.sWhat;
        }
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(WingDemon, AChargeGoesBackToTheFightWhenItsTaskIsDone)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIWingDemonBrain* pBrain = FightingDemon(280.0f, "LongReach", "CAIWingDemon");
    ASSERT_NE(pBrain, nullptr);
    CAIBase* p = pBrain->m_pAI;
    ASSERT_EQ(pBrain->BeginCharge(), 1);
    p->CommitTask();
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nState, WDS_CHARGE);
    p->m_pCurTask->End();
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nState, WDS_FIGHT);
    p->m_hTarget.Unlink();
    EXPECT_EQ(pBrain->BeginCharge(), 0) << "no target, no charge";
}

TEST_F(WingDemon, WithoutATauntSoundTheTauntTimerStaysRunOut)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    // Chances 0.0 (every draw taunts) and 1.0 (none does): without a "taunt"
    // sound the timer is never restarted.
    for (const char* sSection : {"Bold", "Wary"}) {
        CAIWingDemonBrain* pBrain = FightingDemon(280.0f, sSection);
        ASSERT_NE(pBrain, nullptr);
        pBrain->m_AttackTimer.Start(100.0f);
        for (int i = 0; i < 3; ++i) {
            pBrain->m_AggressiveTauntTimer.Start(0.0f);
            pBrain->m_nState = WDS_FIGHT;
            pBrain->UpdateState();
            EXPECT_TRUE(pBrain->m_AggressiveTauntTimer.IsDone()) << sSection;
        }
        m_Engine.DeleteObject(pBrain->m_pAI->m_hObject);
        Run(1);
    }
}

TEST_F(WingDemon, DamageReactions)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    struct Case {
        const char* sWhat;
        float fHealth;
        bool bWasHit;
        const char* sSection;
        int32_t nState;
    } cases[] = {
        {"badly hurt, the flee draw won: tactical", 0.1f, false, "Bold", BRAINSTATE_TACTICAL},
        {"badly hurt, the draw lost, hit: fall back", 0.1f, true, "Wary", BRAINSTATE_FALLBACK},
        {"hit: fall back", 1.0f, true, "Wary", BRAINSTATE_FALLBACK},
        {"not hit: nothing", 1.0f, false, "Bold", WDS_FIGHT},
    };
    for (const Case& c : cases) {
        CAIWingDemonBrain* pBrain = FightingDemon(280.0f, c.sSection);
        ASSERT_NE(pBrain, nullptr) << c.sWhat;
        CAIBase* p = pBrain->m_pAI;
        p->GetDamage().SetHealth(p->GetDamage().GetMaxHealth() * c.fHealth, 0, false);
        p->m_bWasHit = c.bWasHit;
        pBrain->ReactMoodAggressive();
        EXPECT_EQ(pBrain->m_nState, c.nState) << c.sWhat;
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(WingDemon, EveryClassIsAHostileDemonWithTheBrain)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    struct Case {
        const char* sClass;
        int32_t nId;
    } cases[] = {{"CAIWingDemonA", 63}, {"CAIWingDemonB", 64}, {"CAIWingDemonC", 65}};
    for (const Case& c : cases) {
        CAIBase* p = SpawnCharacter(c.sClass, {0.0f, 40.0f, 900.0f}, "W");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_nCharacterId, c.nId);
        EXPECT_EQ(p->m_sAttributeSet, CString(c.sClass + 1));
        EXPECT_EQ(p->m_nAlignment, ALIGNMENT_EVIL) << c.sClass;
        EXPECT_EQ(p->m_pBrain->m_nState, WDS_FIGHT) << c.sClass;
        EXPECT_EQ(ModelOf(p->m_hObject), "models\\monsters\\wdemon_1.abc");
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

}  // namespace
}  // namespace chartest

namespace chartest {
namespace {

// Wing demons whose model has a "taunt" sound set.
class WingDemonTaunts : public WingDemon {
protected:
    void SetUp() override
    {
        WingDemon::SetUp();
        WriteFile(DeployDir() / "AIButes.enc",
                  Encipher(std::string(kTestAIButes) + kBrainButes + kCharacterButes +
                               "[wdemon_1]\ntaunt = \"demon_taunt.wav\"\n",
                           kTestKey));
    }
    int TauntSounds() const
    {
        int n = 0;
        for (const engine::SoundRecord& s : m_Engine.Sounds())
            n += std::string(s.m_Request.m_sFile) == "demon_taunt.wav";
        return n;
    }
};

TEST_F(WingDemonTaunts, AChanceOfOneNeverTauntsAndOfZeroAlways)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    struct Case {
        const char* sSection;  // "Bold": "TauntChance" 0.0; "Wary": 1.0
        bool bTaunts;
    } cases[] = {{"Wary", false}, {"Bold", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sSection);
        for (int i = 0; i < 3; ++i) {
            CAIWingDemonBrain* pBrain = FightingDemon(280.0f, c.sSection);
            ASSERT_NE(pBrain, nullptr);
            pBrain->m_AttackTimer.Start(100.0f);
            pBrain->m_AggressiveTauntTimer.Start(0.0f);
            const int nBefore = TauntSounds();
            pBrain->UpdateState();
            EXPECT_EQ(TauntSounds() - nBefore, c.bTaunts ? 1 : 0);
            // Only a played taunt restarts the timer ("NextTauntTime" 10.0).
            EXPECT_EQ(pBrain->m_AggressiveTauntTimer.IsDone(), !c.bTaunts);
            m_Engine.DeleteObject(pBrain->m_pAI->m_hObject);
            Run(1);
        }
    }
}

}  // namespace
}  // namespace chartest
