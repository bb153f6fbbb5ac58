#include "zSList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> Contents(zSList& list)
{
    std::vector<int> out;
    zSListIter it(list);
    for (void* p = it.Current(); p; p = it.Next())
        out.push_back(*static_cast<int*>(p));
    return out;
}

}  // namespace

TEST(zSList, AppendPrependAndNodeReuse)
{
    int v[4] = {1, 2, 3, 4};
    zSList list(nullptr, &v[1]);
    list.Append(&v[2]);
    list.Prepend(&v[0]);
    list.Append(&v[3]);
    EXPECT_EQ(Contents(list), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(list.First(), &v[0]);
    EXPECT_EQ(list.Last(), &v[3]);

    zSListNode* a = AllocListNode();
    FreeListNode(a);
    EXPECT_EQ(AllocListNode(), a);  // the free list hands the node back
    FreeListNode(a);
}

TEST(zSList, IteratorRemove)
{
    int v[3] = {1, 2, 3};
    zSList list;
    for (int& x : v)
        list.Append(&x);

    zSListIter it(list);
    EXPECT_EQ(it.Next(), &v[1]);
    EXPECT_EQ(it.Remove(), &v[1]);  // middle node
    EXPECT_EQ(it.Current(), &v[2]);
    EXPECT_EQ(it.Remove(), &v[2]);  // the tail: previous becomes tail
    EXPECT_TRUE(it.AtEnd());
    EXPECT_EQ(list.Last(), &v[0]);
    EXPECT_EQ(Contents(list), (std::vector<int>{1}));

    zSListIter it2(list);
    EXPECT_EQ(it2.Remove(), &v[0]);  // the only node
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(it2.Remove(), nullptr);
}

TEST(zSList, ClearDeletesOwnedElements)
{
    static int s_nDestroyed;
    struct Counted {
        ~Counted() { ++s_nDestroyed; }
    };
    s_nDestroyed = 0;
    zSList list(&zDestroyAs<Counted>);
    list.Append(new Counted);
    list.Append(new Counted);
    list.Clear(true);
    EXPECT_EQ(s_nDestroyed, 2);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.Count(), 0);
}
