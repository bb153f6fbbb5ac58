// The path graph's quick structures against plain references: the search's
// compact copy and queue against a search over the nodes' edge lists with
// the foundation's queue, the radius grid against the quadtree's own walk,
// and the build's candidate grid against a test of every pair.
#include "AI/PathMgr.h"

#include "AI/tests/PathTestWorld.h"
#include "zPriorityQueue.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using path_test::AutoPoint;
using path_test::kFloor;
using path_test::Point;
using path_test::Wall;

// The route search written plainly over the nodes' edge lists: every node
// reset, the open queue the foundation's heap of (node, estimate) entries,
// the search ending at the first edge found into the goal.
std::vector<uint16_t> ReferenceRoute(const CPathMgr& mgr, uint16_t nStart, uint16_t nGoal)
{
    const int n = mgr.GetNodeCount();
    if (nStart >= n || nGoal >= n)
        return {};
    if (nStart == nGoal)
        return {nGoal};
    std::vector<float> g(n, FLT_MAX);
    std::vector<uint16_t> parent(n, PATHNODE_NONE);
    std::vector<bool> closed(n, false);
    struct Open {
        uint16_t nNode;
        float fF;
    };
    std::vector<Open> entries;
    entries.reserve(mgr.GetEdgeCount() + 1);
    zPriorityQueue<Open> open(
        [](const Open* a, const Open* b) { return a->fF < b->fF ? 1 : (a->fF > b->fF ? -1 : 0); });
    auto distance = [&](uint16_t a, uint16_t b) {
        const Vector& p = mgr.GetNode(a)->m_vPos;
        const Vector& q = mgr.GetNode(b)->m_vPos;
        const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    g[nStart] = 0.0f;
    entries.push_back({nStart, distance(nStart, nGoal)});
    open.Insert(&entries.back());
    bool bFound = false;
    while (!bFound) {
        const Open* pTop = open.RemoveTop();
        while (pTop != nullptr && closed[pTop->nNode])
            pTop = open.RemoveTop();
        if (pTop == nullptr)
            return {};
        const uint16_t nCurrent = pTop->nNode;
        closed[nCurrent] = true;
        for (const CPathEdge* e = mgr.GetNode(nCurrent)->m_pEdges; e; e = e->m_pNext) {
            const float c = e->m_fCost + g[nCurrent];
            if (!(g[e->m_nTo] > c))
                continue;
            parent[e->m_nTo] = nCurrent;
            if (e->m_nTo == nGoal) {
                bFound = true;
                break;
            }
            g[e->m_nTo] = c;
            entries.push_back({e->m_nTo, c + distance(e->m_nTo, nGoal)});
            open.Insert(&entries.back());
        }
    }
    std::vector<uint16_t> route{nGoal};
    while (route.back() != nStart) {
        route.push_back(parent[route.back()]);
        if (route.back() == PATHNODE_NONE || route.size() > static_cast<size_t>(n))
            return {};
    }
    return std::vector<uint16_t>(route.rbegin(), route.rend());
}

class PathIndexTest : public path_test::PathWorld {
protected:
    static std::vector<uint16_t> Items(const CPathNodeList& list)
    {
        return std::vector<uint16_t>(list.begin(), list.end());
    }
    // Every route of the graph (or of n random pairs) equals the reference's.
    static void ExpectReferenceRoutes(const CPathMgr& mgr, CPathMgr& search, std::mt19937& rng,
                                      int nPairs)
    {
        const int n = mgr.GetNodeCount();
        std::uniform_int_distribution<int> pick(0, n - 1);
        CPathNodeList route;
        for (int i = 0; i < nPairs; ++i) {
            const auto a = static_cast<uint16_t>(pick(rng));
            const auto b = static_cast<uint16_t>(pick(rng));
            const std::vector<uint16_t> expected = ReferenceRoute(mgr, a, b);
            ASSERT_EQ(search.FindPath(a, b, &route), !expected.empty()) << a << "->" << b;
            ASSERT_EQ(Items(route), expected) << a << "->" << b;
        }
    }
    // A random level: auto-link points with assorted boxes and link boxes
    // (some without), a few of them outside the bounds, and walls.
    static std::string RandomLevel(std::mt19937& rng, int nPoints)
    {
        std::uniform_real_distribution<float> pos(-3900.0f, 3900.0f);
        std::uniform_real_distribution<float> dims(2.0f, 80.0f);
        std::uniform_real_distribution<float> reach(50.0f, 700.0f);
        std::string s = kFloor;
        for (int w = 0; w < 12; ++w) {
            const float x = pos(rng), z = pos(rng);
            s += w % 2 ? Wall(x, 0, z, x + 8, 200, z + 600) : Wall(x, 0, z, x + 600, 200, z + 8);
        }
        for (int i = 0; i < nPoints; ++i) {
            std::string sProps =
                "Dims " + std::to_string(dims(rng)) + " 16 " + std::to_string(dims(rng)) + "\n";
            if (i % 37 == 0)
                sProps = "Dims 700 16 300\n";  // a large box
            if (i % 5 != 0)
                sProps += "AutoLinkDims " + std::to_string(reach(rng)) + " 64 " +
                          std::to_string(reach(rng)) + "\n";
            const float x = i % 53 == 0 ? 4100.0f : pos(rng);  // a few outside the bounds
            const float y = i % 7 == 0 ? 180.0f : 40.0f;
            s += AutoPoint(("P" + std::to_string(i)).c_str(), x, y, pos(rng), sProps);
        }
        return s;
    }
};

TEST_F(PathIndexTest, RoutesEqualThePlainSearch)
{
    std::mt19937 rng(21);
    // A level of walls and auto-links, then cost factors and one-way edges
    // added by hand after the build (the search copies the graph again).
    LoadAndBuild(RandomLevel(rng, 300));
    ASSERT_GT(g_PathMgr.GetEdgeCount(), 300u);
    ExpectReferenceRoutes(g_PathMgr, g_PathMgr, rng, 400);
    std::uniform_int_distribution<int> pick(0, g_PathMgr.GetNodeCount() - 1);
    std::uniform_real_distribution<float> factor(0.0f, 4.0f);
    for (int i = 0; i < 200; ++i) {
        CPathNode* p = g_PathMgr.GetNode(static_cast<uint16_t>(pick(rng)));
        CPathNode* q = g_PathMgr.GetNode(static_cast<uint16_t>(pick(rng)));
        p->AddEdge(q, factor(rng), i % 3 == 0);
    }
    ExpectReferenceRoutes(g_PathMgr, g_PathMgr, rng, 400);

    // A square grid: many routes of equal cost, where the queue's order of
    // equal estimates decides.
    std::string sGrid = kFloor;
    for (int i = 0; i < 225; ++i)
        sGrid += AutoPoint(("G" + std::to_string(i)).c_str(), (i % 15) * 200.0f - 1400.0f, 40,
                           (i / 15) * 200.0f - 1400.0f, "AutoLinkDims 210 64 210\n");
    LoadAndBuild(sGrid);
    ExpectReferenceRoutes(g_PathMgr, g_PathMgr, rng, 400);
}

TEST_F(PathIndexTest, RadiusQueriesAnswerAsTheQuadtreeInItsOrder)
{
    std::mt19937 rng(8);
    LoadAndBuild(RandomLevel(rng, 600));
    std::uniform_real_distribution<float> pos(-4200.0f, 4200.0f);
    std::uniform_real_distribution<float> radius(0.0f, 2500.0f);
    CPathNodeList near;
    std::vector<CQuadTreeObjectRef*> refs;
    auto expectTreeAnswer = [&](const Vector& v, float r, CPathMgr& mgr = g_PathMgr) {
        const float rBox[4] = {v.x - r, v.z - r, v.x + r, v.z + r};
        refs.clear();
        mgr.GetQuadTree().FindInBox(rBox, &refs);
        std::vector<uint16_t> expected;
        for (const CQuadTreeObjectRef* p : refs)
            expected.push_back(p->m_nIndex);
        mgr.FindNodesInRadius(v, r, &near, 0);
        ASSERT_EQ(Items(near), expected) << v.x << " " << v.z << " r " << r;
        // Sorted, the same heap takes them in the same order.
        mgr.SortNodesByDistance(v, &near);
        const std::vector<uint16_t> sorted = Items(near);
        mgr.FindNodesInRadius(v, r, &near, PATHRADIUS_SORT);
        ASSERT_EQ(Items(near), sorted);
    };
    for (int q = 0; q < 600; ++q)
        expectTreeAnswer(Vector{pos(rng), 40, pos(rng)}, q % 10 ? radius(rng) : 8000.0f);
    // Boxes that only touch a node's box, at its corners.
    for (int i = 0; i < 50; ++i) {
        const CPathNode* p = g_PathMgr.GetNode(static_cast<uint16_t>(i * 7));
        expectTreeAnswer(
            Vector{p->m_vPos.x + p->m_vDims.x + 10.0f, 40, p->m_vPos.z - p->m_vDims.z - 10.0f},
            10.0f);
    }
    // Radii the grid leaves to the tree.
    for (float r : {-50.0f, -5000.0f, std::numeric_limits<float>::quiet_NaN(),
                    std::numeric_limits<float>::infinity()})
        expectTreeAnswer(Vector{100, 40, 100}, r);
    g_PathMgr.FindNodesInRadius(Vector{0, 40, 0}, std::numeric_limits<float>::infinity(), &near, 0);
    EXPECT_EQ(near.GetCount(), g_PathMgr.GetQuadTree().CountObjects());

    // A dense regular grid of boxes 20 wide, 100 apart: large squares whose
    // sides fall exactly on boxes' sides and corners, and just beside them.
    std::string sGrid = kFloor;
    for (int i = 0; i < 1600; ++i)
        sGrid += Point(("G" + std::to_string(i)).c_str(), (i % 40) * 100.0f - 2000.0f, 40,
                       (i / 40) * 100.0f - 2000.0f, "Dims 10 16 10\n");
    LoadAndBuild(sGrid);
    for (float fShift : {0.0f, 10.0f, -10.0f, 0.5f, 50.0f})
        for (float r : {190.0f, 600.0f, 1010.0f, 1990.0f})
            expectTreeAnswer(Vector{-310.0f + fShift, 40, 90.0f - fShift}, r);

    // Many small boxes, 8,100 of them 40 apart, on a manager whose caps
    // hold them: small squares on the lines where the tree first splits find
    // a few nodes, or some dozens, whose places in its order lie far apart;
    // squares elsewhere find nodes whose places lie close together.
    std::string sDense = kFloor;
    for (int i = 0; i < 8100; ++i)
        sDense += Point(("D" + std::to_string(i)).c_str(), (i % 90) * 40.0f - 1790.0f, 40,
                        (i / 90) * 40.0f - 1790.0f, "Dims 5 16 5\n");
    LoadWorld(sDense);
    CPathMgr dense(9000, 9000);
    Build(dense);
    ASSERT_EQ(dense.GetNodeCount(), 8100);
    for (float r : {5.0f, 30.0f, 60.0f, 110.0f, 150.0f, 190.0f, 300.0f}) {
        for (float fAlong : {-1500.0f, -333.0f, 0.0f, 17.0f, 777.0f}) {
            expectTreeAnswer(Vector{0.0f, 40, fAlong}, r, dense);
            expectTreeAnswer(Vector{fAlong, 40, 0.0f}, r, dense);
            expectTreeAnswer(Vector{fAlong, 40, fAlong + 20.0f}, r, dense);
        }
    }

    // A node box turned inside out (negative dims): the tree answers all.
    LoadAndBuild(RandomLevel(rng, 100) + Point("Odd", 0, 40, 0, "Dims -30 16 20\n"));
    for (int q = 0; q < 100; ++q)
        expectTreeAnswer(Vector{pos(rng), 40, pos(rng)}, radius(rng));
}

TEST_F(PathIndexTest, AutoLinksEqualATestOfEveryPair)
{
    struct Case {
        const char* sButes;
        int nPoints;
    };
    const Case kCases[] = {
        {"[General]\nMaxAutoLinkY = 128.0\nMaxAutoLinkDist = 1000.0\n", 400},
        {"[General]\nMaxAutoLinkY = 500.0\nMaxAutoLinkDist = 300.0\n", 400},
        {"[General]\nMaxAutoLinkY = 128.0\nMaxAutoLinkDist = -600.0\n", 200},
        // Reaches that are finite but whose square is not, and one that is
        // not a float at all.
        {"[General]\nMaxAutoLinkY = 128.0\nMaxAutoLinkDist = 1000000000000000000000000000000.0\n",
         120},
        {"[General]\nMaxAutoLinkY = 128.0\nMaxAutoLinkDist = "
         "100000000000000000000000000000000000000000.0\n",
         120},
    };
    std::mt19937 rng(5);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.sButes);
        g_AIButes.ParseMemory("AIButes", c.sButes, std::strlen(c.sButes));
        LoadAndBuild(RandomLevel(rng, c.nPoints));
        ASSERT_EQ(g_PathMgr.GetBuildLosses().m_nEdgesDropped, 0u);
        const auto fMaxY = static_cast<float>(g_AIButes.GetDouble("General", "MaxAutoLinkY", -1));
        const auto fMaxDist =
            static_cast<float>(g_AIButes.GetDouble("General", "MaxAutoLinkDist", -1));
        ASSERT_NE(fMaxDist, -1.0f);

        // Every pair in index order through the build's tests, each link
        // pushed on the front of both lists.
        const int n = g_PathMgr.GetNodeCount();
        std::vector<std::vector<std::pair<uint16_t, float>>> expected(n);
        for (int i = 0; i < n; ++i) {
            const CPathNode* a = g_PathMgr.GetNode(static_cast<uint16_t>(i));
            if (!(a->m_nFlags & PATHFLAG_AUTOLINK))
                continue;
            const Vector& ad = a->m_vAutoLinkDims;
            const bool bBox = !(ad.x == 0.0f && ad.y == 0.0f && ad.z == 0.0f);
            const Vector aMin{a->m_vPos.x - ad.x, a->m_vPos.y - ad.y, a->m_vPos.z - ad.z};
            const Vector aMax{a->m_vPos.x + ad.x, a->m_vPos.y + ad.y, a->m_vPos.z + ad.z};
            for (int j = i + 1; j < n; ++j) {
                const CPathNode* b = g_PathMgr.GetNode(static_cast<uint16_t>(j));
                if (!(b->m_nFlags & PATHFLAG_AUTOLINK))
                    continue;
                const Vector& p = b->m_vPos;
                const Vector& d = b->m_vDims;
                if (bBox && !((p.x - d.x) - aMax.x < 0.0f && (p.x + d.x) - aMin.x > 0.0f &&
                              (p.y - d.y) - aMax.y < 0.0f && (p.y + d.y) - aMin.y > 0.0f &&
                              (p.z - d.z) - aMax.z < 0.0f && (p.z + d.z) - aMin.z > 0.0f))
                    continue;
                const float dx = a->m_vPos.x - p.x, dy = a->m_vPos.y - p.y, dz = a->m_vPos.z - p.z;
                if (!(std::fabs(dy) <= fMaxY) ||
                    !(dx * dx + dy * dy + dz * dz <= fMaxDist * fMaxDist))
                    continue;
                const CSegmentTest test{a->m_vPos, p,
                                        INTERSECT_OBJECTS | INTERSECT_SOLIDONLY | INTERSECT_DETAIL,
                                        nullptr, nullptr};
                CHitResult hit{};
                if (m_Engine.TestSegment(test, &hit))
                    continue;
                const float fCost = std::sqrt(dx * dx + dy * dy + dz * dz);
                expected[i].insert(expected[i].begin(), {static_cast<uint16_t>(j), fCost});
                expected[j].insert(expected[j].begin(), {static_cast<uint16_t>(i), fCost});
            }
        }
        size_t nLinks = 0;
        for (int i = 0; i < n; ++i) {
            std::vector<std::pair<uint16_t, float>> actual;
            for (const CPathEdge* e = g_PathMgr.GetNode(static_cast<uint16_t>(i))->m_pEdges; e;
                 e = e->m_pNext)
                actual.push_back({e->m_nTo, e->m_fCost});
            ASSERT_EQ(actual, expected[i]) << "node " << i;
            nLinks += actual.size();
        }
        EXPECT_GT(nLinks, static_cast<size_t>(n) / 2);
    }
}

}  // namespace
