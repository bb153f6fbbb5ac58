// The Anubis guards: the fight that always closes in, no retreat when hurt,
// the one walk animation, the family's property tables.
#include "Characters/tests/CharacterTestWorld.h"

#include <gtest/gtest.h>

namespace chartest {
namespace {

using AnubisGuard = CharacterWorld;

TEST_F(AnubisGuard, TheFightAlwaysPressesOn)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    struct Case {
        const char* sWhat;
        float fGap;
        const char* sSection;  // "Charger": every draw passes; "Timid": none
        bool bTaskPending;     // a task waits to start: every task is refused
        int32_t nState;
    } cases[] = {
        {"far: the generic chase", 600.0f, "Timid", false, BRAINSTATE_CHASE},
        {"within reach, the draw passes: the generic attack", 20.0f, "Charger", false,
         BRAINSTATE_ATTACK},
        {"within reach, no draw passes: an advance", 20.0f, "Timid", false, BRAINSTATE_ADVANCE},
        {"every task refused: still fighting", 20.0f, "Timid", true, GUARDSTATE_FIGHT},
    };
    for (const Case& c : cases) {
        CAIBase* p = CharacterAtGap("CAIAnubisGuardPrivate", c.fGap);
        ASSERT_NE(p, nullptr) << c.sWhat;
        auto* pBrain = dynamic_cast<CAIAnubisGuardBrain*>(p->m_pBrain);
        ASSERT_NE(pBrain, nullptr);
        p->m_sAttributeSet = c.sSection;
        p->SetTarget(Player()->m_hObject, 0);
        p->m_nTargetVisibility = TARGETVIS_FULL;
        pBrain->m_AttackTimer.Start(0.0f);
        pBrain->m_AdvanceTimer.Start(100.0f);
        pBrain->m_AggressiveTauntTimer.Start(100.0f);
        if (c.bTaskPending)
            p->StartTask(AITASK_IDLE, nullptr, 1);
        pBrain->m_nState = GUARDSTATE_FIGHT;
        pBrain->UpdateState();
        EXPECT_EQ(pBrain->m_nState, c.nState) << c.sWhat;
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(AnubisGuard, EveryRankFightsRunningAndNeverRetreatsWhenHurt)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    for (const char* sClass : {"CAIAnubisGuardA", "CAIAnubisGuardPrivate", "CAIAnubisGuardSergeant",
                               "CAIAnubisGuardCaptain"}) {
        SCOPED_TRACE(sClass);
        CAIBase* p = CharacterAtGap(sClass, 20.0f);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(dynamic_cast<CAIAnubisGuardBrain*>(p->m_pBrain), nullptr);
        EXPECT_EQ(p->m_pBrain->m_nMood, AIMOOD_AGGRESSIVE);
        EXPECT_EQ(p->m_pBrain->m_nState, GUARDSTATE_FIGHT);
        EXPECT_EQ(p->m_bRun, 1);
        EXPECT_EQ(p->m_nAlignment, ALIGNMENT_EVIL);
        EXPECT_STREQ(p->GetWalkAnim(), "Walk") << "even while running";
        EXPECT_EQ(ModelOf(p->m_hObject), "models\\monsters\\anubisguard_1.abc");
        // Badly hurt, with every draw for the tactical mood won.
        p->m_sAttributeSet = "Charger";
        p->SetTarget(Player()->m_hObject, 0);
        p->m_nTargetVisibility = TARGETVIS_FULL;
        p->GetDamage().SetHealth(p->GetDamage().GetMaxHealth() * 0.1f, 0, false);
        for (int i = 0; i < 20; ++i)
            p->m_pBrain->ReactMoodAggressive();
        EXPECT_EQ(p->m_pBrain->m_nMood, AIMOOD_AGGRESSIVE);
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(AnubisGuard, TheRanksIdsSetsAndPropertyFlags)
{
    struct Case {
        const char* sClass;
        int32_t nId;
        const char* sSet;
        uint16_t nPropertiesFlags;
    } cases[] = {
        {"CAIAnubisGuardA", 4, "AIAnubisGuardDefault", 0x120},
        {"CAIAnubisGuardPrivate", 6, "AIAnubisGuardPrivate", 0x120},
        {"CAIAnubisGuardSergeant", 7, "AIAnubisGuardSergeant", 0x120},
        {"CAIAnubisGuardCaptain", 5, "AIAnubisGuardCaptain", 0x121},
    };
    ASSERT_NE(ReadyAt(1), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sClass);
        const ClassRecord* pClass = RecordOf(c.sClass);
        ASSERT_NE(pClass, nullptr);
        EXPECT_EQ(PropertyOf(pClass, "Properties")->m_nFlags, c.nPropertiesFlags);
        EXPECT_EQ(PropertyOf(pClass, "Arsenal")->m_nFlags, 0x221);
        CAIBase* p = SpawnCharacter(c.sClass, {0.0f, 40.0f, 900.0f}, "G", "Attributes Human");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_nCharacterId, c.nId);
        EXPECT_EQ(p->m_sAttributeSet, CString(c.sSet)) << "the level's set is replaced";
        EXPECT_EQ(p->m_bNoRetreat, 1);
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

}  // namespace
}  // namespace chartest
