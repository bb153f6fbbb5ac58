// Abel's last meeting: the threshold and the invulnerable pair, damage that
// never kills him, the daze, client effects, the pairs' word counts and the
// fight's steps.
#include "Characters/tests/AbelTestWorld.h"

#include <gtest/gtest.h>

namespace chartest {
namespace {

class Abel3 : public AbelWorld {
protected:
    CAIAbel3* Spawn(float fHealth, const std::string& sProps = "Invulnerable \"Shield raise\";"
                                                               "EndDazed \"Waker wake\"")
    {
        m_hShield = Place(kTargetClass, "Shield");
        m_hWaker = Place(kTargetClass, "Waker");
        return SpawnAbel<CAIAbel3>("CAIAbel3", "Abel3",
                                   VecAdd(Pos(Player()->m_hObject), {0.0f, 0.0f, 400.0f}), sProps,
                                   fHealth);
    }
    static CAIAbel3Brain* Brain(CAIBase* p) { return dynamic_cast<CAIAbel3Brain*>(p->m_pBrain); }

    ObjHandle m_hShield = 0;
    ObjHandle m_hWaker = 0;
};

TEST_F(Abel3, PropertiesAndThePairsWords)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    struct Row {
        const char* sName;
        uint16_t nFlags;
    } rows[] = {{"Properties", 0x121}, {"ModelName", 0x4105},  {"Arsenal", 0x221},
                {"Messages", 0x60},    {"Invulnerable", 0x40}, {"EndDazed", 0x40}};
    for (const Row& r : rows) {
        const PropertyEntry* e = PropertyOf(&CLASS_RECORD(CAIAbel3), r.sName);
        ASSERT_NE(e, nullptr) << r.sName;
        EXPECT_EQ(e->m_nFlags, r.nFlags) << r.sName;
    }
    struct Case {
        const char* sText;
        const char* sTarget;
        const char* sMessage;
    } cases[] = {
        {"Shield", "", ""},
        {"Shield raise", "Shield", "raise"},
        {"Shield raise high", "", ""},
        // A text that begins with a number leaves him vulnerable.
        {"1 raise", "1", "raise"},
    };
    for (const Case& c : cases) {
        CAIAbel3* p = Spawn(200.0f, std::string("Invulnerable \"") + c.sText + "\";EndDazed \"" +
                                        c.sText + "\"");
        ASSERT_NE(p, nullptr) << c.sText;
        EXPECT_EQ(std::string(p->m_sInvulnerableTarget), c.sTarget) << c.sText;
        EXPECT_EQ(std::string(p->m_sInvulnerableMessage), c.sMessage) << c.sText;
        EXPECT_EQ(std::string(p->m_sEndDazedTarget), c.sTarget) << c.sText;
        EXPECT_EQ(std::string(p->m_sEndDazedMessage), c.sMessage) << c.sText;
        EXPECT_EQ(p->m_bInvulnerable, 0) << c.sText;
        EXPECT_FALSE(p->GetDamage().IsInvulnerable()) << c.sText;
        EXPECT_FALSE(p->GetDamage().IsDamageable()) << c.sText;
        EXPECT_EQ(p->m_bNoRetreat, 1) << c.sText;
        EXPECT_EQ(p->m_nAlignment, ALIGNMENT_EVIL) << c.sText;
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
    EXPECT_TRUE(BrainDeclaresItsStates<CAIAbel3Brain>());
}

TEST_F(Abel3, TheThresholdFiresOnceAndTheBlowCounts)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIAbel3* p = Spawn(120.0f);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(Hit(Player()->m_hObject, p, -10.0f), -10.0f);
    EXPECT_TRUE(TextsTo(m_hShield).empty()) << "110 is not below 100";
    EXPECT_FLOAT_EQ(Hit(Player()->m_hObject, p, -20.0f), -20.0f);
    EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), 90.0f);
    EXPECT_EQ(TextsTo(m_hShield), std::vector<std::string>{"raise"});
    EXPECT_EQ(Brain(p)->m_bLowHealth, 1);
    std::vector<std::string> casts;
    for (auto* n = p->m_ActionProfiles.First(); n; n = n->m_pNext)
        if (n->m_Value->nType == ACTIONPROFILE_CAST && n->m_Value->pTalent)
            casts.push_back(n->m_Value->pTalent->m_sKey.c_str());
    EXPECT_EQ(casts, std::vector<std::string>{"LightningBolt"}) << "the invulnerable deck alone";
    // Every later blow is absorbed.
    EXPECT_FLOAT_EQ(Hit(Player()->m_hObject, p, -20.0f), 0.0f);
    EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), 90.0f);
    EXPECT_EQ(TextsTo(m_hShield).size(), 1u);
}

TEST_F(Abel3, NoBlowKillsHimAndClientEffectsNeverReachHim)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    // Without a target object the pair goes to himself.
    CAIAbel3* p = Spawn(150.0f, "");
    ASSERT_NE(p, nullptr);
    Hit(Player()->m_hObject, p, -500.0f);
    EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), 150.0f) << "no health of 0 or less";
    EXPECT_EQ(Brain(p)->m_bLowHealth, 1);
    Brain(p)->m_bLowHealth = 0;
    const ObjHandle hFx = Place("CClientFX", "Sparks");
    EXPECT_FLOAT_EQ(Hit(hFx, p, -10.0f), -10.0f) << "dropped, not rewritten";
    EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), 150.0f);
    EXPECT_EQ(Brain(p)->m_bLowHealth, 0) << "the filter was not asked";
}

// The end of the last meeting hangs on two values of his section: the
// threshold must be crossed however it is set (at or below 0, by the blow
// that would take him to 0, which his damage record refuses), and a daze
// must end however long it is set. Out of range each, the invulnerable
// target hears its text once, later blows are absorbed, and the daze ends
// with the end-dazed target's text.
TEST_F(Abel3, EachFightEndingValueOutOfRangeStillLetsTheFightEnd)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    for (const char* sSection :
         {"Abel3LowZero", "Abel3LowBelow", "Abel3LowHuge", "Abel3DazedHuge", "Abel3DazedBelow"}) {
        Received().clear();
        CAIAbel3* p = Spawn(120.0f);
        ASSERT_NE(p, nullptr) << sSection;
        p->m_sAttributeSet = sSection;
        CAIAbel3Brain* pBrain = Brain(p);
        for (int i = 0; i < 20 && !pBrain->m_bLowHealth; ++i)
            Hit(Player()->m_hObject, p, -10.0f);
        EXPECT_EQ(pBrain->m_bLowHealth, 1) << sSection;
        EXPECT_EQ(TextsTo(m_hShield), std::vector<std::string>{"raise"}) << sSection;
        EXPECT_FLOAT_EQ(Hit(Player()->m_hObject, p, -10.0f), 0.0f) << sSection;
        Tell(p, "DAZED");
        ASSERT_EQ(pBrain->m_nState, ABEL3STATE_DAZED) << sSection;
        EXPECT_GE(FramesUntil([&] { return pBrain->m_nState != ABEL3STATE_DAZED; }, Frames(16.0f)),
                  0)
            << sSection;
        EXPECT_EQ(TextsTo(m_hWaker), std::vector<std::string>{"wake"}) << sSection;
        m_Engine.DeleteObject(p->m_hObject);
        m_Engine.DeleteObject(m_hShield);
        m_Engine.DeleteObject(m_hWaker);
        Run(1);
    }
}

TEST_F(Abel3, TheDazeAndItsAnimations)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIAbel3* p = Spawn(200.0f);
    ASSERT_NE(p, nullptr);
    CAIAbel3Brain* pBrain = Brain(p);
    const std::string sIdle = p->GetIdleAnim();
    Tell(p, "dazed");
    EXPECT_EQ(pBrain->m_nState, ABEL3STATE_DAZED);
    EXPECT_EQ(std::string(p->GetIdleAnim()), "Dazed");
    EXPECT_EQ(std::string(p->GetWalkAnim()), "Dazed");
    EXPECT_FLOAT_EQ(pBrain->m_DazedTimer.m_fDuration, 15.0f);
    // Dazed again: the time runs from now.
    pBrain->m_DazedTimer.Start(1.0f);
    Tell(p, "DAZED");
    EXPECT_FLOAT_EQ(pBrain->m_DazedTimer.m_fDuration, 15.0f);
    EXPECT_LT(pBrain->m_DazedTimer.GetElapsed(), 0.01f);
    Tell(p, "DAZED NOW");
    EXPECT_FLOAT_EQ(pBrain->m_DazedTimer.m_fDuration, 15.0f) << "only the whole word";
    pBrain->UpdateState();
    EXPECT_TRUE(TextsTo(m_hWaker).empty());
    pBrain->m_DazedTimer.Start(0.0f);
    pBrain->UpdateState();
    EXPECT_EQ(TextsTo(m_hWaker), std::vector<std::string>{"wake"});
    EXPECT_EQ(pBrain->m_nState, ABEL3STATE_FIGHT);
    EXPECT_EQ(std::string(p->GetIdleAnim()), sIdle);
}

// Dazed in the middle of a chase, he shows the dazed animation while he
// stands, and the stopped chase is no longer his task: after the daze the
// fight starts a new one, even when he has no talent to attack with.
TEST_F(Abel3, DazedInAChaseHeShowsItAndDropsTheStoppedChase)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIAbel3Brain* pBrain =
        ReadyToFight<CAIAbel3Brain>("CAIAbel3", 300.0f, "AbelShy", ABEL3STATE_FIGHT, true);
    ASSERT_NE(pBrain, nullptr);
    CAIBase* p = pBrain->m_pAI;
    p->ClearTalentUse();
    pBrain->m_hLastTarget = Player()->m_hObject;
    pBrain->Fight();
    ASSERT_EQ(NextTask(p), AITASK_CHASE);
    Run(2);
    ASSERT_EQ(p->CurrentTaskType(), AITASK_CHASE);
    ASSERT_NE(p->m_Movement.m_nState, MOVESTATE_STOPPED) << "the chase moves";
    Tell(p, "DAZED");
    Run(2);
    EXPECT_EQ(AnimationOf(p->m_hObject), "Dazed");
    EXPECT_EQ(p->m_Movement.m_nState, MOVESTATE_STOPPED);
    // The stopped chase is gone, so the fight will start a new one.
    EXPECT_EQ(p->CurrentTaskType(), AITASK_IDLE);
    pBrain->m_DazedTimer.Start(0.0f);
    pBrain->UpdateState();
    ASSERT_EQ(pBrain->m_nState, ABEL3STATE_FIGHT);
    EXPECT_NE(p->CurrentTaskType(), AITASK_CHASE);
    Run(1);
    EXPECT_NE(AnimationOf(p->m_hObject), "Dazed");
}

TEST_F(Abel3, TheFightsSteps)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    struct Case {
        const char* sWhat;
        float fGap;
        const char* sSection;
        bool bWaveTimerDone;
        int32_t nState;
        int32_t nAttackMode;
    } cases[] = {
        {"close: the wave of force", 50.0f, "Abel3", true, BRAINSTATE_ATTACK, ATTACKMODE_TALENT},
        {"within reach, no wave: fists", 5.0f, "Abel3", false, BRAINSTATE_ATTACK, ATTACKMODE_FIST},
        {"far: a talent", 300.0f, "Abel3", true, BRAINSTATE_ATTACK, ATTACKMODE_TALENT},
        {"far, the draws lost: the chase", 300.0f, "AbelShy", true, ABEL3STATE_FIGHT,
         ATTACKMODE_FIST},
    };
    for (const Case& c : cases) {
        CAIAbel3Brain* pBrain = ReadyToFight<CAIAbel3Brain>("CAIAbel3", c.fGap, c.sSection,
                                                            ABEL3STATE_FIGHT, c.bWaveTimerDone);
        ASSERT_NE(pBrain, nullptr) << c.sWhat;
        CAIBase* p = pBrain->m_pAI;
        pBrain->m_hLastTarget = Player()->m_hObject;
        pBrain->Fight();
        EXPECT_EQ(pBrain->m_nState, c.nState) << c.sWhat;
        EXPECT_EQ(p->m_nAttackMode, c.nAttackMode) << c.sWhat;
        if (c.nState == ABEL3STATE_FIGHT) {
            EXPECT_EQ(NextTask(p), AITASK_CHASE) << c.sWhat;
        }
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

}  // namespace
}  // namespace chartest
