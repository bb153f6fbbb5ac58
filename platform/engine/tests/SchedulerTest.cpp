// Update scheduling and the frame loop.
#include "EngineFixture.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

class Scheduling : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        eng.SetFrameTime(0.1f);
        CObjectCreateRecord rec;
        ClearRecord(&rec);
        h = eng.HandleOf(eng.SpawnObject(eng.FindClass("Probe"), &rec));
        p = static_cast<Probe*>(eng.ObjectOf(h));
    }
    // Frames at which the object was updated, over n frames.
    std::vector<int> UpdatedFrames(int n)
    {
        std::vector<int> frames;
        for (int i = 1; i <= n; ++i) {
            const int before = p->m_nUpdates;
            eng.RunFrame();
            if (p->m_nUpdates != before)
                frames.push_back(i);
        }
        return frames;
    }
    ObjHandle h = 0;
    Probe* p = nullptr;
};

TEST_F(Scheduling, OneUpdatePerScheduleAtItsTime)
{
    const struct {
        float frameTime;
        float seconds;
        std::vector<int> frames;
    } cases[] = {
        {0.1f, 0.001f, {1}},  // the next frame
        {0.1f, 0.1f, {1}},    // exactly one frame
        {0.1f, 0.25f, {3}},
        {0.1f, 0.0f, {}},  // none
        {0.1f, -1.0f, {}},
        {0.0005f, 0.001f, {1}},   // the next frame also when frames are shorter than 0.001 s
        {0.0005f, 0.0015f, {3}},  // longer delays still count in game time
    };
    for (const auto& c : cases) {
        eng.SetFrameTime(c.frameTime);
        eng.ScheduleUpdate(h, c.seconds);
        EXPECT_EQ(UpdatedFrames(4), c.frames) << c.frameTime << " " << c.seconds;
    }
}

TEST_F(Scheduling, ANewScheduleReplacesThePendingOne)
{
    eng.ScheduleUpdate(h, 0.05f);
    eng.ScheduleUpdate(h, 0.35f);
    EXPECT_EQ(UpdatedFrames(5), std::vector<int>{4});
    eng.ScheduleUpdate(h, 0.05f);
    eng.ScheduleUpdate(h, 0.0f);  // cancels
    EXPECT_TRUE(UpdatedFrames(3).empty());
}

TEST_F(Scheduling, ANewEarlierScheduleIsKeptWhenTheOldOneIsDueToo)
{
    // Both times fall within the next frame; the later, replaced one must
    // not hide the earlier one that holds.
    eng.ScheduleUpdate(h, 0.1f);
    eng.ScheduleUpdate(h, 0.01f);
    EXPECT_EQ(UpdatedFrames(3), std::vector<int>{1});
}

TEST_F(Scheduling, ObjectsThatRescheduleEveryUpdateRunEveryFrame)
{
    g_Hooks.onEngine = [&](Probe* q, uint32_t id, void*, float) -> uint32_t {
        if (id == ENGMSG_UPDATE)
            eng.ScheduleUpdate(q->m_hObject, 0.001f);
        return 0;
    };
    eng.ScheduleUpdate(h, 0.001f);
    EXPECT_EQ(UpdatedFrames(4), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_NEAR(eng.GetGameTime(), 0.4f, 1e-5f);
    EXPECT_FLOAT_EQ(eng.GetFrameSeconds(), 0.1f);
}

TEST_F(Scheduling, UpdatesArriveWhateverTheActivity)
{
    eng.SetActivity(h, ACTIVITY_ASLEEP);
    eng.SetIdleTimeout(h, 1.0f);
    eng.ScheduleUpdate(h, 0.01f);
    EXPECT_EQ(UpdatedFrames(2), std::vector<int>{1});
    EXPECT_EQ(eng.GetIdleTimeout(h), 1.0f);
}

TEST_F(Scheduling, ShellUpdateComesOncePerFrameBeforeObjectUpdates)
{
    static std::vector<std::string> order;
    order.clear();
    FakeShell shell;
    shell.m_Hooks.m_pfnUpdate = [](CServerShellZr*, float t) {
        order.push_back("shell " + std::to_string(t).substr(0, 3));
    };
    eng.SetShell(shell.AsShell());
    g_Hooks.onEngine = [&](Probe*, uint32_t id, void*, float) -> uint32_t {
        if (id == ENGMSG_UPDATE)
            order.push_back("object");
        return 0;
    };
    eng.ScheduleUpdate(h, 0.001f);
    eng.RunFrames(2);
    EXPECT_EQ(order, (std::vector<std::string>{"shell 0.1", "object", "shell 0.1"}));
    eng.SetShell(nullptr);
}

}  // namespace
