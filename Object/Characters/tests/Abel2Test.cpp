// Abel's second meeting: first blood, the second stage, the taunt and the
// charge with the warning objects, and the pause.
#include "Characters/tests/AbelTestWorld.h"
#include "AI/AIPhysicalTasks.h"
#include "Talents/SpellDefs.h"
#include "Talents/SpellInst.h"

#include <gtest/gtest.h>

namespace chartest {
namespace {

class Abel2 : public AbelWorld {
protected:
    CAIAbel2* Spawn(float fHealth = 200.0f, const char* sSection = nullptr)
    {
        m_hFirst = Place(kTargetClass, "Bleeder");
        m_hSecond = Place(kTargetClass, "Stager");
        CAIAbel2* p = SpawnAbel<CAIAbel2>(
            "CAIAbel2", "Abel2", VecAdd(Pos(Player()->m_hObject), {0.0f, 0.0f, 400.0f}),
            "FirstBloodTrg Bleeder;FirstBloodMsg bled;SecondStageTrg Stager;SecondStageMsg staged",
            fHealth);
        if (p && sSection)
            p->m_sAttributeSet = sSection;
        return p;
    }
    static CAIAbel2Brain* Brain(CAIBase* p) { return dynamic_cast<CAIAbel2Brain*>(p->m_pBrain); }

    ObjHandle m_hFirst = 0;
    ObjHandle m_hSecond = 0;
};

TEST_F(Abel2, PropertiesAndSetUp)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    struct Row {
        const char* sName;
        uint16_t nFlags;
    } rows[] = {{"Properties", 0x121},     {"ModelName", 0x4105}, {"Arsenal", 0x221},
                {"FirstBloodTrg", 0x2000}, {"FirstBloodMsg", 0},  {"SecondStageTrg", 0x2000},
                {"SecondStageMsg", 0}};
    for (const Row& r : rows) {
        const PropertyEntry* e = PropertyOf(&CLASS_RECORD(CAIAbel2), r.sName);
        ASSERT_NE(e, nullptr) << r.sName;
        EXPECT_EQ(e->m_nFlags, r.nFlags) << r.sName;
    }
    CAIAbel2* p = Spawn();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p->m_sFirstBloodTrg), "Bleeder");
    EXPECT_EQ(std::string(p->m_sSecondStageMsg), "staged");
    EXPECT_EQ(std::string(p->m_sAttributeSet), "Abel2");
    EXPECT_EQ(p->m_nAlignment, ALIGNMENT_EVIL);
    EXPECT_EQ(Brain(p)->m_nMood, AIMOOD_IDLE);
    EXPECT_TRUE(BrainDeclaresItsStates<CAIAbel2Brain>());
}

TEST_F(Abel2, FirstBloodOnceForAnyAmountButNotFromHisOwnTalents)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIAbel2* p = Spawn();
    ASSERT_NE(p, nullptr);
    // His own talent's area: a talent of a totem he is protected against.
    CSpellDef* pDef = FindSpellDef("SampleSpark");
    if (!pDef) {
        pDef = new CSpellDef;
        pDef->m_sKey = "SampleSpark";
        InsertSpellDef(pDef);
    }
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    BaseClass* pObject = m_Engine.SpawnObject(m_Engine.FindClass("CSpellInst"), &rec);
    CSpellInst* pInst = pObject ? CSpellInst::FromHandle(pObject->m_hObject) : nullptr;
    ASSERT_NE(pInst, nullptr);
    pInst->m_pSpellDef = pDef;
    pInst->m_nTotem = 3;
    p->GetDamage().m_nProtectTotem = 3;
    EXPECT_FLOAT_EQ(Hit(pInst->m_hObject, p, -20.0f), 0.0f);
    EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), 200.0f);
    EXPECT_TRUE(TextsTo(m_hFirst).empty());
    // The first other message, whatever its amount; never again.
    EXPECT_FLOAT_EQ(Hit(Player()->m_hObject, p, 0.0f), 0.0f);
    EXPECT_EQ(TextsTo(m_hFirst), std::vector<std::string>{"bled"});
    EXPECT_FLOAT_EQ(Hit(Player()->m_hObject, p, -20.0f, OBJMSG_CONTINUOUSDAMAGE), -20.0f);
    EXPECT_FLOAT_EQ(Hit(Player()->m_hObject, p, -20.0f), -20.0f);
    EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), 180.0f);
    EXPECT_EQ(TextsTo(m_hFirst).size(), 1u);
}

TEST_F(Abel2, TheSecondStageFiresAtEveryKillAndHeNeverDies)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIAbel2* p = Spawn(10.0f);
    ASSERT_NE(p, nullptr);
    p->EndNextTask();
    Hit(Player()->m_hObject, p, -50.0f);
    Run(1);
    EXPECT_LE(p->GetDamage().GetHealth(), 0.0f);
    EXPECT_EQ(Brain(p)->m_bSecondStage, 1);
    EXPECT_EQ(TextsTo(m_hSecond), std::vector<std::string>{"staged"});
    EXPECT_NE(NextTask(p), AITASK_DEATH);
    EXPECT_NE(p->CurrentTaskType(), AITASK_DEATH);
    EXPECT_EQ(Brain(p)->m_nState, ABEL2STATE_FIGHT);
    // Blows leave his health at 0; each kill message fires the pair again.
    Hit(Player()->m_hObject, p, -50.0f);
    EXPECT_LE(p->GetDamage().GetHealth(), 0.0f);
    Kill(Player()->m_hObject, p);
    Kill(Player()->m_hObject, p);
    EXPECT_EQ(TextsTo(m_hSecond).size(), 3u);
    Run(2);
    EXPECT_TRUE(m_Engine.ObjectOf(p->m_hObject) != nullptr);
    // No taunt after it.
    Vector v{};
    Brain(p)->BeginKnockBack(&v);
    EXPECT_EQ(Brain(p)->m_bKnockTaunt, 0);
}

TEST_F(Abel2, AKnockBackBeforeTheSecondStageLeadsToATauntAndACharge)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIAbel2* p = Spawn();
    ASSERT_NE(p, nullptr);
    CAIAbel2Brain* pBrain = Brain(p);
    p->SetTarget(Player()->m_hObject, 0);
    pBrain->BeginMoodAggressive();
    Vector v{};
    EXPECT_EQ(pBrain->BeginKnockBack(&v), 0);
    EXPECT_EQ(pBrain->m_bKnockTaunt, 1);
    pBrain->m_nState = ABEL2STATE_FIGHT;
    p->EndNextTask();
    pBrain->Fight();
    EXPECT_EQ(pBrain->m_bKnockTaunt, 0);
    EXPECT_EQ(pBrain->m_nState, ABEL2STATE_TAUNT);
    EXPECT_EQ(NextTask(p), AITASK_TAUNT);
    p->CommitTask();
    p->m_pCurTask->End();
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nState, ABEL2STATE_CHARGE);
    EXPECT_EQ(NextTask(p), AITASK_CHARGE);
}

TEST_F(Abel2, TheWarningObjectsGoOffForTheChargeAndOnAfterThePause)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    for (const bool bBoth : {true, false}) {
        const ObjHandle hA = Place("CWarningObject", "WarningA");
        const ObjHandle hB = bBoth ? Place("CWarningObject", "WarningB") : 0;
        auto* pA = dynamic_cast<CWarningObject*>(m_Engine.ObjectOf(hA));
        ASSERT_NE(pA, nullptr);
        pA->m_bActive = 1;
        CAIAbel2* p = Spawn(200.0f, "AbelQuick");
        ASSERT_NE(p, nullptr);
        CAIAbel2Brain* pBrain = Brain(p);
        p->SetTarget(Player()->m_hObject, 0);
        p->EndNextTask();
        ASSERT_EQ(pBrain->BeginCharge(), 1);
        EXPECT_EQ(pA->m_bActive, bBoth ? 0 : 1) << "only when both exist";
        p->CommitTask();
        p->m_pCurTask->End();
        pBrain->UpdateState();
        EXPECT_EQ(pBrain->m_nState, ABEL2STATE_PAUSE);
        pA->m_bActive = 0;
        // "PauseDelay" 0: on again at the next think.
        pBrain->UpdateState();
        EXPECT_EQ(pA->m_bActive, bBoth ? 1 : 0);
        EXPECT_EQ(pBrain->m_nState, ABEL2STATE_FIGHT);
        m_Engine.DeleteObject(p->m_hObject);
        m_Engine.DeleteObject(hA);
        if (hB)
            m_Engine.DeleteObject(hB);
        Run(1);
    }
}

// After each charge he pauses with the warning objects off; the fight goes
// on only when the pause ends: out of range, the pause still ends, the
// warnings come on again and he fights.
TEST_F(Abel2, EachFightEndingValueOutOfRangeStillLetsTheFightEnd)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    const ObjHandle hA = Place("CWarningObject", "WarningA");
    const ObjHandle hB = Place("CWarningObject", "WarningB");
    auto* pA = dynamic_cast<CWarningObject*>(m_Engine.ObjectOf(hA));
    ASSERT_NE(pA, nullptr);
    for (const char* sSection : {"Abel2PauseHuge", "Abel2PauseBelow"}) {
        CAIAbel2* p = Spawn(200.0f, sSection);
        ASSERT_NE(p, nullptr) << sSection;
        CAIAbel2Brain* pBrain = Brain(p);
        pA->m_bActive = 0;
        p->EndNextTask();
        ASSERT_EQ(pBrain->BeginPause(), 1) << sSection;
        EXPECT_GE(FramesUntil(
                      [&] {
                          pBrain->UpdateState();
                          return pBrain->m_nState != ABEL2STATE_PAUSE;
                      },
                      Frames(6.0f)),
                  0)
            << sSection;
        EXPECT_EQ(pA->m_bActive, 1) << sSection;
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
    m_Engine.DeleteObject(hB);
}

TEST_F(Abel2, AChargeUnderTheBrainRunsToItsEndBeforeThePause)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIAbel2* p = Spawn(200.0f, "AbelQuick");
    ASSERT_NE(p, nullptr);
    CAIAbel2Brain* pBrain = Brain(p);
    p->SetTarget(Player()->m_hObject, 0);
    pBrain->BeginMoodAggressive();
    p->EndNextTask();
    ASSERT_EQ(pBrain->BeginCharge(), 1);
    p->CommitTask();
    const Vector vStart = Pos(p->m_hObject);
    bool bCutShort = false;
    const int n = FramesUntil(
        [&] {
            if (pBrain->m_nState != ABEL2STATE_CHARGE)
                return true;
            auto* pCharge = dynamic_cast<CAITaskCharge*>(p->m_pCurTask);
            if (p->m_pCurTask && !pCharge)
                bCutShort = true;
            return false;
        },
        Frames(10.0f));
    ASSERT_GE(n, 0) << "the charge ends";
    EXPECT_FALSE(bCutShort);
    EXPECT_EQ(pBrain->m_nState, ABEL2STATE_PAUSE);
    EXPECT_GT(VecMag(VecSub(Pos(p->m_hObject), vStart)), 100.0f) << "he ran";
}

}  // namespace
}  // namespace chartest
