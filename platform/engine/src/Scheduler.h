#pragma once
// The engine's clock and its queue of due updates: a service of its own that
// the frame loop (Scheduler.cpp) and the pieces that read or set times use.
//
// The clock: game time (starts again with each world), the engine's clock
// (seconds of frames since the engine was made; its milliseconds are the
// module's tick) and the frame time. Both advance by the frame time each
// frame, never by the host's clock. The engine's own random generator lives
// here too, apart from the module's rand().
//
// The due updates: a binary heap of (time, handle), smallest time first,
// so a frame looks only at the updates that have come due, never at every
// object. An object's own next-update time is the truth; an entry of the
// heap whose time no longer matches it (rescheduled, cancelled, deleted) is
// stale and dropped when it comes up (lazy invalidation). When stale entries
// outnumber the live ones the heap is rebuilt from the live ones, so it
// stays within a few entries per object.
//
// Order: the updates due in one frame are delivered in handle order (engine
// order: creation order), whatever their times within the frame, and an
// update scheduled while they are delivered waits for a later frame.
#include "engine/EngineTypes.h"

#include "runtime/CrtRandom.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

struct ObjectEntry;

class Scheduler {
public:
    // Scheduled times within this margin of the game time are due (an update
    // asked for 0.05 s ahead with frames of 0.05 s arrives on that frame).
    static constexpr double kDueMargin = 1e-6;

    // ---- clock ----
    double GameTime() const { return m_fGameTime; }
    double ClockSeconds() const { return m_fClockSeconds; }
    float FrameTime() const { return m_fFrameTime; }
    float FrameSeconds() const { return m_fFrameSeconds; }
    uint32_t MillisecondTick() const;
    // A positive, finite frame time -> true (others are refused).
    bool SetFrameTime(float fSeconds);
    // The start of a frame: game time and clock advance by the frame time.
    void AdvanceFrame();
    // A new world: its game time starts at 0 (queued entries of objects that
    // are gone are dropped as stale).
    void StartWorld();
    // A restored saved game sets the game time it was saved at.
    void SetGameTime(double fTime) { m_fGameTime = fTime; }

    // ---- the engine's random numbers ----
    void Seed(uint32_t nSeed) { m_Random.Seed(nSeed); }
    uint32_t RandomState() const { return m_Random.State(); }
    float RandomFloat(float fMin, float fMax);
    int32_t RandomInt(int32_t nMin, int32_t nMax);

    // ---- due updates ----
    // The game time of an update fSeconds from now; < 0 = none (a delay that
    // is not positive and finite). A delay of a millisecond or less means
    // "next frame" whatever the frame time.
    double DueTimeAfter(float fSeconds) const;
    // Queues an update of the object at fAt (the object keeps fAt as its
    // next-update time; nothing is queued for fAt < 0).
    void Queue(ObjHandle hObject, double fAt);
    // Sets the object's next-update time (< 0 = none) and queues it.
    void SetNextUpdate(ObjectEntry& e, double fAt);
    // Takes the queued entries due now -> (handle, time) in handle order,
    // one per handle (its latest time). The caller checks each against the
    // object's own next-update time and skips stale ones.
    void TakeDue(std::vector<std::pair<ObjHandle, double>>* pOut);
    // Rebuilds the heap from the entries that are still valid when stale
    // ones outnumber nLiveObjects (amortised: at most one rebuild per that
    // many queued entries).
    void Compact(size_t nLiveObjects, const std::function<bool(ObjHandle, double)>& isValid);
    size_t QueuedCount() const { return m_Heap.size(); }

private:
    struct Due {
        double m_fAt;
        ObjHandle m_hObject;
    };
    // Heap order: smallest time on top; for equal times the smallest handle.
    static bool Later(const Due& a, const Due& b)
    {
        return a.m_fAt != b.m_fAt ? a.m_fAt > b.m_fAt : a.m_hObject > b.m_hObject;
    }

    double m_fGameTime = 0.0;
    double m_fClockSeconds = 0.0;  // frames run since the engine was made
    float m_fFrameTime = 0.05f;
    float m_fFrameSeconds = 0.0f;
    crt::Random m_Random{1};
    std::vector<Due> m_Heap;
};

}  // namespace engine
