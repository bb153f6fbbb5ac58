// Spawning objects from a text; talent instances.
#include "Framework/ObjectSpawning.h"
#include "tests/UtilityTestWorld.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

using namespace utility_test;

namespace {

// ---------------------------------------------------------------------------
// Spawning

TEST_F(UtilityWorld, SpawnFromStringSplitsClassAndProperties)
{
    const Vector vPos{10, 20, 30}, vVel{1, -2, 3};
    Rotation rRot;
    m_Engine.RotationFromDirection(&rRot, Vector{1, 0, 0}, nullptr);

    const ObjHandle hObject =
        SpawnObjectFromString("CProbeKind Name Crate7;Pos 1 1 1", vPos, rRot, vVel);
    ASSERT_NE(hObject, 0u);
    EXPECT_STREQ(m_Engine.GetNameOf(hObject), "Crate7");
    EXPECT_EQ(m_Engine.GetClassOf(hObject), m_Engine.FindClass("CProbeKind"));
    Vector v;
    m_Engine.GetVelocity(hObject, &v);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, -2.0f);
    EXPECT_EQ(v.z, 3.0f);

    // A class alone is enough; unknown classes and null texts make nothing.
    EXPECT_NE(SpawnObjectFromString("CProbe", vPos, rRot, vVel), 0u);
    const size_t nLive = m_Engine.LiveObjectCount();
    EXPECT_EQ(SpawnObjectFromString("NoSuchClass Name X", vPos, rRot, vVel), 0u);
    EXPECT_EQ(SpawnObjectFromString("cprobe Name X", vPos, rRot, vVel),
              0u);  // class names are exact
    EXPECT_EQ(SpawnObjectFromString(nullptr, vPos, rRot, vVel), 0u);
    EXPECT_EQ(m_Engine.LiveObjectCount(), nLive);

    // A text longer than 1024 characters is cut, not overrun.
    const std::string sLong = "CProbe Name " + std::string(3000, 'x');
    EXPECT_NE(SpawnObjectFromString(sLong.c_str(), vPos, rRot, vVel), 0u);

    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    EXPECT_NE(SpawnObjectHandle(m_Engine.FindClass("CProbe"), &rec), 0u);
    EXPECT_EQ(SpawnObjectHandle(0, &rec), 0u);
}

TEST_F(UtilityWorld, CreateSpellInstanceOfAnUnknownTalentMakesNothing)
{
    const size_t nLive = m_Engine.LiveObjectCount();
    EXPECT_EQ(CreateSpellInstance(0, "FIRE_BALL", Vector{}, 0, Vector{}), nullptr);
    EXPECT_EQ(m_Engine.LiveObjectCount(), nLive);
}

}  // namespace
