// CAITimer on the game clock and on the system tick, and its stored form.
#include "Framework/AITimer.h"
#include "tests/EngineTestWorld.h"

#include <runtime/CrtTime.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class AITimerTest : public engine_test::EngineWorld {
protected:
    void SetUp() override
    {
        EngineWorld::SetUp();
        RegisterTestClasses({&CLASS_RECORD(BaseClass)});
        StartWorldText("timertest", "bounds -100 -100 -100 100 100 100\n");
        m_Engine.SetFrameTime(0.25f);  // exact in binary: game times compare exactly
        SetTick(5000);
    }

    void TearDown() override
    {
        crt::SetTimeOverride(false);
        EngineWorld::TearDown();
    }

    void SetTick(uint32_t nMs) { crt::SetTimeOverride(true, nMs); }

    // Runs frames until the game clock reads fSeconds.
    void RunTo(float fSeconds)
    {
        while (m_Engine.GetGameTime() < fSeconds)
            m_Engine.RunFrame();
        ASSERT_EQ(m_Engine.GetGameTime(), fSeconds);
    }

    MessageHandle NewMessage()
    {
        MessageHandle h = 0;
        EXPECT_EQ(m_Engine.Utility()->NewMessage(&h, 64), 0u);
        return h;
    }
};

TEST_F(AITimerTest, NewTimerIsDoneAtOnce)
{
    const CAITimer timer;
    EXPECT_EQ(timer.m_dwStartTick, 5000u);
    EXPECT_EQ(timer.m_bRealTime, 0);
    EXPECT_EQ(timer.m_fStart, 0.0f);
    EXPECT_EQ(timer.m_fDuration, 0.0f);
    EXPECT_TRUE(timer.IsDone());
}

TEST_F(AITimerTest, GameClockTimerRunsOutAtItsDuration)
{
    RunTo(10.0f);
    CAITimer timer;
    timer.Start(2.0f);
    EXPECT_EQ(timer.m_fStart, 10.0f);
    SetTick(999999);  // the system tick does not matter on the game clock
    struct Step {
        float fTime;
        bool bDone;
    };
    for (const Step& step :
         {Step{10.0f, false}, Step{11.75f, false}, Step{12.0f, true}, Step{13.0f, true}}) {
        RunTo(step.fTime);
        EXPECT_EQ(timer.IsDone(), step.bDone) << step.fTime;
        EXPECT_EQ(timer.GetElapsed(), step.fTime - 10.0f);
    }
}

TEST_F(AITimerTest, RealTimeTimerSurvivesTheTickWrap)
{
    SetTick(0xFFFFFF00u);
    CAITimer timer;
    timer.m_bRealTime = 1;
    timer.Start(1.0f);
    EXPECT_EQ(timer.m_dwStartTick, 0xFFFFFF00u);
    EXPECT_EQ(timer.m_fStart, 0.0f);
    RunTo(50.0f);  // the game clock does not matter on the system tick

    struct Step {
        uint32_t nTick;
        float fElapsed;
        bool bDone;
    };
    const Step steps[] = {
        {0xFFFFFFFFu, 0.255f, false},
        {0x00000100u, 0.512f, false},  // wrapped
        {0x000002E7u, 0.999f, false},
        {0x000002E8u, 1.0f, true},
    };
    for (const Step& step : steps) {
        SetTick(step.nTick);
        EXPECT_FLOAT_EQ(timer.GetElapsed(), step.fElapsed) << step.nTick;
        EXPECT_EQ(timer.IsDone(), step.bDone) << step.nTick;
    }
}

TEST_F(AITimerTest, StoredFormIsDurationElapsedFlagMilliseconds)
{
    RunTo(10.0f);
    CAITimer timer;
    timer.Start(2.0f);
    RunTo(10.5f);
    SetTick(5000 + 1234);
    const MessageHandle h = NewMessage();
    ASSERT_TRUE(timer.Save(h));
    m_Engine.ResetReadPos(h);
    EXPECT_EQ(m_Engine.ReadFloat(h), 2.0f);
    EXPECT_EQ(m_Engine.ReadFloat(h), 0.5f);
    EXPECT_EQ(m_Engine.ReadByte(h), 0u);
    EXPECT_EQ(m_Engine.ReadDWord(h), 1234u);
    EXPECT_EQ(m_Engine.GetMessageBytesLeft(h), 0u);
    m_Engine.ReleaseMessage(h);

    EXPECT_FALSE(timer.Save(0));
    CAITimer other;
    EXPECT_FALSE(other.Load(0));
}

// Each timer is saved part-way through its delay and loaded later, on a
// clock that reads differently: it resumes with the same remaining time.
TEST_F(AITimerTest, LoadResumesAgainstTheClockOfLoading)
{
    struct Case {
        const char* sWhat;
        bool bRealTime;
    };
    for (const Case& c : {Case{"game clock", false}, Case{"system tick", true}}) {
        SCOPED_TRACE(c.sWhat);
        SetTick(20000);
        RunTo(m_Engine.GetGameTime() + 1.0f);
        CAITimer saved;
        saved.m_bRealTime = c.bRealTime ? 1 : 0;
        saved.Start(2.0f);
        // Half a second into the delay.
        SetTick(20500);
        RunTo(m_Engine.GetGameTime() + 0.5f);
        const MessageHandle h = NewMessage();
        ASSERT_TRUE(saved.Save(h));

        // Loaded much later on both clocks, into a timer made anew.
        SetTick(900000);
        RunTo(m_Engine.GetGameTime() + 30.0f);
        m_Engine.ResetReadPos(h);
        CAITimer loaded;
        ASSERT_TRUE(loaded.Load(h));
        m_Engine.ReleaseMessage(h);
        EXPECT_EQ(loaded.m_fDuration, 2.0f);
        EXPECT_EQ(loaded.m_bRealTime, c.bRealTime ? 1 : 0);
        EXPECT_EQ(loaded.m_dwStartTick, 900000u - 500u);
        EXPECT_NEAR(loaded.GetElapsed(), 0.5f, 1e-4f);
        EXPECT_FALSE(loaded.IsDone());

        // 1.25 s later it still runs; at 1.5 s it is done.
        SetTick(900000 + 1250);
        RunTo(m_Engine.GetGameTime() + 1.25f);
        EXPECT_FALSE(loaded.IsDone());
        SetTick(900000 + 1500);
        RunTo(m_Engine.GetGameTime() + 0.25f);
        EXPECT_TRUE(loaded.IsDone());
    }
}

// A stored timer whose duration is not a number or whose elapsed time is
// not finite would never come due, and its owner would wait for ever: its
// delay is over at the load. A duration without end stays one.
TEST_F(AITimerTest, AStoredTimerThatWouldNeverComeDueIsOverAtTheLoad)
{
    RunTo(5.0f);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* sWhat;
        float fDuration, fElapsed;
        bool bDone;
    } cases[] = {
        {"duration nan", nan, 1.0f, true},
        {"elapsed nan", 4.0f, nan, true},
        {"elapsed -inf", 4.0f, -inf, true},
        {"elapsed inf", 4.0f, inf, true},
        {"both nan", nan, nan, true},
        {"a delay under way", 4.0f, 1.0f, false},
        {"a delay without end", inf, 1.0f, false},
        {"a delay without end, elapsed nan", inf, nan, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sWhat);
        const MessageHandle h = NewMessage();
        m_Engine.WriteFloat(h, c.fDuration);
        m_Engine.WriteFloat(h, c.fElapsed);
        m_Engine.WriteByte(h, 0);
        m_Engine.WriteDWord(h, 0);
        m_Engine.ResetReadPos(h);
        CAITimer timer;
        ASSERT_TRUE(timer.Load(h));
        m_Engine.ReleaseMessage(h);
        EXPECT_EQ(timer.IsDone(), c.bDone);
        EXPECT_TRUE(std::isfinite(timer.m_fStart));
    }
}

// A timer appended to a record that an older build wrote without it: the
// record ends where the timer would begin (or holds only part of one), and
// the timer keeps the value it had before the load, a delay still running,
// with nothing read; a record that holds it whole gives the saved timer.
TEST_F(AITimerTest, AnAppendedTimerMissingFromAnOlderRecordKeepsItsValue)
{
    RunTo(5.0f);
    CAITimer saved;
    saved.Start(7.0f);
    RunTo(6.0f);
    for (uint32_t nBytes = 0; nBytes <= CAITimer::kSavedBytes; ++nBytes) {
        SCOPED_TRACE(nBytes);
        const MessageHandle h = NewMessage();
        if (nBytes == CAITimer::kSavedBytes) {
            ASSERT_TRUE(saved.Save(h));
        } else {
            for (uint32_t i = 0; i < nBytes; ++i)
                m_Engine.WriteByte(h, 0x41);
        }
        m_Engine.ResetReadPos(h);
        // The value a class gives the timer before its load: a delay of 3 s
        // that has just begun.
        CAITimer timer;
        timer.Start(3.0f);
        const bool bRead = timer.LoadAppended(h);
        if (nBytes < CAITimer::kSavedBytes) {
            EXPECT_FALSE(bRead);
            EXPECT_EQ(m_Engine.GetMessageBytesLeft(h), nBytes) << "nothing read";
            EXPECT_EQ(timer.m_fDuration, 3.0f);
            EXPECT_NEAR(timer.GetElapsed(), 0.0f, 1e-4f);
            EXPECT_FALSE(timer.IsDone());
        } else {
            EXPECT_TRUE(bRead);
            EXPECT_EQ(timer.m_fDuration, 7.0f);
            EXPECT_NEAR(timer.GetElapsed(), 1.0f, 1e-4f);
            EXPECT_FALSE(timer.IsDone());
        }
        m_Engine.ReleaseMessage(h);
    }
}

}  // namespace
