// AI spawners: the spawn step, switching, destruction and the stored form.
#include "AI/AISpawner.h"
#include "AI/tests/AITestWorld.h"

#include "Framework/ObjectMsgs.h"
#include "Framework/TriggerMsgs.h"
#include "Module/EngineInterface.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace aitest {
namespace {

class AISpawnerTest : public AIWorldTest {
protected:
    void SetUp() override
    {
        AIWorldTest::SetUp();
        RegisterTestClasses({&CLASS_RECORD(_CAISpawner), &CLASS_RECORD(CAISpawner),
                             &CLASS_RECORD(CAIWorldModelSpawner)});
    }
    // The player at READY; the spawner near its start point.
    bool World()
    {
        CPlayer* pPlayer = ReadyAt(1);
        return pPlayer && (m_Engine.GetObjFlags(pPlayer->m_hObject) & OBJFLAG_OBJECTSOLID);
    }
    ObjHandle Point(const char* sName, Vector vPos)
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        CopyRecordText(rec.m_sName, sName);
        rec.m_vPos = vPos;
        BaseClass* p = m_Engine.SpawnObject(m_Engine.FindClass("CIdleObject"), &rec);
        return p ? p->m_hObject : 0;
    }
    // Three points 600 units apart around the start point.
    void ThreePoints()
    {
        Point("SP0", Vector{-600.0f, 40.0f, 0.0f});
        Point("SP1", Vector{0.0f, 40.0f, 600.0f});
        Point("SP2", Vector{600.0f, 40.0f, 0.0f});
    }
    _CAISpawner* Spawner(const std::string& sProps, const char* sClass = "_CAISpawner",
                         const char* sName = "Spawner1")
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        CopyRecordText(rec.m_sName, sName);
        rec.m_vPos = Vector{0.0f, 40.0f, 0.0f};
        // The first of two equal names counts: the test's words go first.
        const std::string sAll = sProps + ";BaseSpawnName SP;AIList CTestAI;ActiveRadius 2000";
        BaseClass* p =
            m_Engine.SpawnObjectWithProps(m_Engine.FindClass(sClass), &rec, sAll.c_str());
        return p ? static_cast<_CAISpawner*>(static_cast<CQelBase*>(p)) : nullptr;
    }
    static int Live(const _CAISpawner* p) { return p->m_Spawned.GetCount(); }
    static int LiveAIs() { return static_cast<int>(s_AIList.GetCount()); }
};

TEST_F(AISpawnerTest, SpawnsOnePerStepUpToMaxAIs)
{
    ASSERT_TRUE(World());
    ThreePoints();
    _CAISpawner* p = Spawner("MaxAIs 2");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_nMaxAIs, 2);
    EXPECT_FLOAT_EQ(p->m_fActiveRadiusSq, 2000.0f * 2000.0f);
    p->m_bOn = 0;
    Run(3);
    EXPECT_EQ(p->m_SpawnPoints.GetCount(), 3);
    p->SpawnAI();
    EXPECT_EQ(Live(p), 1) << "one character per call";
    p->m_bOn = 1;
    Run(30);
    EXPECT_EQ(Live(p), 2);
    EXPECT_EQ(LiveAIs(), 2);

    // One removed: the next step spawns again.
    m_Engine.DeleteObject(p->m_Spawned.GetAt(p->m_Spawned.GetHeadPosition())->m_hTarget);
    p->m_bOn = 0;
    Run(2);
    EXPECT_EQ(LiveAIs(), 1);
    EXPECT_EQ(Live(p), 1);
    p->m_bOn = 1;
    Run(30);
    EXPECT_EQ(Live(p), 2);
}

// A level's "ActiveRadius" that is no length (below 0, beyond the longest
// length) is the default 300.
TEST_F(AISpawnerTest, AnActiveRadiusThatIsNoLengthIsTheDefault)
{
    ASSERT_TRUE(World());
    for (const char* sRadius : {"-5", "2.0e6", "3.0e38"}) {
        const std::string sName = std::string("Spawner_") + sRadius;
        _CAISpawner* p =
            Spawner(std::string("ActiveRadius ") + sRadius, "_CAISpawner", sName.c_str());
        ASSERT_NE(p, nullptr) << sRadius;
        EXPECT_EQ(p->m_fActiveRadiusSq, 300.0f * 300.0f) << sRadius;
    }
    _CAISpawner* p = Spawner("ActiveRadius 500", "_CAISpawner", "Spawner_500");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_fActiveRadiusSq, 500.0f * 500.0f);
}

TEST_F(AISpawnerTest, AllRemovedSpawnsAtOnceWhateverTheDelay)
{
    ASSERT_TRUE(World());
    ThreePoints();
    _CAISpawner* p = Spawner("MaxAIs 3;SpawnDelay 5");
    ASSERT_NE(p, nullptr);
    Run(30);
    ASSERT_EQ(Live(p), 1) << "the delay holds the second";
    m_Engine.DeleteObject(p->m_Spawned.GetAt(p->m_Spawned.GetHeadPosition())->m_hTarget);
    Run(15);
    EXPECT_EQ(Live(p), 1) << "spawned again without waiting";
}

TEST_F(AISpawnerTest, SituationsThatSpawnNothing)
{
    struct Case {
        const char* sName;
        const char* sProps;
    };
    const Case cases[] = {
        {"EmptyList", "AIList \"\""},           {"UnknownClass", "AIList CNoSuchClass"},
        {"NoPlayerNear", "ActiveRadius 10"},    {"OffFromTheStart", "StartOn 0"},
        {"BlockedPoint", "BaseSpawnName Lone"},
    };
    ASSERT_TRUE(World());
    ThreePoints();
    Point("Lone0", Vector{400.0f, 40.0f, 400.0f});
    ASSERT_NE(Spawn("", Vector{500.0f, 40.0f, 500.0f}), nullptr);
    std::vector<_CAISpawner*> spawners;
    for (const Case& c : cases) {
        spawners.push_back(Spawner(c.sProps, "_CAISpawner", c.sName));
        ASSERT_NE(spawners.back(), nullptr);
    }
    Run(20);
    for (size_t i = 0; i < spawners.size(); ++i) {
        SCOPED_TRACE(cases[i].sName);
        EXPECT_EQ(Live(spawners[i]), 0);
    }
    EXPECT_EQ(LiveAIs(), 1);
}

TEST_F(AISpawnerTest, OnAndOffAreWholeTextsInAnyCase)
{
    ASSERT_TRUE(World());
    _CAISpawner* p = Spawner("");
    ASSERT_NE(p, nullptr);
    const std::pair<const char*, int> steps[] = {{"off", 0}, {"ON 1", 0}, {"On", 1}, {"OFF 1", 1},
                                                 {"OFF", 0}, {"xon", 0},  {"ON", 1}};
    for (const auto& [sText, bOn] : steps) {
        SCOPED_TRACE(sText);
        SendTriggerText(nullptr, p->m_hObject, sText);
        EXPECT_EQ(p->m_bOn, bOn);
    }
}

TEST_F(AISpawnerTest, SpawnPointCollection)
{
    ASSERT_TRUE(World());
    Point("Gap0", Vector{-600.0f, 40.0f, 0.0f});
    Point("Gap2", Vector{600.0f, 40.0f, 0.0f});
    _CAISpawner* pGap = Spawner("BaseSpawnName Gap", "_CAISpawner", "S1");
    Point("Dup0", Vector{-600.0f, 40.0f, 600.0f});
    Point("Dup1", Vector{0.0f, 40.0f, 600.0f});
    Point("Dup1", Vector{600.0f, 40.0f, 600.0f});
    _CAISpawner* pDup = Spawner("BaseSpawnName Dup", "_CAISpawner", "S2");
    ASSERT_TRUE(pGap && pDup);
    Run(3);
    EXPECT_EQ(pGap->m_SpawnPoints.GetCount(), 1) << "the first gap ends the list";
    EXPECT_EQ(pDup->m_SpawnPoints.GetCount(), 1);
    const auto& texts = m_pClient->m_ConsoleTexts;
    EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                           [](const std::string& s) {
                               return s.find("Error, duplicate named psi targets in level !!!!, "
                                             "(Dup1)") != std::string::npos;
                           }),
              texts.end());
}

TEST_F(AISpawnerTest, AGoneSpawnPointIsSkipped)
{
    ASSERT_TRUE(World());
    const ObjHandle hGone = Point("SP0", Vector{-600.0f, 40.0f, 0.0f});
    Point("SP1", Vector{600.0f, 40.0f, 0.0f});
    _CAISpawner* p = Spawner("MaxAIs 3;SpawnDelay 0");
    ASSERT_NE(p, nullptr);
    p->m_bOn = 0;
    Run(3);
    ASSERT_EQ(p->m_SpawnPoints.GetCount(), 2);
    m_Engine.DeleteObject(hGone);
    Run(2);
    p->m_bOn = 1;
    Run(30);
    ASSERT_EQ(Live(p), 1) << "only the point left, and then it is blocked";
    const Vector v = PositionOf(p->m_Spawned.GetAt(p->m_Spawned.GetHeadPosition())->m_hTarget);
    EXPECT_NEAR(v.x, 600.0f, 1.0f);
}

TEST_F(AISpawnerTest, TheDeathResponseStaysOneProperty)
{
    ASSERT_TRUE(World());
    ThreePoints();
    _CAISpawner* p = Spawner("AIDeathResponse \"MSG Bell RING;MSG Bell TWICE\"");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p->SpawnText("CTestAI")),
              "CTestAI ;DestructTrigger player;DestructMessage \"MSG Bell RING;MSG Bell "
              "TWICE\";Destructible 1");
    Run(3);
    ASSERT_GE(Live(p), 1);
    CAIBase* pAI =
        CAIBase::FromHandle(p->m_Spawned.GetAt(p->m_Spawned.GetHeadPosition())->m_hTarget);
    ASSERT_NE(pAI, nullptr);
    EXPECT_EQ(std::string(pAI->m_Damage.m_sDestructMessage), "MSG Bell RING;MSG Bell TWICE");
    EXPECT_EQ(std::string(pAI->m_Damage.m_sDestructTrigger), "player");
    EXPECT_TRUE(pAI->m_Damage.IsDestructible());
}

TEST_F(AISpawnerTest, AResponseThatWouldBreakTheTextIsRefused)
{
    ASSERT_TRUE(World());
    const std::string sLong(1000, 'x');
    const std::string responses[] = {"say \\\"hi\\\"", sLong};
    for (const std::string& sResponse : responses) {
        m_Engine.ClearConsoleLines();
        _CAISpawner* p = Spawner("AIDeathResponse \"" + sResponse + "\"");
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->m_sAIDeathResponse.IsEmpty()) << p->m_sAIDeathResponse;
        EXPECT_TRUE(m_Engine.ConsoleHas("AI spawner Spawner1: AIDeathResponse refused"));
    }
}

TEST_F(AISpawnerTest, KilledRunsTheDeathResponseAndLeavesTheCharacters)
{
    ASSERT_TRUE(World());
    ThreePoints();
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    CopyRecordText(rec.m_sName, "Counter");
    BaseClass* pCounter = m_Engine.SpawnObject(m_Engine.FindClass("CIdleObject"), &rec);
    ASSERT_NE(pCounter, nullptr);
    _CAISpawner* p = Spawner("DeathResponse \"MSG Counter GONE\";HitPoints 5");
    ASSERT_NE(p, nullptr);
    const ObjHandle hSpawner = p->m_hObject;
    Run(3);
    ASSERT_GE(Live(p), 1);
    const int nLive = LiveAIs();
    EXPECT_FLOAT_EQ(p->m_Damage.GetHealth(), 5.0f);
    Received().clear();
    // Damage beyond its hit points: the aggregate reports the death.
    const MessageHandle hMsg = m_Engine.BeginObjectMessage(0, hSpawner, OBJMSG_ALTERHEALTH);
    ASSERT_NE(hMsg, 0u);
    m_Engine.WriteFloat(hMsg, -10.0f);
    m_Engine.FinishMessage(hMsg);
    Run(2);
    EXPECT_EQ(m_Engine.ObjectOf(hSpawner), nullptr);
    int nGone = 0;
    for (const auto& r : Received())
        nGone += r.nId == OBJMSG_TRIGGER && r.hTarget == pCounter->m_hObject;
    EXPECT_EQ(nGone, 1);
    EXPECT_EQ(LiveAIs(), nLive) << "the characters stay";
}

TEST_F(AISpawnerTest, ModelAndBrushSpawners)
{
    ASSERT_TRUE(World());
    _CAISpawner* pModel =
        Spawner("Model models\\test\\grunt.abc;Skin skins\\test\\g.dtx", "CAISpawner", "M1");
    ASSERT_NE(pModel, nullptr);
    Run(2);
    EXPECT_EQ(g_pEngine->Utility()->GetObjectType(pModel->m_hObject), OBJTYPE_MODEL);
    EXPECT_EQ(m_Engine.GetObjFlags(pModel->m_hObject) & 0x6001u, 0x6001u);
    EXPECT_EQ(std::string(static_cast<CAISpawner*>(pModel)->m_sModel), "models\\test\\grunt.abc");
    Vector vExt{};
    m_Engine.GetExtents(pModel->m_hObject, &vExt);
    EXPECT_FLOAT_EQ(vExt.x, 16.0f) << "the playing animation's box";
    EXPECT_FLOAT_EQ(vExt.y, 40.0f);

    _CAISpawner* pBrush = Spawner("", "CAIWorldModelSpawner", "Brush1");
    ASSERT_NE(pBrush, nullptr);
    EXPECT_EQ(g_pEngine->Utility()->GetObjectType(pBrush->m_hObject), OBJTYPE_WORLDMODEL);
    EXPECT_EQ(m_Engine.GetObjFlags(pBrush->m_hObject) & 0x6001u, 0x6001u);

    _CAISpawner* pPlain = Spawner("", "_CAISpawner", "P1");
    ASSERT_NE(pPlain, nullptr);
    EXPECT_EQ(g_pEngine->Utility()->GetObjectType(pPlain->m_hObject), OBJTYPE_PLAIN);
    EXPECT_EQ(m_Engine.GetObjFlags(pPlain->m_hObject), 0u);
}

TEST_F(AISpawnerTest, StoredFormKeepsTheTimeToTheNextSpawnAndTheLinks)
{
    ASSERT_TRUE(World());
    ThreePoints();
    _CAISpawner* p = Spawner("MaxAIs 3;SpawnDelay 4;AISpawnCmd \"MSG Counter SPAWNED\"");
    ASSERT_NE(p, nullptr);
    Run(10);
    ASSERT_EQ(Live(p), 1);
    const float fToNext = p->m_fNextSpawnTime - m_Engine.GetGameTime();
    MessageHandle h = 0;
    m_Engine.Utility()->NewMessage(&h, 4096);
    ASSERT_TRUE(p->Save(h));
    Run(7);
    _CAISpawner* pCopy = Spawner("", "_CAISpawner", "Copy");
    ASSERT_NE(pCopy, nullptr);
    m_Engine.ResetReadPos(h);
    ASSERT_TRUE(pCopy->Load(h));
    m_Engine.ReleaseMessage(h);
    EXPECT_NEAR(pCopy->m_fNextSpawnTime - m_Engine.GetGameTime(), fToNext, 1e-4f);
    EXPECT_EQ(Live(pCopy), 1);
    EXPECT_EQ(pCopy->m_Spawned.GetAt(pCopy->m_Spawned.GetHeadPosition())->m_hTarget,
              p->m_Spawned.GetAt(p->m_Spawned.GetHeadPosition())->m_hTarget);
    EXPECT_EQ(pCopy->m_SpawnPoints.GetCount(), 3);
    EXPECT_EQ(pCopy->m_AIClasses.GetCount(), 1);
    EXPECT_EQ(pCopy->m_nMaxAIs, 3);
    EXPECT_EQ(std::string(pCopy->m_sAISpawnCmd), "MSG Counter SPAWNED");

    // Counts beyond the bytes left are refused.
    m_Engine.Utility()->NewMessage(&h, 64);
    m_Engine.WriteDWord(h, 0);
    m_Engine.WriteString(h, "SP");
    m_Engine.WriteString(h, "CTestAI");
    m_Engine.WriteDWord(h, 0x7FFFFFFF);
    m_Engine.ResetReadPos(h);
    EXPECT_FALSE(pCopy->Load(h));
    m_Engine.ReleaseMessage(h);
}

}  // namespace
}  // namespace aitest
