// The mutants: the quiet idle mood a script sends them to, the aggressive
// mood that never turns tactical, the one movement animation.
#include "Characters/tests/CharacterTestWorld.h"

#include <gtest/gtest.h>

namespace chartest {
namespace {

class Mutant : public CharacterWorld {};

TEST_F(Mutant, AScriptsIdleMoodMakesNoSoundsAndAHitWakesIt)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    // The dog idles with the generic brain: the sounds its section gives.
    struct Case {
        const char* sClass;
        int32_t nIdleState;
        bool bSounds;
    } cases[] = {{"CAIMutantA", MUTANTSTATE_IDLE, false}, {"CAIDogA", BRAINSTATE_IDLE, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sClass);
        CAIBase* p = SpawnCharacter(c.sClass, {0.0f, 40.0f, 2500.0f}, "M");
        ASSERT_NE(p, nullptr);
        p->m_sAttributeSet = "Noisy";
        HoldLooks(p);
        p->OnTriggerString("SCRIPT;MOOD 5", 0);
        Run(2);
        EXPECT_EQ(p->m_pBrain->m_nMood, AIMOOD_IDLE);
        EXPECT_EQ(p->m_pBrain->m_nState, c.nIdleState);
        const size_t nSounds = m_Engine.Sounds().size();
        Run(Frames(5.0f));
        EXPECT_EQ(p->m_pBrain->m_nState, c.nIdleState);
        EXPECT_EQ(m_Engine.Sounds().size() > nSounds, c.bSounds);

        Hurt(p, -5.0f, pPlayer->m_hObject);
        EXPECT_GE(
            FramesUntil([&] { return p->m_pBrain->m_nMood == AIMOOD_AGGRESSIVE; }, Frames(2.0f)), 0)
            << "a hit wakes it";
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(Mutant, AHurtMutantKeepsAttackingAndWalksWhileRunning)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIBase* p = CharacterAtGap("CAIMutantA", 20.0f);
    ASSERT_NE(p, nullptr);
    p->m_bRun = 1;
    EXPECT_STREQ(p->GetWalkAnim(), "Walk");
    // Badly hurt, with every draw for the tactical mood won.
    p->m_sAttributeSet = "Bold";
    p->SetTarget(Player()->m_hObject, 0);
    p->m_nTargetVisibility = TARGETVIS_FULL;
    p->GetDamage().SetHealth(p->GetDamage().GetMaxHealth() * 0.1f, 0, false);
    p->m_bWasHit = 1;
    for (int i = 0; i < 20; ++i)
        p->m_pBrain->ReactMoodAggressive();
    EXPECT_EQ(p->m_pBrain->m_nMood, AIMOOD_AGGRESSIVE);
    p->m_pBrain->m_AttackTimer.Start(0.0f);
    p->m_pBrain->m_nState = BRAINSTATE_AGGRESSIVE;
    p->m_pBrain->UpdateState();
    EXPECT_EQ(p->m_pBrain->m_nState, BRAINSTATE_ATTACK);
}

}  // namespace
}  // namespace chartest
