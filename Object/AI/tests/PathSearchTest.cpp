#include "AI/PathMgr.h"

#include "AI/tests/PathTestWorld.h"
#include "tests/AllocationCounter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using path_test::AutoPoint;
using path_test::kFloor;
using path_test::Point;
using path_test::Wall;

class PathSearchTest : public path_test::PathWorld {
protected:
    // A path point made by code at the position (in the world's list).
    CPathPoint* SpawnPoint(const char* sName, Vector vPos)
    {
        CObjectCreateRecord rec = VisibleRecord(sName, vPos);
        return static_cast<CPathPoint*>(SpawnFrom("CPathPoint", &rec));
    }
    // A world of n x n auto-linked points 300 apart, around the origin.
    static std::string Grid(int n)
    {
        std::string s = kFloor;
        for (int i = 0; i < n * n; ++i) {
            const std::string sName = "G" + std::to_string(i);
            s += AutoPoint(sName.c_str(), (i % n) * 300.0f - 1500.0f, 40,
                           (i / n) * 300.0f - 1500.0f, "AutoLinkDims 310 64 310\n");
        }
        return s;
    }

    static std::vector<uint16_t> Items(const CPathNodeList& list)
    {
        return std::vector<uint16_t>(list.begin(), list.end());
    }
    static bool IsEdge(const CPathMgr& mgr, uint16_t a, uint16_t b)
    {
        return Edge(a, b, mgr) != nullptr;
    }
};

TEST_F(PathSearchTest, FindPathBasics)
{
    LoadAndBuild(Grid(4) + Point("Lonely", 2000, 40, 2000));
    CPathNodeList route{1, 2, 3};
    ASSERT_EQ(g_PathMgr.GetNodeCount(), 17);

    EXPECT_TRUE(g_PathMgr.FindPath(5, 5, &route));
    EXPECT_EQ(Items(route), std::vector<uint16_t>{5});

    const uint16_t nLonely = Index("Lonely");
    EXPECT_FALSE(g_PathMgr.FindPath(5, nLonely, &route));
    EXPECT_TRUE(route.IsEmpty());
    EXPECT_FALSE(g_PathMgr.FindPath(nLonely, 5, &route));

    route.AddTail(9);
    EXPECT_FALSE(g_PathMgr.FindPath(2000, 5, &route));
    EXPECT_TRUE(route.IsEmpty());
    EXPECT_FALSE(g_PathMgr.FindPath(5, 2000, &route));
    EXPECT_FALSE(g_PathMgr.FindPath(5, PATHNODE_NONE, &route));

    const uint16_t a = Index("G0"), b = Index("G15");
    ASSERT_TRUE(g_PathMgr.FindPath(a, b, &route));
    EXPECT_EQ(route.GetHead(), a);
    EXPECT_EQ(route.GetTail(), b);
    // Corner to corner of a 4 x 4 grid linked along its diagonals too.
    EXPECT_EQ(route.GetCount(), 4);
    for (int i = 0; i + 1 < route.GetCount(); ++i)
        EXPECT_TRUE(IsEdge(g_PathMgr, route[i], route[i + 1]));
}

TEST_F(PathSearchTest, RouteTakesTheFirstEdgeFoundIntoTheGoal)
{
    // A lies on the straight line and is expanded first; its dear edge into
    // the goal ends the search although S-B-G is cheaper.
    StartWorldText("pathtest", kFloor);
    CPathMgr mgr;
    for (auto [sName, v] :
         {std::pair{"S", Vector{0, 40, 0}}, std::pair{"A", Vector{500, 40, 0}},
          std::pair{"B", Vector{500, 40, 300}}, std::pair{"G", Vector{1000, 40, 0}}})
        ASSERT_NE(mgr.AddNode(SpawnPoint(sName, v)), PATHNODE_NONE);
    CPathNode* s = mgr.GetNode(0);
    CPathNode* a = mgr.GetNode(1);
    CPathNode* b = mgr.GetNode(2);
    CPathNode* g = mgr.GetNode(3);
    for (auto [p, q, f] : {std::tuple{s, a, 1.0f}, std::tuple{a, g, 10.0f}, std::tuple{s, b, 1.0f},
                           std::tuple{b, g, 1.0f}}) {
        p->AddEdge(q, f, false);
        q->AddEdge(p, f, false);
    }
    CPathNodeList route;
    ASSERT_TRUE(mgr.FindPath(0, 3, &route));
    EXPECT_EQ(Items(route), (std::vector<uint16_t>{0, 1, 3}));
}

// Cheapest cost from the start to every node, by relaxing every edge until
// nothing changes.
std::vector<double> CheapestCosts(const CPathMgr& mgr, uint16_t nStart)
{
    const int n = mgr.GetNodeCount();
    std::vector<double> cost(n, std::numeric_limits<double>::infinity());
    cost[nStart] = 0.0;
    for (bool bChanged = true; bChanged;) {
        bChanged = false;
        for (int i = 0; i < n; ++i) {
            for (const CPathEdge* e = mgr.GetNode(i)->m_pEdges; e; e = e->m_pNext) {
                if (cost[i] + e->m_fCost < cost[e->m_nTo] - 1e-9) {
                    cost[e->m_nTo] = cost[i] + e->m_fCost;
                    bChanged = true;
                }
            }
        }
    }
    return cost;
}

TEST_F(PathSearchTest, RoutesOnRandomGraphsAgreeWithAnExhaustiveSearch)
{
    StartWorldText("pathtest", kFloor);
    for (unsigned seed : {3u, 17u, 99u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> pos(-3000.0f, 3000.0f);
        std::uniform_real_distribution<float> factor(1.0f, 3.0f);
        CPathMgr mgr;
        const int n = 40;
        for (int i = 0; i < n; ++i)
            mgr.AddNode(SpawnPoint("R", Vector{pos(rng), 40, pos(rng)}));
        ASSERT_EQ(mgr.GetNodeCount(), n);
        std::uniform_int_distribution<int> pick(0, n - 1);
        for (int e = 0; e < 70; ++e) {
            CPathNode* p = mgr.GetNode(static_cast<uint16_t>(pick(rng)));
            CPathNode* q = mgr.GetNode(static_cast<uint16_t>(pick(rng)));
            if (p == q)
                continue;
            p->AddEdge(q, factor(rng), true);
            if (rng() % 4 != 0)  // some edges one way only
                q->AddEdge(p, factor(rng), true);
        }
        CPathNodeList route;
        for (uint16_t from = 0; from < n; ++from) {
            const std::vector<double> cheapest = CheapestCosts(mgr, from);
            for (uint16_t to = 0; to < n; ++to) {
                const bool bFound = mgr.FindPath(from, to, &route);
                ASSERT_EQ(bFound, !std::isinf(cheapest[to])) << from << "->" << to;
                if (!bFound) {
                    EXPECT_TRUE(route.IsEmpty());
                    continue;
                }
                ASSERT_EQ(route.GetHead(), from);
                ASSERT_EQ(route.GetTail(), to);
                // Every step is an edge, and the route up to the node before
                // the goal is a cheapest route to that node.
                double cost = 0.0;
                for (int i = 0; i + 1 < route.GetCount(); ++i) {
                    const CPathEdge* e = Edge(route[i], route[i + 1], mgr);
                    ASSERT_NE(e, nullptr);
                    if (i + 2 < route.GetCount())
                        cost += e->m_fCost;
                }
                if (route.GetCount() >= 2) {
                    const uint16_t before = route[route.GetCount() - 2];
                    EXPECT_NEAR(cost, cheapest[before], 1e-3 * (1.0 + cheapest[before]))
                        << from << "->" << to;
                }
            }
        }
    }
}

TEST_F(PathSearchTest, SearchesAllocateNothing)
{
    LoadAndBuild(Grid(10));
    const int n = g_PathMgr.GetNodeCount();
    ASSERT_EQ(n, 100);
    CPathNodeList route, near;
    route.Reserve(n);
    near.Reserve(n);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> pick(0, n - 1);
    int nFound = 0;
    AllocationCount count;
    for (int i = 0; i < 1000; ++i) {
        nFound += g_PathMgr.FindPath(static_cast<uint16_t>(pick(rng)),
                                     static_cast<uint16_t>(pick(rng)), &route);
        g_PathMgr.FindNodesInRadius(g_PathMgr.GetNode(static_cast<uint16_t>(pick(rng)))->m_vPos,
                                    500.0f, &near, i % 2 ? PATHRADIUS_SORT : 0);
    }
    EXPECT_EQ(count.Allocations(), 0u);
    EXPECT_EQ(nFound, 1000);
}

TEST_F(PathSearchTest, RadiusQueries)
{
    LoadAndBuild(kFloor + Point("Centre", 0, 40, 0) + Point("Diagonal", 100, 40, 100) +
                 Point("Above", 0, 1040, 0) + Point("Far", 400, 40, 0) +
                 Point("BoxReaches", 0, 40, 130, "Dims 40 16 40\n"));
    CPathNodeList near;
    g_PathMgr.FindNodesInRadius(Vector{0, 40, 0}, 100.0f, &near, 0);
    std::set<uint16_t> found(near.begin(), near.end());
    EXPECT_EQ(found, (std::set<uint16_t>{Index("Centre"), Index("Diagonal"), Index("Above"),
                                         Index("BoxReaches")}));

    g_PathMgr.FindNodesInRadius(Vector{0, 40, 0}, 100.0f, &near, PATHRADIUS_SORT);
    EXPECT_EQ(Items(near), (std::vector<uint16_t>{Index("Centre"), Index("BoxReaches"),
                                                  Index("Diagonal"), Index("Above")}));
    EXPECT_FLOAT_EQ(g_PathMgr.GetNode(Index("Above"))->m_fF, 1000.0f);
    EXPECT_NEAR(g_PathMgr.GetNode(Index("Diagonal"))->m_fF, 141.42f, 0.01f);

    g_PathMgr.FindNodesInRadius(Vector{4000, 40, 4000}, 100.0f, &near, PATHRADIUS_SORT);
    EXPECT_TRUE(near.IsEmpty());
}

TEST_F(PathSearchTest, ClearLineHidesNodesBehindWallsOnly)
{
    LoadWorld(kFloor + Wall(190, 0, -50, 210, 300, 50) + Point("BehindWall", 300, 40, 0) +
              Point("BehindActor", -300, 40, 0) + Point("Open", 0, 40, 300));
    SpawnBlocker("CActor", {-150, 40, 0}, {24, 40, 24});
    Build();
    CPathNodeList near;
    g_PathMgr.FindNodesInRadius(Vector{0, 40, 0}, 500.0f, &near,
                                PATHRADIUS_CLEAR | PATHRADIUS_SORT);
    EXPECT_EQ(Items(near), (std::vector<uint16_t>{Index("BehindActor"), Index("Open")}));
    g_PathMgr.FindNodesInRadius(Vector{0, 40, 0}, 500.0f, &near, 0);
    EXPECT_EQ(near.GetCount(), 3);
}

TEST_F(PathSearchTest, RadiusQueryFindsWhatABruteForceScanOfTheSquareFinds)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-3900.0f, 3900.0f);
    std::uniform_real_distribution<float> dims(4.0f, 64.0f);
    std::string sWorld = kFloor;
    for (int i = 0; i < 300; ++i) {
        const float d = dims(rng);
        sWorld += Point("N", pos(rng), 40, pos(rng),
                        "Dims " + std::to_string(d) + " 16 " + std::to_string(d) + "\n");
    }
    LoadAndBuild(sWorld);
    CPathNodeList near;
    for (int q = 0; q < 200; ++q) {
        const Vector v{pos(rng), 40, pos(rng)};
        const float r = std::uniform_real_distribution<float>(10.0f, 1500.0f)(rng);
        std::set<uint16_t> expected;
        for (int i = 0; i < g_PathMgr.GetNodeCount(); ++i) {
            const CPathNode* p = g_PathMgr.GetNode(static_cast<uint16_t>(i));
            if (p->m_vPos.x - p->m_vDims.x <= v.x + r && p->m_vPos.x + p->m_vDims.x >= v.x - r &&
                p->m_vPos.z - p->m_vDims.z <= v.z + r && p->m_vPos.z + p->m_vDims.z >= v.z - r)
                expected.insert(static_cast<uint16_t>(i));
        }
        g_PathMgr.FindNodesInRadius(v, r, &near, q % 2 ? PATHRADIUS_SORT : 0);
        ASSERT_EQ(std::set<uint16_t>(near.begin(), near.end()), expected) << "query " << q;
        ASSERT_EQ(near.GetCount(), static_cast<int>(expected.size()));
        if (q % 2) {
            for (int i = 0; i + 1 < near.GetCount(); ++i)
                ASSERT_LE(g_PathMgr.GetNode(near[i])->m_fF, g_PathMgr.GetNode(near[i + 1])->m_fF);
        }
    }
}

TEST_F(PathSearchTest, SortNodesByDistance)
{
    LoadAndBuild(kFloor + Point("Near", 10, 40, 0) + Point("Mid", 200, 40, 0) +
                 Point("Far", 900, 40, 0));
    CPathNodeList list{Index("Far"), Index("Near"), 1234, Index("Mid")};
    g_PathMgr.SortNodesByDistance(Vector{0, 40, 0}, &list);
    EXPECT_EQ(Items(list), (std::vector<uint16_t>{Index("Near"), Index("Mid"), Index("Far")}));
}

TEST_F(PathSearchTest, AIKeyRoutesAndNames)
{
    const std::string kKey = "AIKey 1\n";
    LoadAndBuild(kFloor + Point("Guard10", 0, 40, 0, kKey) + Point("Guardian", 100, 40, 0, kKey) +
                 Point("Guard2", 200, 40, 0, kKey) + Point("Guard1", 300, 40, 0, kKey) +
                 Point("Guard3", 400, 40, 0) + Point("Route1", 0, 40, 500, kKey) +
                 Point("ROUTE1", 0, 40, 600, kKey) + Point("Guard", 0, 40, 700, kKey));
    CPathNodeList route;
    ASSERT_TRUE(g_PathMgr.GetAIKeyRoute("guard", &route));
    EXPECT_EQ(Items(route),
              (std::vector<uint16_t>{Index("Guard1"), Index("Guard10"), Index("Guard2")}));
    EXPECT_FALSE(g_PathMgr.GetAIKeyRoute("", &route));
    EXPECT_TRUE(route.IsEmpty());
    EXPECT_FALSE(g_PathMgr.GetAIKeyRoute(nullptr, &route));
    EXPECT_FALSE(g_PathMgr.GetAIKeyRoute("Patrol", &route));

    // Names equal without regard to case keep their build order: ROUTE1 was
    // made last, so it has the lower index and comes first.
    ASSERT_TRUE(g_PathMgr.GetAIKeyRoute("route", &route));
    ASSERT_EQ(route.GetCount(), 2);
    EXPECT_LT(route[0], route[1]);
    EXPECT_STREQ(g_PathMgr.GetNode(route[0])->m_sName, "ROUTE1");

    // The lowest index of a name, without regard to case.
    EXPECT_EQ(g_PathMgr.FindNodeByName("route1"), route[0]);
    EXPECT_EQ(g_PathMgr.FindNodeByName("GUARD3"), Index("Guard3"));
    EXPECT_EQ(g_PathMgr.FindNodeByName("Nobody"), PATHNODE_NONE);
    EXPECT_EQ(g_PathMgr.FindNodeByName(nullptr), PATHNODE_NONE);

    // No AIKey nodes at all.
    LoadAndBuild(kFloor + Point("Guard1", 0, 40, 0));
    EXPECT_FALSE(g_PathMgr.GetAIKeyRoute("Guard", &route));
}

TEST_F(PathSearchTest, QueriesOnAnEmptyGraph)
{
    for (bool bBuilt : {false, true}) {
        SCOPED_TRACE(bBuilt);
        if (bBuilt)
            LoadAndBuild(kFloor);
        else
            g_PathMgr.Clear();
        CPathNodeList list{1, 2};
        EXPECT_FALSE(g_PathMgr.FindPath(0, 0, &list));
        EXPECT_TRUE(list.IsEmpty());
        list.AddTail(3);
        g_PathMgr.FindNodesInRadius(Vector{0, 0, 0}, 1000.0f, &list, 3);
        EXPECT_TRUE(list.IsEmpty());
        EXPECT_EQ(g_PathMgr.FindNodeByName("A"), PATHNODE_NONE);
        EXPECT_EQ(g_PathMgr.FindNodesByName("A", &list), 0);
        EXPECT_FALSE(g_PathMgr.GetAIKeyRoute("A", &list));
        list.AddTail(0);
        g_PathMgr.SortNodesByDistance(Vector{0, 0, 0}, &list);
        EXPECT_TRUE(list.IsEmpty());
        EXPECT_FLOAT_EQ(g_PathMgr.Distance(0, 1), 0.0f);
        EXPECT_EQ(g_PathMgr.GetNode(0), nullptr);
    }
}

TEST_F(PathSearchTest, NodeListReusesItsRoom)
{
    CPathNodeList list;
    list.Reserve(4);
    const size_t nRoom = list.Capacity();
    for (uint16_t i = 0; i < 4; ++i)
        list.AddTail(i);
    EXPECT_EQ(list.RemoveHead(), 0);
    EXPECT_EQ(list.RemoveHead(), 1);
    list.AddTail(7);  // goes into the room the removals left
    EXPECT_EQ(list.Capacity(), nRoom);
    EXPECT_EQ(Items(list), (std::vector<uint16_t>{2, 3, 7}));
    CPathNodeList copy = list;
    EXPECT_EQ(copy, list);
    list.RemoveAll();
    EXPECT_EQ(list.RemoveHead(), PATHNODE_NONE);
    EXPECT_EQ(list.Capacity(), nRoom);
    EXPECT_EQ(copy.GetCount(), 3);
}

TEST_F(PathSearchTest, DebugDisplayDrawsTheGraphUntilClear)
{
    // A hub linked to 60 spokes: more edges than one effect message holds.
    std::string sWorld = kFloor + Point("Hub", 0, 40, 0, "Connection1 Spoke\n");
    for (int i = 0; i < 60; ++i)
        sWorld += Point("Spoke", static_cast<float>(i) * 20.0f - 600.0f, 40, 500);
    sWorld += Point("Alone", 0, 40, -800);
    LoadAndBuild(sWorld);
    g_PathMgr.ShowGraph(true);
    EXPECT_EQ(g_PathMgr.m_bShowGraph, 1);

    const ObjListHandle hList = m_Engine.ListObjectsNamed("__CPATHMGR_GRAPH_OBJECT");
    // A marker for each of the 62 nodes, and a lines object for each of the
    // 61 nodes with edges.
    EXPECT_EQ(m_Engine.GetObjectListCount(hList), 62u + 61u);
    size_t nLongest = 0;
    for (uint32_t i = 0; i < m_Engine.GetObjectListCount(hList); ++i) {
        const std::vector<uint8_t> fx =
            m_Engine.GetObjectEffect(m_Engine.GetObjectListItem(hList, i));
        if (fx.empty())
            continue;
        ASSERT_GE(fx.size(), 6u);
        EXPECT_EQ(fx[0], 4);
        EXPECT_EQ((std::vector<uint8_t>(fx.begin() + 1, fx.begin() + 5)),
                  (std::vector<uint8_t>{255, 255, 0, 255}));
        EXPECT_EQ(fx.back(), 0);
        EXPECT_EQ((fx.size() - 6) % 25, 0u);
        nLongest = std::max(nLongest, fx.size());
    }
    m_Engine.FreeObjectList(hList);
    // The hub's message holds the 40 edges that fit and its closing byte.
    EXPECT_EQ(nLongest, 5u + 40u * 25u + 1u);

    CPathNodeList route{Index("Hub"), Index("Alone")};
    g_PathMgr.ShowPath(&route, "Test");
    EXPECT_NE(FirstNamed("__CPATHMGR_PATH_OBJECTTest"), 0u);

    g_PathMgr.Clear();
    EXPECT_EQ(g_PathMgr.m_bShowGraph, 0);
    EXPECT_EQ(FirstNamed("__CPATHMGR_GRAPH_OBJECT"), 0u);
}

}  // namespace
