// Numbers and letters read and written as in the C locale while the
// process runs under the locale of an operator's desktop.
#include "runtime/CrtFormat.h"
#include "runtime/PlainText.h"

#include "OperatorLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

TEST(PlainText, NumbersAreReadAndWrittenAsInTheCLocale)
{
    struct Read {
        const char* text;
        double value;
        std::size_t nRead;  // characters taken
    };
    // The forms the deployment's files write: a suffix 'f' ends the number,
    // a comma separates two.
    const Read reads[] = {
        {"0.25f", 0.25, 4},   {"2.5", 2.5, 3},        {" -0.75", -0.75, 6}, {"1e3", 1000.0, 3},
        {"7,5", 7.0, 1},      {"0,5", 0.0, 1},        {"+.5", 0.5, 3},      {"x", 0.0, 0},
        {"1.5e-1F", 0.15, 6}, {"-inf", -INFINITY, 4},
    };
    const std::string sWhy = crt_testing::UnderEveryOperatorLocale([&] {
        // The C library itself reads by the locale's decimal comma here.
        ASSERT_EQ(std::strtod("0.5", nullptr), 0.0);
        for (const Read& r : reads) {
            SCOPED_TRACE(r.text);
            char* pEnd = nullptr;
            EXPECT_EQ(crt::ReadDouble(r.text, &pEnd), r.value);
            EXPECT_EQ(static_cast<std::size_t>(pEnd - r.text), r.nRead);
            EXPECT_EQ(crt::ReadFloat(r.text, &pEnd), static_cast<float>(r.value));
            EXPECT_EQ(static_cast<std::size_t>(pEnd - r.text), r.nRead);
        }
        char s[64];
        EXPECT_EQ(crt::FormatText(s, sizeof s, "%f %.2f %g", 0.5, 2.25, 1.5e-7), 21);
        EXPECT_STREQ(s, "0.500000 2.25 1.5e-07");
        float fA = 0.0f;
        float fB = 0.0f;
        EXPECT_EQ(crt::ScanText("0.5 2.75", "%f %f", &fA, &fB), 2);
        EXPECT_EQ(fA, 0.5f);
        EXPECT_EQ(fB, 2.75f);
        // Text sent to clients and checksummed.
        EXPECT_EQ(crt::FormatRealShowPoint(0.5), "0.500000");
        EXPECT_EQ(crt::FormatRealShowPoint(1e6), "1.00000e+006");
    });
    if (!sWhy.empty())
        GTEST_SKIP() << sWhy;
}

TEST(PlainText, CaseBlindComparisonsFoldAsciiLettersOnly)
{
    struct Compare {
        const char* a;
        const char* b;
        int nSign;  // of CompareNoCase(a, b)
    };
    const Compare compares[] = {
        {"list", "LIST", 0},   {".rid", ".RID", 0},  {"-gomulti", "-GOMULTI", 0},
        {"Index", "iNDEX", 0}, {"a", "B", -1},       {"LIST", "lisT ", -1},
        {"z", "A", 1},         {"\xc4", "\xe4", -1}, {"", "", 0},
    };
    const std::string sWhy = crt_testing::UnderEveryOperatorLocale([&] {
        for (const Compare& c : compares) {
            SCOPED_TRACE(std::string(c.a) + " / " + c.b);
            const int n = crt::CompareNoCase(c.a, c.b);
            EXPECT_EQ((n > 0) - (n < 0), c.nSign);
            EXPECT_EQ(crt::EqualNoCase(c.a, c.b), c.nSign == 0);
        }
        EXPECT_EQ(crt::CompareNoCase("LISTING", "list", 4), 0);
        EXPECT_NE(crt::CompareNoCase("LOST", "list", 4), 0);
        EXPECT_EQ(crt::AsciiUpper('i'), 'I');
        EXPECT_EQ(crt::AsciiLower('I'), 'i');
        EXPECT_EQ(crt::AsciiUpper('\xe4'), '\xe4');
        EXPECT_FALSE(crt::IsAsciiAlnum('\xe4'));
    });
    if (!sWhy.empty())
        GTEST_SKIP() << sWhy;
}

}  // namespace
