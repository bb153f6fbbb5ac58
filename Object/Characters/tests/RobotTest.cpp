// The robots: each variant's fight, robot A's charge and its immunity to
// talents, the motor sound, and robot C's learning of the talents cast at it.
#include "Characters/tests/CharacterTestWorld.h"

#include "AI/AIPhysicalTasks.h"
#include "Framework/ObjectMsgs.h"
#include "Protocol/MessageIds.h"
#include "Talents/SpellInst.h"

#include <gtest/gtest.h>

#include <string>

namespace chartest {
namespace {

class Robot : public CharacterWorld {
protected:
    // A talent instance of the definition cast by the caster (none: cast
    // by no one).
    ObjHandle Instance(CSpellDef* pDef, ObjHandle hCaster)
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_vPos = Vector{0.0f, 60.0f, 200.0f};
        BaseClass* p = m_Engine.SpawnObject(m_Engine.FindClass("CSpellInst"), &rec);
        CSpellInst* pInst = p ? CSpellInst::FromHandle(p->m_hObject) : nullptr;
        if (!pInst)
            return 0;
        pInst->m_pSpellDef = pDef;
        if (hCaster)
            pInst->m_hCaster.Link(pInst->m_hObject, hCaster);
        return pInst->m_hObject;
    }
    // One learning pass over the instances, as the robot's perception
    // would have listed them.
    static void LearnFrom(CAIRobotCBrain* pBrain, const std::vector<ObjHandle>& instances)
    {
        CAIBase* pAI = pBrain->m_pAI;
        std::vector<CILink> links(instances.size());
        for (size_t i = 0; i < instances.size(); ++i) {
            links[i].Link(pAI->m_hObject, instances[i]);
            pAI->m_IncomingTalents.AddTail(&links[i]);
        }
        pBrain->LearnTalents();
        pAI->m_IncomingTalents.RemoveAll();
    }
    static std::vector<std::string> Learned(CAIBase* pAI)
    {
        std::vector<std::string> out;
        for (auto* p = pAI->m_ActionProfiles.First(); p; p = p->m_pNext)
            out.push_back(p->m_Value->pTalent ? p->m_Value->pTalent->m_sKey : "-");
        return out;
    }
    void SendFloat(ObjHandle hFrom, ObjHandle hTo, uint32_t nMsg, float f)
    {
        MessageHandle h = m_Engine.BeginObjectMessage(hFrom, hTo, nMsg);
        m_Engine.WriteFloat(h, f);
        m_Engine.FinishMessage(h);
    }
    const engine::SoundRecord* RunSound(SoundHandle h)
    {
        for (const engine::SoundRecord& s : m_Engine.Sounds())
            if (s.m_hSound == h && h)
                return &s;
        return nullptr;
    }
};

TEST_F(Robot, EachVariantsFightDecidesByGapVisibilityTimersAndDraws)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CSpellDef* pZap = TestTalent("RobotTestZap", SPELLBIT_TARGET | SPELLBIT_PROJECTILE);
    struct Case {
        const char* sWhat;
        const char* sClass;
        float fGap;
        int32_t nVisibility;
        bool bAttackTimerDone;
        const char* sSection;  // "Bold" and "Learner": every draw passes; "Wary": none
        bool bTalent;          // C knows an attack talent (its attack mode is the talent's)
        int32_t nState;
        int32_t nTask;  // the task waiting to start, -1 for any
    } cases[] = {
        {"A at 600: chase", "CAIRobotA", 600.0f, 4, true, "Bold", false, BRAINSTATE_CHASE,
         AITASK_CHASE},
        {"A at 400, fully seen: charge", "CAIRobotA", 400.0f, 4, true, "Bold", false,
         ROBOTSTATE_CHARGING, AITASK_CHARGE},
        {"A at 200, fully seen: charge", "CAIRobotA", 200.0f, 4, true, "Wary", false,
         ROBOTSTATE_CHARGING, AITASK_CHARGE},
        {"A at 200, seen from above: back off", "CAIRobotA", 200.0f, 1, true, "Wary", false,
         BRAINSTATE_FALLBACK, -1},
        {"A at 400, seen from above: circle", "CAIRobotA", 400.0f, 1, true, "Bold", false,
         BRAINSTATE_CIRCLE, -1},
        {"B beyond its reach: chase", "CAIRobotB", 300.0f, 4, true, "Bold", false, BRAINSTATE_CHASE,
         AITASK_CHASE},
        {"B within its reach: attack", "CAIRobotB", 80.0f, 4, true, "Bold", false,
         BRAINSTATE_ATTACK, -1},
        {"B too near, no draw won: step back", "CAIRobotB", 30.0f, 4, true, "Wary", false,
         BRAINSTATE_FALLBACK, -1},
        {"C beyond its reach: chase", "CAIRobotC", 300.0f, 4, true, "Bold", false, BRAINSTATE_CHASE,
         AITASK_CHASE},
        {"C within its reach: attack", "CAIRobotC", 50.0f, 4, true, "Bold", false,
         BRAINSTATE_ATTACK, -1},
        {"C within its reach, attack timer running: circle", "CAIRobotC", 50.0f, 4, false, "Bold",
         false, BRAINSTATE_CIRCLE, -1},
        {"C too near, the close draw above its chance: attack", "CAIRobotC", 100.0f, 4, true,
         "Learner", true, BRAINSTATE_ATTACK, AITASK_CAST},
        {"C too near, no close attack: step back", "CAIRobotC", 100.0f, 4, true, "Shy", true,
         BRAINSTATE_FALLBACK, -1},
        {"C with its talent in the band: cast", "CAIRobotC", 300.0f, 4, true, "Learner", true,
         BRAINSTATE_ATTACK, AITASK_CAST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        const int32_t nFight = std::string(c.sClass) == "CAIRobotB" ? ROBOTSTATE_KEEP_DISTANCE : 29;
        CAIBrain* pBrain =
            FightingAtGap<CAIBrain>(c.sClass, c.fGap, c.sSection, nFight, c.nVisibility);
        ASSERT_NE(pBrain, nullptr);
        CAIBase* p = pBrain->m_pAI;
        if (c.bTalent)
            p->SetTalentUse(pZap->m_sKey.c_str(), 1.0f, 0.0f);
        pBrain->m_AttackTimer.Start(c.bAttackTimerDone ? 0.0f : 100.0f);
        pBrain->m_CircleTimer.Start(0.0f);
        pBrain->UpdateState();
        EXPECT_EQ(pBrain->m_nState, c.nState);
        if (c.nTask >= 0) {
            EXPECT_EQ(p->m_pNextTask ? p->m_pNextTask->GetType() : -1, c.nTask);
        }
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(Robot, TalentsNeverHurtRobotAButABulletDoes)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    CAIBase* p = SpawnCharacter("CAIRobotA", {0.0f, 40.0f, 900.0f}, "R");
    ASSERT_NE(p, nullptr);
    Run(2);
    const float fFull = p->GetDamage().GetHealth();
    const ObjHandle hBolt =
        Instance(TestTalent("RobotTestZap", SPELLBIT_TARGET), pPlayer->m_hObject);
    ASSERT_NE(hBolt, 0u);
    SendFloat(hBolt, p->m_hObject, OBJMSG_ALTERHEALTH, -20.0f);
    EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), fFull);
    EXPECT_EQ(p->m_bWasHit, 0);
    SendFloat(pPlayer->m_hObject, p->m_hObject, OBJMSG_ALTERHEALTH, -20.0f);
    EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), fFull - 20.0f);
    EXPECT_EQ(p->m_bWasHit, 1);

    // Robot B has no such armour.
    CAIBase* pB = SpawnCharacter("CAIRobotB", {300.0f, 40.0f, 900.0f}, "RB");
    ASSERT_NE(pB, nullptr);
    Run(2);
    const float fB = pB->GetDamage().GetHealth();
    SendFloat(hBolt, pB->m_hObject, OBJMSG_ALTERHEALTH, -5.0f);
    EXPECT_FLOAT_EQ(pB->GetDamage().GetHealth(), fB - 5.0f);
}

TEST_F(Robot, ASuccessfulChargeDestroysRobotAWithoutANoticeAndAFailedOneGoesBack)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    for (const bool bSucceeded : {false, true}) {
        SCOPED_TRACE(bSucceeded);
        auto* pBrain =
            FightingAtGap<CAIRobotABrain>("CAIRobotA", 400.0f, "Bold", ROBOTSTATE_CHARGE_FIGHT);
        ASSERT_NE(pBrain, nullptr);
        CAIBase* p = pBrain->m_pAI;
        ASSERT_EQ(pBrain->StartCharge(), 1);
        p->CommitTask();
        auto* pCharge = dynamic_cast<CAITaskCharge*>(p->m_pCurTask);
        ASSERT_NE(pCharge, nullptr);
        EXPECT_EQ(pCharge->m_nHitMode, 2);
        EXPECT_FLOAT_EQ(pCharge->m_fHitRadius, 150.0f);
        pBrain->UpdateState();
        EXPECT_EQ(pBrain->m_nState, ROBOTSTATE_CHARGING) << "the charge lasts";
        pCharge->m_bDone = 1;
        pCharge->m_bSucceeded = bSucceeded ? 1 : 0;
        pBrain->UpdateState();
        if (!bSucceeded) {
            EXPECT_EQ(pBrain->m_nState, ROBOTSTATE_CHARGE_FIGHT);
            EXPECT_GT(p->GetDamage().GetHealth(), 0.0f);
            m_Engine.DeleteObject(p->m_hObject);
            Run(1);
            continue;
        }
        EXPECT_TRUE(p->GetDamage().IsDead());
        EXPECT_FALSE(p->GetDamage().IsNotify()) << "no notice to the clients";
    }
}

TEST_F(Robot, PatrolsOfAAndCAndTheMoodLock)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    struct Case {
        const char* sClass;
        int32_t nPatrolState;
    } cases[] = {{"CAIRobotA", ROBOTSTATE_CHARGE_PATROL},
                 {"CAIRobotB", BRAINSTATE_PATROL},
                 {"CAIRobotC", ROBOTSTATE_LEARNING_PATROL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sClass);
        CAIBase* p = SpawnCharacter(c.sClass, {0.0f, 40.0f, 900.0f}, "R");
        ASSERT_NE(p, nullptr);
        p->m_bMoodLock = 1;
        EXPECT_EQ(p->m_pBrain->BeginMoodPatrol(), 0) << "locked in its mood";
        EXPECT_EQ(p->m_pBrain->m_nMood, AIMOOD_AGGRESSIVE);
        p->m_bMoodLock = 0;
        p->m_bNoRetreat = 0;
        ASSERT_EQ(p->m_pBrain->BeginMoodPatrol(), 1);
        EXPECT_EQ(p->m_pBrain->m_nMood, AIMOOD_PATROL);
        EXPECT_EQ(p->m_pBrain->m_nState, c.nPatrolState);
        EXPECT_EQ(p->m_bNoRetreat, 1);
        EXPECT_EQ(p->m_bRun, 1);
        p->m_bMoodLock = 1;
        EXPECT_EQ(p->m_pBrain->BeginMoodPatrol(), 1) << "already patrolling";
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(Robot, BadlyHurtRobotsMayTurnTacticalWhateverTheNoRetreatFlag)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    for (const char* sClass : {"CAIRobotA", "CAIRobotB", "CAIRobotC"}) {
        SCOPED_TRACE(sClass);
        auto* pBrain = FightingAtGap<CAIRobotBrain>(sClass, 400.0f, "Bold", 29);
        ASSERT_NE(pBrain, nullptr);
        CAIBase* p = pBrain->m_pAI;
        EXPECT_EQ(p->m_bNoRetreat, std::string(sClass) == "CAIRobotA" ? 1 : 0);
        p->m_bNoRetreat = 1;
        p->GetDamage().SetHealth(p->GetDamage().GetMaxHealth() * 0.1f, 0, false);
        pBrain->ReactMoodAggressive();
        EXPECT_EQ(pBrain->m_nMood, AIMOOD_TACTICAL);
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(Robot, TheMotorRunsForTheRobotsLifeAndAgainAfterARestore)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    auto* p = SpawnCharacter<CAIRobot>("CAIRobotB", {0.0f, 40.0f, 900.0f}, "Motor");
    ASSERT_NE(p, nullptr);
    const SoundHandle hFirst = p->m_hRunSound;
    const engine::SoundRecord* pSound = RunSound(hFirst);
    ASSERT_NE(pSound, nullptr);
    EXPECT_STREQ(pSound->m_Request.m_sFile, "robot_run.wav");
    EXPECT_TRUE(pSound->m_Request.m_dwFlags & SOUNDREQ_LOOP);
    EXPECT_FLOAT_EQ(pSound->m_Request.m_fOuterRadius, 2500.0f);
    EXPECT_FALSE(pSound->m_bStopped);
    EXPECT_EQ(p->m_nAlignment, ALIGNMENT_EVIL);
    p->SetAlignment(ALIGNMENT_NEUTRAL);

    std::vector<uint8_t> msg{5, 0, 'r', 'o', 'b', 'o', 't', 0, 0, 0, 0, 0, 0};
    Send(CMSG_SAVE_GAME, msg);
    Run(1);
    msg.resize(7);
    Send(CMSG_LOAD_GAME, msg);
    Run(1);
    EXPECT_TRUE(RunSound(hFirst)->m_bStopped) << "the old robot's motor stopped with it";
    auto* p2 = dynamic_cast<CAIRobot*>(CAIBase::FromHandle(FirstNamed("Motor")));
    ASSERT_NE(p2, nullptr);
    EXPECT_NE(p2->m_hRunSound, hFirst);
    ASSERT_NE(RunSound(p2->m_hRunSound), nullptr);
    EXPECT_FALSE(RunSound(p2->m_hRunSound)->m_bStopped);
    EXPECT_EQ(p2->m_nAlignment, ALIGNMENT_NEUTRAL) << "restored: the saved group";
    const SoundHandle hSecond = p2->m_hRunSound;
    m_Engine.DeleteObject(p2->m_hObject);
    Run(1);
    EXPECT_TRUE(RunSound(hSecond)->m_bStopped);
}

TEST_F(Robot, RobotCKeepsItsOwnProfilesAndTheFourNewestLearnedTalents)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    CAIBase* p = SpawnCharacter("CAIRobotC", {0.0f, 40.0f, 900.0f}, "C");
    ASSERT_NE(p, nullptr);
    auto* pBrain = dynamic_cast<CAIRobotCBrain*>(p->m_pBrain);
    ASSERT_NE(pBrain, nullptr);
    EXPECT_EQ(pBrain->m_nMaxLearned, 3);
    ASSERT_EQ(pBrain->m_nBaseProfiles, 3) << "its three reactions";
    const std::vector<std::string> base = Learned(p);

    // Never its own summoning, a talent of no actor, nor a summoning while
    // its summoned creature lives.
    CSpellDef* pSummon = TestTalent("RobotTestSummon", SPELLBIT_SUMMON);
    LearnFrom(pBrain,
              {Instance(TestTalent(kUnlearnableTalent, SPELLBIT_TARGET), pPlayer->m_hObject),
               Instance(TestTalent("RobotTestTrap", SPELLBIT_TARGET), 0)});
    p->m_SummonedCreature1.Link(p->m_hObject, pPlayer->m_hObject);
    LearnFrom(pBrain, {Instance(pSummon, pPlayer->m_hObject)});
    p->m_SummonedCreature1.Unlink();
    EXPECT_EQ(Learned(p), base);

    const char* kKeys[] = {"RobotT1", "RobotT2", "RobotT3", "RobotT4", "RobotT5"};
    for (const char* sKey : kKeys)
        LearnFrom(pBrain, {Instance(TestTalent(sKey, SPELLBIT_TARGET), pPlayer->m_hObject)});
    std::vector<std::string> expected = base;
    expected.insert(expected.end(), {"RobotT2", "RobotT3", "RobotT4", "RobotT5"});
    EXPECT_EQ(Learned(p), expected);

    // The weights of one pass grow with every talent of the kind.
    LearnFrom(pBrain, {Instance(TestTalent("RobotW1", SPELLBIT_TARGET), pPlayer->m_hObject),
                       Instance(TestTalent("RobotW2", SPELLBIT_SHIELD), pPlayer->m_hObject)});
    const auto* pW1 = p->FindTalentUse(FindSpellDef("RobotW1"))->m_Value;
    const auto* pW2 = p->FindTalentUse(FindSpellDef("RobotW2"))->m_Value;
    EXPECT_FLOAT_EQ(pW1->fA, 0.6f);
    EXPECT_FLOAT_EQ(pW1->fB, 0.4f);
    EXPECT_FLOAT_EQ(pW2->fA, 0.6f);
    EXPECT_FLOAT_EQ(pW2->fB, 0.6f);
}

}  // namespace
}  // namespace chartest
