#pragma once
// CAITimer: the delay record of AI states, the player and its states, talent
// instances, running effects and many level objects. It measures seconds on
// the engine's game clock, or, with the real-time flag, on the system's
// millisecond clock relative to its start tick; it is started with a
// duration and is done once that much time has passed since its start.
//
// A timer is four plain words embedded by value in its owner. Owners write it
// into their saved data inline (Save/Load) as its elapsed time, so that a
// restored timer resumes against the clock of the loading game.
#include <engine/EngineTypes.h>

#include <cstdint>

class CAITimer {
public:
    // Start tick = the system tick now; game clock, start 0, duration 0: a
    // new timer is already done.
    CAITimer();

    // The timer's clock in seconds: the engine's game time, or with the
    // real-time flag the milliseconds since the start tick (an unsigned
    // 32-bit difference, so the system tick may wrap) times 0.001.
    float GetTime() const;

    // Restarts the timer now (start tick and start) with the given duration.
    void Start(float fDuration);

    // Seconds since the last start.
    float GetElapsed() const;

    // True once the elapsed time has reached the duration.
    bool IsDone() const;

    // Stored form, in this order: float duration, float elapsed seconds, byte
    // real-time flag, dword milliseconds since the start tick. -> false when
    // there is no engine or no message.
    bool Save(MessageHandle hWrite) const;
    // Reads the stored form and rebuilds the timer against the time of
    // loading: the start tick lies the saved milliseconds before the system
    // tick now, and the start the saved elapsed seconds before the timer's
    // clock now (read with the loaded flag and tick), so the remaining delay
    // is the one that was saved.
    bool Load(MessageHandle hRead);
    // Bytes of the stored form.
    static constexpr uint32_t kSavedBytes = 4 + 4 + 1 + 4;
    // Load for a timer appended to the end of an older record: read only when
    // the stored form is there (kSavedBytes left) -> false, the timer as it
    // was, for a record written without it.
    bool LoadAppended(MessageHandle hRead);

    uint32_t m_dwStartTick;  // system milliseconds at the start
    int32_t m_bRealTime;     // 0: game clock; non-zero: system clock
    float m_fStart;          // clock reading at the last start
    float m_fDuration;       // length of the current delay
};

static_assert(sizeof(CAITimer) == 16, "CAITimer is four 32-bit words");

// The system's millisecond tick (the Win32 timeGetTime): a 32-bit count that
// wraps.
uint32_t AITimerSystemTick();
