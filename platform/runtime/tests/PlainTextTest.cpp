// Numbers and letters read and written as in the C locale while the
// process runs under the locale of an operator's desktop; the system's texts
// read in that locale's codeset.
#include "runtime/CrtFormat.h"
#include "runtime/PlainText.h"

#include "OperatorLocale.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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

// Whether `s` is made of whole UTF-8 sequences.
bool IsUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80                ? 1
                              : c >= 0xC2 && c < 0xE0 ? 2
                              : c >= 0xE0 && c < 0xF0 ? 3
                              : c >= 0xF0 && c < 0xF5 ? 4
                                                      : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

TEST(PlainText, SystemTextsAreReadInTheCodesetOfTheLocale)
{
    // Which way a case holds.
    enum Way { kBoth, kToWindow, kToSystem };
    struct Case {
        const char* sLocale;
        const char* sName;
        std::string sSystem;  // as the system writes it
        std::string sUtf8;    // as a window shows it
        Way way;
    };
    const Case cases[] = {
        {"uk_UA.KOI8-U", "a reason", "\xe1\xc4\xd2\xc5\xd3\xc1 \xd7\xd6\xc5 \xa7", "Адреса вже ї",
         kBoth},
        {"tr_TR.ISO-8859-9", "a reason", "B\xf6yle bir dosya ya da dizin yok \xfd\xfe\xf0",
         "Böyle bir dosya ya da dizin yok ışğ", kBoth},
        {"de_DE.ISO-8859-1", "a player's name", "J\xfcrgen M\xfcller", "Jürgen Müller", kBoth},
        {"de_DE.UTF-8", "a player's name", "J\xc3\xbcrgen M\xc3\xbcller", "Jürgen Müller", kBoth},
        {"de_DE.UTF-8", "ASCII", "cannot bind 0.0.0.0:27888", "cannot bind 0.0.0.0:27888", kBoth},
        {"de_DE.UTF-8", "nothing", "", "", kBoth},
        {"de_DE.UTF-8", "a letter cut short", "say \xd0", std::string("say ") + kReplacement,
         kToWindow},
        {"de_DE.UTF-8", "no UTF-8", "\xff\xfe!", std::string(kReplacement) + kReplacement + "!",
         kToWindow},
        {"de_DE.ISO-8859-1", "Cyrillic", "J???", "Jжук", kToSystem},
        {"uk_UA.KOI8-U", "a letter KOI8-U has not", "M?ller \xd6", "Müller ж", kToSystem},
        {"tr_TR.ISO-8859-9", "a sign ISO-8859-9 has not", "? 5", "€ 5", kToSystem},
    };
    // The C locale (the test's own) has no letters beyond ASCII: its texts
    // are taken as UTF-8.
    EXPECT_EQ(crt::SystemTextToUtf8("J\xc3\xbcrgen \xd0"), std::string("Jürgen ") + kReplacement);
    EXPECT_EQ(crt::Utf8ToSystemText("Jürgen"), "J\xc3\xbcrgen");
    EXPECT_EQ(crt::WholeCharactersLength("say \xd0\xb6\xd0\xb6", 7), 6u);
    const std::string sWhy = crt_testing::UnderEachItemsLocale(cases, [](const Case& c) {
        SCOPED_TRACE(c.sName);
        if (c.way != kToSystem) {
            EXPECT_EQ(crt::SystemTextToUtf8(c.sSystem), c.sUtf8);
        }
        if (c.way != kToWindow) {
            EXPECT_EQ(crt::Utf8ToSystemText(c.sUtf8), c.sSystem);
        }
    });
    if (!sWhy.empty())
        GTEST_SKIP() << sWhy;
}

// The C library's reasons speak the locale's codeset: each reads whole, with
// no byte shown as U+FFFD, and is written back byte for byte.
TEST(PlainText, TheSystemsReasonsReadWholeUnderEveryCodeset)
{
    struct Desktop {
        const char* sLocale;
    };
    std::vector<Desktop> desktops;
    for (const char* sLocale : crt_testing::kEightBitLocales)
        desktops.push_back({sLocale});
    desktops.push_back({"uk_UA.UTF-8"});
    const std::string sWhy = crt_testing::UnderEachItemsLocale(desktops, [](const Desktop&) {
        for (const int nError : {EADDRINUSE, ENOENT, EACCES, ENOTDIR, ENOMEM}) {
            const std::string sReason = std::strerror(nError);
            SCOPED_TRACE(sReason);
            const std::string sShown = crt::SystemTextToUtf8(sReason);
            EXPECT_TRUE(IsUtf8(sShown));
            EXPECT_EQ(sShown.find(kReplacement), std::string::npos);
            EXPECT_EQ(crt::Utf8ToSystemText(sShown), sReason);
        }
    });
    if (!sWhy.empty())
        GTEST_SKIP() << sWhy;
}

TEST(PlainText, ALongTextIsCutAtAWholeCharacter)
{
    struct Case {
        const char* sLocale;
        const char* sName;
        std::string sText;
        std::size_t nMax;
        std::size_t nKept;
    };
    std::string sZhe;  // "ж" 58 times in UTF-8, 120 bytes with "say "
    for (int i = 0; i < 58; ++i)
        sZhe += "ж";
    const Case cases[] = {
        {"uk_UA.UTF-8", "a letter across the limit", "say " + sZhe, 119, 118},
        {"uk_UA.UTF-8", "a letter at the limit", "say " + sZhe, 118, 118},
        {"uk_UA.UTF-8", "ASCII", std::string(150, 'a'), 119, 119},
        {"uk_UA.UTF-8", "a short text", "ab", 119, 2},
        {"uk_UA.UTF-8", "three bytes a letter", "€€", 5, 3},
        {"uk_UA.UTF-8", "bytes that begin no letter", std::string(118, 'a') + "\xff\xfe", 119, 119},
        {"uk_UA.KOI8-U", "a byte a letter", "say " + std::string(120, '\xd6'), 119, 119},
        {"tr_TR.ISO-8859-9", "a byte a letter", std::string(120, '\xfd'), 119, 119},
    };
    const std::string sWhy = crt_testing::UnderEachItemsLocale(cases, [](const Case& c) {
        SCOPED_TRACE(c.sName);
        EXPECT_EQ(crt::WholeCharactersLength(c.sText, c.nMax), c.nKept);
    });
    if (!sWhy.empty())
        GTEST_SKIP() << sWhy;
}

}  // namespace
