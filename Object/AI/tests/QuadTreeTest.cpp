#include "AI/QuadTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr float kMinArea = 250000.0f;

struct Rect {
    float r[4];
};

std::vector<uint16_t> IndicesOf(const std::vector<CQuadTreeObjectRef*>& found)
{
    std::vector<uint16_t> out;
    for (const CQuadTreeObjectRef* p : found)
        out.push_back(p->m_nIndex);
    return out;
}

int DepthOf(const CQuadTreeNode* pNode)
{
    int n = 0;
    for (; pNode->m_pParent != nullptr; pNode = pNode->m_pParent)
        ++n;
    return n;
}

// A tree over a world rectangle with entries it owns.
struct TreeWithEntries {
    explicit TreeWithEntries(Rect world, float fMinArea = kMinArea)
    {
        tree.Init(world.r, fMinArea);
    }
    CQuadTreeObjectRef* Add(float x0, float z0, float x1, float z1)
    {
        refs.push_back(std::make_unique<CQuadTreeObjectRef>());
        CQuadTreeObjectRef* p = refs.back().get();
        p->Set(static_cast<uint16_t>(refs.size() - 1), x0, z0, x1, z1);
        tree.Insert(p);
        return p;
    }
    std::vector<uint16_t> Find(float x0, float z0, float x1, float z1) const
    {
        const float box[4] = {x0, z0, x1, z1};
        std::vector<CQuadTreeObjectRef*> found;
        tree.FindInBox(box, &found);
        return IndicesOf(found);
    }

    CQuadTree tree;
    std::vector<std::unique_ptr<CQuadTreeObjectRef>> refs;
};

TEST(QuadTree, FindInBoxMatchesABruteForceScan)
{
    const Rect world{{-4000, -4000, 4000, 4000}};
    for (unsigned seed : {1u, 7u, 42u, 2024u}) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> pos(-4600.0f, 4600.0f);
        std::uniform_real_distribution<float> size(0.0f, 700.0f);
        TreeWithEntries t(world);
        for (int i = 0; i < 400; ++i) {
            const float x = pos(rng), z = pos(rng);
            t.Add(x, z, x + size(rng), z + size(rng));
        }
        for (int q = 0; q < 200; ++q) {
            const float x = pos(rng), z = pos(rng);
            const float box[4] = {x, z, x + size(rng) * 3, z + size(rng) * 3};
            std::vector<uint16_t> expected;
            for (const auto& ref : t.refs) {
                if (QuadRectContains(world.r, ref->m_rRect) && QuadRectsOverlap(ref->m_rRect, box))
                    expected.push_back(ref->m_nIndex);
            }
            std::vector<uint16_t> got = t.Find(box[0], box[1], box[2], box[3]);
            std::sort(got.begin(), got.end());
            ASSERT_EQ(got, expected) << "seed " << seed << " query " << q;
        }
        EXPECT_GT(t.tree.GetNodeCount(), 1);
    }
}

TEST(QuadTree, ResultsComeDeepestFirstByQuadrantThenNewestFirst)
{
    TreeWithEntries t(Rect{{0, 0, 4000, 4000}});
    t.Add(100, 100, 132, 132);      // 0: quadrant 0, deep
    t.Add(1900, 1900, 2100, 2100);  // 1: straddles the middle: the root
    t.Add(3000, 100, 3032, 132);    // 2: quadrant 1
    t.Add(150, 150, 182, 182);      // 3: beside entry 0, same leaf
    t.Add(100, 3000, 132, 3032);    // 4: quadrant 2
    t.Add(0, 0, 4000, 4000);        // 5: the whole world: the root, newest there
    EXPECT_EQ(t.Find(0, 0, 4000, 4000), (std::vector<uint16_t>{3, 0, 2, 4, 5, 1}));
}

TEST(QuadTree, EdgeCases)
{
    const Rect world{{0, 0, 4000, 4000}};
    {
        // (10,10)-(42,42) ends in a 500 x 500 leaf at depth 3.
        TreeWithEntries t(world);
        CQuadTreeObjectRef* p = t.Add(10, 10, 42, 42);
        ASSERT_NE(p->m_pHolder, nullptr);
        EXPECT_EQ(DepthOf(p->m_pHolder), 3);
        EXPECT_TRUE(p->m_pHolder->IsLeaf());
        const float* r = p->m_pHolder->m_pRect;
        EXPECT_FLOAT_EQ(r[QR_MAXX] - r[QR_MINX], 500.0f);
        EXPECT_FLOAT_EQ(r[QR_MAXZ] - r[QR_MINZ], 500.0f);
    }
    {
        // An entry straddling x = 2000 stays in the root.
        TreeWithEntries t(world);
        CQuadTreeObjectRef* p = t.Add(1990, 10, 2010, 42);
        EXPECT_EQ(p->m_pHolder, t.tree.GetRoot());
    }
    {
        // An entry partly outside the world is not indexed and never found.
        TreeWithEntries t(world);
        CQuadTreeObjectRef* p = t.Add(-10, 10, 20, 40);
        EXPECT_EQ(p->m_pHolder, nullptr);
        EXPECT_TRUE(t.Find(-1000, -1000, 5000, 5000).empty());
        EXPECT_EQ(t.tree.CountObjects(), 0);
    }
    {
        // A query that only touches an entry's edge or corner finds it.
        TreeWithEntries t(world);
        t.Add(100, 100, 200, 200);
        EXPECT_EQ(t.Find(200, 150, 300, 160), std::vector<uint16_t>{0});
        EXPECT_EQ(t.Find(0, 0, 100, 100), std::vector<uint16_t>{0});
        EXPECT_TRUE(t.Find(200.5f, 150, 300, 160).empty());
    }
    {
        // An entry whose edges touch the world's edges is inside it.
        TreeWithEntries t(world);
        EXPECT_NE(t.Add(0, 0, 4000, 10)->m_pHolder, nullptr);
    }
    {
        // A world of 250,000 square units or less never splits.
        TreeWithEntries t(Rect{{0, 0, 500, 500}});
        t.Add(10, 10, 20, 20);
        t.Add(400, 400, 410, 410);
        EXPECT_TRUE(t.tree.GetRoot()->IsLeaf());
        EXPECT_FALSE(t.tree.GetRoot()->IsSplit());
        EXPECT_EQ(t.tree.GetNodeCount(), 1);
        EXPECT_EQ(t.tree.GetRoot()->m_nCount, 2);
    }
}

TEST(QuadTree, WorldsThatCannotBeHalvedStayShallow)
{
    // Rectangles holding NaN or infinite extents are never indexed and a
    // tree over them does not recurse without end; a minimum area below 0
    // still ends at the depth limit.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    TreeWithEntries huge(Rect{{-3e38f, -3e38f, 3e38f, 3e38f}});
    EXPECT_NE(huge.Add(0, 0, 1, 1)->m_pHolder, nullptr);
    EXPECT_EQ(huge.Add(nan, 0, 1, 1)->m_pHolder, nullptr);
    EXPECT_EQ(huge.Add(0, 0, inf, 1)->m_pHolder, nullptr);
    TreeWithEntries tiny(Rect{{0, 0, 1, 1}}, -1.0f);
    CQuadTreeObjectRef* p = tiny.Add(0.5f, 0.5f, 0.5f, 0.5f);
    ASSERT_NE(p->m_pHolder, nullptr);
    EXPECT_LE(DepthOf(p->m_pHolder), CQuadTree::kMaxDepth);
    EXPECT_EQ(tiny.Find(0, 0, 1, 1), std::vector<uint16_t>{0});
}

TEST(QuadTree, RemoveGivesEmptiedChildrenBack)
{
    TreeWithEntries t(Rect{{0, 0, 4000, 4000}});
    CQuadTreeObjectRef* pDeep = t.Add(10, 10, 42, 42);
    CQuadTreeObjectRef* pOther = t.Add(3000, 3000, 3040, 3040);
    const int nSplit = t.tree.GetNodeCount();
    EXPECT_EQ(nSplit, 1 + 4 + 4 + 4 + 4 + 4);

    t.tree.Remove(pDeep);
    EXPECT_EQ(pDeep->m_pHolder, nullptr);
    // The deep branch's two inner levels went back; the other's stays.
    EXPECT_EQ(t.tree.GetNodeCount(), nSplit - 8);
    EXPECT_EQ(t.Find(0, 0, 4000, 4000), std::vector<uint16_t>{1});

    t.tree.Remove(pOther);
    EXPECT_EQ(t.tree.GetNodeCount(), 1);
    EXPECT_FALSE(t.tree.GetRoot()->IsSplit());
    EXPECT_EQ(t.tree.CountObjects(), 0);
    t.tree.Remove(pOther);  // not indexed: nothing happens
    EXPECT_EQ(t.tree.GetNodeCount(), 1);
}

TEST(QuadTree, FindNodeAndReset)
{
    TreeWithEntries t(Rect{{0, 0, 4000, 4000}});
    CQuadTreeObjectRef* p = t.Add(10, 10, 42, 42);
    const float inLeaf[4] = {20, 20, 30, 30};
    EXPECT_EQ(t.tree.FindNode(inLeaf), p->m_pHolder);
    const float straddling[4] = {1990, 10, 2010, 42};
    EXPECT_EQ(t.tree.FindNode(straddling), t.tree.GetRoot());
    // In quadrant 3, which has not split: the root's child there.
    const float unsplit[4] = {3000, 3000, 3010, 3010};
    EXPECT_EQ(t.tree.FindNode(unsplit), t.tree.GetRoot()->m_pChildren[3]);
    const float outside[4] = {-5, 0, 10, 10};
    EXPECT_EQ(t.tree.FindNode(outside), nullptr);

    t.tree.Reset();
    EXPECT_EQ(t.tree.GetRoot(), nullptr);
    EXPECT_EQ(t.tree.GetNodeCount(), 0);
    EXPECT_TRUE(t.Find(0, 0, 4000, 4000).empty());
    EXPECT_EQ(t.tree.FindNode(inLeaf), nullptr);
    // Set up again, the tree takes entries as before.
    const float world[4] = {0, 0, 4000, 4000};
    t.tree.Init(world, kMinArea);
    CQuadTreeObjectRef again;
    again.Set(9, 10, 10, 42, 42);
    EXPECT_TRUE(t.tree.Insert(&again));
    EXPECT_EQ(t.Find(0, 0, 100, 100), std::vector<uint16_t>{9});
}

}  // namespace
