// The world file and property strings, level loading with the shell's
// hooks, and model description files.
#include "EngineFixture.h"

#include "Math3D.h"
#include "ModelFile.h"
#include "PropertySet.h"
#include "TextUtil.h"
#include "WorldFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace enginetest;

namespace {

TEST(WorldFile, ParsesGeometryAndObjects)
{
    const char* text = "# a test world\n"
                       "bounds -100 -100 -100 100 100 100\n"
                       "box -100,-10,-100 100,0,100\n"
                       "brush Door01 10 0 -5 -10 50 5\n"
                       "\n"
                       "object Probe\n"
                       "  Name   \"first one\"\n"
                       "  Pos 1 2 3\n"
                       "end\n"
                       "object ProbeChild\n"
                       "end\n";
    engine::WorldDesc w;
    std::string err;
    ASSERT_TRUE(engine::ParseWorldFile(text, &w, &err)) << err;
    ASSERT_EQ(w.m_Boxes.size(), 1u);
    EXPECT_EQ(w.m_Boxes[0].m_vMax.y, 0.0f);
    ASSERT_NE(w.FindBrush("door01"), nullptr);
    EXPECT_EQ(w.FindBrush("Door01")->m_Box.m_vMin.x, -10.0f);  // corners are sorted
    ASSERT_EQ(w.m_Objects.size(), 2u);
    EXPECT_EQ(w.m_Objects[0].m_sClass, "Probe");
    EXPECT_EQ(w.m_Objects[0].m_nLine, 6);
    EXPECT_EQ(w.m_Objects[0].m_Props.Find("Name")->m_sValue, "first one");
    EXPECT_TRUE(w.m_Objects[1].m_Props.m_Props.empty());
}

TEST(WorldFile, ErrorsNameTheLine)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"box 1 2 3\n", "line 1: 'box' needs six numbers"},
        {"\nobject\n", "line 2: 'object' needs one class name"},
        {"object A\nobject B\n", "line 2: 'object' inside an object (missing 'end')"},
        {"end\n", "line 1: 'end' without 'object'"},
        {"object A\nName x\n", "line 2: the file ends inside an object (missing 'end')"},
        {"teleport 1 2 3\n", "line 1: unknown statement 'teleport'"},
        {"bounds 0 0 0 1 1 x\n", "line 1: 'bounds' needs six numbers"},
    };
    for (const auto& c : cases) {
        engine::WorldDesc w;
        std::string err;
        EXPECT_FALSE(engine::ParseWorldFile(c.text, &w, &err)) << c.text;
        EXPECT_EQ(err, c.error);
    }
}

TEST(PropertyString, SplitsAndTypes)
{
    engine::PropertySet set;
    engine::ParsePropertyString(
        " ;DestructTrigger player;DestructMessage \"a;b\";Destructible 1; Flag ;", &set);
    ASSERT_EQ(set.m_Props.size(), 4u);
    EXPECT_EQ(set.m_Props[0].m_sName, "DestructTrigger");
    EXPECT_EQ(set.m_Props[0].m_sValue, "player");
    EXPECT_EQ(set.m_Props[1].m_sValue, "a;b");
    EXPECT_EQ(set.m_Props[3].m_sName, "Flag");
    EXPECT_EQ(set.m_Props[3].m_sValue, "");

    const struct {
        const char* value;
        int16_t type;
        bool fits;
    } cases[] = {
        {"12.5", PROPTYPE_REAL, true},
        {"x", PROPTYPE_REAL, false},
        {"1 2", PROPTYPE_REAL, false},
        {"0x1F", PROPTYPE_LONGINT, true},
        {"1.5", PROPTYPE_LONGINT, false},
        {"On", PROPTYPE_BOOL, true},
        {"maybe", PROPTYPE_BOOL, false},
        {"1,2,3", PROPTYPE_VECTOR, true},
        {"1 2", PROPTYPE_COLOR, false},
        {"0 90 0", PROPTYPE_ROTATION, true},
        {"0 0 0 1", PROPTYPE_ROTATION, true},
        {"a b", PROPTYPE_ROTATION, false},
        {"anything at all", PROPTYPE_STRING, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::ValueFitsType(c.value, c.type), c.fits) << c.value;

    CPropValue v;
    engine::FillPropValue("0 90 0", PROPTYPE_ROTATION, &v);
    EXPECT_NEAR(v.m_rRotation.y, 0.7071068f, 1e-5f);  // yaw of 90 degrees about +y
    // Numbers beyond the whole-number range are held at its ends; huge
    // quaternion parts still give a unit rotation.
    engine::FillPropValue("1e20", -1, &v);
    EXPECT_EQ(v.m_nLong, INT32_MAX);
    engine::FillPropValue("-1e20", -1, &v);
    EXPECT_EQ(v.m_nLong, INT32_MIN);
    engine::FillPropValue("1e30 0 0 1e30", PROPTYPE_ROTATION, &v);
    EXPECT_NEAR(v.m_rRotation.x, 0.7071068f, 1e-5f);
    EXPECT_NEAR(v.m_rRotation.w, 0.7071068f, 1e-5f);
    engine::FillPropValue(std::string(2000, 'n'), PROPTYPE_STRING, &v);
    EXPECT_EQ(std::strlen(v.m_sString), static_cast<size_t>(CPropValue::kStringSize - 1));
}

// A rotation property's vector part holds its angles in radians: three
// numbers are degrees kept as given, four a quaternion whose angles turn
// back into it.
TEST(PropertyString, RotationAnglesTurnBackIntoTheRotation)
{
    const float kPi = 3.14159265f;
    const struct {
        const char* value;
        Vector angles;  // expected; ignored (NaN) where only the round trip counts
    } cases[] = {
        {"0 90 0", {0.0f, kPi / 2, 0.0f}},
        {"0 -90 0", {0.0f, -kPi / 2, 0.0f}},
        {"30 270 -45", {kPi / 6, kPi * 1.5f, -kPi / 4}},
        {"0 0 0", {0.0f, 0.0f, 0.0f}},
        {"0 0.7071068 0 0.7071068", {0.0f, kPi / 2, 0.0f}},
        {"0.2 0.3 0.1 0.9", {NAN, NAN, NAN}},
        {"0.7071068 0 0 0.7071068", {kPi / 2, NAN, NAN}},  // straight down
        {"1 0 0 0", {NAN, NAN, NAN}},                      // half turn about x
    };
    for (const auto& c : cases) {
        CPropValue v;
        engine::FillPropValue(c.value, PROPTYPE_ROTATION, &v);
        const float want[3] = {c.angles.x, c.angles.y, c.angles.z};
        const float got[3] = {v.m_vVector.x, v.m_vVector.y, v.m_vVector.z};
        for (int i = 0; i < 3; ++i) {
            if (!std::isnan(want[i])) {
                EXPECT_NEAR(got[i], want[i], 1e-4f) << c.value << " axis " << i;
            }
        }
        const Rotation back = engine::QFromAngles(got[0], got[1], got[2]);
        const Rotation& r = v.m_rRotation;
        const float dot = back.x * r.x + back.y * r.y + back.z * r.z + back.w * r.w;
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-4f) << c.value;  // q and -q are one rotation
    }
    // Only a rotation keeps angles there: a vector property keeps its numbers.
    CPropValue v;
    engine::FillPropValue("0 90 0", PROPTYPE_VECTOR, &v);
    EXPECT_EQ(v.m_vVector.y, 90.0f);
}

class Levels : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        s_events.clear();
        shell.m_Hooks.m_pfnPreStartWorld = [](CServerShellZr*, const char* w) {
            s_events.push_back(std::string("pre ") + w);
        };
        shell.m_Hooks.m_pfnPostStartWorld = [](CServerShellZr*) { s_events.push_back("post"); };
        shell.m_Hooks.m_pfnUpdate = [](CServerShellZr*, float) { s_events.push_back("update"); };
        shell.m_Hooks.m_pfnSeedRandom = [](CServerShellZr*) { s_events.push_back("seed"); };
        eng.SetShell(shell.AsShell());
    }
    static std::vector<std::string> s_events;
    FakeShell shell;
};
std::vector<std::string> Levels::s_events;

TEST_F(Levels, LevelObjectsAreBracketedAndFirstUpdatedAfterAllExist)
{
    size_t objectsAtFirstUpdate = 0;
    std::vector<float> precreateData;
    g_Hooks.onEngine = [&](Probe*, uint32_t id, void*, float fData) -> uint32_t {
        if (id == ENGMSG_PRECREATE) {
            precreateData.push_back(fData);
            s_events.push_back("precreate");
        }
        if (id == ENGMSG_FIRSTUPDATE && objectsAtFirstUpdate == 0)
            objectsAtFirstUpdate = eng.LiveObjectCount();
        return 0;
    };
    const char* world = "box -100 -10 -100 100 0 100\nobject Probe\nName A\nend\nobject "
                        "ProbeChild\nName B\nHealth 3\nend\n"
                        "object Unknown\nend\n";
    ASSERT_EQ(eng.LoadWorldText("w1", world), 0u);
    EXPECT_EQ(s_events,
              (std::vector<std::string>{"seed", "pre w1", "precreate", "precreate", "post"}));
    EXPECT_EQ(precreateData, (std::vector<float>{1.0f, 1.0f}));
    EXPECT_TRUE(eng.ConsoleHas("w1.dat(9): unknown class 'Unknown'"));
    EXPECT_NE(eng.GetLevelObject(), 0u);
    EXPECT_EQ(objectsAtFirstUpdate, 0u);  // not yet
    EXPECT_EQ(eng.StartLevel(), 0u);
    EXPECT_EQ(objectsAtFirstUpdate, 3u);  // the level object and both probes
    const ObjListHandle l = eng.ListObjectsNamed("B");
    ASSERT_EQ(eng.GetObjectListCount(l), 1u);
    eng.FreeObjectList(l);

    // A bad file changes nothing.
    EXPECT_NE(eng.LoadWorldText("w2", "object Probe\n"), 0u);
    EXPECT_TRUE(eng.ConsoleHas("w2.dat: line 1"));
    EXPECT_EQ(eng.LiveObjectCount(), 3u);
    eng.EndWorld();
    EXPECT_EQ(eng.GetLevelObject(), 0u);
    EXPECT_EQ(eng.LiveObjectCount(), 0u);
}

TEST_F(Levels, FirstUpdatesFollowOnTheNextFrameWithoutStartLevel)
{
    ASSERT_EQ(eng.LoadWorldText("w", "object Probe\nend\n"), 0u);
    EXPECT_EQ(g_Log.size(), 1u);
    eng.RunFrame();
    ASSERT_EQ(g_Log.size(), 2u);
    EXPECT_EQ(g_Log[1].m_nId, ENGMSG_FIRSTUPDATE);
    EXPECT_EQ(s_events.back(), "update");  // first updates come before the shell's Update
}

TEST_F(Levels, LoadAskedForInsideAModuleCallActsAtOnceAndTheCallerLivesUntilItReturns)
{
    shell.m_Hooks.m_pfnUpdate = nullptr;
    ASSERT_EQ(
        eng.LoadWorldText("one", "object Probe\nName first\nend\nobject Probe\nName other\nend\n"),
        0u);
    eng.StartLevel();
    const ObjHandle first = eng.NextActiveObject(eng.GetLevelObject());
    const ObjHandle other = eng.NextActiveObject(first);
    bool bCallerGone = true, bOtherStayed = true;
    uint32_t nSecond = 0;
    g_Hooks.onEngine = [&](Probe* p, uint32_t id, void*, float) -> uint32_t {
        if (id == ENGMSG_UPDATE && p->m_hObject == first) {
            EXPECT_EQ(eng.LoadWorldText("two", "object Probe\nName second\nend\n"), 0u);
            // What follows in the same call sees the new world.
            const ObjListHandle l = eng.ListObjectsNamed("second");
            nSecond = eng.GetObjectListCount(l);
            eng.FreeObjectList(l);
            EXPECT_EQ(eng.StartLevel(), 0u);
            bCallerGone = !eng.ObjectExists(first);
            bOtherStayed = eng.ObjectExists(other);
            p->m_nValue = 5;  // the caller's memory is still its own
        }
        return 0;
    };
    eng.ScheduleUpdate(first, 0.001f);
    eng.RunFrame();
    EXPECT_EQ(nSecond, 1u);
    EXPECT_FALSE(bOtherStayed);             // an object not in a call went at once
    EXPECT_FALSE(eng.ObjectExists(first));  // the caller went when the call returned
    (void)bCallerGone;
}

TEST(ModelFile, ParsesAnimationsKeysNodes)
{
    const char* text = "anim Idle 1.0 1 10 20 10\n"
                       "anim GunFire 0.5 0 12 24 12\n"
                       "key 0.25 FIRE\n"
                       "key 0.1 sound attack0\n"
                       "node RightHand 5 10 0\n"
                       "point Barrel 0 0 30\n";
    engine::ModelDesc m;
    std::string err;
    ASSERT_TRUE(engine::ParseModelFile(text, &m, &err)) << err;
    EXPECT_EQ(m.FindAnim("gunfire"), 1);
    EXPECT_EQ(m.FindAnim("Walk"), -1);
    ASSERT_EQ(m.m_Anims[1].m_Keys.size(), 2u);
    EXPECT_EQ(m.m_Anims[1].m_Keys[0].m_sText, "sound attack0");  // sorted by time
    ASSERT_NE(m.FindNode("RightHand"), nullptr);
    ASSERT_NE(m.FindPoint("Barrel"), nullptr);
    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"key 1 X\n", "line 1: 'key' before any 'anim'"},
        {"anim A 1 1 10 -20 10\n", "line 1: bad numbers in 'anim'"},  // a negative box
        {"anim A -1 1 10 20 10\n", "line 1: bad numbers in 'anim'"},
        {"anim A 1 1 10 20 1e99\n", "line 1: bad numbers in 'anim'"},
        {"anim A 1 1 1 1 1\nkey x X\n", "line 2: 'key' needs a time and a text"},
        {"node Hand 1 2\n", "line 1: 'node' needs a name and three numbers"},
    };
    for (const auto& c : bad) {
        err.clear();
        EXPECT_FALSE(engine::ParseModelFile(c.text, &m, &err)) << c.text;
        EXPECT_EQ(err, c.error);
    }
}

// A garbage world is refused with a short printable excerpt of what it
// holds: raw bytes never reach the console.
TEST(TextFiles, AGarbageWorldIsQuotedAsAShortPrintableExcerpt)
{
    std::string garbage;
    for (int i = 0; i < 250; ++i)
        garbage += static_cast<char>(i % 7 == 0 ? 0x1B : 0x80 + i % 100);
    engine::WorldDesc desc;
    std::string err;
    ASSERT_FALSE(engine::ParseWorldFile(garbage, &desc, &err));
    EXPECT_LT(err.size(), 160u) << err;
    EXPECT_TRUE(std::all_of(err.begin(), err.end(),
                            [](char c) { return c >= 0x20 && c < 0x7F; }))
        << "raw bytes in: " << err;
    EXPECT_EQ(err.rfind("line 1: unknown statement '\\x1B\\x81", 0), 0u) << err;
    EXPECT_EQ(engine::PrintableExcerpt("abc"), "abc");
    EXPECT_EQ(engine::PrintableExcerpt(std::string(30, 'x'), 4), "xxxx...");
}

TEST(Models, AnimationsPlayKeysAndFinish)
{
    namespace fs = std::filesystem;
    const fs::path dir = TempFolder("engine_models_test");
    fs::create_directories(dir / "Models");
    std::ofstream(dir / "Models" / "Guy.abc")
        << "anim Idle 1.0 1 10 20 10\nanim GunFire 0.12 0 12 24 12\nkey 0.05 FIRE\n"
           "node RightHand 5 10 0\nanim Blink 0.000001 1 1 1 1\nkey 0 BLINK\n";
    ResetLog();
    engine::Engine eng;
    RegisterAll(eng);
    eng.AddResourceFolder(dir.string());
    eng.SetFrameTime(0.05f);
    CObjectCreateRecord rec;
    ClearRecord(&rec);
    rec.m_nObjectType = OBJTYPE_MODEL;
    rec.m_vPos = {100, 0, 0};
    std::strcpy(rec.m_sFilename, "models\\GUY.abc");
    const ObjHandle h = eng.HandleOf(eng.SpawnObject(eng.FindClass("Probe"), &rec));
    Vector dims;
    eng.GetExtents(h, &dims);
    EXPECT_EQ(dims.y, 20.0f);  // the first animation's box
    const int32_t fire = eng.FindAnimation(h, "GunFire");
    ASSERT_EQ(fire, 1);
    eng.PlayAnimation(h, fire);
    EXPECT_EQ(eng.AnimationStatus(h) & 1u, 0u);
    eng.RunFrame();
    Probe* p = static_cast<Probe*>(eng.ObjectOf(h));
    EXPECT_EQ(p->m_Keys, std::vector<std::string>{"FIRE"});
    eng.RunFrames(2);
    EXPECT_EQ(eng.AnimationStatus(h) & 1u, 1u);
    EXPECT_EQ(p->m_Keys.size(), 1u);
    Vector node;
    EXPECT_TRUE(eng.GetNodePlacement(h, "RightHand", &node, nullptr));
    EXPECT_EQ(node.x, 105.0f);
    EXPECT_FALSE(eng.GetNodePlacement(h, "LeftHand", &node, nullptr));
    EXPECT_EQ(node.x, 100.0f);  // the object's own position
    // A looping animation far shorter than a frame passes its keys a bounded
    // number of times per frame (not once for each of 50000 laps).
    p->m_Keys.clear();
    eng.PlayAnimation(h, eng.FindAnimation(h, "Blink"));
    eng.RunFrame();
    EXPECT_GE(p->m_Keys.size(), 1u);
    EXPECT_LE(p->m_Keys.size(), 20u);
    EXPECT_EQ(eng.AnimationStatus(h) & 1u, 0u);  // still playing
    // A missing model gets the default.
    std::strcpy(rec.m_sFilename, "models/none.abc");
    const ObjHandle d = eng.HandleOf(eng.SpawnObject(eng.FindClass("Probe"), &rec));
    EXPECT_EQ(eng.FindAnimation(d, "static_model"), 0);
    eng.EndWorld();
    fs::remove_all(dir);
}

}  // namespace
