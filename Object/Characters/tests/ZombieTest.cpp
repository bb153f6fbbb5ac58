// The zombies: the melee decision with its reach and the grapple, the talent
// of zombie A on the hard difficulty (kept once across saves), the masters.
#include "Characters/tests/CharacterTestWorld.h"

#include "Protocol/MessageIds.h"
#include "Talents/SpellDefs.h"

#include <gtest/gtest.h>

namespace chartest {
namespace {

class Zombie : public CharacterWorld {
protected:
    void SetUp() override
    {
        CharacterWorld::SetUp();
        if (!FindSpellDef("Imprison")) {
            auto* p = new CSpellDef;
            p->m_sKey = "Imprison";
            InsertSpellDef(p);
        }
    }
    // A zombie at the gap, in its fight state with the player as a fully seen
    // target, the taunt held back.
    CAIZombieBrain* FightingZombie(float fGap, const char* sSection)
    {
        return FightingAtGap<CAIZombieBrain>("CAIZombieB", fGap, sSection, ZS_FIGHT);
    }
    static int ImprisonUses(CAIBase* p)
    {
        int n = 0;
        for (auto* pNode = p->m_ActionProfiles.First(); pNode; pNode = pNode->m_pNext)
            n += pNode->m_Value->pTalent == FindSpellDef("Imprison");
        return n;
    }
    void SaveAndLoad()
    {
        std::vector<uint8_t> msg{5, 0, 'z', 'o', 'm', 'b', 'i', 0, 0, 0, 0, 0, 0};
        Send(CMSG_SAVE_GAME, msg);
        Run(1);
        msg.resize(7);
        Send(CMSG_LOAD_GAME, msg);
        Run(1);
    }
};

TEST_F(Zombie, TheFightDecidesByReachTimersAndDraws)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    struct Case {
        const char* sWhat;
        float fGap;
        const char* sSection;  // "Bold": attacks; "Grappler": grapples; "Wary": neither
        bool bAttackTimerDone;
        bool bFacingAway;
        int32_t nState;
    } cases[] = {
        {"within reach: punch", 20.0f, "Bold", true, false, BRAINSTATE_ATTACK},
        {"within reach, grappling: grapple", 20.0f, "Grappler", true, false, ZS_GRAPPLE},
        {"grapple refused (facing away): punch instead", 20.0f, "Grappler", true, true,
         BRAINSTATE_ATTACK},
        {"beyond reach: advance", 300.0f, "Bold", true, false, BRAINSTATE_ADVANCE},
        {"attack timer running: advance", 20.0f, "Bold", false, false, BRAINSTATE_ADVANCE},
        {"the draw lost: advance", 20.0f, "Wary", true, false, BRAINSTATE_ADVANCE},
    };
    for (const Case& c : cases) {
        CAIZombieBrain* pBrain = FightingZombie(c.fGap, c.sSection);
        ASSERT_NE(pBrain, nullptr) << c.sWhat;
        CAIBase* p = pBrain->m_pAI;
        if (c.bFacingAway)
            Face(p, VecAdd(Pos(p->m_hObject), {0.0f, 0.0f, 100.0f}));
        pBrain->m_AttackTimer.Start(c.bAttackTimerDone ? 0.0f : 100.0f);
        pBrain->m_AdvanceTimer.Start(0.0f);
        pBrain->UpdateState();
        EXPECT_EQ(pBrain->m_nState, c.nState) << c.sWhat;
        if (c.nState == ZS_GRAPPLE) {
            EXPECT_EQ(p->m_pNextTask ? p->m_pNextTask->GetType() : -1, AITASK_GRAPPLE);
        }
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(Zombie, WithinTheMinimumRangeTheReachIsTheFist)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIZombieBrain* pBrain = FightingZombie(50.0f, "Bold");
    ASSERT_NE(pBrain, nullptr);
    CAIBase* p = pBrain->m_pAI;
    // A melee weapon's ranges without the weapon: the fist takes over.
    p->m_fMinAttackRange = 60.0f;
    pBrain->m_AttackTimer.Start(0.0f);
    pBrain->UpdateState();
    EXPECT_EQ(p->m_nAttackMode, ATTACKMODE_FIST);
    EXPECT_EQ(p->m_fMaxAttackRange, 100.0f) << "Bold's FistMaxRange";
}

TEST_F(Zombie, AGrappleGoesBackToTheFightWhenDone)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIZombieBrain* pBrain = FightingZombie(20.0f, "Grappler");
    ASSERT_NE(pBrain, nullptr);
    CAIBase* p = pBrain->m_pAI;
    ASSERT_EQ(pBrain->BeginGrapple(), 1);
    p->CommitTask();
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nState, ZS_GRAPPLE);
    p->m_pCurTask->End();
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nState, ZS_FIGHT);
    p->m_hTarget.Unlink();
    EXPECT_EQ(pBrain->BeginGrapple(), 0);
}

TEST_F(Zombie, OnlyZombieAOnTheHardDifficultyKnowsImprisonOnceAcrossSaves)
{
    struct Case {
        const char* sClass;
        int32_t nDifficulty;
        int nUses;
    } cases[] = {
        {"CAIZombieA", 2, 1}, {"CAIZombieA", 1, 0}, {"CAIZombieB", 2, 0},
        {"CAIZombieC", 2, 0}, {"CAIZombieD", 2, 0},
    };
    ASSERT_NE(ReadyAt(1), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sClass);
        m_pShell->m_nDifficulty = c.nDifficulty;
        CAIBase* p = SpawnCharacter(c.sClass, {0.0f, 40.0f, 900.0f}, "Z");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(ImprisonUses(p), c.nUses) << c.nDifficulty;
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
    m_pShell->m_nDifficulty = 2;
    CAIBase* p = SpawnCharacter("CAIZombieA", {0.0f, 40.0f, 900.0f}, "Z");
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 2; ++i) {
        SaveAndLoad();
        p = CAIBase::FromHandle(FirstNamed("Z"));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(ImprisonUses(p), 1) << "after load " << i + 1;
    }
    const auto* pUse = p->m_ActionProfiles.First()->m_Value;
    EXPECT_FLOAT_EQ(pUse->fA, 0.5f);
    EXPECT_FLOAT_EQ(pUse->fB, 0.0f);
}

TEST_F(Zombie, ZombiesAndMastersAreHostileAndNeverRetreat)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    struct Case {
        const char* sClass;
        int32_t nId;
        bool bZombieBrain;
    } cases[] = {{"CAIZombieA", 66, true},
                 {"CAIZombieB", 67, true},
                 {"CAIZombieC", 68, true},
                 {"CAIZombieD", 69, true},
                 {"CAIZombieMasterA", 70, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sClass);
        CAIBase* p = SpawnCharacter(c.sClass, {0.0f, 40.0f, 900.0f}, "Z");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_nCharacterId, c.nId);
        EXPECT_EQ(p->m_nAlignment, ALIGNMENT_EVIL);
        EXPECT_EQ(p->m_bNoRetreat, 1);
        EXPECT_EQ(dynamic_cast<CAIZombieBrain*>(p->m_pBrain) != nullptr, c.bZombieBrain);
        EXPECT_EQ(p->m_pBrain->m_nMood, AIMOOD_AGGRESSIVE);
        if (c.bZombieBrain) {
            EXPECT_STREQ(p->GetWalkAnim(), "Walk");
        }
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
    EXPECT_FALSE(m_Engine.FindClass("CAIZombieMasterB")) << "a name without a class";
}

}  // namespace
}  // namespace chartest
