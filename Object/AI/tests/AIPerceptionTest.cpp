// The AI character's perception: visibility grades, looks, alliances and
// the movement tests.
#include "AI/tests/AITestWorld.h"

#include "Module/EngineInterface.h"
#include "Talents/SpellDef.h"

#include <ButeMgr.h>
#include <gtest/gtest.h>

#include <cstdio>

namespace aitest {
namespace {

// Figures stand on the floor (half height 40, centre y 40); the character's
// eye is its "Head" node, 34 above its centre.
constexpr float kX = 1000.0f;

class AIPerceptionTest : public AIWorldTest {
protected:
    // The player at READY, then the world's static boxes, and a character at
    // (kX, 40, 0) facing +z with the "Human" tuning (sight 2000, hearing 100).
    TestAI* Setup(const std::string& sBoxes)
    {
        if (!ReadyAt(1))
            return nullptr;
        m_Engine.EndWorld();
        const std::string sWorld = std::string(kFloor) + sBoxes;
        if (m_Engine.LoadWorldText("floor", sWorld.c_str()) != 0 || m_Engine.StartLevel() != 0)
            return nullptr;
        Run(10);
        TestAI* pAI = Spawn("Attributes Human", Vector{kX, 40.0f, 0.0f});
        if (!pAI)
            return nullptr;
        Run(2);
        const Vector vForward{0.0f, 0.0f, 1.0f};
        pAI->m_Motion.SetDirection(&vForward);
        pAI->SetAnimation("Idle", 1, 1.0f);
        return pAI;
    }
    ObjHandle Figure(const char* sName, float z, float x = kX)
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        CopyRecordText(rec.m_sName, sName);
        CopyRecordText(rec.m_sFilename, kGruntPath);
        rec.m_vPos = Vector{x, 40.0f, z};
        BaseClass* p = m_Engine.SpawnObject(m_Engine.FindClass("CIdleObject"), &rec);
        if (!p)
            return 0;
        m_Engine.SetExtents(p->m_hObject, Vector{16.0f, 40.0f, 16.0f});
        return p->m_hObject;
    }
    ObjHandle SmallThing(float z)
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_nObjectType = OBJTYPE_MODEL;
        CopyRecordText(rec.m_sFilename, "models\\test\\hat.abc");
        rec.m_vPos = Vector{kX, 40.0f, z};
        BaseClass* p = m_Engine.SpawnObject(m_Engine.FindClass("CQelBase"), &rec);
        if (!p)
            return 0;
        m_Engine.SetExtents(p->m_hObject, Vector{4.0f, 4.0f, 4.0f});
        return p->m_hObject;
    }
    static std::string Box(float x0, float y0, float z0, float x1, float y1, float z1)
    {
        char s[160];
        std::snprintf(s, sizeof s, "box %g %g %g %g %g %g\n", x0, y0, z0, x1, y1, z1);
        return s;
    }
};

TEST_F(AIPerceptionTest, VisibilityGrades)
{
    struct Case {
        const char* sName;
        std::string sBoxes;
        float fTargetZ;
        bool bActorBetween;
        int nWant;
    };
    const Case kCases[] = {
        {"open", "", 400.0f, false, TARGETVIS_FULL},
        {"wall", Box(kX - 200, 0, 195, kX + 200, 500, 205), 400.0f, false, TARGETVIS_NONE},
        {"low wall, top seen", Box(kX - 200, 0, 195, kX + 200, 60, 205), 400.0f, false,
         TARGETVIS_TOP},
        {"past an actor", "", 400.0f, true, TARGETVIS_PASTACTOR},
        {"beyond sight range", "", 2100.0f, false, TARGETVIS_NONE},
        {"behind, beyond hearing", "", -400.0f, false, TARGETVIS_NONE},
        {"behind, within hearing", "", -80.0f, false, TARGETVIS_FULL},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.sName);
        TestAI* pAI = Setup(c.sBoxes);
        ASSERT_NE(pAI, nullptr);
        const ObjHandle hTarget = Figure("Target", c.fTargetZ);
        if (c.bActorBetween)
            Figure("Blocker", 200.0f);
        EXPECT_EQ(pAI->GetVisibility(hTarget), c.nWant);
        DeleteShell();
    }
}

TEST_F(AIPerceptionTest, SidePointSeenPastAPillar)
{
    // A thin pillar right in front of the eye hides the centre and the top
    // of a long figure; the ray to a side point passes beside it.
    TestAI* pAI = Setup(Box(kX - 0.5f, 0, 3, kX + 0.5f, 500, 8));
    ASSERT_NE(pAI, nullptr);
    const ObjHandle hLong = Figure("Long", 170.0f);
    m_Engine.SetExtents(hLong, Vector{16.0f, 40.0f, 160.0f});
    EXPECT_EQ(pAI->GetVisibility(hLong), TARGETVIS_SIDE);
}

TEST_F(AIPerceptionTest, SmallObjectsOnlyByTheCentreRay)
{
    TestAI* pAI = Setup("");
    ASSERT_NE(pAI, nullptr);
    const ObjHandle hThing = SmallThing(400.0f);
    EXPECT_EQ(pAI->GetVisibility(hThing), TARGETVIS_FULL);
    Figure("Blocker", 200.0f);
    EXPECT_EQ(pAI->GetVisibility(hThing), TARGETVIS_PASTACTOR);
}

TEST_F(AIPerceptionTest, InvisibleActorSeenOnlyByItsChance)
{
    TestAI* pAI = Setup("");
    ASSERT_NE(pAI, nullptr);
    const ObjHandle hFigure = Figure("Ghost", 400.0f);
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    rec.m_vPos = Vector{0.0f, 40.0f, -2000.0f};
    BaseClass* pTalent = m_Engine.SpawnObject(m_Engine.FindClass("CSpellInst"), &rec);
    ASSERT_NE(pTalent, nullptr);
    CSpellDef def;
    def.m_dwSpellBits = SPELLBIT_INVISIBILITY;
    CSpellInst::FromHandle(pTalent->m_hObject)->m_pSpellDef = &def;
    CActor::FromHandle(hFigure)->m_CastSpell.Link(hFigure, pTalent->m_hObject);
    for (const char* sChance : {"0", "1"}) {
        SCOPED_TRACE(sChance);
        const std::string sButes = std::string(kTestAIButes) + "[Seer]\nParent = \"Human\"\n" +
                                   "SeeInvisChance = " + sChance + "\n";
        ASSERT_TRUE(g_AIButes.ParseMemory("AIButes", sButes.data(), sButes.size()));
        pAI->m_sAttributeSet = "Seer";
        int nSeen = 0;
        for (int i = 0; i < 20; ++i)
            nSeen += pAI->GetVisibility(hFigure) != TARGETVIS_NONE;
        EXPECT_EQ(nSeen, sChance[0] == '1' ? 20 : 0);
    }
    CSpellInst::FromHandle(pTalent->m_hObject)->m_pSpellDef = nullptr;
}

TEST_F(AIPerceptionTest, SightNotBeyondHearingSeesOnlyWithinHearing)
{
    TestAI* pAI = Setup("");
    ASSERT_NE(pAI, nullptr);
    const ObjHandle hFar = Figure("Far", 400.0f);
    const ObjHandle hNear = Figure("Near", 80.0f, kX + 20.0f);
    pAI->m_fSightRange = 50.0f;
    EXPECT_EQ(pAI->GetVisibility(hFar), TARGETVIS_NONE);
    EXPECT_NE(pAI->GetVisibility(hNear), TARGETVIS_NONE);
}

TEST_F(AIPerceptionTest, ARowOfActorsPastTheBoundIsNotSeen)
{
    TestAI* pAI = Setup("");
    ASSERT_NE(pAI, nullptr);
    const ObjHandle hTarget = Figure("Target", 1600.0f);
    Figure("First", 100.0f);
    EXPECT_EQ(pAI->GetVisibility(hTarget), TARGETVIS_PASTACTOR);
    for (int i = 1; i < 40; ++i)
        Figure("Row", 100.0f + 34.0f * static_cast<float>(i));
    EXPECT_EQ(pAI->GetVisibility(hTarget), TARGETVIS_NONE) << "40 actors: more than the bound";
}

TEST_F(AIPerceptionTest, LineClearAndSeePoint)
{
    TestAI* pAI = Setup(Box(kX - 200, 0, 195, kX + 200, 500, 205));
    ASSERT_NE(pAI, nullptr);
    Vector vHit{};
    ObjHandle hHit = 0;
    const Vector vFrom{kX, 74.0f, 0.0f};
    EXPECT_EQ(pAI->IsLineClear(vFrom, Vector{kX, 74.0f, 150.0f}, &vHit, &hHit), 1);
    EXPECT_EQ(pAI->IsLineClear(vFrom, Vector{kX, 74.0f, 400.0f}, &vHit, &hHit), 0);
    EXPECT_NEAR(vHit.z, 195.0f, 0.01f);
    EXPECT_EQ(hHit, m_Engine.GetLevelObject());
    EXPECT_EQ(pAI->IsLineClear(vFrom, Vector{kX, 74.0f, 195.5f}, nullptr, nullptr), 1)
        << "a hit closer than 1.0 to the end counts as clear";
    EXPECT_TRUE(pAI->CanSeePoint(new (&vHit) Vector{kX, 74.0f, 100.0f}));
    EXPECT_FALSE(pAI->CanSeePoint(new (&vHit) Vector{kX, 74.0f, 300.0f}));
}

// ---------------------------------------------------------------------------
// Alliances

TEST_F(AIWorldTest, EnemiesAndFriendsByGroupAndList)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    TestAI* pAI = Spawn("");
    ASSERT_NE(pAI, nullptr);
    struct Case {
        int32_t nOwn, nOther;
        int nEnemy, nFriend;
    };
    const Case kCases[] = {{0, 0, 0, 1}, {0, 1, 0, 0}, {0, 2, 1, 0}, {1, 0, 0, 0},
                           {1, 2, 0, 0}, {2, 0, 1, 0}, {2, 1, 1, 0}, {2, 2, 0, 1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.nOwn) + " vs " + std::to_string(c.nOther));
        pAI->SetAlignment(c.nOwn);
        pPlayer->SetAlignment(c.nOther);
        EXPECT_EQ(pAI->IsEnemy(pPlayer), c.nEnemy);
        EXPECT_EQ(pAI->IsFriend(pPlayer), c.nFriend);
        pAI->SetAlliance(pPlayer, 1);
        EXPECT_EQ(pAI->IsEnemy(pPlayer), 0);
        EXPECT_EQ(pAI->IsFriend(pPlayer), 1);
        pAI->SetAlliance(pPlayer, -1);
        EXPECT_EQ(pAI->IsEnemy(pPlayer), 1);
        EXPECT_EQ(pAI->IsFriend(pPlayer), 0);
        EXPECT_EQ(pAI->m_Friends.GetCount() + pAI->m_Enemies.GetCount(), 1);
        pAI->SetAlliance(pPlayer, 0);
    }
}

TEST_F(AIPerceptionTest, LooksFindEnemiesByGroupsAndLists)
{
    TestAI* pAI = Setup("");
    ASSERT_NE(pAI, nullptr);
    CActor* pNear = CActor::FromHandle(Figure("Near", 200.0f));
    CActor* pFar = CActor::FromHandle(Figure("Far", 400.0f));
    ASSERT_TRUE(pNear && pFar);
    pNear->SetAlignment(ALIGNMENT_EVIL);
    pFar->SetAlignment(ALIGNMENT_EVIL);
    Run(1);

    // Group 1 finds no enemy in the group lists.
    pAI->SetAlignment(ALIGNMENT_NEUTRAL);
    pAI->m_EnemyLookTimer.Start(0.0f);
    EXPECT_EQ(pAI->LookForTargets(), 0);
    EXPECT_EQ(pAI->m_hTarget.m_hTarget, 0u);
    // Only an actor made hostile by an alliance.
    pAI->SetAlliance(pFar, -1);
    pAI->LookForTargets();
    EXPECT_EQ(pAI->m_hTarget.m_hTarget, pFar->m_hObject);

    // Group 0: the nearest of group 2.
    pAI->SetAlliance(pFar, 0);
    pAI->SetTarget(0, 0);
    pAI->SetAlignment(ALIGNMENT_GOOD);
    pAI->LookForTargets();
    EXPECT_EQ(pAI->m_hTarget.m_hTarget, pNear->m_hObject);
}

TEST_F(AIPerceptionTest, EqualDistancesTakeTheFirstInserted)
{
    TestAI* pAI = Setup("");
    ASSERT_NE(pAI, nullptr);
    CActor* pLeft = CActor::FromHandle(Figure("Left", 300.0f, kX - 100.0f));
    CActor* pRight = CActor::FromHandle(Figure("Right", 300.0f, kX + 100.0f));
    ASSERT_TRUE(pLeft && pRight);
    pLeft->SetAlignment(ALIGNMENT_EVIL);
    pRight->SetAlignment(ALIGNMENT_EVIL);
    pAI->SetAlignment(ALIGNMENT_GOOD);
    pAI->LookForTargets();
    EXPECT_EQ(pAI->m_hTarget.m_hTarget, pLeft->m_hObject);
}

TEST_F(AIPerceptionTest, SearchCountZeroFindsNothingAndFiftyAtMostTwenty)
{
    TestAI* pAI = Setup("");
    ASSERT_NE(pAI, nullptr);
    pAI->SetAlignment(ALIGNMENT_GOOD);
    for (int i = 0; i < 25; ++i) {
        CActor* p = CActor::FromHandle(Figure("Ally", 200.0f + 40.0f * static_cast<float>(i % 5),
                                              kX - 100.0f + 40.0f * static_cast<float>(i / 5)));
        ASSERT_NE(p, nullptr);
        p->SetAlignment(ALIGNMENT_GOOD);
    }
    Run(1);
    for (const char* sCount : {"0", "50"}) {
        SCOPED_TRACE(sCount);
        const std::string sButes = std::string(kTestAIButes) + "[Search]\nParent = \"Human\"\n" +
                                   "NumObjectsSearch = " + sCount + "\n";
        ASSERT_TRUE(g_AIButes.ParseMemory("AIButes", sButes.data(), sButes.size()));
        pAI->m_sAttributeSet = "Search";
        pAI->m_AllyLookTimer.Start(0.0f);
        pAI->ResetPerception();
        pAI->LookForTargets();
        EXPECT_EQ(pAI->m_Allies.GetCount(), sCount[0] == '0' ? 0 : 20);
    }
}

TEST_F(AIPerceptionTest, AICandidatesWaitAfterAnAlignmentChange)
{
    TestAI* pAI = Setup("");
    ASSERT_NE(pAI, nullptr);
    TestAI* pOther = Spawn("Attributes Human", Vector{kX, 40.0f, 300.0f});
    ASSERT_NE(pOther, nullptr);
    Run(2);
    pOther->SetAlignment(ALIGNMENT_EVIL);
    pAI->SetAlignment(ALIGNMENT_GOOD);
    m_Engine.PlaceObject(pOther->m_hObject, Vector{kX, 40.0f, 310.0f});
    Run(1);
    pAI->ResetPerception();
    pAI->LookForTargets();
    EXPECT_EQ(pAI->m_hTarget.m_hTarget, 0u) << "within 2 s of its alignment change";
    Run(static_cast<int>(2.1f / 0.05f));
    pAI->ResetPerception();
    pAI->LookForTargets();
    EXPECT_EQ(pAI->m_hTarget.m_hTarget, pOther->m_hObject);
    // An AI that cannot be attacked is passed over.
    pAI->SetTarget(0, 0);
    pOther->m_bCanBeAttacked = 0;
    pAI->LookForTargets();
    EXPECT_EQ(pAI->m_hTarget.m_hTarget, 0u);
}

TEST_F(AIPerceptionTest, GunSightNeedsTheGunInHand)
{
    TestAI* pAI = Setup("");
    ASSERT_NE(pAI, nullptr);
    CPlayer* pPlayer = Player();
    ASSERT_NE(pPlayer, nullptr);
    m_Engine.PlaceObject(pPlayer->m_hObject, Vector{kX, 40.0f, -200.0f});
    m_Engine.SetOrientation(pPlayer->m_hObject, Rotation{});
    const Vector vBack{0.0f, 0.0f, -1.0f};
    pAI->m_Motion.SetDirection(&vBack);
    for (uint8_t nItem : {uint8_t{0}, uint8_t{5}}) {
        pPlayer->m_nHeldItem = nItem;
        EXPECT_EQ(pAI->GunSightCheck(pPlayer->m_hObject), TARGETVIS_NONE) << int{nItem};
    }
    pPlayer->m_nHeldItem = 4;
    EXPECT_EQ(pAI->GunSightCheck(pPlayer->m_hObject), TARGETVIS_FULL);
    pAI->m_fGunSightRange = 100.0f;
    EXPECT_EQ(pAI->GunSightCheck(pPlayer->m_hObject), TARGETVIS_NONE);
}

TEST_F(AIPerceptionTest, TalentLookTakesMovedInstancesNearestFirst)
{
    TestAI* pAI = Setup("");
    ASSERT_NE(pAI, nullptr);
    std::vector<ObjHandle> talents;
    for (float z : {500.0f, 200.0f, 350.0f, 250.0f}) {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_vPos = Vector{kX, 60.0f, z};
        BaseClass* p = m_Engine.SpawnObject(m_Engine.FindClass("CSpellInst"), &rec);
        ASSERT_NE(p, nullptr);
        m_Engine.SetExtents(p->m_hObject, Vector{4.0f, 4.0f, 4.0f});
        talents.push_back(p->m_hObject);
    }
    // The one at 250 has never moved.
    for (size_t i = 0; i < talents.size(); ++i)
        CSpellInst::FromHandle(talents[i])->m_nLastMoveFrame = i == 3 ? 0 : 5;
    for (const char* sCount : {"10", "0"}) {
        SCOPED_TRACE(sCount);
        const std::string sButes = std::string(kTestAIButes) + "[Search]\nParent = \"Human\"\n" +
                                   "NumObjectsSearch = " + sCount + "\n";
        ASSERT_TRUE(g_AIButes.ParseMemory("AIButes", sButes.data(), sButes.size()));
        pAI->m_sAttributeSet = "Search";
        pAI->m_TalentLookTimer.Start(0.0f);
        EXPECT_EQ(pAI->LookForTalents(), 3);
        std::vector<ObjHandle> seen;
        for (CILinkList::Position pos = pAI->m_IncomingTalents.GetHeadPosition(); pos;)
            seen.push_back(pAI->m_IncomingTalents.GetNext(pos)->m_hTarget);
        EXPECT_EQ(seen, (std::vector<ObjHandle>{talents[1], talents[2], talents[0]}));
        EXPECT_EQ(pAI->LookForTalents(), 3) << "until the timer runs out, the last count";
    }
}

// ---------------------------------------------------------------------------
// Movement tests

TEST_F(AIPerceptionTest, CanMoveToAndSpotFree)
{
    TestAI* pAI = Setup(Box(kX - 200, 0, 195, kX + 200, 500, 205));
    ASSERT_NE(pAI, nullptr);
    const Vector vFrom{kX, 40.0f, 0.0f};
    EXPECT_EQ(pAI->CanMoveTo(vFrom, Vector{kX, 40.0f, 100.0f}, 1, 0), 1);
    EXPECT_EQ(pAI->CanMoveTo(vFrom, Vector{kX, 40.0f, 300.0f}, 1, 0), 0) << "wall";
    EXPECT_EQ(pAI->CanMoveTo(vFrom, vFrom, 1, 0), 1) << "zero length";

    // A warning object on blocks, off does not; the ignored object passes.
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    rec.m_vPos = Vector{kX, 40.0f, 100.0f};
    auto* pWarning =
        static_cast<CWarningObject*>(static_cast<CQelBase*>(m_Engine.SpawnObjectWithProps(
            m_Engine.FindClass("CWarningObject"), &rec, "Dims 20 40 20")));
    ASSERT_NE(pWarning, nullptr);
    m_Engine.SetExtents(pWarning->m_hObject, Vector{20.0f, 40.0f, 20.0f});
    pWarning->m_bActive = 1;
    EXPECT_EQ(pAI->CanMoveTo(vFrom, Vector{kX, 40.0f, 150.0f}, 1, 0), 0);
    EXPECT_EQ(pAI->CanMoveTo(vFrom, Vector{kX, 40.0f, 150.0f}, 1, pWarning->m_hObject), 1);
    pWarning->m_bActive = 0;
    EXPECT_EQ(pAI->CanMoveTo(vFrom, Vector{kX, 40.0f, 150.0f}, 1, 0), 1);

    // The floor ends at x = 3000: a drop deeper than the default (the half
    // height) unless STRICTPATH.
    const Vector vNearEdge{2950.0f, 40.0f, 0.0f};
    const Vector vEdge{3050.0f, 40.0f, 0.0f};
    EXPECT_EQ(pAI->CanMoveTo(vNearEdge, Vector{2900.0f, 40.0f, 0.0f}, 1, 0), 1);
    EXPECT_EQ(pAI->CanMoveTo(vNearEdge, vEdge, 1, 0), 0);
    EXPECT_EQ(pAI->CanMoveTo(vNearEdge, vEdge, 0, 0), 1);
    pAI->m_bStrictPath = 1;
    EXPECT_EQ(pAI->CanMoveTo(vNearEdge, vEdge, 1, 0), 1);
    pAI->m_bStrictPath = 0;

    // A death world model below the end point counts as a drop.
    CObjectCreateRecord deathRec;
    ClearCreateRecord(&deathRec);
    deathRec.m_vPos = Vector{2990.0f, 2.0f, -500.0f};
    deathRec.m_dwFlags = OBJFLAG_SOLID;
    BaseClass* pDeath = m_Engine.SpawnObject(m_Engine.FindClass("CDeathWorldModel"), &deathRec);
    ASSERT_NE(pDeath, nullptr);
    m_Engine.SetExtents(pDeath->m_hObject, Vector{100.0f, 2.0f, 100.0f});
    const Vector vDeathFrom{2850.0f, 40.0f, -500.0f};
    EXPECT_EQ(pAI->CanMoveTo(vDeathFrom, Vector{2900.0f, 40.0f, -500.0f}, 1, 0), 0);
    EXPECT_EQ(pAI->CanMoveTo(vDeathFrom, Vector{2900.0f, 40.0f, -500.0f}, 0, 0), 1);

    // IsSpotFree: a solid box holding the point (bounds included), a
    // non-solid one, the ignored one.
    const ObjHandle hFigure = Figure("Solid", -300.0f);
    const Vector vExt{10.0f, 10.0f, 10.0f};
    EXPECT_EQ(pAI->IsSpotFree(0, Vector{kX, 40.0f, -300.0f}, vExt), 0);
    EXPECT_EQ(pAI->IsSpotFree(0, Vector{kX + 16.0f, 40.0f, -300.0f}, vExt), 0);
    EXPECT_EQ(pAI->IsSpotFree(hFigure, Vector{kX, 40.0f, -300.0f}, vExt), 1);
    EXPECT_EQ(pAI->IsSpotFree(0, Vector{kX, 40.0f, -500.0f}, vExt), 1);
    m_Engine.SetObjFlags(hFigure, m_Engine.GetObjFlags(hFigure) & ~OBJFLAG_SOLID);
    EXPECT_EQ(pAI->IsSpotFree(0, Vector{kX, 40.0f, -300.0f}, vExt), 1);
}

}  // namespace
}  // namespace aitest
