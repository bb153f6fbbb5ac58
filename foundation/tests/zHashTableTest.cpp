#include "zHashTable.h"

#include <gtest/gtest.h>

#include "ErrorRecorder.h"

namespace {

struct Word {
    const char* text;  // the key text comes first
    int value;
};

}  // namespace

TEST(zHashTable, HashString)
{
    // h = c XOR (h * 2), bytes signed.
    EXPECT_EQ(zHashTable::HashString("", 16), 0u);
    EXPECT_EQ(zHashTable::HashString("A", 256), 0x41u);
    EXPECT_EQ(zHashTable::HashString("AB", 1024), (0x41u * 2) ^ 0x42u);
    EXPECT_EQ(zHashTable::HashString("\xff", 1u << 31), 0x7FFFFFFFu);  // -1, masked
    // With 2 buckets the index is the lowest bit of the last byte.
    EXPECT_EQ(zHashTable::HashString("TRUE", 2), 1u);
    EXPECT_EQ(zHashTable::HashString("FALSE", 2), 1u);
}

TEST(zHashTable, DuplicatePolicies)
{
    Word a{"Speed", 1}, b{"Speed", 2}, c{"Other", 3};
    zGHashTable<Word> unique(&zHashTable::CompareRecordKeys, 8, &zHashTable::HashRecordKey);
    EXPECT_EQ(unique.Insert(&a), &a);
    EXPECT_EQ(unique.Insert(&b), nullptr);  // refused silently
    EXPECT_EQ(unique.Insert(&c), &c);
    EXPECT_EQ(unique.GetCount(), 2);
    Word key{"Speed", 0};
    EXPECT_EQ(unique.Find(&key), &a);

    zGHashTable<Word> append(&zHashTable::CompareRecordKeys, 2, &zHashTable::HashRecordKey, 0,
                             ZHASH_APPEND);
    append.Insert(&a);
    append.Insert(&b);
    EXPECT_EQ(append.Find(&key), &a);
    EXPECT_EQ(append.GetCount(), 2);

    zGHashTable<Word> prepend(&zHashTable::CompareRecordKeys, 2, &zHashTable::HashRecordKey, 0,
                              ZHASH_PREPEND);
    prepend.Insert(&a);
    prepend.Insert(&b);
    EXPECT_EQ(prepend.Find(&key), &b);
    Word missing{"speed", 0};
    EXPECT_EQ(prepend.Find(&missing), nullptr);
}

TEST(zHashTable, NonPowerOfTwoBucketCountAndOwnership)
{
    static int s_nDestroyed;
    struct Owned {
        const char* text;
        ~Owned() { ++s_nDestroyed; }
    };
    s_nDestroyed = 0;
    {
        zGHashTable<Owned> t(&zHashTable::CompareRecordKeys, 106, &zHashTable::HashRecordKey,
                             ZCOLL_OWNS);
        const char* words[] = {"NAME", "PHASE", "EFFECT", "TARGET", "DAMAGE", "RADIUS", "x"};
        for (const char* w : words)
            ASSERT_NE(t.Insert(new Owned{w}), nullptr);
        for (const char* w : words) {
            Owned key{w};
            Owned* found = t.Find(&key);
            ASSERT_NE(found, nullptr) << w;
            EXPECT_STREQ(found->text, w);
            key.text = nullptr;  // the key record is not owned by the table
        }
        s_nDestroyed = 0;
    }
    EXPECT_EQ(s_nDestroyed, 7);
}

TEST(zHashTable, BadUseIsReported)
{
    ErrorRecorder rec(g_zHashTableErrors);
    zHashTable zero(nullptr, &zHashTable::CompareRecordKeys, 0, &zHashTable::HashRecordKey);
    Word a{"a", 1};
    EXPECT_EQ(zero.Insert(&a), nullptr);
    zHashTable ok(nullptr, &zHashTable::CompareRecordKeys, 4, &zHashTable::HashRecordKey);
    EXPECT_EQ(ok.Find(nullptr), nullptr);
    EXPECT_EQ(ok.Insert(nullptr), nullptr);
    ASSERT_EQ(ErrorRecorder::Reports().size(), 4u);
    EXPECT_EQ(ErrorRecorder::Reports()[0].text, "zHashTable: Bad argument value");
    EXPECT_EQ(ErrorRecorder::Reports()[1].text, "zHashTable: Data structure is invalid");
    EXPECT_EQ(ErrorRecorder::Reports()[2].text, "zHashTable: Null pointer argument");
    EXPECT_EQ(ErrorRecorder::Reports()[3].code, 22);
}
