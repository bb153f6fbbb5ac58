// The devils: both fight decisions by band, devil A's glyphs and its blows
// by turns, their reactions, and the glyph without the talent-instance class.
#include "Characters/tests/CharacterTestWorld.h"

#include "Talents/SpellInst.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace chartest {
namespace {

// The glyph as a talent pack would give it: a glyph of one active phase.
const char kGlyphText[] = "BEGIN_SPELL \"DemonstrikeGlyph\"\n"
                          "SPELL_TYPE=POINT\nSUBTYPE=GLYPH\nMODIFIER=NONE\n"
                          "SPELL_BITS=0x800\n"
                          "BEGIN_PHASE ACTIVE\nPHASE_LENGTH 3.0\nEND_PHASE\n"
                          "END_SPELL\n";

class Devil : public CharacterWorld {
protected:
    // The devils' model recoils when hurt.
    void SetUp() override
    {
        CharacterWorld::SetUp();
        WriteText(DeployDir() / "run" / "models" / "monsters" / "devil_1.abc",
                  std::string(kAnimalModel) + "anim RecoilFront 0.5 0 16 30 24\n");
    }
    template <class Brain>
    Brain* FightingDevil(const char* sClass, float fGap)
    {
        return FightingAtGap<Brain>(sClass, fGap, sClass + 1, DEVILSTATE_FIGHT);
    }
    static void AddGlyphTalent()
    {
        if (FindSpellDef("DemonstrikeGlyph"))
            return;
        auto pDef = spelltest::ParseOne(kGlyphText);
        ASSERT_NE(pDef, nullptr);
        InsertSpellDef(static_cast<CSpellDef*>(pDef.release()));
    }
    // The live glyph instances of the caster.
    static std::vector<CSpellInst*> Glyphs(ObjHandle hCaster)
    {
        std::vector<CSpellInst*> out;
        for (auto* p = s_SpellInstList.First(); p; p = p->m_pNext)
            if (p->m_Value && p->m_Value->GetDef() &&
                p->m_Value->GetDef()->m_sKey == "DemonstrikeGlyph" &&
                p->m_Value->m_hCaster.m_hTarget == hCaster)
                out.push_back(p->m_Value);
        return out;
    }
};

TEST_F(Devil, BothFightsDecideByBandTimersAndTheLastBlow)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    AddGlyphTalent();
    ASSERT_NE(TestTalent("DevilTestZap", SPELLBIT_TARGET), nullptr);
    struct Case {
        const char* sWhat;
        const char* sClass;
        float fGap;
        bool bAttackTimerDone;
        bool bJustAttacked;
        bool bTalent;  // B knows an attack talent
        int32_t nState;
        int32_t nTask;        // the task waiting to start, -1 for none
        int32_t nAttackMode;  // -1: any
    } cases[] = {
        {"A beyond the glyph range, glyph timer running: advance", "CAIDevilA", 300.0f, true, false,
         false, BRAINSTATE_ADVANCE, AITASK_MOVETOOBJECT, -1},
        {"A within the glyph range: circle", "CAIDevilA", 50.0f, true, false, false,
         BRAINSTATE_CIRCLE, AITASK_CIRCLE, -1},
        {"A within its fists: a blow", "CAIDevilA", 5.0f, true, false, false, BRAINSTATE_ATTACK,
         AITASK_MELEE, ATTACKMODE_FIST},
        {"A within its fists after a blow: step back", "CAIDevilA", 5.0f, true, true, false,
         BRAINSTATE_FALLBACK, AITASK_MOVETOPOINT, -1},
        {"A within its fists, attack timer running: circle", "CAIDevilA", 5.0f, false, true, false,
         BRAINSTATE_CIRCLE, AITASK_CIRCLE, -1},
        {"B at 200: advance", "CAIDevilB", 200.0f, true, false, false, BRAINSTATE_ADVANCE,
         AITASK_MOVETOOBJECT, -1},
        {"B at 100: its talent", "CAIDevilB", 100.0f, true, false, true, BRAINSTATE_ATTACK,
         AITASK_CAST, ATTACKMODE_TALENT},
        {"B at 100 without a talent: the fight again", "CAIDevilB", 100.0f, true, false, false,
         DEVILSTATE_FIGHT, -1, ATTACKMODE_TALENT},
        {"B at 100, attack timer running: advance, still fighting", "CAIDevilB", 100.0f, false,
         false, true, DEVILSTATE_FIGHT, AITASK_MOVETOOBJECT, -1},
        {"B at 5: a blow", "CAIDevilB", 5.0f, true, false, true, BRAINSTATE_ATTACK, AITASK_MELEE,
         ATTACKMODE_FIST},
        {"B at 5 after a blow, attack timer running: step back", "CAIDevilB", 5.0f, false, true,
         false, BRAINSTATE_FALLBACK, AITASK_MOVETOPOINT, -1},
        {"B at 5, attack timer running: the fight again", "CAIDevilB", 5.0f, false, false, false,
         DEVILSTATE_FIGHT, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        CAIBrain* pBrain = FightingDevil<CAIBrain>(c.sClass, c.fGap);
        ASSERT_NE(pBrain, nullptr);
        CAIBase* p = pBrain->m_pAI;
        if (auto* pA = dynamic_cast<CAIDevilABrain*>(pBrain)) {
            pA->m_GlyphTimer.Start(100.0f);
            pA->m_bJustAttacked = c.bJustAttacked;
        }
        if (auto* pB = dynamic_cast<CAIDevilBBrain*>(pBrain))
            pB->m_bJustAttacked = c.bJustAttacked;
        if (c.bTalent)
            p->SetTalentUse("DevilTestZap", 1.0f, 0.0f);
        pBrain->m_AttackTimer.Start(c.bAttackTimerDone ? 0.0f : 100.0f);
        pBrain->m_CircleTimer.Start(0.0f);
        pBrain->UpdateState();
        EXPECT_EQ(pBrain->m_nState, c.nState);
        EXPECT_EQ(p->m_pNextTask ? p->m_pNextTask->GetType() : -1, c.nTask);
        if (c.nAttackMode >= 0) {
            EXPECT_EQ(p->m_nAttackMode, c.nAttackMode);
        }
        if (std::string(c.sClass) == "CAIDevilB" && c.nAttackMode < 0) {
            EXPECT_FLOAT_EQ(p->m_fMinAttackRange, 10.0f);
        }
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(Devil, DevilAAlternatesBlowsAndStepsBack)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    auto* pBrain = FightingDevil<CAIDevilABrain>("CAIDevilA", 5.0f);
    ASSERT_NE(pBrain, nullptr);
    CAIBase* p = pBrain->m_pAI;
    const int32_t kExpected[] = {BRAINSTATE_ATTACK, BRAINSTATE_FALLBACK, BRAINSTATE_ATTACK,
                                 BRAINSTATE_FALLBACK};
    for (int32_t nExpected : kExpected) {
        pBrain->m_nState = DEVILSTATE_FIGHT;
        pBrain->m_AttackTimer.Start(0.0f);
        pBrain->UpdateState();
        EXPECT_EQ(pBrain->m_nState, nExpected);
        p->EndNextTask();
    }
}

TEST_F(Devil, DevilALaysAGlyphAtItsFeetAtMostOnceInItsTimeAndRetriesAFailedOne)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    auto* pBrain = FightingDevil<CAIDevilABrain>("CAIDevilA", 300.0f);
    ASSERT_NE(pBrain, nullptr);
    CAIBase* p = pBrain->m_pAI;
    const ObjHandle hDevil = p->m_hObject;
    // Whatever it laid while it was set up is left aside.
    pBrain->m_GlyphTimer = CAITimer();
    p->EndNextTask();
    const size_t nBefore = Glyphs(hDevil).size();
    // A talent that cannot run fails its set-up: nothing is left and the
    // timer stays run out.
    AddGlyphTalent();
    CSpellDef* pGlyph = FindSpellDef("DemonstrikeGlyph");
    ASSERT_NE(pGlyph, nullptr);
    const int32_t nPhases = pGlyph->m_nPhases;
    pGlyph->m_nPhases = 0;
    pBrain->UpdateState();
    pGlyph->m_nPhases = nPhases;
    EXPECT_EQ(Glyphs(hDevil).size(), nBefore);
    EXPECT_TRUE(pBrain->m_GlyphTimer.IsDone());
    EXPECT_EQ(pBrain->m_nState, DEVILSTATE_FIGHT);

    pBrain->UpdateState();
    std::vector<CSpellInst*> glyphs = Glyphs(hDevil);
    ASSERT_EQ(glyphs.size(), nBefore + 1) << "retried at the next decision";
    Vector vDevil{};
    Vector vDims{};
    m_Engine.GetPosition(hDevil, &vDevil);
    m_Engine.GetExtents(hDevil, &vDims);
    // Given 2 above the bottom of the devil's box; a glyph lies 2 above the
    // point it is given.
    const Vector vPoint = glyphs.back()->m_vPoint;
    EXPECT_FLOAT_EQ(vPoint.y, vDevil.y - vDims.y + 2.0f + 2.0f);
    EXPECT_FLOAT_EQ(vPoint.x, vDevil.x);
    EXPECT_FLOAT_EQ(vPoint.z, vDevil.z);
    EXPECT_EQ(glyphs.back()->m_hOwner.m_hTarget, hDevil);
    EXPECT_EQ(glyphs.back()->m_hTarget.m_hTarget, 0u);
    EXPECT_FLOAT_EQ(pBrain->m_GlyphTimer.m_fDuration, 5.0f);

    // While the timer runs the devil closes in instead.
    pBrain->UpdateState();
    EXPECT_EQ(Glyphs(hDevil).size(), nBefore + 1);
    EXPECT_EQ(pBrain->m_nState, BRAINSTATE_ADVANCE)
        << (p->m_pNextTask ? p->m_pNextTask->GetType() : -1) << " " << p->CurrentTaskType();
}

TEST_F(Devil, ReactionsPainAWaitAndTheMoodAgain)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIBase* pBase = SpawnCharacter("CAIDevil", {0.0f, 40.0f, 900.0f}, "D");
    ASSERT_NE(pBase, nullptr);
    EXPECT_EQ(pBase->m_nAlignment, ALIGNMENT_EVIL);
    EXPECT_NE(dynamic_cast<CAIDevilBrain*>(pBase->m_pBrain), nullptr);
    EXPECT_EQ(pBase->m_pBrain->m_nMood, AIMOOD_AGGRESSIVE);
    m_Engine.DeleteObject(pBase->m_hObject);
    Run(1);
    for (const char* sClass : {"CAIDevilA", "CAIDevilB"}) {
        SCOPED_TRACE(sClass);
        CAIBase* p = SpawnCharacter(sClass, {0.0f, 40.0f, 900.0f}, "D");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_nAlignment, ALIGNMENT_EVIL);
        EXPECT_EQ(p->m_pBrain->m_nMood, AIMOOD_AGGRESSIVE);
        EXPECT_EQ(p->m_bNoRetreat, std::string(sClass) == "CAIDevilA" ? 1 : 0);
        EXPECT_EQ(ModelOf(p->m_hObject), "models\\monsters\\devil_1.abc");
        HoldLooks(p);
        CAIBrain* pBrain = p->m_pBrain;
        // A fresh hit: pain.
        p->m_bWasHit = 1;
        p->m_HitTimer.Start(0.0f);
        EXPECT_EQ(pBrain->React(), 1);
        EXPECT_EQ(pBrain->m_nState, BRAINSTATE_PAIN);
        // A task runs: wait.
        p->m_bWasHit = 0;
        p->CommitTask();
        ASSERT_NE(p->m_pCurTask, nullptr);
        EXPECT_EQ(pBrain->React(), 0);
        // No task: the mood again.
        p->EndNextTask();
        delete p->m_pCurTask;
        p->m_pCurTask = nullptr;
        EXPECT_EQ(pBrain->React(), 1);
        EXPECT_EQ(pBrain->m_nMood, AIMOOD_AGGRESSIVE);
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

// A world whose engine does not know the talent-instance class.
class DevilWithoutTalentClass : public Devil {
protected:
    bool WithTalentInstances() const override { return false; }
};

TEST_F(DevilWithoutTalentClass, TheGlyphTellsTheClientsAndNothingIsCast)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    auto* pBrain = FightingDevil<CAIDevilABrain>("CAIDevilA", 300.0f);
    ASSERT_NE(pBrain, nullptr);
    m_pClient->m_ConsoleTexts.clear();
    pBrain->UpdateState();
    Run(2);
    const auto& texts = m_pClient->m_ConsoleTexts;
    EXPECT_NE(std::find(texts.begin(), texts.end(), "GetClass failed in AIDevilBrain on line 112"),
              texts.end());
    EXPECT_TRUE(pBrain->m_GlyphTimer.IsDone());
}

}  // namespace
}  // namespace chartest
