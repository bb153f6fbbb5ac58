#include "runtime/CrtTime.h"

#include <gtest/gtest.h>

TEST(CrtTime, OverridePinsTheTickAndWrapsUnsigned)
{
    crt::SetTimeOverride(true, 0xFFFFFFF0u);
    uint32_t start = crt::TimeGetTime();
    crt::SetTimeOverride(true, 0x10u);
    EXPECT_EQ(crt::TimeGetTime() - start, 0x20u);
    crt::SetTimeOverride(false);
    uint32_t a = crt::TimeGetTime();
    uint32_t b = crt::TimeGetTime();
    EXPECT_LE(b - a, 1000u);
}
