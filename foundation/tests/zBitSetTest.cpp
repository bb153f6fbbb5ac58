#include "zBitSet.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "ErrorRecorder.h"

namespace {

std::vector<uint32_t> Bits(const zBitSet& s)
{
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < s.BitCount(); ++i)
        if (s.Test(i))
            out.push_back(i);
    return out;
}

std::string Text(const zBitSet& s)
{
    std::ostringstream out;
    out << s;
    return out.str();
}

}  // namespace

TEST(zBitSet, TextRoundTrip)
{
    zBitSet s;
    EXPECT_EQ(Text(s), "[]");
    s.Set(1);
    s.Set(5);
    s.Set(7);
    EXPECT_EQ(Text(s), "[1 5 7]");

    zBitSet back;
    std::istringstream in(Text(s));
    in >> back;
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(Bits(back), (std::vector<uint32_t>{1, 5, 7}));

    zBitSet empty;
    std::istringstream inEmpty("[]");
    inEmpty >> empty;
    EXPECT_FALSE(inEmpty.fail());
    EXPECT_TRUE(Bits(empty).empty());
}

TEST(zBitSet, ReadingGrowsAndKeepsBitsSet)
{
    zBitSet s;
    s.Set(3);
    std::istringstream in("[1, 40]  7");
    in >> s;
    EXPECT_EQ(s.BitCount(), 64u);
    in >> s;  // a bare number
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(Bits(s), (std::vector<uint32_t>{1, 3, 7, 40}));
}

TEST(zBitSet, BadTextFailsTheRead)
{
    const char* cases[] = {
        "[65536]",                   // above the bound
        "[1 99999999999999999999]",  // would overflow
        "[1; 2]",                    // wrong separator
        "[1 2",                      // unterminated
        "x",
        "[-1]",
    };
    for (const char* text : cases) {
        zBitSet s;
        std::istringstream in(text);
        in >> s;
        EXPECT_TRUE(in.fail()) << text;
        EXPECT_LE(s.BitCount(), 65536u) << text;
    }
    zBitSet s;
    std::istringstream in("[65535]");
    in >> s;
    EXPECT_FALSE(in.fail());
    EXPECT_TRUE(s.Test(65535));
}

TEST(zBitSet, ListTextConstruction)
{
    struct Case {
        const char* text;
        uint32_t minSize;
        std::vector<uint32_t> bits;
        uint32_t count;
    } cases[] = {
        {"", 0, {}, 32},           {"  ", 100, {}, 128},       {"3-6, 10", 0, {3, 4, 5, 6, 10}, 32},
        {"6-3", 0, {4, 5, 6}, 32}, {"31 32", 0, {31, 32}, 64},
    };
    for (const Case& c : cases) {
        zBitSet s(c.text, c.minSize);
        EXPECT_EQ(Bits(s), c.bits) << c.text;
        EXPECT_EQ(s.BitCount(), c.count) << c.text;
    }

    ErrorRecorder rec(g_zBitSetErrors);
    for (const char* bad : {"3,,4", "x1", "1 a", "70000"}) {
        zBitSet s(bad, 0);
        EXPECT_EQ(s.BitCount(), 32u) << bad;
    }
    ASSERT_EQ(ErrorRecorder::Reports().size(), 4u);
    EXPECT_EQ(ErrorRecorder::Reports()[0].text, "zBitSet: Bad argument value");
    EXPECT_EQ(ErrorRecorder::Reports()[0].code, 22);
    zBitSet nullText(nullptr, 0);
    EXPECT_EQ(ErrorRecorder::Reports().back().text, "zBitSet: Null pointer argument");
}

TEST(zBitSet, GrowAndAssign)
{
    zBitSet a;
    a.GrowAndSet(100);
    EXPECT_EQ(a.BitCount(), 128u);
    a.Set(0);
    zBitSet b;
    b = a;
    EXPECT_EQ(Bits(b), (std::vector<uint32_t>{0, 100}));
    zBitSet small;
    small.Set(2);
    b = small;  // back to the inline word
    EXPECT_EQ(b.BitCount(), 32u);
    EXPECT_EQ(Bits(b), (std::vector<uint32_t>{2}));
    zBitSet c(a);
    EXPECT_EQ(Bits(c), Bits(a));
}
