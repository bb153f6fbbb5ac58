// The wind brush's name filter, push and saved names; the world properties'
// published console variables, gravity, emptied variables and their return
// after a save and a load.
#include "World/WindBrush.h"
#include "World/WorldProperties.h"
#include "tests/EngineTestWorld.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

namespace {

using engine_test::ModuleWorld;

constexpr char kWorld[] = "bounds -1000 -100 -1000 1000 500 1000\n"
                          "box -1000 -10 -1000 1000 0 1000\n"
                          "brush Gust 400 0 400 800 400 800\n";

class WindAndWorld : public ModuleWorld {
protected:
    void SetUp() override
    {
        ModuleWorld::SetUp();
        StartWorldText("windtest", kWorld);
    }
    template <class T>
    T* Spawn(const char* sClass, const char* sName, const char* sProps)
    {
        CObjectCreateRecord rec = VisibleRecord(sName);
        return dynamic_cast<T*>(SpawnFrom(sClass, &rec, sProps));
    }
    std::string Var(const char* sName)
    {
        return m_Engine.ConsoleVarText(m_Engine.FindConsoleVar(sName));
    }
    // Hands one contact of the object to the brush -> the acceleration it leaves.
    Vector Push(CWindBrush* pBrush, ObjHandle hObject)
    {
        CContainerContact contact{};
        contact.m_hObject = hObject;
        contact.m_vAcceleration = {1.0f, 2.0f, 3.0f};
        pBrush->OnEngineMessage(ENGMSG_CONTAINEREFFECT, &contact, 0.0f);
        return contact.m_vAcceleration;
    }
};

// ---- Wind brush -------------------------------------------------------------

TEST_F(WindAndWorld, WindPushesOnlyTheObjectsItsListsAllow)
{
    struct Case {
        const char* sProps;
        bool bCrate1, bCrate2, bCrate3, bUnnamed;
    };
    const Case cases[] = {
        {"Magnitude 0 10 0", true, true, true, true},
        {"Magnitude 0 10 0;OnlyAffect \"crate1 crate2\"", true, true, false, true},
        {"Magnitude 0 10 0;NoAffect crate1", false, true, true, true},
        {"Magnitude 0 10 0;OnlyAffect crate1;NoAffect crate1", false, false, false, true},
        // Only the first statement counts.
        {"Magnitude 0 10 0;OnlyAffect \"crate2; crate1\"", false, true, false, true},
    };
    const ObjHandle hCrate1 = Spawn<BaseClass>("CQelBase", "crate1", "")->m_hObject;
    const ObjHandle hCrate2 = Spawn<BaseClass>("CQelBase", "crate2", "")->m_hObject;
    const ObjHandle hCrate3 = Spawn<BaseClass>("CQelBase", "crate3", "")->m_hObject;
    const ObjHandle hUnnamed = Spawn<BaseClass>("CQelBase", "", "")->m_hObject;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sProps);
        auto* pBrush = Spawn<CWindBrush>("CWindBrush", "Wind", c.sProps);
        ASSERT_NE(pBrush, nullptr);
        const ObjHandle objects[] = {hCrate1, hCrate2, hCrate3, hUnnamed};
        const bool expected[] = {c.bCrate1, c.bCrate2, c.bCrate3, c.bUnnamed};
        for (int i = 0; i < 4; ++i) {
            const Vector v = Push(pBrush, objects[i]);
            EXPECT_FLOAT_EQ(v.x, 1.0f);
            EXPECT_FLOAT_EQ(v.y, expected[i] ? 12.0f : 2.0f) << "object " << i;
            EXPECT_FLOAT_EQ(v.z, 3.0f);
        }
        m_Engine.DeleteObject(pBrush->m_hObject);
    }
}

TEST_F(WindAndWorld, WindRecordAndEffect)
{
    CObjectCreateRecord rec = VisibleRecord("Wind");
    auto* pBrush = dynamic_cast<CWindBrush*>(SpawnFrom("CWindBrush", &rec, "Magnitude 5 0 -7"));
    ASSERT_NE(pBrush, nullptr);
    EXPECT_EQ(rec.m_nObjectType, OBJTYPE_WORLDMODEL);
    EXPECT_EQ(rec.m_dwFlags, OBJFLAG_CONTAINER);
    EXPECT_STREQ(rec.m_sFilename, "Wind");
    EXPECT_EQ(m_Engine.GetObjFlags(pBrush->m_hObject), OBJFLAG_CONTAINER);
    EXPECT_FLOAT_EQ(pBrush->m_vMagnitude.x, 5.0f);
    EXPECT_FLOAT_EQ(pBrush->m_vMagnitude.z, -7.0f);
}

TEST_F(WindAndWorld, NewWindSendsItsEffectOnce)
{
    auto* pBrush = Spawn<CWindBrush>("CWindBrush", "Wind", "Magnitude 5 0 -7");
    ASSERT_NE(pBrush, nullptr);
    m_Engine.RunFrames(3);
    std::vector<std::vector<uint8_t>> sent;
    for (const auto& c : m_Engine.EffectMessages())
        if (c.m_hObject == pBrush->m_hObject)
            sent.push_back(c.m_Data);
    ASSERT_EQ(sent.size(), 1u);
    // Type 21, the magnitude as three floats, a zero byte.
    ASSERT_EQ(sent[0].size(), 14u);
    EXPECT_EQ(sent[0][0], 21);
    float f[3];
    std::memcpy(f, sent[0].data() + 1, sizeof f);
    EXPECT_FLOAT_EQ(f[0], 5.0f);
    EXPECT_FLOAT_EQ(f[1], 0.0f);
    EXPECT_FLOAT_EQ(f[2], -7.0f);
    EXPECT_EQ(sent[0][13], 0);
    EXPECT_EQ(m_Engine.GetObjectEffect(pBrush->m_hObject), sent[0]);
}

TEST_F(WindAndWorld, WindGainsMagnitudeTimesTimeWithoutPileUp)
{
    auto* pBrush = Spawn<CWindBrush>("CWindBrush", "Gust", "Magnitude 0 0 100");
    ASSERT_NE(pBrush, nullptr);
    // A weightless object inside the brush, and one outside it.
    CObjectCreateRecord inRec = VisibleRecord("Leaf", {600.0f, 200.0f, 500.0f});
    CObjectCreateRecord outRec = VisibleRecord("Stone", {0.0f, 200.0f, 0.0f});
    const ObjHandle hIn = SpawnFrom("CQelBase", &inRec)->m_hObject;
    const ObjHandle hOut = SpawnFrom("CQelBase", &outRec)->m_hObject;
    m_Engine.RunFrame();
    Vector v0{};
    m_Engine.GetVelocity(hIn, &v0);
    const int nFrames = 6;
    m_Engine.RunFrames(nFrames);
    Vector v{};
    m_Engine.GetVelocity(hIn, &v);
    EXPECT_NEAR(v.z - v0.z, 100.0f * nFrames * m_Engine.GetFrameTime(), 1e-3f);
    EXPECT_FLOAT_EQ(v.x, 0.0f);
    m_Engine.GetVelocity(hOut, &v);
    EXPECT_FLOAT_EQ(v.z, 0.0f);
}

TEST_F(WindAndWorld, WindMadeByCodePushesWithNothing)
{
    CWindBrush brush;
    EXPECT_FLOAT_EQ(brush.m_vMagnitude.x, 0.0f);
    EXPECT_FLOAT_EQ(brush.m_vMagnitude.y, 0.0f);
    EXPECT_FLOAT_EQ(brush.m_vMagnitude.z, 0.0f);
    EXPECT_TRUE(brush.Affects("anything"));
}

TEST_F(WindAndWorld, WindNamesSurviveASaveAndALoad)
{
    auto* pBrush =
        Spawn<CWindBrush>("CWindBrush", "Wind", "Magnitude 1 2 3;OnlyAffect \"a b\";NoAffect c");
    ASSERT_NE(pBrush, nullptr);
    const std::vector<uint8_t> bytes = SaveBlockOf(pBrush->m_hObject);
    auto* pOther = Spawn<CWindBrush>("CWindBrush", "Wind2", "");
    ASSERT_NE(pOther, nullptr);
    LoadBlockInto(pOther->m_hObject, bytes);
    EXPECT_FLOAT_EQ(pOther->m_vMagnitude.y, 2.0f);
    EXPECT_EQ(pOther->m_OnlyAffect.GetCount(), 2);
    EXPECT_EQ(pOther->m_NoAffect.GetCount(), 1);
    EXPECT_TRUE(pOther->Affects("a"));
    EXPECT_FALSE(pOther->Affects("c"));
    EXPECT_FALSE(pOther->Affects("d"));

    // A record cut short after the first list: the second list ends there.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 6);
    auto* pThird = Spawn<CWindBrush>("CWindBrush", "Wind3", "");
    ASSERT_NE(pThird, nullptr);
    LoadBlockInto(pThird->m_hObject, cut);
    EXPECT_EQ(pThird->m_OnlyAffect.GetCount(), 2);
}

// ---- World properties -------------------------------------------------------

TEST_F(WindAndWorld, WorldPropertiesPublishTheLevelTexts)
{
    struct Case {
        const char* sProps;
        std::vector<std::pair<const char*, const char*>> vars;  // "" = not published
    };
    const Case cases[] = {
        {"WorldName Town;FogEnable 1;FogColor 127 127 127;FarZ 3000",
         {{"WorldName", "Town"},
          {"FogEnable", "1"},
          {"FogR", "127.000000"},
          {"FogG", "127.000000"},
          {"FogB", "127.000000"},
          {"FarZ", "3000.000000"},
          {"Author", ""},
          {"SoftSky", "textures\\environmentmaps\\clouds\\clouds"}}},
        {"FogEnable 0;SoftSky \"\"",
         {{"FogEnable", "0"},
          {"FogR", ""},
          {"FogG", ""},
          {"FogB", ""},
          {"SoftSky", "textures\\environmentmaps\\clouds\\clouds"}}},
        {"SoftSky sky\\blue;ModelAdd 1 2 3;PanSky 1",
         {{"SoftSky", "sky\\blue"},
          {"ModelAddR", "1.000000"},
          {"ModelAddB", "3.000000"},
          {"PanSky", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sProps);
        auto* pWorld = Spawn<WorldProperties>("WorldProperties", "WP", c.sProps);
        ASSERT_NE(pWorld, nullptr);
        for (const auto& [sVar, sValue] : c.vars)
            EXPECT_EQ(Var(sVar), sValue) << sVar;
        m_Engine.DeleteObject(pWorld->m_hObject);
        m_Engine.RunFrame();
    }
}

TEST_F(WindAndWorld, WorldGravityAndEmptiedVariables)
{
    m_Engine.SetWorldGravity({0.0f, -500.0f, 0.0f});
    auto* pPlain = Spawn<WorldProperties>("WorldProperties", "WP", "WorldName Plain");
    ASSERT_NE(pPlain, nullptr);
    Vector g{};
    m_Engine.GetWorldGravity(&g);
    EXPECT_FLOAT_EQ(g.y, -500.0f);  // no Gravity: the shell's stays

    auto* pWorld = Spawn<WorldProperties>("WorldProperties", "WP2",
                                          "WorldName Town;Gravity 0 -2000 10;FogEnable 1");
    ASSERT_NE(pWorld, nullptr);
    m_Engine.GetWorldGravity(&g);
    EXPECT_FLOAT_EQ(g.y, -2000.0f);
    EXPECT_FLOAT_EQ(g.z, 10.0f);

    m_Engine.DeleteObject(pWorld->m_hObject);
    m_Engine.RunFrame();
    EXPECT_EQ(Var("WorldName"), "");
    EXPECT_EQ(Var("FogEnable"), "");
    EXPECT_EQ(Var("SoftSky"), "");
    m_Engine.GetWorldGravity(&g);
    EXPECT_FLOAT_EQ(g.y, -2000.0f);  // the gravity is not reset
}

TEST_F(WindAndWorld, WorldSettingsAndGravityReturnAfterALoad)
{
    auto* pWorld = Spawn<WorldProperties>(
        "WorldProperties", "WP", "WorldName Town;FogEnable 1;FogColor 10 20 30;Gravity 0 -900 0");
    ASSERT_NE(pWorld, nullptr);
    const std::vector<uint8_t> bytes = SaveBlockOf(pWorld->m_hObject);
    m_Engine.DeleteObject(pWorld->m_hObject);
    m_Engine.RunFrame();
    ASSERT_EQ(Var("WorldName"), "");
    m_Engine.SetWorldGravity({0.0f, -100.0f, 0.0f});

    auto* pBack = Spawn<WorldProperties>("WorldProperties", "WP", "");
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(LoadBlockInto(pBack->m_hObject, bytes), 0u);
    EXPECT_EQ(Var("WorldName"), "Town");
    EXPECT_EQ(Var("FogEnable"), "1");
    EXPECT_EQ(Var("FogG"), "20.000000");
    Vector g{};
    m_Engine.GetWorldGravity(&g);
    EXPECT_FLOAT_EQ(g.y, -900.0f);
}

TEST_F(WindAndWorld, WorldLoadRefusesABadCount)
{
    auto* pWorld = Spawn<WorldProperties>("WorldProperties", "WP", "WorldName Town");
    ASSERT_NE(pWorld, nullptr);
    std::vector<uint8_t> bytes = SaveBlockOf(pWorld->m_hObject);
    auto* pOther = Spawn<WorldProperties>("WorldProperties", "WP2", "");
    ASSERT_NE(pOther, nullptr);
    // The count follows CQelBase's part and the first guard word; find it by
    // its value (2: WorldName and SoftSky) right after the guard.
    size_t nAt = 0;
    for (size_t i = 0; i + 6 <= bytes.size(); ++i)
        if (bytes[i] == 0xAA && bytes[i + 1] == 0x55 && bytes[i + 2] == 2 && bytes[i + 3] == 0)
            nAt = i + 2;
    ASSERT_NE(nAt, 0u);
    // Two variables with too few bytes behind the count.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(nAt) + 6);
    EXPECT_NE(LoadBlockInto(pOther->m_hObject, cut), 0u);
    bytes[nAt] = 31;
    EXPECT_NE(LoadBlockInto(pOther->m_hObject, bytes), 0u);
    bytes[nAt] = 2;
    EXPECT_EQ(LoadBlockInto(pOther->m_hObject, bytes), 0u);
}

}  // namespace
