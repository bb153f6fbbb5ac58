// Time and the frame loop. A frame lets the scripted clients read and
// answer what they were sent, advances the game time by the frame
// time, sends the first updates still owed to level objects, calls the
// shell's Update once, delivers the ENGMSG_UPDATEs that have come due (in
// engine order; updates scheduled during the pass wait for a later frame),
// advances animations, places attached objects and finally destroys the objects deleted meanwhile.
#include "EngineCore.h"

#include "runtime/CrtRandom.h"

#include <cmath>

namespace engine {

namespace {
// Scheduled times within this margin of the game time are due (a frame of
// 0.05 s that was asked for as 0.05 s arrives on that frame).
constexpr double kDueMargin = 1e-6;
}  // namespace

float Engine::GetGameTime() { return static_cast<float>(m->gameTime); }
float Engine::GetFrameSeconds() { return m->frameSeconds; }

void Engine::SetFrameTime(float fSeconds) {
    if (fSeconds > 0.0f && std::isfinite(fSeconds)) m->frameTime = fSeconds;
}
float Engine::GetFrameTime() const { return m->frameTime; }

void Engine::ScheduleUpdate(ObjHandle hObject, float fSeconds) {
    ObjectEntry* e = m->Find(hObject);
    if (e == nullptr || e->m_bDoomed) return;
    e->m_fNextUpdate = fSeconds > 0.0f && std::isfinite(fSeconds) ? m->gameTime + fSeconds : -1.0;
}

void Engine::RunFrame() {
    DispatchScope scope(*m);
    PumpScriptedClients();
    m->frameSeconds = m->frameTime;
    m->gameTime += m->frameTime;
    m->SendPendingFirstUpdates();

    if (m->shell != nullptr) {
        ServerShellHooks* hooks = ShellHooksOf(m->shell);
        if (hooks->m_pfnUpdate != nullptr) hooks->m_pfnUpdate(m->shell, m->frameTime);
    }

    std::vector<ObjHandle> due;
    for (const auto& [h, e] : m->objects) {
        if (e->Live() && e->m_fNextUpdate >= 0.0 && e->m_fNextUpdate <= m->gameTime + kDueMargin) due.push_back(h);
    }
    for (ObjHandle h : due) {
        ObjectEntry* e = m->FindLive(h);
        if (e == nullptr || e->m_fNextUpdate < 0.0 || e->m_fNextUpdate > m->gameTime + kDueMargin) continue;
        e->m_fNextUpdate = -1.0;
        m->SendEngineMsg(*e, ENGMSG_UPDATE, nullptr, 0.0f);
    }

    m->AdvanceAnimations(m->frameTime);
    m->PlaceAllAttached();
    m->FinishElapsedSounds();
}

void Engine::RunFrames(int nFrames) {
    for (int i = 0; i < nFrames; ++i) RunFrame();
}

float Engine::RandomFloat(float fMin, float fMax) {
    return fMin + (fMax - fMin) * (static_cast<float>(crt::Rand()) / static_cast<float>(crt::kRandMax));
}

int32_t Engine::RandomInt(int32_t nMin, int32_t nMax) {
    if (nMax < nMin) std::swap(nMin, nMax);
    const int64_t span = static_cast<int64_t>(nMax) - nMin + 1;
    return static_cast<int32_t>(nMin + crt::Rand() % span);
}

}  // namespace engine
