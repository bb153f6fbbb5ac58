// Meat pieces and arms on a test meat monster: the fade, hits and the
// invulnerability of the other pieces, death reports, the touch of a
// projectile, a monster that goes away, save and load; the arm's box,
// switching it off and its contact flag.
#include "Characters/meat.h"
#include "Characters/meatarm.h"
#include "Level/tests/AILevelWorld.h"

#include <string>

namespace ailevel_test {
namespace {

class MeatTest : public AILevelWorld {
protected:
    void SetUp() override
    {
        AILevelWorld::SetUp();
        StartWorld();
        m_hMonster = Spawn("TestMeatMonster", "Monster", {0, 0, 0}, "models/monster.abc", "");
        ASSERT_NE(m_hMonster, 0u);
    }
    CAIMeatMonster* Monster() { return CAIMeatMonster::FromHandle(m_hMonster); }

    // A piece on node Meat<n> with index n and the health.
    CMeat* Piece(int32_t n, float fHealth = 50.0f)
    {
        const std::string sName = "Piece" + std::to_string(n);
        const ObjHandle h = Spawn("CMeat", sName.c_str(), {0, 0, 0}, "models/piece.abc", "");
        CMeat* p = CMeat::FromHandle(h);
        if (!p)
            return nullptr;
        m_Engine.RunFrame();  // the first update sets the start health
        const std::string sNode = "Meat" + std::to_string(n == 0 ? 1 : n);
        InModule([&] {
            p->SetMonster(Monster(), sNode.c_str(), n);
            p->SetHealth(fHealth);
        });
        return p;
    }
    CMeatArm* Arm()
    {
        CMeatArm* p = CMeatArm::FromHandle(Spawn("CMeatArm", "Arm", {0, 0, 0}, "", ""));
        if (!p)
            return nullptr;
        InModule([&] {
            p->SetMonster(Monster(), "Arm");
            p->SetAnimations("Box1", "Box2", "Box3", "Box4");
        });
        return p;
    }

    ObjHandle m_hMonster = 0;
};

TEST_F(MeatTest, APieceIsAVisibleModelThatFollowsItsNode)
{
    CMeat* p = Piece(3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(m_Engine.GetObjFlags(p->m_hObject) & 0x410001u, 0x410001u);
    m_Engine.PlaceObject(m_hMonster, Vector{100, 0, 0});
    m_Engine.RunFrames(2);
    Vector vNode{}, vPiece{};
    Rotation r{};
    m_Engine.GetNodePlacement(m_hMonster, "Meat3", &vNode, &r);
    m_Engine.GetPosition(p->m_hObject, &vPiece);
    EXPECT_NEAR(vPiece.x, vNode.x, 0.01f);
    EXPECT_NEAR(vPiece.y, vNode.y, 0.01f);
    EXPECT_NEAR(vPiece.z, vNode.z, 0.01f);
    EXPECT_EQ(s_MeatPieces.GetCount(), 1);
}

TEST_F(MeatTest, AFadeOfTwoSecondsShowsItsAlphaAlongTheWay)
{
    CMeat* p = Piece(2);
    ASSERT_NE(p, nullptr);
    p->m_fAlpha = 0.0f;
    p->m_FadeTimer.Start(2.0f);
    struct Step {
        float fAfter;
        float fAlpha;
    };
    const Step steps[] = {{0.0f, 0.0f}, {1.0f, 0.5f}, {1.0f, 1.0f}, {1.0f, 1.0f}};
    for (const Step& s : steps) {
        RunSeconds(s.fAfter);
        if (s.fAfter > 0.0f)
            m_Engine.RunFrame();  // the piece's update of this moment
        float r, g, b, a;
        m_Engine.GetColor(p->m_hObject, &r, &g, &b, &a);
        EXPECT_NEAR(p->m_fAlpha, s.fAlpha, 0.06f) << "after " << s.fAfter;
        if (s.fAfter > 0.0f) {
            EXPECT_NEAR(a, s.fAlpha, 0.06f);
        }
    }
}

struct HitCase {
    const char* sName;
    const char* sSender;  // "prop", "own", "other"
    int32_t nPiece;
    bool bDead;
    bool bDamaged;
    bool bOthersInvulnerable;
};

const HitCase kHits[] = {
    {"NonTalent", "prop", 2, false, false, false},
    {"OwnMonstersTalent", "own", 2, false, false, false},
    {"AnotherTalentOnPiece2", "other", 2, false, true, true},
    {"AnotherTalentOnPiece0", "other", 0, false, true, false},
    {"AnotherTalentOnADeadPiece", "other", 2, true, true, false},
};

class MeatHits : public MeatTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(MeatHits, FollowTheSenderRules)
{
    const HitCase& c = GetParam();
    CMeat* p0 = c.nPiece == 0 ? Piece(0) : nullptr;
    CMeat* p1 = Piece(1);
    CMeat* pHit = c.nPiece == 0 ? p0 : Piece(2);
    CMeat* p3 = Piece(3);
    if (!p0)
        p0 = Piece(0);
    ASSERT_TRUE(p0 && p1 && pHit && p3);
    if (c.bDead)
        pHit->m_Damage.m_fHealth = 0.0f;
    const float fBefore = pHit->m_Damage.GetHealth();
    const std::string sSender = c.sSender;
    ObjHandle hSender = 0;
    if (sSender == "prop")
        hSender = SpawnProp("Rock", {300, 0, 0}, {5, 5, 5});
    else {
        const ObjHandle hCaster =
            sSender == "own" ? m_hMonster : SpawnActor("Hero", {300, 0, 0})->m_hObject;
        hSender = Cast("AlBolt", hCaster, 0, Vector{0, 0, 0});
    }
    ASSERT_NE(hSender, 0u);
    Hit(hSender, pHit->m_hObject, -10.0f);
    if (c.bDamaged)
        EXPECT_FLOAT_EQ(pHit->m_Damage.GetHealth(), fBefore - 10.0f);
    else
        EXPECT_FLOAT_EQ(pHit->m_Damage.GetHealth(), fBefore);
    for (CMeat* pOther : {p1, p3})
        if (pOther != pHit) {
            EXPECT_EQ(pOther->m_Damage.m_bInvulnerable != 0, c.bOthersInvulnerable);
        }
    if (p0 != pHit) {
        EXPECT_EQ(p0->m_Damage.m_bInvulnerable, 0);
    }
    EXPECT_EQ(pHit->m_Damage.m_bInvulnerable, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, MeatHits, ::testing::ValuesIn(kHits),
                         [](const auto& info) { return std::string(info.param.sName); });

TEST_F(MeatTest, OnlyThePiecesOwnDeathReachesTheMonsterOnce)
{
    CMeat* p = Piece(4, 20.0f);
    ASSERT_NE(p, nullptr);
    const ObjHandle hRock = SpawnProp("Rock", {300, 0, 0}, {5, 5, 5});
    if (const MessageHandle h = m_Engine.BeginObjectMessage(hRock, p->m_hObject, OBJMSG_KILLED)) {
        m_Engine.WriteObject(h, hRock);
        m_Engine.FinishMessage(h);
    }
    EXPECT_TRUE(RecordingMeatMonster::Lost().empty());
    const ObjHandle hBolt =
        Cast("AlBolt", SpawnActor("Hero", {300, 0, 0})->m_hObject, 0, Vector{0, 0, 0});
    Hit(hBolt, p->m_hObject, -50.0f);
    m_Engine.RunFrames(2);
    ASSERT_EQ(RecordingMeatMonster::Lost().size(), 1u);
    EXPECT_EQ(RecordingMeatMonster::Lost()[0], 4);
}

TEST_F(MeatTest, AProjectileInItsEndingStatePassesThrough)
{
    CMeat* p = Piece(2);
    ASSERT_NE(p, nullptr);
    const uint32_t dwFlags = m_Engine.GetObjFlags(p->m_hObject);
    const ObjHandle hBolt =
        Cast("AlBolt", SpawnActor("Hero", {300, 0, 0})->m_hObject, 0, Vector{0, 0, 0});
    ASSERT_NE(hBolt, 0u);
    Inst(hBolt)->m_nState = SPELLSTATE_RESOLUTION;
    InModule([&] { Touch(p->m_hObject, hBolt); });
    EXPECT_EQ(m_Engine.GetObjFlags(p->m_hObject), dwFlags);
    EXPECT_EQ(Inst(hBolt)->m_nState, SPELLSTATE_RESOLUTION);

    // A live projectile touches it; the piece is not left solid.
    const ObjHandle hLive =
        Cast("AlBolt", SpawnActor("Hero2", {300, 0, 0})->m_hObject, 0, Vector{0, 0, 0});
    InModule([&] { Touch(p->m_hObject, hLive); });
    EXPECT_EQ(m_Engine.GetObjFlags(p->m_hObject) & (OBJFLAG_OBJECTSOLID | OBJFLAG_WORLDSOLID), 0u);
}

TEST_F(MeatTest, PiecesAndArmsOutliveTheirMonster)
{
    CMeat* p = Piece(1);
    CMeatArm* pArm = Arm();
    ASSERT_TRUE(p && pArm);
    m_Engine.RunFrames(3);
    m_Engine.DeleteObject(m_hMonster);
    m_Engine.RunFrames(5);
    EXPECT_EQ(p->GetMonster(), nullptr);
    EXPECT_EQ(pArm->GetMonster(), nullptr);
    // A death now has no one to tell.
    const ObjHandle hBolt =
        Cast("AlBolt", SpawnActor("Hero", {300, 0, 0})->m_hObject, 0, Vector{0, 0, 0});
    Hit(hBolt, p->m_hObject, -100.0f);
    m_Engine.RunFrames(2);
    EXPECT_TRUE(RecordingMeatMonster::Lost().empty());
}

TEST_F(MeatTest, ALoadClearsInvulnerabilityAndKeepsADeadPieceHidden)
{
    CMeat* pLive = Piece(1);
    CMeat* pDead = Piece(2);
    ASSERT_TRUE(pLive && pDead);
    pLive->m_FadeTimer.Start(2.0f);
    pLive->m_Damage.m_bInvulnerable = 1;
    pDead->m_Damage.m_fHealth = -5.0f;
    for (CMeat* p : {pLive, pDead}) {
        const std::vector<uint8_t> bytes = SaveBlockOf(p->m_hObject);
        p->m_sNode = "";
        p->m_nPiece = 9;
        p->m_hMonster = 0;
        EXPECT_EQ(LoadBlockInto(p->m_hObject, bytes), 0u);
    }
    EXPECT_EQ(pLive->m_Damage.m_bInvulnerable, 0);
    EXPECT_EQ(pLive->m_sNode, CString("Meat1"));
    EXPECT_EQ(pLive->m_nPiece, 1);
    EXPECT_EQ(pLive->m_hMonster, m_hMonster);
    EXPECT_FLOAT_EQ(pLive->m_FadeTimer.m_fDuration, 2.0f);
    EXPECT_NE(m_Engine.GetObjFlags(pLive->m_hObject), 0u);
    EXPECT_EQ(m_Engine.GetObjFlags(pDead->m_hObject), 0u);
}

TEST_F(MeatTest, AnArmIsSizedByItsFourBoxNodes)
{
    CMeatArm* p = Arm();
    ASSERT_NE(p, nullptr);
    m_Engine.RunFrames(2);
    Vector vDims{};
    m_Engine.GetExtents(p->m_hObject, &vDims);
    // Box nodes at x -100..-40, y 10..50, z -20..20.
    EXPECT_NEAR(vDims.x, 30.0f, 0.01f);
    EXPECT_NEAR(vDims.y, 20.0f, 0.01f);
    EXPECT_NEAR(vDims.z, 20.0f, 0.01f);
    Vector vNode{}, vArm{};
    Rotation r{};
    m_Engine.GetNodePlacement(m_hMonster, "Arm", &vNode, &r);
    m_Engine.GetPosition(p->m_hObject, &vArm);
    EXPECT_NEAR(vArm.x, vNode.x, 0.01f);

    // Switched off, it stays where it is and sleeps.
    InModule([&] { p->DamageOff(); });
    EXPECT_EQ(m_Engine.GetActivityMode(p->m_hObject), ACTIVITY_ASLEEP);
    m_Engine.PlaceObject(m_hMonster, Vector{200, 0, 0});
    m_Engine.RunFrames(5);
    Vector vStill{};
    m_Engine.GetPosition(p->m_hObject, &vStill);
    EXPECT_NEAR(vStill.x, vArm.x, 0.01f);
    InModule([&] { p->DamageOn(); });
    EXPECT_EQ(m_Engine.GetActivityMode(p->m_hObject), ACTIVITY_AWAKE);
    m_Engine.RunFrames(5);
    m_Engine.GetPosition(p->m_hObject, &vStill);
    EXPECT_NEAR(vStill.x, vArm.x + 200.0f, 0.01f);
}

TEST_F(MeatTest, TheArmsContactFlag)
{
    CMeatArm* p = Arm();
    ASSERT_NE(p, nullptr);
    const ObjHandle hHero = SpawnActor("Hero", {300, 0, 0})->m_hObject;
    const ObjHandle hOther = SpawnActor("Other", {-300, 0, 0})->m_hObject;
    Monster()->m_hTarget.Link(m_hMonster, hHero);
    // Another object leaves the flag alone; the target clears it.
    Touch(p->m_hObject, hOther);
    EXPECT_EQ(p->m_bContact, 1);
    Touch(p->m_hObject, hHero);
    EXPECT_EQ(p->m_bContact, 0);
    // The last contact clears it too; a follow with the flag still set
    // forgets the last contact.
    p->m_hLastContact = hOther;
    InModule([&] { p->Follow(); });
    EXPECT_EQ(p->m_bContact, 1);
    EXPECT_EQ(p->m_hLastContact, hOther);
    Touch(p->m_hObject, hOther);
    EXPECT_EQ(p->m_bContact, 0);
    p->m_bContact = 1;
    InModule([&] { p->Follow(); });
    EXPECT_EQ(p->m_hLastContact, 0u);
}

TEST_F(MeatTest, AnArmKeepsItsSetUpThroughSaveAndLoad)
{
    CMeatArm* p = Arm();
    ASSERT_NE(p, nullptr);
    p->m_fBoxInterval = 0.5f;
    m_Engine.RunFrames(2);
    const std::vector<uint8_t> bytes = SaveBlockOf(p->m_hObject);
    p->m_sBoxNodes[2] = "";
    p->m_hMonster = 0;
    p->m_fBoxInterval = 0.0f;
    EXPECT_EQ(LoadBlockInto(p->m_hObject, bytes), 0u);
    EXPECT_EQ(p->m_sBoxNodes[2], CString("Box3"));
    EXPECT_EQ(p->m_hMonster, m_hMonster);
    EXPECT_FLOAT_EQ(p->m_fBoxInterval, 0.5f);
    EXPECT_EQ(p->m_bHasBoxNodes, 1);
}

}  // namespace
}  // namespace ailevel_test
