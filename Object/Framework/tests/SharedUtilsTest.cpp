// Waveforms, console-variable reads, character ids, inherited attribute
// reads, box arithmetic and the model-animation routine.
#include "tests/EngineTestWorld.h"
#include "Framework/SharedUtils.h"

#include <ButeMgr.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// ---------------------------------------------------------------------------
// Waveforms

TEST(WaveformTest, CurvesRunFromZeroToOneAndSwitchAtHalf)
{
    struct Case {
        int32_t nType;
        float t, fExpected;
    };
    const float kJustBelowHalf = std::nextafter(0.5f, 0.0f);
    const Case cases[] = {
        {WAVE_LINEAR, 0.0f, 0.0f},
        {WAVE_LINEAR, 1.0f, 1.0f},
        {WAVE_LINEAR, 0.3f, 0.3f},
        {WAVE_SINE, 0.0f, 0.0f},
        {WAVE_SINE, 1.0f, 1.0f},
        {WAVE_SINE, 0.5f, 0.5f},
        {WAVE_SINE, 0.25f, static_cast<float>((1.0 - std::cos(3.14159265358979 * 0.25)) / 2.0)},
        {WAVE_SLOWOFF, 0.0f, 0.0f},
        {WAVE_SLOWOFF, 1.0f, 1.0f},
        {WAVE_SLOWOFF, 0.5f, 0.5f},
        {WAVE_SLOWOFF, kJustBelowHalf, kJustBelowHalf},
        {WAVE_SLOWOFF, 0.25f, 0.25f},
        {WAVE_SLOWON, 0.0f, 0.0f},
        {WAVE_SLOWON, 1.0f, 1.0f},
        {WAVE_SLOWON, 0.75f, 0.75f},
        {WAVE_SLOWON, 0.25f, WaveSine(0.25f)},
        {17, 0.25f, WaveSine(0.25f)},  // any other waveform is slow-on
    };
    for (const Case& c : cases)
        EXPECT_NEAR(GetWaveFunction(c.nType)(c.t), c.fExpected, 1e-6f)
            << "wave " << c.nType << " at " << c.t;
    // Slow-off just below a half is the linear value, a little under the sine's 0.5.
    EXPECT_LT(WaveSlowOff(kJustBelowHalf), 0.5f);
}

TEST(WaveformTest, ParseWaveTypeIgnoresCase)
{
    struct Case {
        const char* sWord;
        int32_t nType;
    };
    const Case cases[] = {
        {"LINEAR", WAVE_LINEAR}, {"Sine", WAVE_SINE},     {"slowoff", WAVE_SLOWOFF},
        {"slowon", WAVE_SLOWON}, {"SLOWON", WAVE_SLOWON}, {"", WAVE_LINEAR},
        {"SLOW", WAVE_LINEAR},   {"SINEX", WAVE_LINEAR},  {nullptr, WAVE_LINEAR}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseWaveType(c.sWord), c.nType) << (c.sWord ? c.sWord : "(null)");
}

// ---------------------------------------------------------------------------
// Characters

TEST(CharacterTest, NamesAndIds)
{
    struct Case {
        const char* sName;
        int32_t nId;
    };
    const Case toId[] = {{"Cain", 0},      {"PRISCILLA", 1},  {"adrian", 2},     {"Orvek", 3},
                         {"Krebspawn", 4}, {"BONEPRIEST", 5}, {"BonePriest", 5}, {"Abel", 6},
                         {"Bobby", 7},     {"Golgotham", 8},  {"frost", 9},      {"Nobody", 0},
                         {"", 0},          {nullptr, 0}};
    for (const Case& c : toId)
        EXPECT_EQ(CharacterIdFromName(c.sName), c.nId) << (c.sName ? c.sName : "(null)");

    const Case toName[] = {{"Cain", 0},  {"Priscilla", 1}, {"Krebspawn", 4}, {"BonePriest", 5},
                           {"Frost", 9}, {"Cain", 10},     {"Cain", -1}};
    for (const Case& c : toName)
        EXPECT_STREQ(CharacterNameFromId(c.nId), c.sName) << c.nId;
}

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
// Boxes

TEST(BoxTest, CornersComeInTheirFixedOrder)
{
    Vector corners[8];
    GetBoxCorners(Vector{10, 20, 30}, Vector{1, 2, 3}, corners);
    const float kExpected[8][3] = {{11, 22, 33}, {11, 18, 33}, {11, 22, 27}, {11, 18, 27},
                                   {9, 22, 33},  {9, 18, 33},  {9, 22, 27},  {9, 18, 27}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(corners[i].x, kExpected[i][0]) << i;
        EXPECT_EQ(corners[i].y, kExpected[i][1]) << i;
        EXPECT_EQ(corners[i].z, kExpected[i][2]) << i;
    }
}

// ---------------------------------------------------------------------------
// Console variables, turned boxes and animations on the in-process engine

class CAnimProbe : public BaseClass {};

class EngineUtilities : public engine_test::EngineWorld {
protected:
    void SetUp() override
    {
        engine_test::FillNoProperties(m_Props);
        engine_test::FillTestClass<CAnimProbe>(&m_Record, "CAnimProbe", &CLASS_RECORD(BaseClass),
                                               m_Props, 1);
        EngineWorld::SetUp();
        RegisterTestClasses({&CLASS_RECORD(BaseClass), &m_Record});
        m_Engine.AddResourceFolder(OBJECT_TEST_DATA);
        StartWorldText("utiltest", "bounds -5000 -5000 -5000 5000 5000 5000\n");
    }

    ObjHandle SpawnModel()
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_nObjectType = OBJTYPE_MODEL;
        CopyRecordText(rec.m_sFilename, "SharedUtilsProbe.abc");
        BaseClass* pObject = m_Engine.SpawnObject(m_Engine.FindClass("CAnimProbe"), &rec);
        return pObject ? pObject->m_hObject : 0;
    }

    Vector Extents(ObjHandle hObject)
    {
        Vector v;
        m_Engine.GetExtents(hObject, &v);
        return v;
    }

    PropertyEntry m_Props[1];
    ClassRecord m_Record{};
};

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

TEST_F(EngineUtilities, RotatedBoxDims)
{
    struct Case {
        float fYawDegrees;
        Vector vHalf, vExpected;
    };
    const float s = std::sqrt(0.5f);
    const Case cases[] = {
        {0, {1, 2, 3}, {1, 2, 3}},
        {90, {1, 2, 3}, {3, 2, 1}},
        {45, {1, 2, 1}, {2 * s, 2, 2 * s}},
        {180, {4, 5, 6}, {4, 5, 6}},
    };
    for (const Case& c : cases) {
        Rotation rRot;
        m_Engine.RotationFromAngles(&rRot, 0.0f, c.fYawDegrees * 3.14159265f / 180.0f, 0.0f);
        Vector v = c.vHalf;
        GetRotatedBoxDims(rRot, &v);
        EXPECT_NEAR(v.x, c.vExpected.x, 1e-4f) << c.fYawDegrees;
        EXPECT_NEAR(v.y, c.vExpected.y, 1e-4f) << c.fYawDegrees;
        EXPECT_NEAR(v.z, c.vExpected.z, 1e-4f) << c.fYawDegrees;
    }
}

TEST_F(EngineUtilities, ModelAnimationPlaysRestartsAndSizes)
{
    const ObjHandle hObject = SpawnModel();
    ASSERT_NE(hObject, 0u);
    const int32_t nIdle = m_Engine.FindAnimation(hObject, "idle");
    const int32_t nWalk = m_Engine.FindAnimation(hObject, "walk");
    ASSERT_GE(nIdle, 0);
    ASSERT_GE(nWalk, 0);

    EXPECT_EQ(SetModelAnimation(hObject, "nosuchanim", true, 1.0f), 0);
    EXPECT_EQ(SetModelAnimationIndex(hObject, -1, true, 1.0f), 0);

    // A new animation: played, looping as asked, the box becomes the extents.
    EXPECT_EQ(SetModelAnimation(hObject, "idle", true, 1.0f), 1);
    EXPECT_EQ(m_Engine.CurrentAnimation(hObject), nIdle);
    EXPECT_TRUE(m_Engine.GetAnimationLoop(hObject));
    EXPECT_EQ(Extents(hObject).y, 20.0f);

    // The running looping animation again with loop set and scale 1: nothing changes.
    m_Engine.SetExtents(hObject, Vector{1, 1, 1});
    EXPECT_EQ(SetModelAnimation(hObject, "idle", true, 1.0f), 1);
    EXPECT_EQ(Extents(hObject).y, 1.0f);

    // ... with a scale other than 1, the scale and the extents change.
    EXPECT_EQ(SetModelAnimation(hObject, "idle", true, 2.0f), 1);
    EXPECT_EQ(Extents(hObject).x, 20.0f);
    EXPECT_EQ(Extents(hObject).z, 60.0f);
    Vector vScale;
    m_Engine.GetScale(hObject, &vScale);
    EXPECT_EQ(vScale.y, 2.0f);

    // A finished one-shot animation asked for again starts over.
    EXPECT_EQ(SetModelAnimationIndex(hObject, nWalk, false, 1.0f), 1);
    EXPECT_EQ(Extents(hObject).z, 7.0f);
    EXPECT_FALSE(m_Engine.GetAnimationLoop(hObject));
    m_Engine.RunFrames(20);
    EXPECT_EQ(m_Engine.AnimationStatus(hObject) & 1u, 1u);
    EXPECT_EQ(SetModelAnimationIndex(hObject, nWalk, false, 1.0f), 1);
    EXPECT_EQ(m_Engine.AnimationStatus(hObject) & 1u, 0u);
}

}  // namespace
