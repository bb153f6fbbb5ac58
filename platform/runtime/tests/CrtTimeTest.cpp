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

namespace {
uint32_t s_nSourceMs = 0;
bool s_bSourceAnswers = true;
bool TestSource(uint32_t* pMs)
{
    *pMs = s_nSourceMs;
    return s_bSourceAnswers;
}
}  // namespace

// The tick comes from a pinned value first, then from the tick source (the
// running engine), then from the host's clock.
TEST(CrtTime, PinnedValueThenTickSourceThenHostClock)
{
    crt::SetTickSource(&TestSource);
    s_nSourceMs = 1234;
    EXPECT_EQ(crt::TimeGetTime(), 1234u);
    crt::SetTimeOverride(true, 7);
    EXPECT_EQ(crt::TimeGetTime(), 7u);
    crt::SetTimeOverride(false);
    s_nSourceMs = 1284;
    EXPECT_EQ(crt::TimeGetTime(), 1284u);
    s_bSourceAnswers = false;  // no engine runs: the host's clock
    s_nSourceMs = 0;
    const uint32_t a = crt::TimeGetTime(), b = crt::TimeGetTime();
    EXPECT_LE(b - a, 1000u);
    crt::SetTickSource(nullptr);
}

// The host's clock never asks the tick source: a pinned value, else the
// host's steady clock.
TEST(CrtTime, HostClockSkipsTheTickSource)
{
    crt::SetTickSource(&TestSource);
    s_bSourceAnswers = true;
    s_nSourceMs = 5;
    crt::SetTimeOverride(true, 90000);
    EXPECT_EQ(crt::HostTimeGetTime(), 90000u);
    crt::SetTimeOverride(false);
    const uint32_t a = crt::HostTimeGetTime(), b = crt::HostTimeGetTime();
    EXPECT_LE(b - a, 1000u);
    EXPECT_NE(a, 5u);
    crt::SetTickSource(nullptr);
}
