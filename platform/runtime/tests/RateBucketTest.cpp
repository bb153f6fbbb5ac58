#include "runtime/RateBucket.h"

#include <gtest/gtest.h>

// A full bucket lets its burst through at once, then one a 1/rate; what
// comes back is held to the burst.
TEST(RateBucket, BurstThenRateAndNeverMoreThanTheBurst)
{
    struct Case {
        uint32_t m_nPerSecond, m_nBurst;
    };
    for (const Case c : {Case{5, 10}, Case{40, 40}, Case{1024, 1024}, Case{1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.m_nPerSecond << "/s, burst " << c.m_nBurst);
        crt::RateBucket bucket(c.m_nPerSecond, c.m_nBurst);
        uint32_t nTaken = 0;
        while (bucket.Take(1000))
            ++nTaken;
        EXPECT_EQ(nTaken, c.m_nBurst);
        // Half a second later half a second's worth (at least one when the
        // rate gives one in that time).
        nTaken = 0;
        while (bucket.Take(1500))
            ++nTaken;
        EXPECT_EQ(nTaken, c.m_nPerSecond / 2);
        // A long quiet time fills it to its burst only.
        nTaken = 0;
        while (bucket.Take(1500 + 3600 * 1000))
            ++nTaken;
        EXPECT_EQ(nTaken, c.m_nBurst);
    }
}

TEST(RateBucket, TheTickMayWrapAndATickGoingBackAddsNothing)
{
    crt::RateBucket bucket(10, 2);
    EXPECT_TRUE(bucket.Take(0xFFFFFF00u));
    EXPECT_TRUE(bucket.Take(0xFFFFFF00u));
    EXPECT_FALSE(bucket.Take(0xFFFFFF00u));
    // 0x164 ms later, across the wrap: three tokens came, two are kept.
    EXPECT_EQ(bucket.Available(0x64u), 2u);
    EXPECT_TRUE(bucket.Take(0x64u));
    EXPECT_TRUE(bucket.Take(0x64u));
    // Back by a second: nothing comes, and the bucket counts on from there.
    EXPECT_FALSE(bucket.Take(0x64u - 1000u));
    EXPECT_FALSE(bucket.Take(0x64u - 1000u + 99u));
    EXPECT_TRUE(bucket.Take(0x64u - 1000u + 100u));
}

// A reserve: takers that keep nKeep stop while others may still take.
TEST(RateBucket, ATakerWithAReserveLeavesItForTheOthers)
{
    crt::RateBucket bucket(100, 100);
    uint32_t nReserved = 0;
    while (bucket.Take(0, 25))
        ++nReserved;
    EXPECT_EQ(nReserved, 75u);
    uint32_t nOthers = 0;
    while (bucket.Take(0))
        ++nOthers;
    EXPECT_EQ(nOthers, 25u);
}

// A budget in bytes: a take of many spends them all or none.
TEST(RateBucket, ATakeOfManySpendsAllOrNothing)
{
    crt::RateBucket bytes(1000, 1500);
    EXPECT_TRUE(bytes.TakeMany(0, 1000));
    EXPECT_FALSE(bytes.TakeMany(0, 501));  // 500 left: refused, nothing spent
    EXPECT_TRUE(bytes.TakeMany(0, 500));
    EXPECT_FALSE(bytes.TakeMany(0, 1));
    // Half a second brings 500; more than the burst never passes.
    EXPECT_FALSE(bytes.TakeMany(500, 501));
    EXPECT_TRUE(bytes.TakeMany(500, 500));
    EXPECT_FALSE(bytes.TakeMany(3600 * 1000, 1501));
    EXPECT_TRUE(bytes.TakeMany(3600 * 1000, 1500));
    // A take that keeps a reserve leaves it to the takes without one.
    EXPECT_TRUE(bytes.TakeMany(7200 * 1000, 1000, 400));
    EXPECT_FALSE(bytes.TakeMany(7200 * 1000, 101, 400));
    EXPECT_TRUE(bytes.TakeMany(7200 * 1000, 100, 400));
    EXPECT_TRUE(bytes.TakeMany(7200 * 1000, 400));
}
