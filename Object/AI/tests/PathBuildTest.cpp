#include "AI/PathMgr.h"

#include "AI/tests/PathTestWorld.h"
#include "tests/AllocationCounter.h"

#include <limits>
#include <string>
#include <vector>

namespace {

using path_test::AutoPoint;
using path_test::kFloor;
using path_test::Point;
using path_test::Wall;

class PathBuildTest : public path_test::PathWorld {};

enum class Blocker { None, Wall, Actor, Door, Crate };

TEST_F(PathBuildTest, AutoLinks)
{
    struct Case {
        const char* sWhat;
        std::string sPoints;
        Blocker blocker;
        bool bLinked;
    };
    const std::string kPair = AutoPoint("A", 0, 40, 0) + AutoPoint("B", 900, 40, 0);
    const std::string kBoxed = "AutoLinkDims 100 100 100\n";
    const Case cases[] = {
        {"900 apart on level ground", kPair, Blocker::None, true},
        {"1,001 apart", AutoPoint("A", 0, 40, 0) + AutoPoint("B", 1001, 40, 0), Blocker::None,
         false},
        {"128 higher", AutoPoint("A", 0, 40, 0) + AutoPoint("B", 300, 168, 0), Blocker::None, true},
        {"129 higher", AutoPoint("A", 0, 40, 0) + AutoPoint("B", 300, 169, 0), Blocker::None,
         false},
        {"one point without AutoLink", AutoPoint("A", 0, 40, 0) + Point("B", 300, 40, 0),
         Blocker::None, false},
        // B is made first, so A (the newest) has the lower index and its box counts.
        {"the lower index's AutoLinkDims shuts out a box outside it",
         AutoPoint("B", 150, 40, 0) + AutoPoint("A", 0, 40, 0, kBoxed), Blocker::None, false},
        {"a box that reaches into the AutoLinkDims box",
         AutoPoint("B", 110, 40, 0) + AutoPoint("A", 0, 40, 0, kBoxed), Blocker::None, true},
        {"a box that only touches the AutoLinkDims box",
         AutoPoint("B", 116, 40, 0) + AutoPoint("A", 0, 40, 0, kBoxed), Blocker::None, false},
        {"the higher index's AutoLinkDims does not count",
         AutoPoint("A", 0, 40, 0, kBoxed) + AutoPoint("B", 150, 40, 0), Blocker::None, true},
        {"a wall between", kPair, Blocker::Wall, false},
        {"a standing actor between", kPair, Blocker::Actor, true},
        {"a door between", kPair, Blocker::Door, true},
        {"a solid crate between", kPair, Blocker::Crate, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        LoadWorld(kFloor + c.sPoints +
                  (c.blocker == Blocker::Wall ? Wall(440, 0, -200, 460, 300, 200) : ""));
        switch (c.blocker) {
        case Blocker::Actor: SpawnBlocker("CActor", {450, 40, 0}, {24, 40, 24}); break;
        case Blocker::Door:
            EnsureDoorClass();
            SpawnBlocker("CDoor", {450, 64, 0}, {8, 64, 64});
            break;
        case Blocker::Crate: SpawnBlocker("CQelBase", {450, 40, 0}, {32, 32, 32}); break;
        default: break;
        }
        Build();
        ASSERT_EQ(g_PathMgr.GetNodeCount(), 2);
        const uint16_t a = Index("A"), b = Index("B");
        EXPECT_EQ(Edge(a, b) != nullptr, c.bLinked);
        EXPECT_EQ(Edge(b, a) != nullptr, c.bLinked);
        EXPECT_EQ(g_PathMgr.GetEdgeCount(), c.bLinked ? 2u : 0u);
        if (c.bLinked) {
            EXPECT_FLOAT_EQ(Edge(a, b)->m_fCost, g_PathMgr.Distance(a, b));
        }
    }
    // The first case's cost: 900 each way.
    LoadAndBuild(kFloor + kPair);
    ASSERT_NE(Edge(Index("A"), Index("B")), nullptr);
    EXPECT_FLOAT_EQ(Edge(Index("A"), Index("B"))->m_fCost, 900.0f);
    EXPECT_FLOAT_EQ(Edge(Index("B"), Index("A"))->m_fCost, 900.0f);
}

TEST_F(PathBuildTest, AutoLinkLimitsComeFromTheAIAttributes)
{
    const char kButes[] = "[General]\nMaxAutoLinkY = 10.0\nMaxAutoLinkDist = 2000.0\n";
    g_AIButes.ParseMemory("AIButes", kButes, sizeof(kButes) - 1);
    LoadAndBuild(kFloor + AutoPoint("A", 0, 40, 0) + AutoPoint("B", 1500, 40, 0) +
                 AutoPoint("C", -300, 60, 0));
    EXPECT_TRUE(Linked("A", "B"));
    EXPECT_FALSE(Linked("A", "C"));
}

TEST_F(PathBuildTest, ExplicitLinks)
{
    struct Case {
        const char* sWhat;
        std::string sPoints;
        std::vector<std::pair<const char*, const char*>> linked;
        std::vector<std::pair<const char*, const char*>> notLinked;
    };
    const Case cases[] = {
        {"Connection1 resolving: Connection2 not linked",
         Point("A", 0, 40, 0) + Point("B", 300, 40, 0) +
             Point("C", 0, 40, 300, "Connection1 A\nConnection2 B\n"),
         {{"C", "A"}},
         {{"C", "B"}}},
        {"Connection1 naming nothing: Connection2 linked",
         Point("A", 0, 40, 0) + Point("B", 300, 40, 0) +
             Point("C", 0, 40, 300, "Connection1 Nobody\nConnection2 B\nConnection3 A\n"),
         {{"C", "B"}},
         {{"C", "A"}}},
        {"the names match without regard to case",
         Point("Alpha", 0, 40, 0) + Point("C", 0, 40, 300, "Connection1 ALPHA\n"),
         {{"C", "Alpha"}},
         {}},
        {"another point's own connection is linked all the same",
         Point("A", 0, 40, 0, "Connection1 C\n") + Point("B", 300, 40, 0) +
             Point("C", 0, 40, 300, "Connection1 B\n"),
         {{"C", "B"}, {"A", "C"}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        LoadAndBuild(kFloor + c.sPoints);
        for (const auto& [a, b] : c.linked)
            EXPECT_TRUE(Linked(a, b)) << a << "-" << b;
        for (const auto& [a, b] : c.notLinked)
            EXPECT_FALSE(Linked(a, b)) << a << "-" << b;
    }
}

TEST_F(PathBuildTest, ExplicitFactorReplacesTheAutoLinksCost)
{
    LoadAndBuild(kFloor + AutoPoint("A", 0, 40, 0) +
                 AutoPoint("B", 500, 40, 0, "Connection1 A\nCostFactor1 3\n"));
    const uint16_t a = Index("A"), b = Index("B");
    EXPECT_EQ(EdgeCount(a, b), 1);
    EXPECT_EQ(EdgeCount(b, a), 1);
    EXPECT_FLOAT_EQ(Edge(a, b)->m_fCost, 1500.0f);
    EXPECT_FLOAT_EQ(Edge(b, a)->m_fCost, 1500.0f);
    EXPECT_EQ(g_PathMgr.GetEdgeCount(), 2u);
}

TEST_F(PathBuildTest, ConnectionLinksEveryNodeOfTheName)
{
    LoadAndBuild(kFloor + Point("X", 0, 40, 0) + Point("X", 600, 40, 0) +
                 Point("C", 300, 40, 300, "Connection1 X\nCostFactor1 2\n"));
    CPathNodeList xs;
    ASSERT_EQ(g_PathMgr.FindNodesByName("x", &xs), 2);
    const uint16_t c = Index("C");
    for (uint16_t x : xs) {
        ASSERT_NE(Edge(c, x), nullptr);
        ASSERT_NE(Edge(x, c), nullptr);
        EXPECT_FLOAT_EQ(Edge(c, x)->m_fCost, 2.0f * g_PathMgr.Distance(c, x));
    }
}

TEST_F(PathBuildTest, NewestPointGetsIndexZeroAndThePointsLeaveTheWorld)
{
    LoadAndBuild(kFloor + Point("A", 0, 40, 0) + Point("B", 100, 40, 0, "Locked 1\n") +
                 Point("C", 200, 40, 0, "AIKey 1\nTriggerTarget T\nTriggerMessage M\n"));
    ASSERT_TRUE(g_PathMgr.IsBuilt());
    EXPECT_EQ(Index("C"), 0);
    EXPECT_EQ(Index("B"), 1);
    EXPECT_EQ(Index("A"), 2);
    const CPathNode* pB = g_PathMgr.GetNode(1);
    EXPECT_EQ(pB->m_nFlags, PATHFLAG_LOCKED);
    EXPECT_FLOAT_EQ(pB->m_vPos.x, 100.0f);
    EXPECT_FLOAT_EQ(pB->m_vDims.x, 16.0f);
    const CPathNode* pC = g_PathMgr.GetNode(0);
    EXPECT_EQ(pC->m_nFlags, PATHFLAG_AIKEY);
    ASSERT_EQ(g_PathMgr.GetAIKeyCount(), 1);
    EXPECT_STREQ(g_PathMgr.GetAIKey(0)->m_sTriggerMessage, "M");
    EXPECT_STREQ(g_PathMgr.GetAIKey(0)->m_sTriggerTarget, "T");

    EXPECT_EQ(s_PathPoints.m_nCount, 0);
    EXPECT_EQ(FirstNamed("A"), 0u);
    EXPECT_EQ(FirstNamed("C"), 0u);
}

TEST_F(PathBuildTest, SecondWorldStartHasFreshIndices)
{
    LoadAndBuild(kFloor + Point("A", 0, 40, 0) + Point("B", 100, 40, 0));
    ASSERT_EQ(g_PathMgr.GetNodeCount(), 2);
    LoadAndBuild(kFloor + Point("X", 0, 40, 0) + Point("Y", 100, 40, 0) + Point("Z", 0, 40, 90));
    EXPECT_EQ(g_PathMgr.GetNodeCount(), 3);
    EXPECT_EQ(Index("Z"), 0);
    EXPECT_EQ(Index("X"), 2);
    EXPECT_EQ(Index("A"), PATHNODE_NONE);
    EXPECT_EQ(g_PathMgr.GetAIKeyCount(), 0);
}

TEST_F(PathBuildTest, PointsBeyondTheNodeCapGetNoNode)
{
    std::string sWorld = kFloor;
    for (int i = 0; i <= 2000; ++i) {
        const std::string sName = "P" + std::to_string(i);
        sWorld += Point(sName.c_str(), static_cast<float>(i % 50) * 100.0f - 2500.0f, 40,
                        static_cast<float>(i / 50) * 100.0f - 2000.0f);
    }
    LoadWorld(sWorld);
    CPathPoint* pFirst = s_PathPoints.First();
    Build();
    EXPECT_EQ(g_PathMgr.GetNodeCount(), 2000);
    EXPECT_EQ(Index("P2000"), 0);
    EXPECT_EQ(Index("P1"), 1999);
    // The first point made is the 2,001st walked: no node. It left the world
    // all the same.
    EXPECT_EQ(Index("P0"), PATHNODE_NONE);
    EXPECT_EQ(g_PathMgr.GetBuildLosses().m_nPointsDropped, 1u);
    EXPECT_EQ(s_PathPoints.m_nCount, 0);
    (void)pFirst;
    EXPECT_TRUE(m_Engine.ConsoleHas("Path graph: 1 path points beyond the first 2000, 0 edges "
                                    "beyond the first 8000, 0 nodes outside the level bounds"));
}

TEST_F(PathBuildTest, AddNodeReportsAFullGraph)
{
    LoadWorld(kFloor + Point("A", 0, 40, 0) + Point("B", 100, 40, 0) + Point("C", 200, 40, 0));
    CPathMgr mgr(2, 10);
    EXPECT_EQ(mgr.AddNode(s_PathPoints.First()), 0);
    EXPECT_EQ(mgr.AddNode(s_PathPoints.First()->Newer()), 1);
    EXPECT_EQ(mgr.AddNode(s_PathPoints.Last()), PATHNODE_NONE);
    EXPECT_EQ(mgr.AddNode(nullptr), PATHNODE_NONE);
    EXPECT_EQ(mgr.GetNodeCount(), 2);
}

TEST_F(PathBuildTest, NodeOrEdgeThePoolsCannotSupplyIsNotMade)
{
    if (!alloc_count::CanFail())
        GTEST_SKIP() << "allocations cannot be made to fail under AddressSanitizer";
    LoadWorld(kFloor + Point("A", 0, 40, 0) + Point("B", 100, 40, 0, "AIKey 1\n"));
    CPathMgr mgr;  // its pools have no block yet
    CPathPoint* pA = s_PathPoints.First();
    CPathPoint* pB = s_PathPoints.Last();
    {
        AllocationFailure noMemory;
        EXPECT_EQ(mgr.AddNode(pA), PATHNODE_NONE);
        EXPECT_EQ(mgr.AddNode(pB), PATHNODE_NONE);
    }
    EXPECT_EQ(mgr.GetNodeCount(), 0);
    ASSERT_EQ(mgr.AddNode(pA), 0);
    ASSERT_EQ(mgr.AddNode(pB), 1);
    {
        AllocationFailure noMemory;
        EXPECT_EQ(mgr.GetNode(0)->AddEdge(mgr.GetNode(1), 1.0f, false), nullptr);
    }
    EXPECT_EQ(mgr.GetEdgeCount(), 0u);
    EXPECT_NE(mgr.GetNode(0)->AddEdge(mgr.GetNode(1), 1.0f, false), nullptr);
    EXPECT_EQ(mgr.GetEdgeCount(), 1u);
}

TEST_F(PathBuildTest, EdgesBeyondTheEdgeCapAreNotMade)
{
    // 91 auto-link points within reach of each other: 4,095 links, 8,190
    // edges wanted.
    std::string sWorld = kFloor;
    for (int i = 0; i < 91; ++i) {
        const std::string sName = "P" + std::to_string(i);
        sWorld += AutoPoint(sName.c_str(), static_cast<float>(i % 10) * 40.0f, 40,
                            static_cast<float>(i / 10) * 40.0f);
    }
    LoadAndBuild(sWorld);
    EXPECT_EQ(g_PathMgr.GetEdgeCount(), 8000u);
    EXPECT_EQ(g_PathMgr.GetBuildLosses().m_nEdgesDropped, 190u);
    EXPECT_TRUE(m_Engine.ConsoleHas("Path graph: 0 path points beyond the first 2000, 190 edges "
                                    "beyond the first 8000, 0 nodes outside the level bounds"));
}

TEST_F(PathBuildTest, NodesOutsideTheBoundsAreCountedAndNeverFoundNearAPoint)
{
    LoadAndBuild(kFloor + Point("In", 0, 40, 0) + Point("Out", 4100, 40, 0) +
                 Point("Edge", 3990, 40, 0));
    EXPECT_EQ(g_PathMgr.GetNodeCount(), 3);
    EXPECT_EQ(g_PathMgr.GetBuildLosses().m_nNodesOutside, 2u);  // Out, and Edge's box
    CPathNodeList near;
    g_PathMgr.FindNodesInRadius(Vector{4050, 40, 0}, 500, &near, 0);
    EXPECT_TRUE(near.IsEmpty());
    EXPECT_TRUE(m_Engine.ConsoleHas("2 nodes outside the level bounds"));
}

TEST_F(PathBuildTest, NoCountsLineForAGraphThatLostNothing)
{
    LoadAndBuild(kFloor + Point("A", 0, 40, 0));
    EXPECT_FALSE(m_Engine.ConsoleHas("Path graph:"));
}

TEST_F(PathBuildTest, NegativeFactorIsClampedSoTheRouteWalkEnds)
{
    // With A-B at a negative cost, expanding B would make A's predecessor B
    // and B's A: the route from S to G would walk that loop for ever.
    LoadWorld(kFloor + Point("G", 300, 40, 0) + Point("B", 200, 40, 0, "Connection1 G\n") +
              Point("A", 100, 40, 0, "Connection1 B\nCostFactor1 -5\n") +
              Point("S", 0, 40, 0, "Connection1 A\n") +
              Point("N", 0, 40, 500, "Connection1 S\nCostFactor1 nonsense\n") +
              Point("M", 0, 40, 900, "Connection1 N\n"));
    // The engine refuses a factor that is not a finite number in a world
    // file; one that arrives all the same is taken as 1.0.
    CPathPoint* pM = s_PathPoints.Last();
    ASSERT_EQ(pM->GetConnectionCount(), 1);
    const_cast<CPathConnection*>(pM->GetConnection(0))->m_fCostFactor =
        std::numeric_limits<float>::quiet_NaN();
    Build();
    EXPECT_TRUE(m_Engine.ConsoleHas("Path point 'A': cost factor -5 below 0; 0 used"));
    EXPECT_TRUE(m_Engine.ConsoleHas("Path point 'M': cost factor is not a number; 1.0 used"));
    EXPECT_FLOAT_EQ(Edge(Index("A"), Index("B"))->m_fCost, 0.0f);
    EXPECT_FLOAT_EQ(Edge(Index("B"), Index("A"))->m_fCost, 0.0f);
    EXPECT_FLOAT_EQ(Edge(Index("M"), Index("N"))->m_fCost, 400.0f);
    EXPECT_FLOAT_EQ(Edge(Index("N"), Index("S"))->m_fCost, 500.0f);
    CPathNodeList route;
    ASSERT_TRUE(g_PathMgr.FindPath(Index("S"), Index("G"), &route));
    EXPECT_EQ(route, (CPathNodeList{Index("S"), Index("A"), Index("B"), Index("G")}));
}

TEST_F(PathBuildTest, RouteWalkNeverTakesMoreStepsThanNodes)
{
    // A graph made by hand with negative costs, which the builder would not
    // make: the search ends and reports no route instead of walking a loop.
    LoadWorld(kFloor + Point("S", 0, 40, 0) + Point("A", 100, 40, 0) + Point("B", 200, 40, 0) +
              Point("G", 300, 40, 0));
    CPathMgr mgr;
    for (CPathPoint* p = s_PathPoints.First(); p != nullptr; p = p->Newer())
        mgr.AddNode(p);
    CPathNode* s = mgr.GetNode(0);
    CPathNode* a = mgr.GetNode(1);
    CPathNode* b = mgr.GetNode(2);
    CPathNode* g = mgr.GetNode(3);
    s->AddEdge(a, 1.0f, false);
    a->AddEdge(b, -5.0f, false);
    b->AddEdge(g, 1.0f, false);
    b->AddEdge(a, -5.0f, false);  // newest first: tried before B-G
    CPathNodeList route{7, 7};
    EXPECT_FALSE(mgr.FindPath(0, 3, &route));
    EXPECT_TRUE(route.IsEmpty());
}

}  // namespace
