#include "runtime/CrtRandom.h"

#include <gtest/gtest.h>

TEST(CrtRandom, FirstValuesAfterSeed123)
{
    crt::Random r(123);
    // x1 = 123 * 214013 + 2531011 = 28854610 -> (x >> 16) & 0x7FFF = 440
    const int expected[] = {440, 19053, 23075, 13104, 32363};
    for (int e : expected)
        EXPECT_EQ(r.Next(), e);
}

TEST(CrtRandom, GlobalGeneratorIsReseedable)
{
    crt::SeedRandom(123);
    int a = crt::Rand();
    crt::SeedRandom(123);
    EXPECT_EQ(crt::Rand(), a);
    for (int i = 0; i < 1000; ++i) {
        int v = crt::Rand();
        EXPECT_GE(v, 0);
        EXPECT_LE(v, crt::kRandMax);
    }
}
