// The engine's sound calls, forwarded to its sound service (SoundService.h).
#include "EngineCore.h"

namespace engine {

uint32_t Engine::StartSound(CSoundRequest* pRequest)
{
    const char* error = nullptr;
    const uint32_t result = m->sounds.Start(pRequest, m->sched.GameTime(), &error);
    if (error != nullptr)
        m->Print(error);
    return result;
}

void Engine::StopSound(SoundHandle hSound)
{
    m->sounds.Stop(hSound);
}

void Engine::FinishSound(SoundHandle hSound)
{
    m->sounds.Finish(hSound);
}

float Engine::GetSoundLength(SoundHandle hSound)
{
    return m->sounds.Length(hSound);
}

bool Engine::SoundFinished(SoundHandle hSound)
{
    return m->sounds.Finished(hSound, m->sched.GameTime());
}

void Engine::SetSoundLength(const std::string& sFile, float fSeconds)
{
    m->sounds.SetLength(sFile, fSeconds);
}

const std::vector<SoundRecord>& Engine::Sounds() const
{
    return m->sounds.Records();
}

void Engine::State::FinishElapsedSounds()
{
    sounds.FinishElapsed(sched.GameTime());
}

}  // namespace engine
