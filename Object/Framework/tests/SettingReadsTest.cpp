// Console-variable reads with defaults and attribute reads that inherit.
#include "Framework/SettingReads.h"
#include "tests/UtilityTestWorld.h"

#include <ButeMgr.h>
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>

using namespace utility_test;

namespace {

// ---------------------------------------------------------------------------
// Inherited attribute reads

constexpr char kButes[] = "[Base]\n"
                          "Health = 100\n"
                          "Speed = 2.5f\n"
                          "Model = \"base.abc\"\n"
                          "[Mid]\n"
                          "Parent = \"Base\"\n"
                          "Speed = 4.0f\n"
                          "[Top]\n"
                          "Parent = \"Mid\"\n"
                          "[LoopA]\n"
                          "Parent = \"LoopB\"\n"
                          "[LoopB]\n"
                          "Parent = \"LoopA\"\n"
                          "Found = 7\n"
                          "[Self]\n"
                          "Parent = \"Self\"\n"
                          "[Orphan]\n"
                          "Parent = \"NoSuchTag\"\n"
                          "[BadParent]\n"
                          "Parent = 12\n"
                          "[Typed]\n"
                          "Parent = \"Base\"\n"
                          "Health = \"many\"\n";

TEST(InheritedButesTest, FollowParentChains)
{
    ButeMgr butes;
    ASSERT_TRUE(butes.ParseMemory("inherit.txt", kButes, sizeof(kButes) - 1))
        << butes.GetErrorString().GetString();

    struct Case {
        const char* sTag;
        const char* sKey;
        int nInt;             // default -1
        float fFloat;         // default -1
        const char* sString;  // default "none"
    };
    const Case cases[] = {
        {"Base", "Health", 100, 100.0f, "none"},
        {"Top", "Health", 100, 100.0f, "none"},  // two steps up
        {"Top", "Speed", -1, 4.0f, "none"},      // the nearer tag wins
        {"Top", "Model", -1, -1.0f, "base.abc"},
        {"Top", "Missing", -1, -1.0f, "none"},  // the chain ends at a tag without Parent
        {"LoopA", "Found", 7, 7.0f, "none"},
        {"LoopA", "Missing", -1, -1.0f, "none"},  // a loop ends instead of hanging
        {"Self", "Missing", -1, -1.0f, "none"},
        {"Orphan", "Health", -1, -1.0f, "none"},     // a parent that does not exist
        {"BadParent", "Health", -1, -1.0f, "none"},  // a parent that is not a text
        {"NoSuchTag", "Health", -1, -1.0f, "none"},
        {"Typed", "Health", 100, 100.0f, "many"},  // a value of another type is passed over
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sTag << ":" << c.sKey);
        EXPECT_EQ(GetButeIntInherited(&butes, c.sTag, c.sKey, -1), c.nInt);
        EXPECT_FLOAT_EQ(GetButeFloatInherited(&butes, c.sTag, c.sKey, -1.0f), c.fFloat);
        EXPECT_STREQ(GetButeStringInherited(&butes, c.sTag, c.sKey, "none").GetString(), c.sString);
    }
    EXPECT_EQ(GetButeIntInherited(nullptr, "Top", "Health", -3), -3);
    EXPECT_EQ(GetButeIntInherited(&butes, nullptr, "Health", -3), -3);
}

// ---------------------------------------------------------------------------
// Console variables

// A length is finite and within 0 to kMaxSettingLength; anything else is the
// default, component by component for a vector of lengths.
TEST(SettingLengths, NoLengthIsTheDefault)
{
    // 1.0e39 in a text reads as infinity.
    const float fInf = std::numeric_limits<float>::infinity();
    for (float f : {fInf, -fInf, -5.0f, std::nanf(""), 2.0e6f, -0.5f, kMaxSettingLength * 1.5f})
        EXPECT_EQ(LengthOr(f, 7.0f), 7.0f) << f;
    for (float f : {0.0f, 0.5f, 300.0f, kMaxSettingLength})
        EXPECT_EQ(LengthOr(f, 7.0f), f) << f;
    const Vector v = LengthsOr(Vector{std::nanf(""), 40.0f, -5.0f}, Vector{1.0f, 2.0f, 3.0f});
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 40.0f);
    EXPECT_EQ(v.z, 3.0f);
}

// A duration is finite and within 0 to kMaxSettingSeconds; a health is above
// 0 and at most kMaxSettingHealth; anything else is the default.
TEST(SettingDurationsAndHealths, OutOfRangeIsTheDefault)
{
    const float fInf = std::numeric_limits<float>::infinity();
    for (float f : {fInf, -fInf, std::nanf(""), -0.5f, 1.0e30f, kMaxSettingSeconds * 1.5f})
        EXPECT_EQ(SecondsOr(f, 3.0f), 3.0f) << f;
    for (float f : {0.0f, 0.25f, 120.0f, kMaxSettingSeconds})
        EXPECT_EQ(SecondsOr(f, 3.0f), f) << f;
    for (float f : {fInf, -fInf, std::nanf(""), 0.0f, -50.0f, 1.0e30f, kMaxSettingHealth * 2.0f})
        EXPECT_EQ(HealthOr(f, 50.0f), 50.0f) << f;
    for (float f : {0.5f, 50.0f, kMaxSettingHealth})
        EXPECT_EQ(HealthOr(f, 50.0f), f) << f;
}

TEST_F(EngineUtilities, ConsoleVariablesWithDefaults)
{
    m_Engine.SetConsoleVar("Speed", "2.75");
    m_Engine.SetConsoleVar("Negative", "-3.9");
    m_Engine.SetConsoleVar("Huge", "1e20");
    struct Case {
        const char* sName;
        float fFloat;
        int nInt;
    };
    const Case cases[] = {{"Speed", 2.75f, 2},
                          {"Negative", -3.9f, -3},
                          {"Missing", 5.5f, 5},
                          {nullptr, 5.5f, 5},
                          {"Huge", 1e20f, INT32_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName ? c.sName : "(null)");
        EXPECT_FLOAT_EQ(GetConsoleVarFloat(c.sName, 5.5f), c.fFloat);
        EXPECT_EQ(GetConsoleVarInt(c.sName, 5), c.nInt);
    }
}

TEST_F(UtilityWorld, ConsoleVarFloatOrFallsBackToTheDefault)
{
    m_Engine.SetConsoleVar("GoodVar", "2.5");
    EXPECT_FLOAT_EQ(ConsoleVarFloatOr("GoodVar", 7.0f), 2.5f);
    EXPECT_FLOAT_EQ(ConsoleVarFloatOr("MissingVar", 7.0f), 7.0f);
    EXPECT_FLOAT_EQ(ConsoleVarFloatOr(nullptr, 7.0f), 7.0f);
}

}  // namespace
