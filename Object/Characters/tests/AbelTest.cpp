// Abel on the roof: who may hurt him, the run to the centre, the fight's
// steps, the guard nodes and his two deaths.
#include "Characters/tests/AbelTestWorld.h"
#include "Talents/SpellInst.h"

#include <gtest/gtest.h>

#include <cmath>

namespace chartest {
namespace {

constexpr float kPi = 3.14159265f;

class Abel : public AbelWorld {
protected:
    // Abel on the roof ("OnRoof" as given) 400 units from the player, the
    // roof centre 500 units beyond him.
    CAIAbel* RoofAbel(bool bOnRoof, float fHealth = 200.0f)
    {
        const Vector vPlayer = Pos(Player()->m_hObject);
        m_hCenter = Place(kTargetClass, "RoofCenter", VecAdd(vPlayer, {0.0f, 0.0f, 900.0f}));
        CAIAbel* p = SpawnAbel<CAIAbel>("CAIAbel", "Abel1", VecAdd(vPlayer, {0.0f, 0.0f, 400.0f}),
                                        bOnRoof ? "OnRoof 1" : "", fHealth);
        if (p)
            Brain(p)->Update();
        return p;
    }
    static CAIAbelBrain* Brain(CAIBase* p) { return dynamic_cast<CAIAbelBrain*>(p->m_pBrain); }

    ObjHandle m_hCenter = 0;
};

TEST_F(Abel, PropertiesAndSetUp)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    const ClassRecord* pClass = &CLASS_RECORD(CAIAbel);
    ASSERT_EQ(pClass->m_nProperties, 4);
    struct Row {
        const char* sName;
        uint16_t nFlags;
    } rows[] = {{"Properties", 0x121}, {"ModelName", 0x4105}, {"Arsenal", 0x221}, {"OnRoof", 0}};
    for (const Row& r : rows) {
        const PropertyEntry* e = PropertyOf(pClass, r.sName);
        ASSERT_NE(e, nullptr) << r.sName;
        EXPECT_EQ(e->m_nFlags, r.nFlags) << r.sName;
    }
    CAIAbel* p = RoofAbel(true);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_bOnRoof, 1);
    EXPECT_EQ(p->m_nCharacterId, 1);
    EXPECT_EQ(std::string(p->m_sAttributeSet), "Abel");
    EXPECT_EQ(std::string(p->m_sDazedAnim), "Dazed");
    EXPECT_EQ(p->m_bCanFeelPain, 0);
    EXPECT_EQ(p->m_bNoDifficultyScaling, 1);
    EXPECT_EQ(p->m_nAlignment, ALIGNMENT_EVIL);
    EXPECT_EQ(ModelOf(p->m_hObject), kAbelModel);
    CAIAbelBrain* pBrain = Brain(p);
    ASSERT_NE(pBrain, nullptr);
    EXPECT_EQ(pBrain->m_bOnRoof, 1);
    EXPECT_EQ(pBrain->m_bAttached1 + pBrain->m_bAttached2, 2);
    EXPECT_EQ(pBrain->m_nMood, AIMOOD_AGGRESSIVE);
    EXPECT_EQ(pBrain->m_nState, ABELSTATE_FIGHT);
    EXPECT_EQ(pBrain->m_vRoofCenter.z, Pos(m_hCenter).z) << "looked up at the first think";
    EXPECT_TRUE(BrainDeclaresItsStates<CAIAbelBrain>());
}

TEST_F(Abel, DamageBySenderWithAndWithoutTheRoof)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    const ObjHandle hDeath = Place("CDeathWorldModel", "Curtain");
    const ObjHandle hPistol = Place("CWarningObject", "Pistol");
    // A talent of the player's.
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    BaseClass* pObject = m_Engine.SpawnObject(m_Engine.FindClass("CSpellInst"), &rec);
    CSpellInst* pInst = pObject ? CSpellInst::FromHandle(pObject->m_hObject) : nullptr;
    ASSERT_NE(pInst, nullptr);
    pInst->m_pSpellDef = FindSpellDef("LightningBolt");
    pInst->m_hOwner.Link(pInst->m_hObject, Player()->m_hObject);
    struct Case {
        const char* sWhat;
        bool bOnRoof;
        int nSender;  // 0 the player, 1 another object, 2 the death world model, 3 a talent
        bool bCounts;
    } cases[] = {
        {"on the roof: the player's blow", true, 0, false},
        {"on the roof: another object", true, 1, false},
        {"on the roof: the death world model", true, 2, true},
        {"on the roof: the player's talent", true, 3, false},
        {"off the roof: the player's blow", false, 0, false},
        {"off the roof: the death world model", false, 2, false},
    };
    for (const Case& c : cases) {
        CAIAbel* p = RoofAbel(c.bOnRoof);
        ASSERT_NE(p, nullptr) << c.sWhat;
        const ObjHandle senders[] = {Player()->m_hObject, hPistol, hDeath, pInst->m_hObject};
        p->GetDamage().m_fPendingDamage = -0.5f;
        const float fSeen = Hit(senders[c.nSender], p, -30.0f);
        EXPECT_FLOAT_EQ(fSeen, c.bCounts ? -30.0f : 0.0f) << c.sWhat;
        EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), c.bCounts ? 170.0f : 200.0f) << c.sWhat;
        EXPECT_FLOAT_EQ(p->GetDamage().m_fPendingDamage, c.bCounts ? -0.5f : 0.0f) << c.sWhat;
        EXPECT_EQ(Brain(p)->m_nState == ABELSTATE_RUNTOCENTER, c.bCounts) << c.sWhat;
        if (c.bCounts) {
            EXPECT_EQ(NextTask(p), AITASK_MOVETOPOINT) << c.sWhat;
            // On the way he is hurt by nothing, the death model included.
            p->CommitTask();
            Brain(p)->UpdateState();
            EXPECT_TRUE(p->GetDamage().IsInvulnerable()) << c.sWhat;
            EXPECT_EQ(p->m_bPushable, 0) << c.sWhat;
            EXPECT_FLOAT_EQ(Hit(hDeath, p, -30.0f), 0.0f) << c.sWhat;
        }
        // However hard the blow, an absorbed one does not kill him.
        if (!c.bCounts) {
            Hit(senders[c.nSender], p, -1000.0f);
            EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), 200.0f) << c.sWhat;
        }
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(Abel, ContinuousDamageCountsInTheFirstTwoUpdates)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    const ObjHandle hDeath = Place("CDeathWorldModel", "Curtain");
    Place(kTargetClass, "RoofCenter", {0.0f, 40.0f, 900.0f});
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    rec.m_vPos = {0.0f, 40.0f, 400.0f};
    CopyRecordText(rec.m_sName, "Abel1");
    auto* p = static_cast<CAIAbel*>(static_cast<CQelBase*>(
        m_Engine.SpawnObjectWithProps(m_Engine.FindClass("CAIAbel"), &rec, "OnRoof 1")));
    ASSERT_NE(p, nullptr);
    Run(1);
    ASSERT_GT(p->m_nDamageGrace, 0);
    ASSERT_NE(Brain(p), nullptr);
    Brain(p)->m_nState = ABELSTATE_FIGHT;
    Brain(p)->m_vRoofCenter = {0.0f, 40.0f, 900.0f};
    p->EndNextTask();
    const float fHealth = p->GetDamage().GetHealth();
    EXPECT_FLOAT_EQ(Hit(hDeath, p, -30.0f), -30.0f) << "a blow within the grace is dropped";
    EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), fHealth);
    EXPECT_FLOAT_EQ(Hit(hDeath, p, -3.0f, OBJMSG_CONTINUOUSDAMAGE), -3.0f);
    EXPECT_FLOAT_EQ(p->GetDamage().GetPendingDamage(), -3.0f);
}

TEST_F(Abel, KnockBacksInEachState)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    for (const int32_t nState : {ABELSTATE_FIGHT, ABELSTATE_RUNTOCENTER, ABELSTATE_WAVEOFFORCE}) {
        CAIAbel* p = RoofAbel(true);
        ASSERT_NE(p, nullptr);
        CAIAbelBrain* pBrain = Brain(p);
        pBrain->m_nState = nState;
        p->EndNextTask();
        Vector v{};
        const int nResult = pBrain->BeginKnockBack(&v);
        EXPECT_EQ(pBrain->m_bKnockedBack, 1) << nState;
        if (nState == ABELSTATE_FIGHT) {
            EXPECT_EQ(pBrain->m_nState, BRAINSTATE_KNOCKBACK) << nState;
        } else {
            EXPECT_EQ(nResult, 1) << nState;
            EXPECT_EQ(pBrain->m_nState, nState) << "ignored";
        }
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(Abel, TheFightsSteps)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    struct Case {
        const char* sWhat;
        bool bGuardPhase;
        float fGap;
        const char* sSection;
        bool bWaveTimerDone;
        int32_t nState;
        int32_t nAttackMode;
        int32_t nTask;  // the task waiting to start, -1 for none
    } cases[] = {
        {"guard phase, within reach: fists", true, 5.0f, "Abel", true, BRAINSTATE_ATTACK,
         ATTACKMODE_FIST, -1},
        {"guard phase, out of reach: the chase", true, 50.0f, "Abel", true, ABELSTATE_FIGHT,
         ATTACKMODE_FIST, AITASK_CHASE},
        {"close: the wave of force", false, 50.0f, "Abel", true, BRAINSTATE_ATTACK,
         ATTACKMODE_TALENT, AITASK_CAST},
        {"close, the wave's timer running: a talent attack", false, 50.0f, "Abel", false,
         BRAINSTATE_ATTACK, ATTACKMODE_TALENT, AITASK_CAST},
        {"far: a talent attack", false, 300.0f, "Abel", true, BRAINSTATE_ATTACK, ATTACKMODE_TALENT,
         AITASK_CAST},
        {"close, every draw lost: the chase", false, 50.0f, "AbelShy", true, ABELSTATE_FIGHT,
         ATTACKMODE_FIST, AITASK_CHASE},
    };
    for (const Case& c : cases) {
        CAIAbelBrain* pBrain = ReadyToFight<CAIAbelBrain>("CAIAbel", c.fGap, c.sSection,
                                                          ABELSTATE_FIGHT, c.bWaveTimerDone);
        ASSERT_NE(pBrain, nullptr) << c.sWhat;
        CAIBase* p = pBrain->m_pAI;
        pBrain->m_bGuardPhase = c.bGuardPhase;
        pBrain->Fight();
        EXPECT_EQ(pBrain->m_nState, c.nState) << c.sWhat;
        EXPECT_EQ(p->m_nAttackMode, c.nAttackMode) << c.sWhat;
        if (c.nTask >= 0) {
            EXPECT_EQ(NextTask(p), c.nTask) << c.sWhat;
        }
        if (!c.bGuardPhase && c.fGap < 100.0f && c.bWaveTimerDone) {
            EXPECT_FLOAT_EQ(pBrain->m_WaveTimer.m_fDuration, 2.0f) << c.sWhat;
        }
        if (std::string(c.sWhat).rfind("close: the wave", 0) == 0) {
            ASSERT_NE(p->m_pCurTalent, nullptr);
            EXPECT_EQ(std::string(p->m_pCurTalent->m_sKey.c_str()), "WaveOfForce");
        }
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(Abel, OnlyAPlayerIsFought)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    auto* p = dynamic_cast<CAIAbel*>(CharacterAtGap("CAIAbel", 300.0f, "Abel1"));
    ASSERT_NE(p, nullptr);
    CAIAbelBrain* pBrain = Brain(p);
    const ObjHandle hOther = Place(kTargetClass, "Other", {0.0f, 40.0f, 200.0f});
    p->SetTarget(hOther, 0);
    pBrain->m_nState = ABELSTATE_FIGHT;
    p->m_nPlayerLookFrame = 0;
    pBrain->Fight();
    EXPECT_EQ(p->m_hTarget.m_hTarget, Player()->m_hObject) << "the visible player";
}

TEST_F(Abel, GuardNodesLieOnTheArcTowardTheCentre)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIAbel* p = RoofAbel(true);
    ASSERT_NE(p, nullptr);
    const ObjHandle hCain = Place(kTargetClass, "CainNode");
    ObjHandle nodes[kAbelGuardNodes];
    for (int i = 0; i < kAbelGuardNodes; ++i)
        nodes[i] = Place(kTargetClass, ("GuardNode" + std::to_string(i)).c_str());
    const ObjHandle hTrigger = Place(kTargetClass, "StartGuardsTrigger");
    CAIAbelBrain* pBrain = Brain(p);
    p->GetDamage().SetDead(true);
    const Vector vAbel = Pos(p->m_hObject);
    Vector d = VecSub(pBrain->m_vRoofCenter, vAbel);
    d.y = 0.0f;
    d = AIUnitOrZero(d);
    ASSERT_EQ(pBrain->BeginGuards(), 1);
    EXPECT_EQ(pBrain->m_nState, ABELSTATE_GUARDS);
    EXPECT_EQ(pBrain->m_bGuardPhase, 1);
    EXPECT_FALSE(p->GetDamage().IsDead());
    EXPECT_FALSE(p->GetDamage().IsNotify());
    EXPECT_EQ(NextTask(p), AITASK_IDLE);
    EXPECT_EQ(TextsTo(hTrigger), std::vector<std::string>{"trigger"});
    const Vector vCain = Pos(hCain);
    EXPECT_NEAR(VecMag(VecSub(vCain, VecAdd(vAbel, VecScale(d, 50.0f)))), 0.0f, 0.01f);
    const float degrees[] = {-60.0f, -36.0f, -12.0f, 12.0f, 36.0f};
    const float fHeading = std::atan2(d.z, d.x);
    for (int i = 0; i < kAbelGuardNodes; ++i) {
        const Vector v = VecSub(Pos(nodes[i]), vAbel);
        EXPECT_NEAR(VecMag(v), 100.0f, 0.01f) << i;
        EXPECT_NEAR(v.y, 0.0f, 0.01f) << i;
        float fAngle = (std::atan2(v.z, v.x) - fHeading) * 180.0f / kPi;
        if (fAngle > 180.0f)
            fAngle -= 360.0f;
        if (fAngle < -180.0f)
            fAngle += 360.0f;
        EXPECT_NEAR(fAngle, degrees[i], 0.01f) << i;
    }
    // The state's think brings the fight back, with fists.
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nState, ABELSTATE_FIGHT);
}

TEST_F(Abel, MissingCentreNodesAndTriggersAreSkipped)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIAbel* p = SpawnAbel<CAIAbel>("CAIAbel", "Abel1", {0.0f, 40.0f, 400.0f}, "OnRoof 1");
    ASSERT_NE(p, nullptr);
    CAIAbelBrain* pBrain = Brain(p);
    pBrain->Update();
    EXPECT_FLOAT_EQ(VecMag(pBrain->m_vRoofCenter), 0.0f) << "no centre: the origin";
    EXPECT_EQ(pBrain->BeginGuards(), 1);
    EXPECT_EQ(pBrain->m_nState, ABELSTATE_GUARDS);
    // The second death without the cinematic object is an ordinary one (the
    // death removes him at once).
    p->EndNextTask();
    const ObjHandle hAbel = p->m_hObject;
    Kill(Player()->m_hObject, p);
    Run(1);
    EXPECT_EQ(m_Engine.ObjectOf(hAbel), nullptr);
}

// A cast that ends without success, in the guard phase as before it, lets
// the run to the centre go on; one still running holds it.
TEST_F(Abel, ACastThatEndsWithoutSuccessLetsTheRunGoOn)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    for (const int32_t bGuardPhase : {0, 1}) {
        CAIAbel* p = RoofAbel(true);
        ASSERT_NE(p, nullptr);
        CAIAbelBrain* pBrain = Brain(p);
        pBrain->m_bGuardPhase = bGuardPhase;
        p->SetTarget(Player()->m_hObject, 0);
        p->EndNextTask();
        ASSERT_EQ(pBrain->BeginWaveOfForce(), 1) << bGuardPhase;
        p->CommitTask();
        ASSERT_EQ(p->CurrentTaskType(), AITASK_CAST) << bGuardPhase;
        pBrain->UpdateState();
        EXPECT_EQ(pBrain->m_nState, ABELSTATE_WAVEOFFORCE) << "the cast runs: " << bGuardPhase;
        p->m_pCurTask->m_bDone = 1;
        p->m_pCurTask->m_bSucceeded = 0;
        pBrain->UpdateState();
        EXPECT_EQ(pBrain->m_nState, ABELSTATE_RUNTOCENTER) << bGuardPhase;
        EXPECT_EQ(NextTask(p), AITASK_MOVETOPOINT) << bGuardPhase;
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(Abel, HisTwoDeaths)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    const ObjHandle hCinematic = Place(kTargetClass, "DeathCinematic");
    const ObjHandle hTrigger = Place(kTargetClass, "StartGuardsTrigger");
    CAIAbel* p = RoofAbel(true, 10.0f);
    ASSERT_NE(p, nullptr);
    CAIAbelBrain* pBrain = Brain(p);
    const ObjHandle hDeath = Place("CDeathWorldModel", "Curtain");
    // The first: the health runs out by a death model's blow; he runs to
    // the centre instead of dying.
    EXPECT_FLOAT_EQ(Hit(hDeath, p, -30.0f), -30.0f);
    EXPECT_EQ(pBrain->m_bGuardPhase, 1);
    EXPECT_EQ(pBrain->m_nState, ABELSTATE_RUNTOCENTER);
    EXPECT_NE(NextTask(p), AITASK_DEATH);
    EXPECT_TRUE(TextsTo(hCinematic).empty());
    // At the centre: the guards.
    p->CommitTask();
    m_Engine.PlaceObject(p->m_hObject, Pos(m_hCenter));
    ASSERT_NE(p->m_pCurTask, nullptr);
    p->m_pCurTask->m_bDone = 1;
    p->m_pCurTask->m_bSucceeded = 1;
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nState, ABELSTATE_GUARDS);
    EXPECT_EQ(TextsTo(hTrigger), std::vector<std::string>{"trigger"});
    EXPECT_EQ(p->m_bPushable, 1);
    EXPECT_FALSE(p->GetDamage().IsInvulnerable());
    // The second: the cinematic, no death.
    p->CommitTask();
    // The health running out is the kill.
    p->GetDamage().SetHealth(0.0f, Player()->m_hObject, false);
    EXPECT_EQ(TextsTo(hCinematic), std::vector<std::string>{"trigger"});
    EXPECT_NE(NextTask(p), AITASK_DEATH);
}

}  // namespace
}  // namespace chartest
