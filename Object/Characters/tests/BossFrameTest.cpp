// The boss frame on a test boss: the "BossHit" event, absorbed blows, the
// continuous damage within the grace, the kill handed to the brain and the
// bosses' reaction.
#include "Characters/BossFrame.h"
#include "Characters/tests/CharacterTestWorld.h"
#include "Framework/ObjectMsgs.h"
#include "Protocol/MessageIds.h"

#include <gtest/gtest.h>

namespace chartest {
namespace {

// A brain that absorbs while told to and handles kills while told to,
// counting what it was asked.
class TestBossBrain : public CAIBossBrain {
public:
    int FilterDamage(ObjHandle, uint32_t msgId, MessageHandle hRead) override
    {
        ++m_nFiltered;
        m_fLastAmount = ReadMessageAmount(msgId, hRead);
        return m_bAbsorb;
    }
    int HandleKilled(ObjHandle, uint32_t, MessageHandle) override
    {
        ++m_nKills;
        ++s_nKills;
        return m_bHandleKill;
    }
    float Gap() const { return TargetGap(); }
    bool KeepPlayer() { return KeepPlayerTarget(); }

    int m_bAbsorb = 0;
    int m_bHandleKill = 0;
    int m_nFiltered = 0;
    int m_nKills = 0;
    float m_fLastAmount = 0.0f;
    // Kills asked of any brain (the death may take the brain away).
    static inline int s_nKills = 0;
};

class TestBoss : public CAIBoss {
public:
    TestBoss()
        : CAIBoss(0, "")
    {
    }
    int CreateBrain() override { return CreateCharacterBrain<TestBossBrain>(*this, AIMOOD_IDLE); }
    void OnDamageAbsorbed(ObjHandle hSender) override { m_hAbsorbedFrom = hSender; }
    TestBossBrain* Brain() const { return dynamic_cast<TestBossBrain*>(m_pBrain); }
    ObjHandle m_hAbsorbedFrom = 0;
};

class BossFrame : public CharacterWorld {
protected:
    void SetUp() override
    {
        CharacterWorld::SetUp();
        FillClassRecord(&m_BossClass, "CTestBoss", &CLASS_RECORD(CAIBase), 0,
                        &engine_test::CreateInPlace<TestBoss>, &engine_test::DestroyInPlace,
                        nullptr, nullptr, CLASS_RECORD(CAIBase).m_pProperties - 1,
                        CLASS_RECORD(CAIBase).m_nProperties + 1, sizeof(TestBoss));
        RegisterTestClasses({&m_BossClass});
    }

    // A boss with 100 of 100 health, created but not yet past its grace
    // unless bPastGrace.
    TestBoss* NewBoss(bool bPastGrace)
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_vPos = {0.0f, 40.0f, 300.0f};
        CopyRecordText(rec.m_sName, "Boss");
        const std::string sProps = std::string("ModelName ") + kGruntPath + ";Attributes Calm";
        BaseClass* p =
            m_Engine.SpawnObjectWithProps(m_Engine.FindClass("CTestBoss"), &rec, sProps.c_str());
        auto* pBoss = p ? dynamic_cast<TestBoss*>(static_cast<CQelBase*>(p)) : nullptr;
        if (!pBoss)
            return nullptr;
        Run(1);
        pBoss->GetDamage().SetMaxHealth(100.0f);
        pBoss->GetDamage().SetHealth(100.0f, 0, false);
        if (bPastGrace)
            Run(2);
        return pBoss;
    }

    // The player and a boss past its grace for which a health run out is no
    // death (the brain handles the kill), with nothing sent yet.
    TestBoss* BossCountingHits()
    {
        if (!ReadyAt(1))
            return nullptr;
        TestBoss* pBoss = NewBoss(true);
        if (!pBoss)
            return nullptr;
        pBoss->Brain()->m_bHandleKill = 1;
        Run(1);
        m_Engine.ClearCaptures();
        return pBoss;
    }

    // Delivers a health message as the engine does; the message is kept
    // for later readers (released by the caller).
    MessageHandle Hit(ObjHandle hFrom, CAIBase* pTo, uint32_t nMsg, float fAmount)
    {
        const MessageHandle hMsg = NewMessage();
        m_Engine.WriteFloat(hMsg, fAmount);
        m_Engine.ResetReadPos(hMsg);
        pTo->OnObjectMessage(hFrom, nMsg, hMsg);
        return hMsg;
    }
    void HitAndForget(ObjHandle hFrom, CAIBase* pTo, uint32_t nMsg, float fAmount)
    {
        m_Engine.ReleaseMessage(Hit(hFrom, pTo, nMsg, fAmount));
    }

    ClassRecord m_BossClass{};
};

TEST_F(BossFrame, BossHitGoesOutOncePerDropBelowTheLastWholeNumber)
{
    TestBoss* pBoss = BossCountingHits();
    ASSERT_NE(pBoss, nullptr);
    struct Step {
        float fHealth;
        size_t nEvents;  // events so far
    } steps[] = {{100.0f, 0},
                 {99.5f, 1},
                 {99.5f, 1},
                 {99.2f, 1},
                 {99.0f, 1},
                 {98.9f, 2},
                 {50.0f, 3},
                 {50.0f, 3},
                 {60.0f, 3},
                 // Below 0 the clients are told 0: one event, not one a frame.
                 {-10.0f, 4},
                 {-10.0f, 4},
                 {-20.0f, 4}};
    for (const Step& s : steps) {
        pBoss->GetDamage().SetHealth(s.fHealth, 0, false);
        Run(1);
        EXPECT_EQ(BossHits(pBoss->m_hObject), s.nEvents) << s.fHealth;
    }
}

TEST_F(BossFrame, BossHitGoesWithTheUpdateThatReportsTheHealth)
{
    TestBoss* pBoss = BossCountingHits();
    ASSERT_NE(pBoss, nullptr);
    // A held boss reports nothing: its blow's event waits for the release.
    pBoss->m_nHoldCount = 1;
    pBoss->GetDamage().SetHealth(80.0f, 0, false);
    Run(3);
    EXPECT_EQ(BossHits(pBoss->m_hObject), 0u);
    pBoss->m_nHoldCount = 0;
    Run(3);
    EXPECT_EQ(BossHits(pBoss->m_hObject), 1u);
    // A blow that landed after the frame's updates is in the save before its
    // event: the restored boss sends it once, though its first update after
    // the load skips the report.
    pBoss->GetDamage().SetHealth(60.0f, 0, false);
    SaveAs("bosshit");
    LoadFrom("bosshit");
    auto* pRestored = Named<TestBoss>("Boss");
    ASSERT_NE(pRestored, nullptr);
    Run(5);
    EXPECT_EQ(BossHits(pRestored->m_hObject), 1u);
    EXPECT_FLOAT_EQ(pRestored->GetDamage().GetHealth(), 60.0f);
}

TEST_F(BossFrame, AnAbsorbedBlowIsZeroForEveryLaterReader)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    TestBoss* pBoss = NewBoss(true);
    ASSERT_NE(pBoss, nullptr);
    const ObjHandle hPlayer = Player()->m_hObject;
    TestBossBrain* pBrain = pBoss->Brain();
    ASSERT_NE(pBrain, nullptr);
    pBrain->m_bAbsorb = 1;
    const MessageHandle hMsg = Hit(hPlayer, pBoss, OBJMSG_ALTERHEALTH, -30.0f);
    EXPECT_EQ(pBrain->m_nFiltered, 1);
    EXPECT_FLOAT_EQ(pBrain->m_fLastAmount, -30.0f) << "the filter sees the blow";
    EXPECT_FLOAT_EQ(ReadMessageAmount(OBJMSG_ALTERHEALTH, hMsg), 0.0f);
    EXPECT_FLOAT_EQ(pBoss->GetDamage().GetHealth(), 100.0f);
    EXPECT_EQ(pBoss->m_hAbsorbedFrom, hPlayer);
    EXPECT_EQ(pBoss->m_bWasHit, 0);
    m_Engine.ReleaseMessage(hMsg);

    // Let through: the blow counts and a pain sound is asked for.
    pBrain->m_bAbsorb = 0;
    pBoss->m_hAbsorbedFrom = 0;
    const MessageHandle hMsg2 = Hit(hPlayer, pBoss, OBJMSG_ALTERHEALTH, -30.0f);
    EXPECT_FLOAT_EQ(ReadMessageAmount(OBJMSG_ALTERHEALTH, hMsg2), -30.0f);
    EXPECT_FLOAT_EQ(pBoss->GetDamage().GetHealth(), 70.0f);
    EXPECT_EQ(pBoss->m_hAbsorbedFrom, 0u);
    EXPECT_EQ(pBoss->m_bWasHit, 1);
    m_Engine.ReleaseMessage(hMsg2);
}

TEST_F(BossFrame, ContinuousDamageCountsWithinTheGraceAndOtherDamageDoesNot)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    TestBoss* pBoss = NewBoss(false);
    ASSERT_NE(pBoss, nullptr);
    ASSERT_GT(pBoss->m_nDamageGrace, 0);
    const ObjHandle hPlayer = Player()->m_hObject;
    HitAndForget(hPlayer, pBoss, OBJMSG_ALTERHEALTH, -10.0f);
    HitAndForget(hPlayer, pBoss, OBJMSG_KILLED, 0.0f);
    EXPECT_EQ(pBoss->Brain()->m_nFiltered, 0) << "a blow within the grace is dropped";
    EXPECT_EQ(pBoss->Brain()->m_nKills, 0);
    HitAndForget(hPlayer, pBoss, OBJMSG_CONTINUOUSDAMAGE, -5.0f);
    EXPECT_EQ(pBoss->Brain()->m_nFiltered, 1);
    EXPECT_FLOAT_EQ(pBoss->GetDamage().GetPendingDamage(), -5.0f);
    Run(2);
    EXPECT_FLOAT_EQ(pBoss->GetDamage().GetHealth(), 95.0f);
}

TEST_F(BossFrame, AKillHandledByTheBrainIsNoDeath)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    for (const int bHandled : {1, 0}) {
        TestBoss* pBoss = NewBoss(true);
        ASSERT_NE(pBoss, nullptr);
        pBoss->Brain()->m_bHandleKill = bHandled;
        const ObjHandle hBoss = pBoss->m_hObject;
        pBoss->EndNextTask();
        TestBossBrain::s_nKills = 0;
        const MessageHandle hMsg = NewMessage();
        m_Engine.WriteObject(hMsg, Player()->m_hObject);
        m_Engine.ResetReadPos(hMsg);
        pBoss->OnObjectMessage(Player()->m_hObject, OBJMSG_KILLED, hMsg);
        m_Engine.ReleaseMessage(hMsg);
        EXPECT_EQ(TestBossBrain::s_nKills, 1);
        // The ordinary death removes the object at once.
        Run(1);
        EXPECT_EQ(m_Engine.ObjectOf(hBoss) != nullptr, bHandled == 1) << bHandled;
        if (bHandled)
            m_Engine.DeleteObject(hBoss);
        Run(1);
    }
}

TEST_F(BossFrame, TheBrainStartsIdleWaitsForItsTaskAndKeepsAPlayerTarget)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    TestBoss* pBoss = NewBoss(true);
    ASSERT_NE(pBoss, nullptr);
    TestBossBrain* pBrain = pBoss->Brain();
    EXPECT_EQ(pBrain->m_nMood, AIMOOD_IDLE);
    EXPECT_FALSE(pBrain->m_AttackTimer.IsDone() && pBrain->m_AttackTimer.m_fDuration > 0.0f);
    // No target: the player in sight becomes it.
    pBoss->SetTarget(0, 0);
    pBoss->m_nPlayerLookFrame = 0;
    Face(pBoss, Pos(Player()->m_hObject));
    EXPECT_TRUE(pBrain->KeepPlayer());
    EXPECT_EQ(pBoss->m_hTarget.m_hTarget, Player()->m_hObject);
    EXPECT_GT(pBrain->Gap(), 0.0f);
    // A task attached: the boss waits; without one it re-enters the mood.
    pBoss->StartTask(AITASK_IDLE, nullptr, 1);
    pBoss->CommitTask();
    ASSERT_NE(pBoss->m_pCurTask, nullptr);
    pBrain->m_nMood = AIMOOD_NONE;
    EXPECT_EQ(pBrain->React(), 0);
    pBoss->m_pCurTask->End();
    EXPECT_EQ(pBrain->React(), 1);
    EXPECT_EQ(pBrain->m_nState, BRAINSTATE_NONE);
}

}  // namespace
}  // namespace chartest
