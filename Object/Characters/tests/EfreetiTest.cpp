// The efreeti: rooted to its place whatever its brain starts, the attack
// from where it stands, and its set-up again after a restore.
#include "Characters/tests/CharacterTestWorld.h"

#include "Talents/SpellDefs.h"

#include <gtest/gtest.h>

namespace chartest {
namespace {

class Efreeti : public CharacterWorld {
protected:
    CAIEfreetiBrain* Attacking(float fGap, const char* sSection, int32_t nVisibility)
    {
        return FightingAtGap<CAIEfreetiBrain>("CAIEfreetiA", fGap, sSection, EFREETISTATE_ATTACK,
                                              nVisibility);
    }
};

TEST_F(Efreeti, TheVariantsStandOnThePlayersSideAndCanBeHurt)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    struct Case {
        const char* sClass;
        int32_t nId;
        const char* sSkin;
    } cases[] = {{"CAIEfreetiA", 27, "skins\\monsters\\efreeti_1.dtx"},
                 {"CAIEfreetiB", 73, "skins\\monsters\\efreeti_2.dtx"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sClass);
        EXPECT_EQ(PropertyOf(RecordOf(c.sClass), "Arsenal")->m_nFlags, 0x221);
        EXPECT_STREQ(PropertyOf(RecordOf(c.sClass), "ModelName")->m_sDefault,
                     "models\\monsters\\effreeti_1.abc");
        CAIBase* p = SpawnCharacter(c.sClass, {0.0f, 40.0f, 900.0f}, "E");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_nCharacterId, c.nId);
        EXPECT_EQ(SkinOf(p->m_hObject), c.sSkin);
        EXPECT_EQ(p->m_nAlignment, ALIGNMENT_GOOD);
        EXPECT_EQ(p->m_bCanBeAttacked, 1);
        EXPECT_FALSE(p->m_Damage.IsInvulnerable());
        EXPECT_EQ(p->m_bCheckStillActors, 1);
        EXPECT_EQ(p->m_pBrain->m_nMood, AIMOOD_AGGRESSIVE);
        EXPECT_EQ(p->m_pBrain->m_nState, EFREETISTATE_ATTACK);
        p->m_bRun = 1;
        EXPECT_STREQ(p->GetWalkAnim(), "Idle");
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(Efreeti, ItDoesNotMoveWhenItsBrainChasesFleesOrAdvances)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    struct Case {
        const char* sWhat;
        int (CAIBrain::*pfnBegin)();
    } cases[] = {{"chase", &CAIBrain::BeginChase},
                 {"flee", &CAIBrain::BeginFlee},
                 {"advance", &CAIBrain::BeginAdvance}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        CAIEfreetiBrain* pBrain = Attacking(600.0f, "Wary", TARGETVIS_FULL);
        ASSERT_NE(pBrain, nullptr);
        CAIBase* p = pBrain->m_pAI;
        const Vector vStart = Pos(p->m_hObject);
        (pBrain->*c.pfnBegin)();
        Run(Frames(2.0f));
        EXPECT_LT(HorizontalGap(Pos(p->m_hObject), vStart), 1.0f);
        EXPECT_EQ(p->m_fWalkSpeed, 0.0f);
        EXPECT_EQ(p->m_fRunSpeed, 0.0f);
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(Efreeti, TheAttackFromItsPlace)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    if (!FindSpellDef("Firewall")) {
        auto* pDef = new CSpellDef;
        pDef->m_sKey = "Firewall";
        InsertSpellDef(pDef);
    }
    struct Case {
        const char* sWhat;
        TargetKind eTarget;
        int32_t nVisibility;
        bool bTimerDone;
        const char* sSection;  // "Bold" wins the draw, "Wary" loses it
        int32_t nState;
    } cases[] = {
        {"no target", kNoTarget, TARGETVIS_FULL, true, "Bold", EFREETISTATE_ATTACK},
        {"a target that is not an actor", kNotAnActor, TARGETVIS_FULL, true, "Bold",
         EFREETISTATE_ATTACK},
        {"not seen", kPlayerTarget, TARGETVIS_NONE, true, "Bold", EFREETISTATE_ATTACK},
        {"seen over the top", kPlayerTarget, TARGETVIS_TOP, true, "Bold", EFREETISTATE_ATTACK},
        {"seen partly", kPlayerTarget, TARGETVIS_SIDE, true, "Bold", EFREETISTATE_ATTACK},
        {"attack timer running", kPlayerTarget, TARGETVIS_FULL, false, "Bold", EFREETISTATE_ATTACK},
        {"the draw lost", kPlayerTarget, TARGETVIS_FULL, true, "Wary", EFREETISTATE_ATTACK},
        {"fully seen, the draw won", kPlayerTarget, TARGETVIS_FULL, true, "Bold", BRAINSTATE_ATTACK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        CAIEfreetiBrain* pBrain = Attacking(50.0f, c.sSection, c.nVisibility);
        ASSERT_NE(pBrain, nullptr);
        CAIBase* p = pBrain->m_pAI;
        AimAt(p, c.eTarget);
        pBrain->m_AttackTimer.Start(c.bTimerDone ? 0.0f : 100.0f);
        pBrain->UpdateState();
        EXPECT_EQ(pBrain->m_nState, c.nState);
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }

    // A talent to cast selects the talent mode, even while the timer runs.
    CAIEfreetiBrain* pBrain = Attacking(50.0f, "Wary", TARGETVIS_SIDE);
    ASSERT_NE(pBrain, nullptr);
    CAIBase* p = pBrain->m_pAI;
    p->SetTalentUse("Firewall", 1.0f, 0.0f);
    pBrain->m_AttackTimer.Start(100.0f);
    pBrain->UpdateState();
    EXPECT_EQ(p->m_nAttackMode, ATTACKMODE_TALENT);
    EXPECT_EQ(p->m_pCurTalent, FindSpellDef("Firewall"));
}

TEST_F(Efreeti, TheAggressiveReactionTurnsOnlyToATargetThatIsNotAnActor)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIEfreetiBrain* pBrain = Attacking(300.0f, "Wary", TARGETVIS_FULL);
    ASSERT_NE(pBrain, nullptr);
    CAIBase* p = pBrain->m_pAI;
    p->m_Movement.SetFaceTarget(0, 0);
    EXPECT_EQ(pBrain->ReactMoodAggressive(), 0);
    EXPECT_EQ(p->m_Movement.m_bFaceTarget, 0) << "an actor target: its attack aims itself";
    p->m_hTarget.Link(p->m_hObject, SpawnWorldModel({0.0f, 40.0f, 600.0f})->m_hObject);
    EXPECT_EQ(pBrain->ReactMoodAggressive(), 0);
    EXPECT_EQ(p->m_Movement.m_bFaceTarget, 1);
}

TEST_F(Efreeti, RestoredItKeepsItsSideAndIsRootedAgain)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIBase* p = SpawnCharacter("CAIEfreetiB", {0.0f, 40.0f, 900.0f}, "E");
    ASSERT_NE(p, nullptr);
    p->SetAlignment(ALIGNMENT_NEUTRAL);
    SaveAndLoad("efreeti");
    CAIBase* pLoaded = Named("E");
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_NE(dynamic_cast<CAIEfreetiBrain*>(pLoaded->m_pBrain), nullptr);
    EXPECT_EQ(pLoaded->m_nAlignment, ALIGNMENT_NEUTRAL) << "the saved side";
    EXPECT_EQ(pLoaded->m_fWalkSpeed, 0.0f);
    EXPECT_EQ(pLoaded->m_fRunSpeed, 0.0f);
    EXPECT_EQ(pLoaded->m_bCheckStillActors, 1) << "not saved: set again";
}

}  // namespace
}  // namespace chartest
