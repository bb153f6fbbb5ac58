// Playing model animations by name and index.
#include "Framework/ModelAnimation.h"
#include "tests/UtilityTestWorld.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace utility_test;

namespace {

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
