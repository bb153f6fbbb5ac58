#include "zPTree.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ErrorRecorder.h"

namespace {

int s_Values[64];

void Collect(const char* key, void* value, void* user)
{
    auto* seen = static_cast<std::map<std::string, void*>*>(user);
    (*seen)[key] = value;
}

}  // namespace

TEST(zPTree, PrefixKeysAreDistinct)
{
    zPTree t;
    EXPECT_EQ(t.Insert("a", &s_Values[0]), &s_Values[0]);
    EXPECT_EQ(t.Insert("ab", &s_Values[1]), &s_Values[1]);
    EXPECT_EQ(t.Insert("abc", &s_Values[2]), &s_Values[2]);
    EXPECT_EQ(t.Lookup("a"), &s_Values[0]);
    EXPECT_EQ(t.Lookup("ab"), &s_Values[1]);
    EXPECT_EQ(t.Lookup("abc"), &s_Values[2]);
    EXPECT_EQ(t.Lookup("abcd"), nullptr);
    EXPECT_EQ(t.Lookup("b"), nullptr);
    EXPECT_EQ(t.Lookup(""), nullptr);
    EXPECT_EQ(t.GetCount(), 3);
}

TEST(zPTree, InsertOfPresentKeyReturnsPresentValue)
{
    zPTree t;
    t.Insert("Speed", &s_Values[0]);
    EXPECT_EQ(t.Insert("Speed", &s_Values[1]), &s_Values[0]);
    EXPECT_EQ(t.GetCount(), 1);
    EXPECT_EQ(t.Lookup("Speed"), &s_Values[0]);
    EXPECT_EQ(t.Lookup("speed"), nullptr);  // exact match only
}

TEST(zPTree, ManyKeysIncludingHighBytesAndEmptyKey)
{
    // Keys chosen to split at every kind of bit, with bytes above 0x7F and
    // the empty key among them; every key must be found with its own value.
    std::vector<std::string> keys = {"",         "a",    "b",    "c",      "ab",
                                     "ba",       "\x80", "\xff", "a\x80",  "a\x81",
                                     "\x80\x80", "zz",   "z",    "Health", "HealthMax",
                                     "health",   "A",    "@",    "\x01",   "\x7f\x7f"};
    for (int i = 0; i < 30; ++i)
        keys.push_back("Talent" + std::to_string(i));
    zPTree t;
    for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(t.Lookup(keys[i].c_str()), nullptr) << i;
        ASSERT_EQ(t.InsertAtLookup(keys[i].c_str(), &s_Values[i]), &s_Values[i]) << i;
        for (size_t j = 0; j <= i; ++j)
            ASSERT_EQ(t.Lookup(keys[j].c_str()), &s_Values[j]) << i << " " << j;
    }
    EXPECT_EQ(t.GetCount(), static_cast<int>(keys.size()));
    EXPECT_EQ(t.Lookup("Talent30"), nullptr);
    EXPECT_EQ(t.Lookup("\x80\x81"), nullptr);

    std::map<std::string, void*> seen;
    t.ForEach(&Collect, &seen);
    EXPECT_EQ(seen.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(seen[keys[i]], &s_Values[i]) << i;

    t.Clear();
    EXPECT_EQ(t.GetCount(), 0);
    EXPECT_EQ(t.Lookup("a"), nullptr);
    EXPECT_EQ(t.Lookup(""), nullptr);
}

TEST(zPTree, ForEachFollowsTheTrieShape)
{
    // The first key tests the top bit of its last character; each later key
    // is placed at the first bit where it differs from the key its search
    // reached. The visit goes node, left subtree, right subtree, so the
    // order follows from the insertion order.
    struct Case {
        std::vector<const char*> inserted;
        std::vector<std::string> visited;
    };
    const Case cases[] = {
        {{"a", "b"}, {"b", "a"}},
        {{"m", "c", "x", "a"}, {"x", "c", "a", "m"}},
        {{"abc", "abcdef"}, {"abc", "abcdef"}},
        {{"b", "a"}, {"a", "b"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> order;
        zPTree t;
        for (const char* k : c.inserted)
            t.Insert(k, &s_Values[0]);
        t.ForEach([](const char* key, void*,
                     void* user) { static_cast<std::vector<std::string>*>(user)->push_back(key); },
                  &order);
        EXPECT_EQ(order, c.visited) << c.inserted[0];
    }
}

TEST(zPTree, KeysWithHighBitsAreFoundAgain)
{
    // A key whose search ends on a link that leads nowhere (only possible
    // below a key whose tested bit is set) still gets a place of its own.
    const std::vector<std::vector<const char*>> orders = {
        {"a", "\xE1", "\xE1x", "b"},  // differs from "a" only in the tested bit
        {"\xE1", "a", "\xE1\xE1",
         "\xE1"
         "a"},
        {"", "\x80", "\xC0\x80", "\x80\x80",
         "\x80"
         "a"},
    };
    for (const auto& keys : orders) {
        zPTree t;
        for (size_t i = 0; i < keys.size(); ++i) {
            ASSERT_EQ(t.Insert(keys[i], &s_Values[i]), &s_Values[i]) << i;
            for (size_t j = 0; j <= i; ++j)
                ASSERT_EQ(t.Lookup(keys[j]), &s_Values[j]) << i << " " << j;
        }
        int nVisited = 0;
        t.ForEach([](const char*, void*, void* user) { ++*static_cast<int*>(user); }, &nVisited);
        EXPECT_EQ(nVisited, static_cast<int>(keys.size()));
        EXPECT_EQ(t.Lookup("\xE1\xE2"), nullptr);
    }
}

TEST(zPTree, InsertAtLookupNeedsAFailedLookup)
{
    ErrorRecorder rec(g_zSymTabErrors);
    zPTree t;
    t.Insert("one", &s_Values[0]);
    EXPECT_EQ(t.Lookup("one"), &s_Values[0]);
    EXPECT_EQ(t.InsertAtLookup("one", &s_Values[1]), nullptr);  // after a success

    EXPECT_EQ(t.Lookup("two"), nullptr);
    EXPECT_EQ(t.InsertAtLookup("two", &s_Values[2]), &s_Values[2]);
    EXPECT_EQ(t.InsertAtLookup("two", &s_Values[3]), nullptr);  // twice after one lookup

    EXPECT_EQ(t.Lookup(nullptr), nullptr);
    EXPECT_EQ(t.Insert("x", nullptr), nullptr);
    ASSERT_EQ(ErrorRecorder::Reports().size(), 4u);
    EXPECT_EQ(ErrorRecorder::Reports()[0].text, "zSymTab: No prior lookup");
    EXPECT_EQ(ErrorRecorder::Reports()[0].code, 22);
    EXPECT_EQ(ErrorRecorder::Reports()[1].text, "zSymTab: No prior lookup");
    EXPECT_EQ(ErrorRecorder::Reports()[2].text, "zSymTab: Null pointer argument");
    EXPECT_EQ(ErrorRecorder::Reports()[3].text, "zSymTab: Null pointer argument");
    EXPECT_EQ(t.GetCount(), 2);
}

TEST(zPTree, NullKeyEndsTheProcess)
{
    zPTree t;
    EXPECT_EXIT(t.Lookup(nullptr), ::testing::ExitedWithCode(1), "");
}

TEST(zSymTab, OwningTableDestroysValues)
{
    static int s_nDestroyed;
    struct Def {
        int n;
        ~Def() { ++s_nDestroyed; }
    };
    s_nDestroyed = 0;
    {
        zSymTab<Def> table(ZCOLL_OWNS);
        table.Insert("Fireball", new Def{1});
        table.Insert("", new Def{2});
        for (int i = 0; i < 10; ++i)
            table.Insert(("T" + std::to_string(i)).c_str(), new Def{i});
        EXPECT_EQ(table.Lookup("Fireball")->n, 1);
    }
    EXPECT_EQ(s_nDestroyed, 12);
}
