#include "zPriorityQueue.h"

#include <gtest/gtest.h>

#include <vector>

#include "ErrorRecorder.h"

namespace {

struct Item {
    int priority;
    int id;
};

int ByPriority(const Item* a, const Item* b)
{
    return a->priority - b->priority;
}

}  // namespace

TEST(zPriorityQueue, RemovesInRankOrderAndTiesInInsertionOrder)
{
    zPriorityQueue<Item> q(&ByPriority, 0, 4);
    Item items[] = {{5, 0}, {1, 1}, {9, 2}, {5, 3}, {7, 4}, {3, 5}};
    for (Item& it : items)
        EXPECT_EQ(q.Insert(&it), 1);
    std::vector<int> order;
    while (Item* it = q.RemoveTop())
        order.push_back(it->priority);
    EXPECT_EQ(order, (std::vector<int>{9, 7, 5, 5, 3, 1}));
    EXPECT_EQ(q.RemoveTop(), nullptr);

    Item first{2, 1}, second{2, 2};
    q.Insert(&first);
    q.Insert(&second);
    EXPECT_EQ(q.RemoveTop(), &first);
}

TEST(zPriorityQueue, GrowsAndShrinksByGrowthStep)
{
    zPriorityQueue<Item> q(&ByPriority, 0, 4);
    Item items[5] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
    for (int i = 0; i < 4; ++i)
        q.Insert(&items[i]);
    EXPECT_EQ(q.Capacity(), 4);
    q.Insert(&items[4]);  // the fifth reallocates to 8
    EXPECT_EQ(q.Capacity(), 8);
    q.RemoveTop();  // 4 elements, 4 spare
    EXPECT_EQ(q.Capacity(), 8);
    q.RemoveTop();  // shrinks to the element count
    EXPECT_EQ(q.Capacity(), 3);
    EXPECT_EQ(q.GetCount(), 3);
    EXPECT_EQ(q.RemoveTop()->priority, 3);
}

TEST(zPriorityQueue, RemoveAllKeepsTheRoom)
{
    zPriorityQueue<Item> q(&ByPriority, 0, 4);
    Item items[3] = {{1, 0}, {2, 0}, {3, 0}};
    for (Item& it : items)
        q.Insert(&it);
    q.RemoveAll();
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_EQ(q.RemoveTop(), nullptr);
    EXPECT_EQ(q.Capacity(), 4);
    q.Insert(&items[0]);
    q.Insert(&items[2]);
    EXPECT_EQ(q.Capacity(), 4);
    EXPECT_EQ(q.RemoveTop(), &items[2]);
}

TEST(zPriorityQueue, OwningQueueDestroysLeftovers)
{
    static int s_nDestroyed;
    struct Counted {
        int priority;
        ~Counted() { ++s_nDestroyed; }
    };
    s_nDestroyed = 0;
    {
        zPriorityQueue<Counted> q(
            [](const Counted* a, const Counted* b) { return a->priority - b->priority; },
            ZCOLL_OWNS, 2);
        for (int i = 0; i < 5; ++i)
            q.Insert(new Counted{i});
    }
    EXPECT_EQ(s_nDestroyed, 5);
}

TEST(zPriorityQueue, InvalidQueueReportsOnEveryUse)
{
    ErrorRecorder rec(g_zPQueueErrors);
    zPQbase q(nullptr, nullptr, 0, 4);  // no compare function: invalid
    Item it{1, 1};
    EXPECT_EQ(q.Insert(&it), 0);
    EXPECT_EQ(q.RemoveTop(), nullptr);
    ASSERT_EQ(ErrorRecorder::Reports().size(), 3u);
    EXPECT_EQ(ErrorRecorder::Reports()[1].text, "zPriorityQueue: Data structure is invalid");
    EXPECT_EQ(ErrorRecorder::Reports()[1].code, 22);
}
