// The path graph in a saved game: its stored form gives back the same
// nodes, edges, AIKey routes and query answers; bad blocks are refused and
// leave the running graph as it was.
#include "AI/tests/PathTestWorld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace path_test {
namespace {

class PathGraphSave : public PathWorld {
protected:
    void BuildSample()
    {
        LoadAndBuild(std::string(kFloor) + AutoPoint("Hub", 0, 40, 0, "Locked 1\n") +
                     AutoPoint("East", 400, 40, 0) + AutoPoint("North", 0, 40, 400) +
                     Point("Far", 2000, 40, 2000, "Connection1 Hub\nCostFactor1 2.5\n") +
                     Point("Walk1", 400, 40, 400,
                           "AIKey 1\nAutoLink 1\nTriggerTarget Bell\nTriggerMessage RING\n") +
                     Point("Walk0", -400, 40, 0, "AIKey 1\nAutoLink 1\n") +
                     Point("Walk2", -400, 40, 400, "AIKey 1\nAutoLink 1\n"));
    }
    struct Snapshot {
        std::vector<std::string> names;
        std::vector<uint16_t> flags;
        std::vector<float> coords;
        std::vector<std::vector<std::pair<uint16_t, float>>> edges;
        std::vector<uint16_t> route, near, paths;
        std::vector<std::string> keys;
        bool operator==(const Snapshot&) const = default;
    };
    static Snapshot Take()
    {
        Snapshot s;
        for (int i = 0; i < g_PathMgr.GetNodeCount(); ++i) {
            const CPathNode* p = g_PathMgr.GetNode(static_cast<uint16_t>(i));
            s.names.push_back(static_cast<const char*>(p->m_sName));
            s.flags.push_back(p->m_nFlags);
            for (float f :
                 {p->m_vPos.x, p->m_vPos.y, p->m_vPos.z, p->m_vDims.x, p->m_vAutoLinkDims.z})
                s.coords.push_back(f);
            s.edges.emplace_back();
            for (const CPathEdge* e = p->m_pEdges; e; e = e->m_pNext)
                s.edges.back().push_back({e->m_nTo, e->m_fCost});
        }
        for (int i = 0; i < g_PathMgr.GetAIKeyCount(); ++i) {
            const CPathNodeAIKey* k = g_PathMgr.GetAIKey(i);
            s.keys.push_back(std::string(k->m_sName) + "/" +
                             static_cast<const char*>(k->m_sTriggerTarget) + "/" +
                             static_cast<const char*>(k->m_sTriggerMessage));
        }
        CPathNodeList list;
        g_PathMgr.GetAIKeyRoute("Walk", &list);
        s.route.assign(list.begin(), list.end());
        g_PathMgr.FindNodesInRadius(Vector{0.0f, 40.0f, 0.0f}, 500.0f, &list, PATHRADIUS_SORT);
        s.near.assign(list.begin(), list.end());
        // The route from every node to every other, one after the other.
        for (int a = 0; a < g_PathMgr.GetNodeCount(); ++a) {
            for (int b = 0; b < g_PathMgr.GetNodeCount(); ++b) {
                if (!g_PathMgr.FindPath(static_cast<uint16_t>(a), static_cast<uint16_t>(b), &list))
                    s.paths.push_back(PATHNODE_NONE);
                s.paths.insert(s.paths.end(), list.begin(), list.end());
            }
        }
        return s;
    }
};

TEST_F(PathGraphSave, TheStoredGraphComesBackAsItWas)
{
    BuildSample();
    ASSERT_GT(g_PathMgr.GetEdgeCount(), 4u);
    const Snapshot before = Take();
    const uint32_t nEdges = g_PathMgr.GetEdgeCount();
    ASSERT_EQ(before.route.size(), 3u);
    std::vector<uint8_t> bytes;
    g_PathMgr.SaveGraph(&bytes);
    ASSERT_TRUE(g_PathMgr.CheckGraph(bytes.data(), bytes.size()));

    // A load builds an empty graph first (no path points), then restores.
    LoadAndBuild(kFloor);
    ASSERT_EQ(g_PathMgr.GetNodeCount(), 0);
    ASSERT_TRUE(g_PathMgr.RestoreGraph(bytes.data(), bytes.size()));
    EXPECT_TRUE(Take() == before);
    EXPECT_EQ(g_PathMgr.GetEdgeCount(), nEdges);
    CPathNodeList route;
    EXPECT_TRUE(g_PathMgr.FindPath(Index("Far"), Index("Walk0"), &route));

    // A world without path points stores an empty graph.
    LoadAndBuild(kFloor);
    bytes.clear();
    g_PathMgr.SaveGraph(&bytes);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(PathGraphSave, BadBlocksAreRefusedAndChangeNothing)
{
    BuildSample();
    std::vector<uint8_t> good;
    g_PathMgr.SaveGraph(&good);
    const Snapshot before = Take();
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t n) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(n >> (8 * i));
    };
    // The first edge record: after the node records.
    size_t nEdgesAt = good.size();
    {
        uint32_t nEdges = 0;
        for (const auto& e : before.edges)
            nEdges += static_cast<uint32_t>(e.size());
        nEdgesAt = good.size() - nEdges * 6 - before.edges.size() * 4;
    }
    ASSERT_LT(nEdgesAt, good.size());
    size_t nFirstEdge = nEdgesAt;
    for (size_t i = 0; i < before.edges.size() && before.edges[i].empty(); ++i)
        nFirstEdge += 4;
    nFirstEdge += 4;

    struct Case {
        const char* sName;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> b = good;
        put32(b, 0, g_PathMgr.GetMaxNodes() + 1);
        cases.push_back({"more nodes than the cap", b});
    }
    {
        std::vector<uint8_t> b = good;
        b[nFirstEdge] = static_cast<uint8_t>(before.names.size());
        b[nFirstEdge + 1] = 0;
        cases.push_back({"an edge past the node count", b});
    }
    {
        std::vector<uint8_t> b = good;
        put32(b, nEdgesAt, 100000);
        cases.push_back({"a count beyond the bytes", b});
    }
    {
        std::vector<uint8_t> b = good;
        const float fNan = std::numeric_limits<float>::quiet_NaN();
        std::memcpy(&b[nFirstEdge + 2], &fNan, 4);
        cases.push_back({"a cost that is no number", b});
    }
    cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.end() - 3)});
    {
        std::vector<uint8_t> b = good;
        b.push_back(0);
        cases.push_back({"bytes left over", b});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        EXPECT_FALSE(g_PathMgr.CheckGraph(c.bytes.data(), c.bytes.size()));
        EXPECT_FALSE(g_PathMgr.RestoreGraph(c.bytes.data(), c.bytes.size()));
        EXPECT_TRUE(Take() == before) << "the running graph is unchanged";
    }
}

}  // namespace
}  // namespace path_test
