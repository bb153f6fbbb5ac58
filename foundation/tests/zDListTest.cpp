#include "zDList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<int> Contents(zDList& list)
{
    std::vector<int> out;
    zDListIter it(list, 0);
    for (void* p = it.Step(0); p; p = it.Step(1))
        out.push_back(*static_cast<int*>(p));
    return out;
}

int s_nDestroyed = 0;

struct Counted {
    int value;
    ~Counted() { ++s_nDestroyed; }
};

}  // namespace

TEST(zDList, InsertPositionsRelativeToCursor)
{
    int v[6] = {0, 1, 2, 3, 4, 5};
    zDList list;
    EXPECT_EQ(list.Step(0), nullptr);

    list.Insert(&v[1], ZLIST_BACK);
    list.Insert(&v[2], ZLIST_BACK);   // cursor: 2 (the tail)
    list.Insert(&v[3], ZLIST_AFTER);  // after the tail: new tail
    EXPECT_EQ(list.Last(), &v[3]);
    EXPECT_EQ(Contents(list), (std::vector<int>{1, 2, 3}));

    EXPECT_EQ(list.Step(-2), &v[1]);   // cursor on the first node
    list.Insert(&v[0], ZLIST_BEFORE);  // before the first: new front
    EXPECT_EQ(list.First(), &v[0]);
    list.Insert(&v[4], ZLIST_FRONT);
    EXPECT_EQ(Contents(list), (std::vector<int>{4, 0, 1, 2, 3}));
    EXPECT_EQ(list.GetCount(), 5);

    EXPECT_EQ(list.Step(2), &v[1]);  // 4 -> 0 -> 1
    list.Insert(&v[5], ZLIST_REPLACE);
    EXPECT_EQ(Contents(list), (std::vector<int>{4, 0, 5, 2, 3}));
    EXPECT_EQ(list.GetCount(), 5);
}

TEST(zDList, StepStopsAtTheEnds)
{
    int v[3] = {10, 20, 30};
    zDList list;
    for (int& x : v)
        list.Insert(&x, ZLIST_BACK);
    EXPECT_EQ(list.Step(0), &v[2]);    // the last insertion is current
    EXPECT_EQ(list.Step(1), nullptr);  // past the last: lands on the first
    EXPECT_EQ(list.Step(0), &v[0]);
    EXPECT_EQ(list.Step(-1), nullptr);  // before the first: lands on the last
    EXPECT_EQ(list.Step(0), &v[2]);
    EXPECT_EQ(list.Step(-2), &v[0]);
    EXPECT_EQ(list.Step(5), nullptr);
}

TEST(zDList, ReplaceOnEmptyListInserts)
{
    int a = 1;
    zDList list;
    EXPECT_EQ(list.Insert(&a, ZLIST_REPLACE), &a);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.Step(0), &a);
}

TEST(zDList, IteratorStartsAndInvalidList)
{
    int v[4] = {1, 2, 3, 4};
    zDList list;
    zDListIter none(list, 0);
    EXPECT_EQ(none.Step(0), nullptr);
    for (int& x : v)
        list.Insert(&x, ZLIST_BACK);
    list.Step(-2);  // cursor on 2
    struct Case {
        int start;
        int expected;
    } cases[] = {{0, 1}, {1, 4}, {2, 1}, {3, 3}, {9, 2}};
    for (const Case& c : cases) {
        zDListIter it(list, c.start);
        EXPECT_EQ(*static_cast<int*>(it.Step(0)), c.expected) << "start " << c.start;
    }
    list.Step(-1);  // cursor on the first node: start 2 stays on it
    EXPECT_EQ(*static_cast<int*>(zDListIter(list, 2).Step(0)), 1);
    list.Clear();
    EXPECT_EQ(zDListIter(list, 0).Step(0), nullptr);
    EXPECT_TRUE(list.GetFlags() & ZCOLL_INVALID);
}

TEST(zDList, OwningListDestroysElements)
{
    s_nDestroyed = 0;
    {
        zGDList<Counted> list(ZCOLL_OWNS);
        list.Insert(new Counted{1});
        list.Insert(new Counted{2});
        list.Insert(new Counted{3}, ZLIST_REPLACE);  // the replaced element goes
        EXPECT_EQ(s_nDestroyed, 1);
        EXPECT_EQ(list.Current()->value, 3);
    }
    EXPECT_EQ(s_nDestroyed, 3);

    s_nDestroyed = 0;
    Counted kept{9};
    {
        zGDList<Counted> list(0);
        list.Insert(&kept);
    }
    EXPECT_EQ(s_nDestroyed, 0);
}
