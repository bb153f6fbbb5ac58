// Object links through the in-process engine (the link rules, links cleared
// when their target goes, the link pool), the list of links, the actor's
// small list and the vector array.
#include "Framework/ILink.h"
#include "Framework/LinkList.h"
#include "Framework/PtrList.h"
#include "tests/QelTestWorld.h"
#include "Framework/VectorArray.h"
#include "Framework/VectorOps.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qel_test;

namespace {

class ILinkTest : public QelWorld {
protected:
    void SetUp() override
    {
        QelWorld::SetUp();
        m_hOwner = Spawn("TestQelPlain", "Owner");
        m_hA = Spawn("TestQelPlain", "A");
        m_hB = Spawn("TestQelPlain", "B");
        ASSERT_TRUE(m_hOwner && m_hA && m_hB);
    }
    ObjHandle m_hOwner = 0, m_hA = 0, m_hB = 0;
};

TEST_F(ILinkTest, LinkRulesAndTheirResults)
{
    // Each step starts from the link state the previous step left.
    struct Step {
        const char* sWhat;
        ObjHandle* phOwner;   // null = 0
        ObjHandle* phTarget;  // null = 0
        uint32_t nResult;
        ObjHandle* phTargetAfter;
        size_t nEngineRefs;
    };
    ObjHandle* const O = &m_hOwner;
    ObjHandle* const A = &m_hA;
    ObjHandle* const B = &m_hB;
    const Step steps[] = {
        {"link to A", O, A, 0, A, 1},
        {"the same target again", O, A, 0, A, 1},
        {"retarget to B", O, B, 0, B, 1},
        {"owner links to itself", O, O, 1, nullptr, 0},
        {"link to B again", O, B, 0, B, 1},
        {"target 0 breaks", O, nullptr, 0, nullptr, 0},
        {"link to A", O, A, 0, A, 1},
        {"owner 0 breaks the established link first", nullptr, B, 1, nullptr, 0},
        {"owner 0 again", nullptr, A, 1, nullptr, 0},
    };
    CILink link;
    for (const Step& s : steps) {
        const ObjHandle hOwner = s.phOwner ? *s.phOwner : 0;
        const ObjHandle hTarget = s.phTarget ? *s.phTarget : 0;
        EXPECT_EQ(link.Link(hOwner, hTarget), s.nResult) << s.sWhat;
        EXPECT_EQ(link.m_hTarget, s.phTargetAfter ? *s.phTargetAfter : 0u) << s.sWhat;
        EXPECT_EQ(link.m_hOwner, hOwner) << s.sWhat;
        EXPECT_EQ(m_Engine.TrackedRefCount(), s.nEngineRefs) << s.sWhat;
    }

    // A target the engine does not know is refused and not stored.
    EXPECT_NE(link.Link(m_hOwner, 0xDEAD), 0u);
    EXPECT_EQ(link.m_hTarget, 0u);
}

TEST_F(ILinkTest, UnlinkWithoutOwnerOnlyClearsTheTarget)
{
    CILink link;
    ASSERT_EQ(link.Link(m_hOwner, m_hA), 0u);
    CILink stray;
    stray.m_hTarget = m_hB;  // never registered
    stray.Unlink();
    EXPECT_EQ(stray.m_hTarget, 0u);
    EXPECT_EQ(m_Engine.TrackedRefCount(), 1u);
    link.Unlink();
    EXPECT_EQ(link.m_hTarget, 0u);
    EXPECT_EQ(link.m_hOwner, m_hOwner);
    EXPECT_EQ(m_Engine.TrackedRefCount(), 0u);
}

TEST_F(ILinkTest, DeletedTargetClearsTheLinkAndTellsTheOwner)
{
    CILink* pPooled = NewLink();
    ASSERT_NE(pPooled, nullptr);
    CILink embedded;
    ASSERT_EQ(pPooled->Link(m_hOwner, m_hA), 0u);
    ASSERT_EQ(embedded.Link(m_hOwner, m_hA), 0u);
    CILink other;
    ASSERT_EQ(other.Link(m_hOwner, m_hB), 0u);

    EngineLog().clear();
    m_Engine.DeleteObject(m_hA);
    m_Engine.RunFrame();
    EXPECT_EQ(pPooled->m_hTarget, 0u);
    EXPECT_EQ(embedded.m_hTarget, 0u);
    EXPECT_EQ(other.m_hTarget, m_hB);
    int nGone = 0;
    for (const EngineMsg& m : EngineLog())
        if (m.hObject == m_hOwner && m.nId == ENGMSG_WATCHEDGONE) {
            EXPECT_EQ(m.nData, m_hA);
            ++nGone;
        }
    EXPECT_EQ(nGone, 2);  // one per link
    EXPECT_EQ(m_Engine.TrackedRefCount(), 1u);

    FreeLink(pPooled);
    other.Unlink();
    EXPECT_EQ(m_Engine.TrackedRefCount(), 0u);
}

TEST_F(ILinkTest, PoolHandsOutZeroedRecordsAndBreaksLinksOnReturn)
{
    CILink* p = NewLink();
    ASSERT_NE(p, nullptr);
    static const CILink kZero;
    EXPECT_EQ(std::memcmp(p, &kZero, sizeof(CILink)), 0);
    ASSERT_EQ(p->Link(m_hOwner, m_hB), 0u);
    EXPECT_EQ(m_Engine.TrackedRefCount(), 1u);

    FreeLink(p);  // still linked: the engine reference goes first
    EXPECT_EQ(m_Engine.TrackedRefCount(), 0u);

    CILink* q = NewLink();
    EXPECT_EQ(q, p);  // last in, first out
    EXPECT_EQ(std::memcmp(q, &kZero, sizeof(CILink)), 0);
    FreeLink(q);

    // Deleting B now reaches no stale record.
    m_Engine.DeleteObject(m_hB);
    m_Engine.RunFrame();
    EXPECT_EQ(m_Engine.TrackedRefCount(), 0u);
}

TEST_F(ILinkTest, LinkInsideAHolderThatGoesIsDropped)
{
    struct Holder {
        CILink m_Link;
    };
    {
        Holder h;
        ASSERT_EQ(h.m_Link.Link(m_hOwner, m_hA), 0u);
        EXPECT_EQ(m_Engine.TrackedRefCount(), 1u);
    }
    EXPECT_EQ(m_Engine.TrackedRefCount(), 0u);
    m_Engine.DeleteObject(m_hA);
    m_Engine.RunFrame();  // nothing refers to the old record any more
    SUCCEED();
}

TEST(LinkList, AddRemoveFindAndReuseOfNodes)
{
    CILink links[12];
    CILinkList list;
    CILinkList::Position positions[12];
    for (int i = 0; i < 12; ++i) {
        positions[i] = list.AddTail(&links[i]);
        ASSERT_NE(positions[i], nullptr);
    }
    EXPECT_EQ(list.GetCount(), 12);
    EXPECT_EQ(list.Find(&links[7]), positions[7]);
    list.RemoveAt(positions[0]);
    list.RemoveAt(positions[11]);
    list.RemoveAt(positions[5]);
    EXPECT_EQ(list.GetCount(), 9);
    EXPECT_EQ(list.Find(&links[5]), nullptr);

    std::vector<CILink*> order;
    for (auto pos = list.GetHeadPosition(); pos;)
        order.push_back(list.GetNext(pos));
    const std::vector<CILink*> expected = {&links[1], &links[2], &links[3], &links[4], &links[6],
                                           &links[7], &links[8], &links[9], &links[10]};
    EXPECT_EQ(order, expected);

    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    EXPECT_NE(list.AddTail(&links[0]), nullptr);
    EXPECT_EQ(list.GetAt(list.GetTailPosition()), &links[0]);
}

TEST(PtrList, AppendRemoveAndClear)
{
    PtrList<int32_t> totems;
    for (int32_t v : {4, 8, 15})
        EXPECT_EQ(totems.AddTail(v), 1);
    EXPECT_EQ(totems.GetCount(), 3);
    auto* pNode = totems.Find(8);
    ASSERT_NE(pNode, nullptr);
    EXPECT_EQ(totems.Remove(pNode)->m_Value, 15);
    EXPECT_EQ(totems.First()->m_pNext, totems.Last());
    EXPECT_EQ(totems.Last()->m_pPrev, totems.First());
    EXPECT_EQ(totems.Find(8), nullptr);
    totems.Remove(totems.Last());
    totems.Remove(totems.First());
    EXPECT_TRUE(totems.IsEmpty());
    EXPECT_EQ(totems.First(), nullptr);
    EXPECT_EQ(totems.AddTail(16), 1);
    totems.Clear();
    EXPECT_EQ(totems.GetCount(), 0);
}

TEST(VectorArray, GrowsByItsStepAndFreesWhenEmptied)
{
    CVectorArray points(2);
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(points.Append(Vector{float(i), 0, 0}), nullptr);
    EXPECT_EQ(points.GetCount(), 5);
    EXPECT_EQ(points.GetCapacity(), 6);
    EXPECT_TRUE(points.RemoveAt(1));
    EXPECT_EQ(points[1].x, 2.0f);  // later elements moved down
    EXPECT_EQ(points[3].x, 4.0f);
    EXPECT_FALSE(points.RemoveAt(4));
    EXPECT_FALSE(points.RemoveAt(-1));
    while (points.GetCount() > 0)
        points.RemoveAt(0);
    EXPECT_EQ(points.GetData(), nullptr);  // the last removal freed the buffer
    EXPECT_EQ(points.GetCapacity(), 0);
}

TEST(VectorOps, ScaleToLengthKeepsZeroAndEqualityIsExact)
{
    Vector v{3, 0, 4};
    VecScaleToLength(v, 10.0f);
    EXPECT_FLOAT_EQ(v.x, 6.0f);
    EXPECT_FLOAT_EQ(v.z, 8.0f);
    Vector zero{};
    VecScaleToLength(zero, 5.0f);
    EXPECT_TRUE(VecEqual(zero, Vector{}));
    EXPECT_FALSE(VecEqual(Vector{1, 2, 3}, Vector{1, 2, 3.0001f}));
    EXPECT_EQ(VecDot(Vector{1, 2, 3}, Vector{4, 5, 6}), 32.0f);
    EXPECT_TRUE(VecEqual(VecSub(VecAdd(Vector{1, 2, 3}, Vector{4, 5, 6}), Vector{4, 5, 6}),
                         Vector{1, 2, 3}));
}

}  // namespace
