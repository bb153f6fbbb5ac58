#pragma once
// Paces frames in real time for a server people connect to: after each
// frame it asks to sleep out the rest of the frame's length, measured from
// where the frame was due to start. A frame that ran late is not made up
// for: the next frame starts now. The simulated clock of the engine does not
// depend on any of this; pacing only decides when frames run. The clock and
// the sleep are injected, so pacing is tested without waiting.
#include <chrono>
#include <functional>
#include <thread>

namespace engine {

class FramePacer {
public:
    using NowFn = std::function<double()>;        // seconds, monotonic
    using SleepFn = std::function<void(double)>;  // seconds

    FramePacer(double fFrameSeconds, NowFn now, SleepFn sleep)
        : m_fFrame(fFrameSeconds),
          m_Now(std::move(now)),
          m_Sleep(std::move(sleep))
    {
    }

    // The host's steady clock in seconds.
    static double SteadySeconds()
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // The host's steady clock and a real sleep (or the wait given, such as
    // one that serves the network meanwhile).
    static FramePacer RealTime(double fFrameSeconds, SleepFn wait = nullptr)
    {
        if (!wait)
            wait = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
        return FramePacer(fFrameSeconds, &SteadySeconds, std::move(wait));
    }

    // Call once before each frame runs.
    void BeginFrame()
    {
        const double now = m_Now();
        if (!m_bStarted || now > m_fNextStart)
            m_fNextStart = now;  // the first frame, or one that starts late
        m_bStarted = true;
        m_fNextStart += m_fFrame;
    }
    // Call once after each frame ran: sleeps out the rest of its length.
    void EndFrame()
    {
        const double left = m_fNextStart - m_Now();
        if (left > 0.0)
            m_Sleep(left);
    }

private:
    double m_fFrame;
    NowFn m_Now;
    SleepFn m_Sleep;
    bool m_bStarted = false;
    double m_fNextStart = 0.0;
};

}  // namespace engine
