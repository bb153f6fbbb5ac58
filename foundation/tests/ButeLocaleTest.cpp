// Attribute files read the same under the locale of an operator's desktop
// as in the C locale.
#include "ButeMgr.h"

#include "../../platform/runtime/tests/OperatorLocale.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ButeParse, NumbersReadTheSameUnderEveryLocale)
{
    const std::string text = "[General]\nRejuv = 0.25f\nScale = 2.5\nCast = (FLOAT) 0.75\n"
                             "Offset = <0.5, -0.5, 1.5e1>\nRange = [0.1, 2.5]\n"
                             "Rect = (1,2,3,4)\n";
    const std::string sWhy = crt_testing::UnderEveryOperatorLocale([&] {
        ButeMgr mgr;
        ASSERT_TRUE(mgr.ParseMemory("locale.txt", text.data(), text.size()))
            << mgr.GetErrorString();
        EXPECT_EQ(mgr.GetFloat("General", "Rejuv"), 0.25f);
        EXPECT_EQ(mgr.GetDouble("General", "Scale"), 2.5);
        EXPECT_EQ(mgr.GetFloat("General", "Cast"), 0.75f);
        const ButeVector& v = mgr.GetVector("General", "Offset");
        EXPECT_EQ(v.x, 0.5);
        EXPECT_EQ(v.y, -0.5);
        EXPECT_EQ(v.z, 15.0);
        const ButeRange& r = mgr.GetRange("General", "Range");
        EXPECT_EQ(r.low, 0.1);
        EXPECT_EQ(r.high, 2.5);
        const ButeRect& rect = mgr.GetRect("General", "Rect");
        EXPECT_EQ(rect.right, 3);
    });
    if (!sWhy.empty())
        GTEST_SKIP() << sWhy;
}

}  // namespace
