#include "runtime/CrtFormat.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(CrtFormat, ShowPointSixDigitsWithThreeDigitExponent)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {1.0, "1.00000"},
        {0.0, "0.00000"},
        {0.5, "0.500000"},
        {100.0, "100.000"},
        {2.5, "2.50000"},
        {-3.25, "-3.25000"},
        {1000000.0, "1.00000e+006"},
        {1e-5, "1.00000e-005"},
        {123456.0, "123456."},
        {1234567.0, "1.23457e+006"},
        {0.0001, "0.000100000"},
        {1e100, "1.00000e+100"},
        {1e-300, "1.00000e-300"},
        {static_cast<float>(0.1), "0.100000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(crt::FormatRealShowPoint(c.value), c.text) << c.value;
}

TEST(CrtFormat, BufferIsCutAndTerminated)
{
    char buf[6];
    std::memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(crt::FormatRealShowPoint(buf, sizeof(buf), 1e6), 12u);
    EXPECT_STREQ(buf, "1.000");
}

TEST(CrtFormat, WidenExponentNeedsRoom)
{
    char fits[16] = "1.5e+07";
    EXPECT_TRUE(crt::WidenExponent(fits, sizeof(fits)));
    EXPECT_STREQ(fits, "1.5e+007");
    char tight[8] = "1.5e+07";
    EXPECT_FALSE(crt::WidenExponent(tight, sizeof(tight)));
    EXPECT_STREQ(tight, "1.5e+07");
    char plain[8] = "42";
    EXPECT_TRUE(crt::WidenExponent(plain, sizeof(plain)));
    EXPECT_STREQ(plain, "42");
}
