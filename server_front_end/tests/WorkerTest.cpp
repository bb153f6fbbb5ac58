// The worker thread and the lock: pacing, a stop that never comes back, out
// of memory, and callbacks that arrive inside the window thread's calls.
#include "FrontEndFixture.h"

#include <future>

namespace {

using KesmirServWorker = FrontEndTest;

TEST_F(KesmirServWorker, UpdatesAtMostOncePerLoopAndAtLeast8MsApart)
{
    // The clock starts just before it wraps; each sleep advances it by a
    // scripted step, so the worker sees gaps of 3, 5, 4, 9, ... ms.
    m_nNow = 0xFFFFFFF0u;
    const std::vector<uint32_t> steps = {3, 5, 4, 9, 1, 2, 2, 3, 12, 7, 6};
    std::mutex m;
    std::string events;  // 'S' a sleep, 'U' an update, in the worker's order
    std::vector<uint32_t> requested;
    size_t nSleeps = 0;
    m_SleepHook = [&](uint32_t nMs) {
        std::lock_guard<std::mutex> lock(m);
        requested.push_back(nMs);
        events += 'S';
        m_nNow += steps[nSleeps++ % steps.size()];
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    m_Lib.m_Setup = [&](FakeServer& s) {
        s.m_Tick = [this] { return m_nNow.load(); };
        s.m_OnUpdate = [&](FakeServer&) {
            std::lock_guard<std::mutex> lock(m);
            events += 'U';
        };
    };
    CGameServDlg& dlg = Running();
    for (int i = 0; i < 5000; ++i) {
        {
            std::lock_guard<std::mutex> lock(m);
            if (nSleeps >= 200)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    dlg.StopServer(false);
    const std::vector<uint32_t> updates = m_Lib.m_Servers.front()->m_UpdateTicks;
    ASSERT_GE(nSleeps, 200u);
    ASSERT_GE(updates.size(), 20u);
    for (uint32_t n : requested)
        EXPECT_EQ(n, 9u);
    for (size_t i = 1; i < updates.size(); ++i)
        EXPECT_GE(static_cast<uint32_t>(updates[i] - updates[i - 1]), 8u) << i;
    EXPECT_EQ(events.find("UU"), std::string::npos) << events;
}

TEST_F(KesmirServWorker, KeepsUpdatingThroughALevelChangeWithoutItsEnd)
{
    m_SleepHook = [this](uint32_t nMs) {
        m_nNow += nMs;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    CGameServDlg& dlg = Running();
    {
        std::lock_guard<std::mutex> lock(dlg.Lock());
        m_Lib.Current()->Send({HOSTMSG_LEVEL_CHANGING});
        EXPECT_TRUE(dlg.Shared().m_bLevelChanging);
    }
    size_t nBefore = 0;
    {
        std::lock_guard<std::mutex> lock(dlg.Lock());
        nBefore = m_Lib.Current()->m_UpdateTicks.size();
    }
    for (int i = 0; i < 5000; ++i) {
        {
            std::lock_guard<std::mutex> lock(dlg.Lock());
            if (m_Lib.Current()->m_UpdateTicks.size() > nBefore + 10)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard<std::mutex> lock(dlg.Lock());
    EXPECT_GT(m_Lib.Current()->m_UpdateTicks.size(), nBefore + 10);
}

TEST_F(KesmirServWorker, CallbacksInsideTheWindowThreadsCallsNeedNoLock)
{
    m_SleepHook = [this](uint32_t nMs) {
        m_nNow += nMs;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    };
    m_Lib.m_Setup = [this](FakeServer& s) {
        s.m_Tick = [this] { return m_nNow.load(); };
        s.m_OnShellCommand = [](FakeServer& f) {
            f.m_pHandler->OnConsoleText("command taken");
            f.Send(LevelStartedMessage(1));
        };
        s.m_OnUpdate = [](FakeServer& f) { f.Send(StatusMessage(2.0f, 0.1f, false)); };
    };
    CGameServDlg& dlg = Running();
    for (int i = 0; i < 50; ++i) {
        dlg.OnNextLevel();
        dlg.RefreshDisplay();
    }
    Refresh();
    EXPECT_TRUE(ConsoleHas("command taken"));
    EXPECT_EQ(dlg.Controls().m_Levels.m_Entries.at(1).m_nStateImage, 1);
    EXPECT_EQ(m_Lib.Current()->m_ShellCommands.size(), 50u);
}

TEST_F(KesmirServWorker, StoppingWaitsForTheWorkerAndSaysSo)
{
    CGameServDlg& dlg = Running();
    EXPECT_TRUE(dlg.StopServer(false));
    EXPECT_FALSE(dlg.ServerRunning());
    EXPECT_FALSE(dlg.HasServerInterface());
    EXPECT_EQ(dlg.Controls().m_ConsoleLines.back(), "Server stopped.");
    EXPECT_EQ(m_Lib.m_nDeletes, 1);
    EXPECT_TRUE(m_ExitStatuses.empty());
}

// An engine that hangs inside its update holds the lock: the window's
// refresh skips instead of waiting, a command gives up at the stop limit, and
// closing the window reaches the stop limit, which ends the program.
TEST_F(KesmirServWorker, AHungUpdateLeavesTheWindowAbleToStop)
{
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> bInside{false};
    m_Lib.m_Setup = [this, released, &bInside](FakeServer& s) {
        s.m_Tick = [this] { return m_nNow.load(); };
        s.m_OnUpdate = [released, &bInside](FakeServer&) {
            bInside = true;
            released.wait_for(std::chrono::seconds(60));
        };
    };
    m_SleepHook = [this](uint32_t nMs) {
        m_nNow += nMs;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    m_nStopWaitMs = 100;
    CGameServDlg& dlg = Running();
    for (int i = 0; i < 5000 && !bInside; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(bInside);
    // The window thread: a refresh, Next Level, then Escape (answered Yes).
    std::future<bool> window = std::async(std::launch::async, [&dlg] {
        const bool bRefreshed = dlg.RefreshDisplay();
        dlg.OnTimer();
        dlg.OnNextLevel();
        dlg.OnCancel();
        return bRefreshed;
    });
    const bool bBack = window.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    release.set_value();
    ASSERT_TRUE(bBack) << "the window waited for the engine";
    EXPECT_FALSE(window.get());
    EXPECT_TRUE(ConsoleHas("ERROR - The server is busy and did not take the command."));
    EXPECT_TRUE(ConsoleHas("ERROR - The server did not stop within 100 ms; ending the program."));
    EXPECT_EQ(m_ExitStatuses, std::vector<int>{3});
    EXPECT_TRUE(dlg.Ended());
}

using KesmirServWorkerDeathTest = FrontEndTest;

TEST_F(KesmirServWorkerDeathTest, AnUpdateThatNeverReturnsEndsTheProcessAtTheStop)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            m_Lib.m_Setup = [this](FakeServer& s) {
                s.m_OnUpdate = [](FakeServer&) {
                    std::this_thread::sleep_for(std::chrono::seconds(30));
                };
            };
            m_SleepHook = [this](uint32_t nMs) {
                m_nNow += nMs;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
            m_bRealExit = true;
            m_nStopWaitMs = 100;
            CGameServDlg& dlg = MakeDialog();
            dlg.OnInitDialog();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            dlg.StopServer(false);
            std::_Exit(0);  // not reached
        },
        testing::ExitedWithCode(3), "did not stop within");
}

TEST_F(KesmirServWorkerDeathTest, OutOfMemoryShowsBox106AndEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            m_Lib.m_Setup = [](FakeServer& s) {
                s.m_OnUpdate = [](FakeServer& f) {
                    f.m_pHandler->OnOutOfMemory();
                    f.m_bUpdateOk = false;
                };
            };
            m_SleepHook = [this](uint32_t nMs) {
                m_nNow += nMs;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
            m_bRealExit = true;
            CGameServDlg& dlg = MakeDialog();
            dlg.OnInitDialog();
            for (int i = 0; i < 5000; ++i) {
                dlg.OnTimer();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::_Exit(0);  // not reached
        },
        testing::ExitedWithCode(1), "box: ERROR - Out of memory.  The server will be shutdown.");
}

}  // namespace
