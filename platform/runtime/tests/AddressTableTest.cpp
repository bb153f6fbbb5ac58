#include "runtime/AddressTable.h"
#include "runtime/RateBucket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// A full table lets the least recently used address go, not the oldest one:
// an address that keeps sending keeps its entry through a flood of new ones.
TEST(AddressTable, FullTableDropsTheLeastRecentlyUsed)
{
    crt::AddressTable<uint32_t, int> table(3);
    int nMade = 0;
    auto make = [&] { return ++nMade; };
    table.Use(1, make);
    table.Use(2, make);
    table.Use(3, make);
    table.Use(1, make);  // 1 used again: 2 is now the least recently used
    table.Use(4, make);
    EXPECT_EQ(table.Size(), 3u);
    EXPECT_EQ(table.Find(2), nullptr);
    ASSERT_NE(table.Find(1), nullptr);
    EXPECT_EQ(*table.Find(1), 1);  // kept its entry, not made again
    for (uint32_t a = 100; a < 200; ++a) {
        table.Use(1, make);
        table.Use(a, make);
    }
    EXPECT_EQ(table.Size(), 3u);
    EXPECT_EQ(*table.Find(1), 1);
    table.Erase(1);
    EXPECT_EQ(table.Find(1), nullptr);
    EXPECT_EQ(table.Size(), 2u);
}

// The table of rates: each address holds its own share, string keys work.
TEST(AddressTable, RatesPerAddress)
{
    crt::AddressTable<std::string, crt::RateBucket> rates(8);
    auto make = [] { return crt::RateBucket(2, 2); };
    EXPECT_TRUE(rates.Use("10.0.0.1", make).Take(0));
    EXPECT_TRUE(rates.Use("10.0.0.1", make).Take(0));
    EXPECT_FALSE(rates.Use("10.0.0.1", make).Take(0));
    EXPECT_TRUE(rates.Use("10.0.0.2", make).Take(0));
}
