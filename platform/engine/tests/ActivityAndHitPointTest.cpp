// Whether an object is awake now, and hit points that lie within the box of
// the object hit.
#include "EngineFixture.h"

#include <cmath>

namespace enginetest {
namespace {

class ActivityAndHitPoint : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        ASSERT_EQ(eng.LoadWorldText("w", "bounds -1000 -100 -1000 1000 1000 1000\n"), 0u);
        ASSERT_EQ(eng.StartLevel(), 0u);
    }
};

TEST_F(ActivityAndHitPoint, AwakeNowByModeAndLastUpdate)
{
    struct Case {
        const char* sName;
        uint32_t nMode;
        float fTimeout;
        bool bUpdate;  // an update is delivered in the first frame
        int nFrames;   // frames run after it
        uint32_t nWant;
    };
    const Case kCases[] = {
        {"awake", ACTIVITY_AWAKE, 0.0f, false, 0, 0},
        {"asleep", ACTIVITY_ASLEEP, 0.0f, true, 0, 1},
        {"idle, just updated", ACTIVITY_IDLETIMEOUT, 10.0f, true, 5, 0},
        {"idle, past its time-out", ACTIVITY_IDLETIMEOUT, 0.2f, true, 10, 1},
        {"idle, never updated", ACTIVITY_IDLETIMEOUT, 10.0f, false, 0, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.sName);
        const ObjHandle h = SpawnProbe({0, 0, 0}, {1, 1, 1}, 0);
        eng.SetActivity(h, c.nMode);
        eng.SetIdleTimeout(h, c.fTimeout);
        if (c.bUpdate)
            eng.ScheduleUpdate(h, 0.001f);
        eng.RunFrame();
        eng.RunFrames(c.nFrames);
        EXPECT_EQ(eng.GetActivity(h), c.nWant);
        EXPECT_EQ(eng.GetActivityMode(h), c.nMode) << "the mode last set stays readable";
        eng.DeleteObject(h);
        eng.RunFrame();
    }
}

TEST_F(ActivityAndHitPoint, ContinuedSegmentPassesTheObjectItStartsOn)
{
    const Vector vBox{733.37f, 12.71f, -611.13f};
    const ObjHandle hBox = SpawnProbe(vBox, {16.3f, 40.7f, 16.1f}, OBJFLAG_OBJECTSOLID);
    int nChecked = 0;
    for (int i = 0; i < 400; ++i) {
        // Awkward angles and a start far from the origin.
        const float a = 0.0137f * static_cast<float>(i);
        CSegmentTest seg{};
        seg.m_vFrom = {vBox.x + 300.0f * std::cos(a), vBox.y + 0.37f * static_cast<float>(i % 7),
                       vBox.z + 300.0f * std::sin(a)};
        seg.m_vTo = {vBox.x - 300.0f * std::cos(a) + 0.31f, vBox.y - 0.7f,
                     vBox.z - 300.0f * std::sin(a) - 0.17f};
        seg.m_dwFlags = INTERSECT_OBJECTS;
        CHitResult hit;
        if (!eng.TestSegment(seg, &hit) || hit.m_hObject != hBox)
            continue;
        ++nChecked;
        seg.m_vFrom = hit.m_vPoint;
        CHitResult next;
        const bool bNext = eng.TestSegment(seg, &next);
        EXPECT_FALSE(bNext && next.m_hObject == hBox) << "direction " << i;
    }
    EXPECT_GT(nChecked, 100);
}

}  // namespace
}  // namespace enginetest
