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
//      set their velocities before they move;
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

#include <cmath>

namespace engine {

namespace {
// Scheduled times within this margin of the game time are due (a frame of
// 0.05 s that was asked for as 0.05 s arrives on that frame).
constexpr double kDueMargin = 1e-6;
// The delay the module asks for when it wants the next frame.
constexpr float kNextFrame = 0.001f;
}  // namespace

float Engine::GetGameTime()
{
    return static_cast<float>(m->gameTime);
}
float Engine::GetFrameSeconds()
{
    return m->frameSeconds;
}

double Engine::GetClockSeconds() const
{
    return m->clockSeconds;
}

uint32_t Engine::GetMillisecondTick()
{
    return static_cast<uint32_t>(static_cast<uint64_t>(std::llround(m->clockSeconds * 1000.0)));
}

void Engine::SetFrameTime(float fSeconds)
{
    if (fSeconds > 0.0f && std::isfinite(fSeconds))
        m->frameTime = fSeconds;
}
float Engine::GetFrameTime() const
{
    return m->frameTime;
}

void Engine::ScheduleUpdate(ObjHandle hObject, float fSeconds)
{
    ObjectEntry* e = m->Find(hObject);
    if (e == nullptr || e->m_bDoomed)
        return;
    if (!(fSeconds > 0.0f) || !std::isfinite(fSeconds)) {
        e->m_fNextUpdate = -1.0;
        return;
    }
    // 0.001 (or less) means "next frame" whatever the frame time; the small
    // step keeps it out of a pass that is running now.
    const double delay = fSeconds <= kNextFrame ? 2.0 * kDueMargin : static_cast<double>(fSeconds);
    e->m_fNextUpdate = m->gameTime + delay;
}

void Engine::RunFrame()
{
    DispatchScope scope(*m);
    m->frameSeconds = m->frameTime;
    m->gameTime += m->frameTime;
    m->clockSeconds += m->frameTime;
    m->TakeClientMessages();
    m->EnterWaitingClients();
    m->SendPendingFirstUpdates();

    if (m->shell != nullptr) {
        ServerShellHooks* hooks = ShellHooksOf(m->shell);
        if (hooks->m_pfnUpdate != nullptr)
            hooks->m_pfnUpdate(m->shell, m->frameTime);
    }

    std::vector<ObjHandle> due;
    for (const auto& [h, e] : m->objects) {
        if (e->Live() && e->m_fNextUpdate >= 0.0 && e->m_fNextUpdate <= m->gameTime + kDueMargin)
            due.push_back(h);
    }
    for (ObjHandle h : due) {
        ObjectEntry* e = m->FindLive(h);
        if (e == nullptr || e->m_fNextUpdate < 0.0 || e->m_fNextUpdate > m->gameTime + kDueMargin)
            continue;
        e->m_fNextUpdate = -1.0;
        m->SendEngineMsg(*e, ENGMSG_UPDATE, nullptr, 0.0f);
    }

    m->RunContainers();
    m->RunMotion(m->frameTime);
    m->SendTouches();

    m->AdvanceAnimations(m->frameTime);
    m->PlaceAllAttached();
    m->FinishElapsedSounds();
}

void Engine::RunFrames(int nFrames)
{
    for (int i = 0; i < nFrames; ++i)
        RunFrame();
}

void Engine::SeedEngineRandom(uint32_t nSeed)
{
    m->random.Seed(nSeed);
}

float Engine::RandomFloat(float fMin, float fMax)
{
    return fMin + (fMax - fMin) *
                      (static_cast<float>(m->random.Next()) / static_cast<float>(crt::kRandMax));
}

int32_t Engine::RandomInt(int32_t nMin, int32_t nMax)
{
    if (nMax < nMin)
        std::swap(nMin, nMax);
    const int64_t span = static_cast<int64_t>(nMax) - nMin + 1;
    return static_cast<int32_t>(nMin + m->random.Next() % span);
}

}  // namespace engine
