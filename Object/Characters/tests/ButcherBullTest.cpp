// The butcher bull C's fight and charge; A and B fight the generic way.
#include "Characters/tests/CharacterTestWorld.h"

#include <gtest/gtest.h>

namespace chartest {
namespace {

class ButcherBull : public CharacterWorld {
protected:
    // A bull C facing the player with the gap between them.
    CAIBase* BullAtGap(float fGap) { return CharacterAtGap("CAIButcherBullC", fGap); }
};

TEST_F(ButcherBull, TheFightDecidesByGapVisibilityTimerAndDraw)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    struct Case {
        const char* sWhat;
        int32_t nVisibility;
        float fGap;
        bool bTimerDone;
        const char* sSection;  // "Charger": every draw passes; "Timid": none
        int32_t nState;
    } cases[] = {
        {"far, timer out, draw passes: charge", 4, 600.0f, true, "Charger", BULLSTATE_CHARGE},
        {"beyond reach, short of the charge range: chase", 4, 200.0f, true, "Charger",
         BRAINSTATE_CHASE},
        {"far, timer running: chase", 4, 600.0f, false, "Charger", BRAINSTATE_CHASE},
        {"far, draw fails: chase", 4, 600.0f, true, "Timid", BRAINSTATE_CHASE},
        {"partly seen: feint", 2, 600.0f, true, "Charger", BRAINSTATE_FEINT},
        {"within reach, draw passes: attack", 4, 20.0f, true, "Charger", BRAINSTATE_ATTACK},
        {"within reach, draw fails: circle", 4, 20.0f, true, "Timid", BRAINSTATE_CIRCLE},
        {"within reach, timer running: nothing", 4, 20.0f, false, "Charger", BULLSTATE_FIGHT},
    };
    for (const Case& c : cases) {
        CAIBase* p = BullAtGap(c.fGap);
        ASSERT_NE(p, nullptr) << c.sWhat;
        auto* pBrain = static_cast<CAIButcherBullCBrain*>(p->m_pBrain);
        p->m_sAttributeSet = c.sSection;
        p->SetTarget(Player()->m_hObject, 0);
        p->m_nTargetVisibility = c.nVisibility;
        pBrain->m_AttackTimer.Start(c.bTimerDone ? 0.0f : 100.0f);
        ASSERT_NE(p->m_pCurTask, nullptr);
        pBrain->m_nState = BULLSTATE_FIGHT;
        pBrain->UpdateState();
        // A partly seen target: the feint, or the circle when the feint
        // finds no room.
        const bool bCircleForFeint =
            c.nState == BRAINSTATE_FEINT && pBrain->m_nState == BRAINSTATE_CIRCLE;
        EXPECT_TRUE(pBrain->m_nState == c.nState || bCircleForFeint)
            << c.sWhat << ": " << pBrain->m_nState;
        if (c.nState == BULLSTATE_CHARGE) {
            EXPECT_EQ(p->m_pNextTask ? p->m_pNextTask->GetType() : -1, AITASK_CHARGE);
            EXPECT_EQ(p->m_sCurAnim, CString("Charge"));
        }
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(ButcherBull, TheChargeRunsAndGoesBackToTheFightWhenDone)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIBase* p = BullAtGap(600.0f);
    ASSERT_NE(p, nullptr);
    auto* pBrain = static_cast<CAIButcherBullCBrain*>(p->m_pBrain);
    p->SetTarget(Player()->m_hObject, 0);
    p->m_nTargetVisibility = TARGETVIS_FULL;
    ASSERT_EQ(pBrain->BeginCharge(), 1);
    p->CommitTask();
    pBrain->UpdateState();
    EXPECT_EQ(p->m_sCurAnim, CString("Run")) << "running while the charge lasts";
    p->m_pCurTask->End();
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nState, BULLSTATE_FIGHT);
    EXPECT_EQ(pBrain->m_nMood, AIMOOD_AGGRESSIVE);
    // Without a target there is no charge.
    p->m_hTarget.Unlink();
    EXPECT_EQ(pBrain->BeginCharge(), 0);
}

TEST_F(ButcherBull, BullsAAndBNeverCharge)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    for (const char* sClass : {"CAIButcherBullA", "CAIButcherBullB"}) {
        CAIBase* p = SpawnCharacter(sClass, {0.0f, 40.0f, 900.0f}, "B");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(typeid(*p->m_pBrain), typeid(CAIBrain)) << sClass;
        bool bCharged = false;
        for (int i = 0; i < Frames(3.0f); ++i) {
            Run(1);
            bCharged = bCharged || p->CurrentTaskType() == AITASK_CHARGE;
        }
        EXPECT_FALSE(bCharged) << sClass;
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

}  // namespace
}  // namespace chartest
