#include "Framework/HashTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

TEST(HashTable, KeywordTableLooksUpExactKeysAndUpperCasedWords)
{
    CHashTable t;
    EXPECT_TRUE(t.IsEmpty());
    struct {
        const char* key;
        int id;
    } words[] = {{"TELEPORT", 0}, {"ADDFLAG", 1}, {"REMOVEFLAG", 2}};
    for (const auto& w : words)
        ASSERT_NE(t.SetAt(w.key, w.id), nullptr);
    EXPECT_EQ(t.GetCount(), 3);

    struct {
        const char* word;
        bool exact;
        bool upper;
        int id;
    } cases[] = {
        {"TELEPORT", true, true, 0},   {"teleport", false, true, 0}, {"AddFlag", false, true, 1},
        {"REMOVEFLAG", true, true, 2}, {"REMOVE", false, false, -1}, {"", false, false, -1},
    };
    for (const auto& c : cases) {
        int id = -1;
        EXPECT_EQ(t.Lookup(c.word, id), c.exact) << c.word;
        id = -1;
        EXPECT_EQ(t.LookupUpper(c.word, id), c.upper) << c.word;
        EXPECT_EQ(id, c.id) << c.word;
    }
    int id = 7;
    EXPECT_FALSE(t.Lookup(nullptr, id));
    EXPECT_EQ(id, 7);
}

TEST(HashTable, ReplaceRemoveAndStableKeyCopies)
{
    CHashTable t;
    const char* k = t.SetAt("FX_NAME", 0);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(t.SetAt("FX_NAME", 5), k);  // replacing keeps the one copy
    EXPECT_EQ(t.GetCount(), 1);
    int id = 0;
    ASSERT_TRUE(t.Lookup("FX_NAME", id));
    EXPECT_EQ(id, 5);

    // Many more keys make the table grow; the first key's copy does not move.
    for (int i = 0; i < 500; ++i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "KEY%d", i);
        ASSERT_NE(t.SetAt(buf, i), nullptr);
    }
    EXPECT_EQ(t.GetCount(), 501);
    const char* again = nullptr;
    ASSERT_TRUE(t.LookupKey("FX_NAME", again));
    EXPECT_EQ(again, k);
    ASSERT_TRUE(t.Lookup("KEY499", id));
    EXPECT_EQ(id, 499);

    // Iteration visits every entry once.
    std::set<std::string> seen;
    for (auto pos = t.GetStartPosition(); pos;) {
        const char* key = nullptr;
        void* v = nullptr;
        t.GetNextAssoc(pos, key, v);
        EXPECT_TRUE(seen.insert(key).second);
    }
    EXPECT_EQ(seen.size(), 501u);

    EXPECT_TRUE(t.RemoveKey("KEY10"));
    EXPECT_FALSE(t.RemoveKey("KEY10"));
    EXPECT_FALSE(t.Lookup("KEY10", id));
    EXPECT_EQ(t.GetCount(), 500);
    // A removed node is reused by the next insertion.
    ASSERT_NE(t.SetAt("NEW", 1), nullptr);
    EXPECT_EQ(t.GetCount(), 501);

    t.RemoveAll();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(t.GetStartPosition(), nullptr);
    EXPECT_FALSE(t.Lookup("NEW", id));
    ASSERT_NE(t.SetAt("AFTER", 2), nullptr);  // usable again after emptying
    EXPECT_EQ(t.GetCount(), 1);
}
