// The Krebspawn: his properties, the idle absorbing, the tile stages and
// combinations with their "DROPTILE" texts, the revenge and the teleport
// between points, his summons, the death cinematic of his point and his
// stored form.
#include "Characters/tests/TeleportingBossTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace chartest {
namespace {

class Krebspawn : public TeleportingBossWorld {
protected:
    // The Krebspawn at the first of four teleport points (logging objects,
    // as are the floor manager and the four cinematics) -> him.
    CAIKrebspawn* Spawn(bool bFloorMgr = true)
    {
        const Vector vPlayer = Pos(Player()->m_hObject);
        for (int i = 0; i < 4; ++i) {
            const std::string sPoint = "Teleport" + std::to_string(i);
            const std::string sDeath = "Death" + std::to_string(i);
            m_hPoints[i] =
                Place(kTargetClass, sPoint.c_str(),
                      VecAdd(vPlayer, {-300.0f + 200.0f * static_cast<float>(i), 0.0f, 500.0f}));
            m_hDeaths[i] = Place(kTargetClass, sDeath.c_str());
        }
        m_hFloorMgr = bFloorMgr ? Place(kTargetClass, "floormgr2") : 0;
        CAIKrebspawn* p =
            SpawnBoss<CAIKrebspawn>("CAIKrebspawn", "Kreb1", Pos(m_hPoints[0]), 1000.0f);
        if (p) {
            p->SetTarget(Player()->m_hObject, 0);
            p->m_nTargetVisibility = TARGETVIS_FULL;
        }
        return p;
    }
    static CAIKrebspawnBrain* Brain(CAIBase* p)
    {
        return dynamic_cast<CAIKrebspawnBrain*>(p->m_pBrain);
    }

    ObjHandle m_hPoints[4]{};
    ObjHandle m_hDeaths[4]{};
    ObjHandle m_hFloorMgr = 0;
};

TEST_F(Krebspawn, PropertiesFirstUpdateAndTheIdleAbsorbing)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    EXPECT_EQ(CLASS_RECORD(CAIKrebspawn).m_nProperties, 3);
    CAIKrebspawn* p = Spawn();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_nCharacterId, kKrebspawnCharacterId);
    EXPECT_EQ(std::string(p->m_sAttributeSet), "Krebspawn");
    EXPECT_EQ(p->m_bCanFeelPain, 0);
    EXPECT_EQ(p->m_nAlignment, ALIGNMENT_EVIL);
    EXPECT_EQ(m_Engine.GetRenderFlags(p->m_hObject) & RENDERFLAG_BIT0, 0u);
    CAIKrebspawnBrain* pBrain = Brain(p);
    ASSERT_NE(pBrain, nullptr);
    EXPECT_EQ(pBrain->m_TeleportPoints.size(), 4u);
    EXPECT_EQ(pBrain->m_hFloorMgr, m_hFloorMgr);
    // The default list: "CAIDevilA" two chances in six.
    ASSERT_EQ(pBrain->m_SummonClasses.size(), 6u);
    EXPECT_EQ(std::count(pBrain->m_SummonClasses.begin(), pBrain->m_SummonClasses.end(),
                         CString("CAIDevilA")),
              2);
    EXPECT_FLOAT_EQ(Hit(Player()->m_hObject, p, -100.0f), 0.0f);
    EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), 1000.0f);
    EXPECT_FLOAT_EQ(Hit(Player()->m_hObject, p, -100.0f, OBJMSG_CONTINUOUSDAMAGE), 0.0f);
    // The start text begins the fight.
    Tell(p, "starttiledrop");
    EXPECT_EQ(pBrain->m_nState, KSS_FIGHT);
    EXPECT_TRUE(BrainDeclaresItsStates<CAIKrebspawnBrain>());
}

TEST_F(Krebspawn, TileStagesOneStepPerBlow)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIKrebspawn* p = Spawn();
    ASSERT_NE(p, nullptr);
    CAIKrebspawnBrain* pBrain = Brain(p);
    struct Case {
        int32_t nFrom;
        float fHealth;
        int32_t nTo;
    } cases[] = {{1, 700.0f, 1}, {1, 650.0f, 2}, {2, 400.0f, 2}, {2, 320.0f, 3},
                 {1, 200.0f, 2}, {1, 0.0f, 2},   {3, 0.0f, 3}};
    for (const Case& c : cases) {
        pBrain->m_nTileStage = c.nFrom;
        pBrain->UpdateTileStage(c.fHealth, 1000.0f);
        EXPECT_EQ(pBrain->m_nTileStage, c.nTo) << c.nFrom << " at " << c.fHealth;
    }
}

TEST_F(Krebspawn, TileCombinationsFirstUniformThenNeverTheSame)
{
    const std::vector<std::vector<int32_t>> tables = {
        {1, 2, 3, 4}, {12, 13, 14, 23, 24, 34}, {123, 124, 134, 234}};
    for (int32_t nStage = 1; nStage <= 3; ++nStage) {
        const std::vector<int32_t>& table = tables[static_cast<size_t>(nStage - 1)];
        std::map<int32_t, int> first;
        constexpr int kDraws = 6000;
        for (int i = 0; i < kDraws; ++i)
            ++first[ChooseTiles(0, nStage)];
        EXPECT_EQ(first.size(), table.size()) << nStage;
        for (int32_t n : table) {
            const double fShare = static_cast<double>(first[n]) / kDraws;
            EXPECT_NEAR(fShare, 1.0 / static_cast<double>(table.size()), 0.03) << n;
        }
        for (int32_t nCurrent : table)
            for (int i = 0; i < 200; ++i) {
                const int32_t nNext = ChooseTiles(nCurrent, nStage);
                EXPECT_NE(nNext, nCurrent);
                EXPECT_NE(std::find(table.begin(), table.end(), nNext), table.end());
            }
    }
}

TEST_F(Krebspawn, DropTilesCastsAndTellsTheManager)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIKrebspawn* p = Spawn();
    ASSERT_NE(p, nullptr);
    SendDropTiles(p, m_hFloorMgr, 124);
    EXPECT_EQ(TextsTo(m_hFloorMgr),
              (std::vector<std::string>{"DROPTILE 3", "DROPTILE 1", "DROPTILE 0"}));
    Received().clear();
    CAIKrebspawnBrain* pBrain = Brain(p);
    pBrain->BeginMoodAggressive();
    pBrain->m_nTileStage = 3;
    EXPECT_EQ(pBrain->DropTiles(), 1);
    EXPECT_EQ(pBrain->m_nState, KSS_TILECAST);
    EXPECT_EQ(TextsTo(m_hFloorMgr).size(), 3u);
    // Without a manager the drop still casts and waits.
    pBrain->m_hFloorMgr = 0;
    Received().clear();
    EXPECT_EQ(pBrain->DropTiles(), 1);
    EXPECT_EQ(pBrain->m_nState, KSS_TILECAST);
    EXPECT_TRUE(Received().empty());
}

TEST_F(Krebspawn, AHitStartsTheRevengeAndATeleportElsewhere)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIKrebspawn* p = Spawn();
    ASSERT_NE(p, nullptr);
    CAIKrebspawnBrain* pBrain = Brain(p);
    Tell(p, "StartTileDrop");
    EXPECT_FLOAT_EQ(Hit(Player()->m_hObject, p, -50.0f), -50.0f);
    EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), 950.0f);
    EXPECT_EQ(pBrain->m_nState, KSS_REVENGE);
    Run(1);
    EXPECT_TRUE(p->GetDamage().IsInvulnerable());
    // The teleports never land on the point left.
    for (int i = 0; i < 40; ++i) {
        const int32_t nFrom = pBrain->m_nTeleport;
        pBrain->m_nState = KSS_TELEPORTOUT;
        pBrain->m_StateTimer.Start(0.0f);
        pBrain->UpdateTeleportOut();
        EXPECT_NE(pBrain->m_nTeleport, nFrom);
        EXPECT_FLOAT_EQ(HorizontalGap(Pos(p->m_hObject),
                                      Pos(m_hPoints[static_cast<size_t>(pBrain->m_nTeleport)])),
                        0.0f);
        EXPECT_FALSE(p->GetDamage().IsInvulnerable());
        EXPECT_EQ(p->m_bInvulnerable, 0);
    }
}

// A teleport whose animation the model lacks: he drops tiles where he
// stands, open to blows again, and the blows bring his death.
TEST_F(Krebspawn, ATeleportThatCannotStartLeavesHimHurtable)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIKrebspawn* p = Spawn();
    ASSERT_NE(p, nullptr);
    CAIKrebspawnBrain* pBrain = Brain(p);
    p->m_sAttributeSet = "KrebspawnNoTeleport";
    Tell(p, "StartTileDrop");
    Hit(Player()->m_hObject, p, -50.0f);
    ASSERT_EQ(pBrain->m_nState, KSS_REVENGE);
    p->EndNextTask();
    pBrain->m_Task = CAITaskRef{};
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nState, KSS_TILECAST) << "tiles where he stands";
    EXPECT_FALSE(p->GetDamage().IsInvulnerable());
    EXPECT_EQ(p->m_bInvulnerable, 0);
    EXPECT_FLOAT_EQ(Hit(Player()->m_hObject, p, -100.0f), -100.0f);
    EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), 850.0f);
    Deliver(Player()->m_hObject, p->m_hObject, OBJMSG_ALTERHEALTH, nullptr, -900.0f);
    Run(1);
    EXPECT_EQ(FirstNamed("Kreb1"), 0u) << "the death task removes him";
}

// A blow his teleport's invulnerability stops does not move the tile stage:
// the next drop is still one tile.
// The teleport waits out its effect's time, in which he cannot be hurt:
// out of range, the time still runs out and he arrives.
TEST_F(Krebspawn, EachFightEndingValueOutOfRangeStillLetsTheFightEnd)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    ExpectTheTeleportOutEnds<CAIKrebspawn, CAIKrebspawnBrain>(
        [&] { return Spawn(); }, KSS_TELEPORTOUT,
        {"KrebspawnTeleportHuge", "KrebspawnTeleportBelow"});
}

TEST_F(Krebspawn, ABlockedBlowLeavesTheTileStage)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIKrebspawn* p = Spawn();
    ASSERT_NE(p, nullptr);
    CAIKrebspawnBrain* pBrain = Brain(p);
    Tell(p, "StartTileDrop");
    for (int32_t nState : {KSS_TELEPORTANIM, KSS_TELEPORTOUT}) {
        pBrain->m_nState = nState;
        p->m_bInvulnerable = 1;
        p->GetDamage().SetInvulnerable(true);
        Hit(Player()->m_hObject, p, -500.0f);
        EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), 1000.0f) << nState;
        EXPECT_EQ(pBrain->m_nTileStage, 1) << nState;
    }
    p->EndNextTask();
    pBrain->DropTiles();
    EXPECT_LT(pBrain->m_nTiles, 10) << "one tile";
}

TEST_F(Krebspawn, SummonsEmptyListsAndBackwardsCounts)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIKrebspawn* p = Spawn();
    ASSERT_NE(p, nullptr);
    CAIKrebspawnBrain* pBrain = Brain(p);
    pBrain->BeginMoodAggressive();
    pBrain->m_SummonClasses = {"CAIDevilA"};
    pBrain->m_nToSummon = 2;
    Run(20);
    EXPECT_EQ(pBrain->m_nToSummon, 0);
    EXPECT_EQ(pBrain->m_Summoned.Count(), 2);
    // An empty list uses the summon up.
    pBrain->m_SummonClasses.clear();
    pBrain->m_nToSummon = 3;
    Run(20);
    EXPECT_EQ(pBrain->m_nToSummon, 0);
    // A maximum below the minimum: the minimum.
    p->m_sAttributeSet = "Backwards";
    EXPECT_EQ(pBrain->DrawSummonCount(), 4);
}

TEST_F(Krebspawn, DeathSendsTheCinematicOfHisPoint)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    for (int32_t k : {2, 5}) {
        CAIKrebspawn* p = Spawn();
        ASSERT_NE(p, nullptr);
        Brain(p)->m_nTeleport = k;
        Received().clear();
        Deliver(Player()->m_hObject, p->m_hObject, OBJMSG_KILLED);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(TextsTo(m_hDeaths[i]),
                      i == k ? std::vector<std::string>{"trigger"} : std::vector<std::string>{})
                << k << " " << i;
        Run(1);
        EXPECT_EQ(FirstNamed("Kreb1"), 0u);
    }
}

TEST_F(Krebspawn, StoredMidFight)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIKrebspawn* p = Spawn();
    ASSERT_NE(p, nullptr);
    CAIKrebspawnBrain* pBrain = Brain(p);
    pBrain->BeginMoodAggressive();
    // One creature summoned before the save.
    const CStringVector classes = pBrain->m_SummonClasses;
    pBrain->m_SummonClasses = {"CAIDevilA"};
    pBrain->m_nToSummon = 1;
    Run(2);
    ASSERT_EQ(pBrain->m_Summoned.Count(), 1);
    pBrain->m_SummonClasses = classes;
    pBrain->m_nTeleport = 2;
    pBrain->m_nTiles = 24;
    pBrain->m_nTileStage = 2;
    pBrain->m_nToSummon = 1;
    pBrain->m_SummonTimer.Start(100.0f);
    SaveAndLoad("kreb");
    CAIKrebspawn* q = Named<CAIKrebspawn>("Kreb1");
    ASSERT_NE(q, nullptr);
    CAIKrebspawnBrain* qBrain = Brain(q);
    ASSERT_NE(qBrain, nullptr);
    EXPECT_EQ(qBrain->m_nState, KSS_FIGHT);
    EXPECT_EQ(qBrain->m_nTeleport, 2);
    EXPECT_EQ(qBrain->m_nTiles, 24);
    EXPECT_EQ(qBrain->m_nTileStage, 2);
    EXPECT_EQ(qBrain->m_nToSummon, 1);
    EXPECT_EQ(qBrain->m_SummonClasses.size(), 6u);
    EXPECT_EQ(qBrain->m_TeleportPoints.size(), 4u);
    EXPECT_EQ(qBrain->m_hFloorMgr, FirstNamed("floormgr2"));
    EXPECT_EQ(qBrain->m_bFirstUpdate, 0);
    // The restored list holds the restored creature, and his death kills it.
    EXPECT_EQ(qBrain->m_Summoned.m_hOwner, q->m_hObject);
    ASSERT_EQ(qBrain->m_Summoned.Count(), 1);
    EXPECT_EQ(CountOf("CAIDevilA"), 1u);
    // Past the damage grace of his first updates after the restore.
    Run(3);
    Deliver(Player()->m_hObject, q->m_hObject, OBJMSG_KILLED);
    Run(Frames(3.0f));
    EXPECT_EQ(CountOf("CAIDevilA"), 0u);
}

TEST_F(Krebspawn, TheRecordsFieldByField)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIKrebspawn* p = Spawn();
    ASSERT_NE(p, nullptr);
    CAIKrebspawnBrain* pBrain = Brain(p);
    pBrain->BeginMoodAggressive();
    pBrain->m_SummonTimer.Start(4.0f);
    pBrain->m_nToSummon = 2;
    pBrain->m_nTeleport = 2;
    pBrain->m_nTiles = 124;
    pBrain->m_nTileStage = 3;
    // The teleport's animation: the watched task is the next one.
    ASSERT_EQ(pBrain->BeginTeleport(), 1);

    EXPECT_TRUE(CharacterOwnBytes(p).empty()) << "the character saves nothing of its own";

    // The brain, without guards: the first-update byte, the summon and tile
    // timers, the creatures to come, the class list, the points, three
    // words, the floor manager, the summoned list, the task.
    const std::vector<uint8_t> brain = BrainOwnBytes(pBrain);
    ByteReader b(brain);
    EXPECT_EQ(b.U8(), 0u) << "the first update is done";
    ExpectTimer(b, 4.0f);
    ExpectTimer(b, 15.0f);
    EXPECT_EQ(b.U8(), 2u) << "creatures to come";
    ASSERT_EQ(b.U8(), 6u);
    for (const char* sClass :
         {"CAIWingDemonA", "CAIWingDemonB", "CAIWingDemonC", "CAIDevilA", "CAIDevilB", "CAIDevilA"})
        EXPECT_EQ(b.String(), sClass);
    ASSERT_EQ(b.U8(), 4u);
    for (ObjHandle hPoint : m_hPoints)
        EXPECT_EQ(b.U32(), hPoint);
    EXPECT_EQ(b.U16(), 2u) << "the point";
    EXPECT_EQ(b.U16(), 124u) << "the tiles";
    EXPECT_EQ(b.U16(), 3u) << "the stage";
    EXPECT_EQ(b.U32(), m_hFloorMgr);
    ExpectSummonList(b, p->m_hObject, 5);
    ExpectTask(b, true, false);
    ExpectRecordEnd(b, false);
}

}  // namespace
}  // namespace chartest
