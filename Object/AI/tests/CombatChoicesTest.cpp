// Combat choices: attack-mode ratings and ranges, talent classes and
// reaction bits, the talent choice and its usefulness, threats and profile
// scores, the attack's cast parameters and the melee strike.
#include "AI/tests/CombatTestWorld.h"
#include "Player/Weapon.h"
#include "Talents/SpellInst.h"

#include <runtime/CrtRandom.h>

namespace aitest {
namespace {

TEST_F(CombatTest, GunRatingScalesWithRangeAndTiesKeepTheLowerMode)
{
    TestAI* pAI = ReadyFighter("Attributes Fighter;Weapon 1");
    ASSERT_NE(pAI, nullptr);
    CWeapon* pWeapon = CWeapon::FromHandle(pAI->m_hWeapon.m_hTarget);
    ASSERT_NE(pWeapon, nullptr);
    // "Pistol": DamagePerShot -10; ShotsPerFire 3 for this table.
    g_ServerButes.ParseMemory("ServerButes", "[Pistol]\nShotsPerFire = 3\nMaxRange = 500\n", 45);
    EXPECT_FLOAT_EQ(pAI->SelectAttackMode(ATTACKMODE_GUN), 30.0f);
    EXPECT_FLOAT_EQ(pAI->m_fMaxAttackRange, 500.0f);
    EXPECT_FLOAT_EQ(pAI->m_fMinAttackRange, 10.0f);
    EXPECT_FLOAT_EQ(pAI->SelectAttackMode(ATTACKMODE_FIST), 7.0f) << "a negative punch";
    EXPECT_FLOAT_EQ(pAI->m_fMaxAttackRange, 30.0f);
    EXPECT_FLOAT_EQ(pAI->SelectAttackMode(ATTACKMODE_TALENT), 0.0f) << "no talent";
    EXPECT_FLOAT_EQ(pAI->m_fMaxAttackRange, 30.0f) << "ranges untouched";
    EXPECT_FLOAT_EQ(pAI->SelectAttackMode(7), 0.0f);

    // The target at a surface distance D: gun 30 x (500 / D) beyond its
    // range, fist 7 x (30 / D).
    TestAI* pTarget = SpawnFighter("Attributes Fighter", {0.0f, 40.0f, 300.0f}, "Target");
    Run(2);
    pAI->SetTarget(pTarget->m_hObject, 0);
    pAI->m_nTargetVisibility = TARGETVIS_FULL;
    Vector vExt{};
    m_Engine.GetExtents(pAI->m_hObject, &vExt);
    const float fOwn = VecMag(vExt);
    const float fOther = std::sqrt(vExt.x * vExt.x + vExt.z * vExt.z);
    struct Case {
        float fDistance;  // wanted surface distance
        int32_t nMode;
    } cases[] = {{1000.0f, ATTACKMODE_GUN}, {20.0f, ATTACKMODE_GUN}};
    for (const Case& c : cases) {
        m_Engine.MoveObjectTo(
            pTarget->m_hObject,
            VecAdd(Pos(pAI->m_hObject), Vector{0.0f, 0.0f, c.fDistance + fOwn + fOther}));
        EXPECT_EQ(pAI->ChooseAttackMode(), 1);
        EXPECT_EQ(pAI->m_nAttackMode, c.nMode) << c.fDistance;
        EXPECT_FLOAT_EQ(pAI->m_fMaxAttackRange, 500.0f);
    }
    pAI->m_nTargetVisibility = TARGETVIS_NONE;
    EXPECT_EQ(pAI->ChooseAttackMode(), 0) << "unseen";
}

TEST_F(CombatTest, WithoutWeaponOrTalentModeZeroWinsAndAttackDoesNothing)
{
    TestAI* pAI = ReadyFighter("Attributes Guard");  // PunchDamage 6: a fist that heals
    ASSERT_NE(pAI, nullptr);
    pAI->SetTarget(Player()->m_hObject, 0);
    pAI->m_nTargetVisibility = TARGETVIS_FULL;
    ASSERT_EQ(pAI->ChooseAttackMode(), 1);
    EXPECT_EQ(pAI->m_nAttackMode, ATTACKMODE_TALENT);
    EXPECT_EQ(pAI->Attack(), 0);
    EXPECT_EQ(pAI->m_pNextTask, nullptr);
}

TEST_F(CombatTest, TalentClassesAndReactionBits)
{
    struct Case {
        int32_t nType, nSub, nModifier;
        uint32_t dwBits;
        int32_t nCost;
        int nClass;
        uint32_t dwReaction;
    } cases[] = {
        {SPELLTYPE_TARGETACTIVATEABLE, SUBTYPE_NONE, MODIFIER_NONE, 0, 5, 0, 0},
        {7, SUBTYPE_NONE, MODIFIER_NONE, 0, 5, 0, 0},
        {SPELLTYPE_SELF, SUBTYPE_NONE, MODIFIER_NONE, 0, 5, 1, 0x38000},
        {SPELLTYPE_SELF, SUBTYPE_NONE, MODIFIER_NONE, 0, 0, 1, 0},
        {SPELLTYPE_SELF, SUBTYPE_BLOCKING, MODIFIER_BINDING, 0, 5, 2, 0},
        {SPELLTYPE_SELF, SUBTYPE_GLYPH, MODIFIER_BINDING, 0x110, 5, 3, 0x38220},
        {SPELLTYPE_SELF, SUBTYPE_GLYPH, MODIFIER_BINDING, 0x10, 0, 3, 0x20},
        {SPELLTYPE_TARGETING, SUBTYPE_NONE, MODIFIER_NONE, 0, 0, 4, 0x28000},
        {SPELLTYPE_TARGETING, SUBTYPE_NONE, MODIFIER_BINDING, 0x220, 0, 5, 0x110},
        {SPELLTYPE_POINT, SUBTYPE_PROJECTILE, MODIFIER_NONE, 0, 0, 6, 0x838000},
        {SPELLTYPE_TARGETING, SUBTYPE_PROJECTILE, MODIFIER_BINDING, 0, 0, 7, 0x838000},
        {SPELLTYPE_POINT, SUBTYPE_BLOCKING, MODIFIER_NONE, 0, 0, 8, 0x38000},
        {SPELLTYPE_POINT, SUBTYPE_NONE, MODIFIER_NONE, 0x8000000, 0, 8, 0x3C000},
        {SPELLTYPE_POINT, SUBTYPE_GLYPH, MODIFIER_NONE, 0, 5, 9, 0},
    };
    for (const Case& c : cases) {
        CSpellDef def;
        def.m_nSpellType = c.nType;
        def.m_nSubType = c.nSub;
        def.m_nModifier = c.nModifier;
        def.m_dwSpellBits = c.dwBits;
        def.m_nTargetHealthCost = c.nCost;
        EXPECT_EQ(CAIBase::GetTalentClass(&def), c.nClass) << c.nType << "/" << c.nSub;
        EXPECT_EQ(CAIBase::GetTalentReactionBits(&def), c.dwReaction) << c.nClass;
    }
}

TEST_F(CombatTest, UsefulnessFallsWithAlliesAndDistance)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    CSpellDef* pCrowded = Talent("CrowdSelf", SPELLTYPE_SELF, SUBTYPE_NONE, MODIFIER_NONE, 0x8);
    CSpellDef* pNear = Talent("NearSelf", SPELLTYPE_SELF, SUBTYPE_NONE, MODIFIER_NONE, 0x2);
    CSpellDef* pOther = Talent("Other", SPELLTYPE_TARGETING, SUBTYPE_NONE, MODIFIER_NONE, 0x8);
    EXPECT_FLOAT_EQ(pAI->GetTalentUsefulness(pOther), 1.0f) << "not of class 1 or 8";
    EXPECT_FLOAT_EQ(pAI->GetTalentUsefulness(pCrowded), 1.0f);
    std::vector<TestAI*> allies;
    for (int i = 0; i < 5; ++i) {
        allies.push_back(SpawnFighter("Attributes Fighter",
                                      {40.0f * static_cast<float>(i + 1), 40.0f, 400.0f}, "Ally"));
        pAI->SetAlliance(allies.back(), 1);
    }
    // m_Allies fills at the ally look; the tests fill it directly.
    for (TestAI* pAlly : allies)
        if (CILink* pLink = NewLink()) {
            pLink->Link(pAI->m_hObject, pAlly->m_hObject);
            pAI->m_Allies.AddTail(pLink);
            if (pAI->m_Allies.GetCount() == 3) {
                EXPECT_NEAR(pAI->GetTalentUsefulness(pCrowded), 0.4f, 1e-5f);
            }
        }
    EXPECT_LT(pAI->GetTalentUsefulness(pCrowded), 0.1f) << "five allies";
    pAI->m_vTargetPos = VecAdd(Pos(pAI->m_hObject), Vector{300.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(pAI->GetTalentUsefulness(pNear), 0.0f) << "far from the target";
}

TEST_F(CombatTest, ChooseTalentDrawsAmongQualifyingProfiles)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    CSpellDef* pBolt = Talent("CombatBolt", SPELLTYPE_TARGETING, SUBTYPE_PROJECTILE, MODIFIER_NONE);
    CSpellDef* pGuard = Talent("Guard", SPELLTYPE_SELF, SUBTYPE_BLOCKING, MODIFIER_BINDING);
    EXPECT_EQ(pAI->ChooseTalent(1), nullptr) << "no target";
    pAI->SetTarget(Player()->m_hObject, 0);
    pAI->m_pCurTalent = pGuard;
    pAI->SetTalentUse("CombatBolt", 0.0f, 1.0f);
    EXPECT_EQ(pAI->ChooseTalent(1), nullptr) << "attack weight 0";
    EXPECT_EQ(pAI->m_pCurTalent, pGuard) << "kept when none qualified";
    EXPECT_EQ(pAI->ChooseTalent(0), nullptr) << "admitted, but its draw is 0";
    EXPECT_EQ(pAI->m_pCurTalent, nullptr);
    pAI->SetTalentUse("CombatBolt", 1.0f, 1.0f);
    pAI->SetTalentUse("Guard", 1.0f, 1.0f);
    crt::SeedRandom(7);
    CSpellDef* pFirst = pAI->ChooseTalent(1);
    EXPECT_TRUE(pFirst == pBolt || pFirst == pGuard);
    EXPECT_EQ(pAI->m_pCurTalent, pFirst);
    // A blocking talent held rules the other blocking one out.
    CSpellInst* pHeld = Instance("Guard", Pos(pAI->m_hObject));
    ASSERT_NE(pHeld, nullptr);
    pAI->m_BlockingSpell.Link(pAI->m_hObject, pHeld->m_hObject);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(pAI->ChooseTalent(1), pBolt);
    pAI->m_BlockingSpell.Unlink();
    // A talent already acting on the target is not cast on it again.
    EXPECT_EQ(pAI->CanCastTalentOn(pBolt, Player()), 1);
    CSpellInst* pActing = Instance("CombatBolt", Pos(Player()->m_hObject));
    ASSERT_NE(pActing, nullptr);
    Player()->AddAffectingSpell(pActing->m_hObject);
    EXPECT_EQ(pAI->CanCastTalentOn(pBolt, Player()), 0);
}

TEST_F(CombatTest, CanCastTalentOnInvisibleAndClassTwoRules)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    TestAI* pOther = SpawnFighter("Attributes Fighter", {200.0f, 40.0f, 300.0f}, "Other");
    Run(2);
    CSpellDef* pSeer = Talent("Seer", SPELLTYPE_TARGETING, SUBTYPE_NONE, MODIFIER_NONE, 0x80000);
    CSpellDef* pBreaker =
        Talent("Breaker", SPELLTYPE_TARGETING, SUBTYPE_NONE, MODIFIER_NONE, 0x10000000);
    CSpellDef* pInvis = Talent("Invis", SPELLTYPE_SELF, SUBTYPE_NONE, MODIFIER_NONE, 0x2000);
    CSpellDef* pWall = Talent("Wall", SPELLTYPE_SELF, SUBTYPE_BLOCKING, MODIFIER_BINDING);
    EXPECT_EQ(pAI->CanCastTalentOn(pSeer, pOther), 1);
    EXPECT_EQ(pAI->CanCastTalentOn(pBreaker, pOther), 0) << "no class-2 blocking talent";
    CSpellInst* pI = Instance("Invis", Pos(pOther->m_hObject));
    CSpellInst* pW = Instance("Wall", Pos(pOther->m_hObject));
    ASSERT_NE(pI, nullptr);
    ASSERT_NE(pW, nullptr);
    pOther->m_CastSpell.Link(pOther->m_hObject, pI->m_hObject);
    pOther->m_BlockingSpell.Link(pOther->m_hObject, pW->m_hObject);
    EXPECT_EQ(pAI->CanCastTalentOn(pSeer, pOther), 0) << "invisible";
    EXPECT_EQ(pAI->CanCastTalentOn(pBreaker, pOther), 1);
    (void)pInvis;
    (void)pWall;
}

TEST_F(CombatTest, ThreatsAndProfileScores)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    const Vector vOwn = Pos(pAI->m_hObject);
    Talent("Seek", SPELLTYPE_TARGETING, SUBTYPE_NONE, MODIFIER_NONE, 0, -40);
    Talent("Shot", SPELLTYPE_TARGETING, SUBTYPE_PROJECTILE, MODIFIER_NONE);
    Talent("Zone", SPELLTYPE_POINT, SUBTYPE_GLYPH, MODIFIER_NONE);
    Talent("Ward", SPELLTYPE_SELF, SUBTYPE_NONE, MODIFIER_BINDING, 0x838000);
    CSpellInst* pSeek = Instance("Seek", vOwn);
    ASSERT_NE(pSeek, nullptr);
    pSeek->m_hTarget.Link(pSeek->m_hObject, pAI->m_hObject);
    EXPECT_FLOAT_EQ(pAI->GetTalentThreat(pSeek->m_hObject), 1.0f) << "class 4 at the character";
    // A projectile 300 units away flying toward the character, then away.
    CSpellInst* pShot = Instance("Shot", VecAdd(vOwn, Vector{0.0f, 0.0f, -300.0f}));
    ASSERT_NE(pShot, nullptr);
    Rotation r;
    m_Engine.RotationFromDirection(&r, Vector{0.0f, 0.0f, 1.0f}, nullptr);
    m_Engine.SetOrientation(pShot->m_hObject, r);
    EXPECT_FLOAT_EQ(pAI->GetTalentThreat(pShot->m_hObject), 1.0f) << "straight at it";
    m_Engine.RotationFromDirection(&r, Vector{0.0f, 0.0f, -1.0f}, nullptr);
    m_Engine.SetOrientation(pShot->m_hObject, r);
    EXPECT_FLOAT_EQ(pAI->GetTalentThreat(pShot->m_hObject), 0.0f) << "flying away";
    // A glyph's box holding the character, then not.
    CSpellInst* pZone = Instance("Zone", vOwn);
    ASSERT_NE(pZone, nullptr);
    m_Engine.MoveObjectTo(pZone->m_hObject, vOwn);
    m_Engine.SetExtents(pZone->m_hObject, Vector{50.0f, 50.0f, 50.0f});
    EXPECT_FLOAT_EQ(pAI->GetTalentThreat(pZone->m_hObject), 1.0f);
    m_Engine.MoveObjectTo(pZone->m_hObject, VecAdd(vOwn, Vector{200.0f, 0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(pAI->GetTalentThreat(pZone->m_hObject), 0.0f);

    // Scores: a health cost of -40 against maximum 80 halves the weight.
    const CActionProfile none{ACTIONPROFILE_NONE, 0.5f, 0.5f, nullptr};
    const CActionProfile avoid{ACTIONPROFILE_AVOID, 0.5f, 0.5f, nullptr};
    const CActionProfile cast{ACTIONPROFILE_CAST, 1.0f, 1.0f, FindSpellDef("Ward")};
    EXPECT_FLOAT_EQ(pAI->ScoreActionProfile(&none, pSeek->m_hObject, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(pAI->ScoreActionProfile(&none, pSeek->m_hObject, -1.0f), -0.5f);
    EXPECT_FLOAT_EQ(pAI->ScoreActionProfile(&avoid, pSeek->m_hObject, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(pAI->ScoreActionProfile(&cast, pSeek->m_hObject, 1.0f), 0.5f)
        << "class 4 reacts with 0x28000";
    EXPECT_FLOAT_EQ(pAI->ScoreActionProfile(&cast, 0, 1.0f), 0.0f);
}

TEST_F(CombatTest, AttackCastParametersByTalentAndVisibility)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    CPlayer* pPlayer = Player();
    CSpellDef* pShot = Talent("Shot", SPELLTYPE_TARGETING, SUBTYPE_PROJECTILE, MODIFIER_NONE);
    // The cast without a target needs a talent that sets up: the file's own,
    // made a point talent for this test.
    CSpellDef* pPoint = FindSpellDef("MainBolt");
    ASSERT_NE(pPoint, nullptr);
    pPoint->m_nSpellType = SPELLTYPE_POINT;
    pAI->m_nAttackMode = ATTACKMODE_TALENT;
    pAI->m_pCurTalent = pShot;
    pAI->SetTarget(pPlayer->m_hObject, 0);
    pAI->m_nTargetVisibility = TARGETVIS_SIDE;
    EXPECT_EQ(pAI->Attack(), 0) << "a projectile needs a clear view";
    pAI->m_nTargetVisibility = TARGETVIS_TOP;
    ASSERT_EQ(pAI->Attack(), 1);
    auto* pTask = static_cast<CAITaskCast*>(pAI->m_pNextTask);
    EXPECT_EQ(pTask->m_TargetLink.m_hTarget, pPlayer->m_hObject);
    Vector vExt{};
    m_Engine.GetExtents(pPlayer->m_hObject, &vExt);
    EXPECT_FLOAT_EQ(pTask->m_vPoint.y, vExt.y) << "aimed at the top";
    pAI->EndNextTask();
    // Without a target: the last known position.
    pAI->m_pCurTalent = pPoint;
    pAI->SetTarget(0, 0);
    pAI->m_vTargetPos = Vector{10.0f, 20.0f, 30.0f};
    ASSERT_EQ(pAI->Attack(), 1);
    pTask = static_cast<CAITaskCast*>(pAI->m_pNextTask);
    EXPECT_EQ(pTask->m_TargetLink.m_hTarget, 0u);
    EXPECT_FLOAT_EQ(pTask->m_vPoint.z, 30.0f);
    pAI->EndNextTask();
    pPoint->m_nSpellType = SPELLTYPE_SELF;
}

TEST_F(CombatTest, ShieldChanceFallsWithTheTimeLeft)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    CSpellDef* pShield =
        Talent("MainBolt", SPELLTYPE_SELF, SUBTYPE_PROJECTILE, MODIFIER_BINDING, 0x8000);
    pAI->m_nAttackMode = ATTACKMODE_TALENT;
    pAI->m_pCurTalent = pShield;
    pAI->m_fShieldTime = 1000.0f;
    ASSERT_EQ(pAI->Attack(), 1) << "a done timer: chance 1";
    EXPECT_NEAR(pAI->m_pBrain->m_ShieldTimer.m_fDuration, 1000.0f, 0.01f);
    pAI->EndNextTask();
    // With about 1000 s left the chance is about 1/1000: over 200 seeded
    // draws hardly any cast goes on, and each one restarts the timer.
    int nCasts = 0;
    crt::SeedRandom(11);
    for (int i = 0; i < 200; ++i) {
        if (pAI->Attack()) {
            ++nCasts;
            pAI->EndNextTask();
        }
    }
    EXPECT_LE(nCasts, 2);
    pShield->m_dwSpellBits = 0;
}

TEST_F(CombatTest, MeleeStrikeReachLevelAndSounds)
{
    TestAI* pAI = ReadyFighter("Attributes Fighter;Weapon 4");
    ASSERT_NE(pAI, nullptr);
    TestAI* pVictim = SpawnFighter("Attributes Fighter", {0.0f, 40.0f, 340.0f}, "Victim");
    Run(3);
    pAI->m_nWeaponKind = WEAPON_BASEBALLBAT;
    pAI->m_fMaxAttackRange = 30.0f;
    pAI->MeleeStrike(0.0f, -5.0f);
    EXPECT_FLOAT_EQ(pVictim->GetDamage().GetHealth(), 35.0f) << "within reach";
    EXPECT_EQ(SoundsOf("\\sounds\\characters\\gensounds\\bathit1.wav"), 1u);
    m_Engine.MoveObjectTo(pVictim->m_hObject, Vector{0.0f, 40.0f, 420.0f});
    pAI->MeleeStrike(1000.0f, -5.0f);
    EXPECT_FLOAT_EQ(pVictim->GetDamage().GetHealth(), 35.0f) << "beyond reach (fRange unread)";
    m_Engine.MoveObjectTo(pVictim->m_hObject, Vector{500.0f, 40.0f, 0.0f});
    pAI->m_fMaxAttackRange = 300.0f;
    pAI->MeleeStrike(0.0f, -5.0f);  // nothing ahead but the floor's level
    EXPECT_FLOAT_EQ(pVictim->GetDamage().GetHealth(), 35.0f);
}

}  // namespace
}  // namespace aitest
