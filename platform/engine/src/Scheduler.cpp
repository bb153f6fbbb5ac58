// Time and the frame loop. One clock: every frame advances the game time and
// the engine's clock (and with it the millisecond tick) by the frame time,
// whatever the host's clock does, so runs repeat and host speed changes
// nothing. A frame, in this order:
//   1. advances the game time and the clock by the frame time;
//   2. takes the messages that arrived on the clients' links, in client
//      order, each through the shell's OnClientMessage; then clients that
//      wait for a running level enter the world (Clients.cpp);
//   3. sends the first updates still owed to level objects;
//   4. calls the shell's Update once;
//   5. delivers the ENGMSG_UPDATEs that have come due (in engine order;
//      updates scheduled during the pass wait for a later frame), so objects
//      set their velocities before they move; only the due ones are looked
//      at (the scheduler's queue, Scheduler.h), never every object;
//   6. container contacts (Containers.cpp): ENGMSG_CONTAINEREFFECT for each
//      object inside a container, whose changes count for this frame's motion;
//   7. motion (FrameMotion.cpp): gravity, velocity, acceleration and friction
//      integrated with collisions;
//   8. touches (Touches.cpp): ENGMSG_TOUCHNOTIFY for the boxes that touch
//      where the motion left them;
//   9. advances animations, places attached objects, ends elapsed sounds;
//  10. destroys the objects deleted meanwhile (when the frame's dispatch ends).
// Steps 6 to 8 run only while a level runs.
#include "EngineCore.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// The delay the module asks for when it wants the next frame.
constexpr float kNextFrame = 0.001f;
}  // namespace

// ---- the scheduler service ------------------------------------------------------

uint32_t Scheduler::MillisecondTick() const
{
    return static_cast<uint32_t>(static_cast<uint64_t>(std::llround(m_fClockSeconds * 1000.0)));
}

bool Scheduler::SetFrameTime(float fSeconds)
{
    if (!(fSeconds > 0.0f) || !std::isfinite(fSeconds))
        return false;
    m_fFrameTime = fSeconds;
    return true;
}

void Scheduler::AdvanceFrame()
{
    m_fFrameSeconds = m_fFrameTime;
    m_fGameTime += m_fFrameTime;
    m_fClockSeconds += m_fFrameTime;
}

void Scheduler::StartWorld()
{
    m_fGameTime = 0.0;
    m_fFrameSeconds = 0.0f;
}

float Scheduler::RandomFloat(float fMin, float fMax)
{
    return fMin + (fMax - fMin) *
                      (static_cast<float>(m_Random.Next()) / static_cast<float>(crt::kRandMax));
}

int32_t Scheduler::RandomInt(int32_t nMin, int32_t nMax)
{
    if (nMax < nMin)
        std::swap(nMin, nMax);
    const int64_t span = static_cast<int64_t>(nMax) - nMin + 1;
    return static_cast<int32_t>(nMin + m_Random.Next() % span);
}

double Scheduler::DueTimeAfter(float fSeconds) const
{
    if (!(fSeconds > 0.0f) || !std::isfinite(fSeconds))
        return -1.0;
    // The small step keeps a "next frame" update out of a pass running now.
    const double delay = fSeconds <= kNextFrame ? 2.0 * kDueMargin : static_cast<double>(fSeconds);
    return m_fGameTime + delay;
}

void Scheduler::Queue(ObjHandle hObject, double fAt)
{
    if (fAt < 0.0)
        return;
    m_Heap.push_back(Due{fAt, hObject});
    std::push_heap(m_Heap.begin(), m_Heap.end(), Later);
}

void Scheduler::TakeDue(std::vector<std::pair<ObjHandle, double>>* pOut)
{
    pOut->clear();
    const double limit = m_fGameTime + kDueMargin;
    while (!m_Heap.empty() && m_Heap.front().m_fAt <= limit) {
        std::pop_heap(m_Heap.begin(), m_Heap.end(), Later);
        pOut->emplace_back(m_Heap.back().m_hObject, m_Heap.back().m_fAt);
        m_Heap.pop_back();
    }
    // Handle order. One handle may have several due entries: the one that
    // matches its present update time need not be the latest (an update
    // moved to an earlier time leaves the later entry behind), so all are
    // kept and the sender picks the matching one.
    std::sort(pOut->begin(), pOut->end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second > b.second;
    });
}

void Scheduler::Compact(size_t nLiveObjects, const std::function<bool(ObjHandle, double)>& isValid)
{
    if (m_Heap.size() <= 2 * nLiveObjects + 64)
        return;
    std::erase_if(m_Heap, [&](const Due& d) { return !isValid(d.m_hObject, d.m_fAt); });
    std::make_heap(m_Heap.begin(), m_Heap.end(), Later);
}

// ---- the engine's clock and frame loop ---------------------------------------------

float Engine::GetGameTime()
{
    return static_cast<float>(m->sched.GameTime());
}
float Engine::GetFrameSeconds()
{
    return m->sched.FrameSeconds();
}

double Engine::GetClockSeconds() const
{
    return m->sched.ClockSeconds();
}

uint32_t Engine::GetMillisecondTick()
{
    return m->sched.MillisecondTick();
}

void Engine::SetFrameTime(float fSeconds)
{
    m->sched.SetFrameTime(fSeconds);
}
float Engine::GetFrameTime() const
{
    return m->sched.FrameTime();
}

void Engine::ScheduleUpdate(ObjHandle hObject, float fSeconds)
{
    ObjectEntry* e = m->Find(hObject);
    if (e == nullptr || e->m_bDoomed)
        return;
    m->sched.SetNextUpdate(*e, m->sched.DueTimeAfter(fSeconds));
}

void Scheduler::SetNextUpdate(ObjectEntry& e, double fAt)
{
    e.m_fNextUpdate = fAt < 0.0 ? -1.0 : fAt;
    Queue(e.m_hObject, e.m_fNextUpdate);
}

void Engine::State::SendDueUpdates()
{
    std::vector<std::pair<ObjHandle, double>>& due = dueScratch;
    sched.TakeDue(&due);
    std::vector<std::pair<ObjHandle, double>> notMadeYet;
    for (const auto& [h, at] : due) {
        ObjectEntry* e = Find(h);
        // Stale: rescheduled, cancelled or deleted since it was queued.
        if (e == nullptr || e->m_bDoomed || e->m_fNextUpdate != at)
            continue;
        if (!e->Live()) {  // its engine object is not made yet: it stays due
            notMadeYet.emplace_back(h, at);
            continue;
        }
        e->m_fNextUpdate = -1.0;
        e->m_fLastUpdate = sched.GameTime();
        life.SendEngineMsg(*e, ENGMSG_UPDATE, nullptr, 0.0f);
    }
    for (const auto& [h, at] : notMadeYet)
        sched.Queue(h, at);
    sched.Compact(store.Count(), [this](ObjHandle h, double at) {
        const ObjectEntry* e = Find(h);
        return e != nullptr && !e->m_bDoomed && e->m_fNextUpdate == at;
    });
}

void Engine::RunFrame()
{
    DispatchScope scope(m->life);
    m->sched.AdvanceFrame();
    if (m->netHost != nullptr)
        m->netHost->Service();
    m->TakeClientMessages();
    m->EnterWaitingClients();
    m->creation.SendPendingFirstUpdates();

    if (m->shell != nullptr) {
        ServerShellHooks* hooks = ShellHooksOf(m->shell);
        if (hooks->m_pfnUpdate != nullptr)
            hooks->m_pfnUpdate(m->shell, m->sched.FrameTime());
    }

    m->SendDueUpdates();
    m->GatherClientObjects();

    m->contacts.RunContainers();
    m->physics.RunMotion(m->sched.FrameTime());
    m->contacts.SendTouches();
    m->physics.ApplyStops();

    m->animations.Advance(m->sched.FrameTime());
    m->attachments.PlaceAll();
    m->FinishElapsedSounds();
    if (m->netHost != nullptr) {
        m->netHost->EndFrame();
        m->netHost->Flush();
    }
}

void Engine::RunFrames(int nFrames)
{
    for (int i = 0; i < nFrames; ++i)
        RunFrame();
}

void Engine::SeedEngineRandom(uint32_t nSeed)
{
    m->sched.Seed(nSeed);
}

float Engine::RandomFloat(float fMin, float fMax)
{
    return m->sched.RandomFloat(fMin, fMax);
}

int32_t Engine::RandomInt(int32_t nMin, int32_t nMax)
{
    return m->sched.RandomInt(nMin, nMax);
}

}  // namespace engine
