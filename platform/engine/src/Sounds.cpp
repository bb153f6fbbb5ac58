// Sounds: every request is kept. A sound finishes when it is stopped, when
// a test ends it, or, when not looping, once its length (set by the host
// side per file) has passed on the game clock.
#include "EngineCore.h"
#include "TextUtil.h"

#include <cstring>

namespace engine {

namespace {
SoundRecord* FindSound(std::vector<SoundRecord>& v, SoundHandle h)
{
    for (SoundRecord& s : v) {
        if (s.m_hSound == h)
            return &s;
    }
    return nullptr;
}
}  // namespace

uint32_t Engine::StartSound(CSoundRequest* pRequest)
{
    if (pRequest == nullptr)
        return 1;
    const size_t len = strnlen(pRequest->m_sFile, sizeof(pRequest->m_sFile));
    if (len == 0 || len >= sizeof(pRequest->m_sFile)) {
        m->PrintF("StartSound: no sound file");
        return 1;
    }
    SoundRecord rec;
    rec.m_Request = *pRequest;
    rec.m_hSound = m->nextSound++;
    rec.m_fStartTime = static_cast<float>(m->gameTime);
    if (pRequest->m_dwFlags & SOUNDREQ_GETHANDLE)
        pRequest->m_hSound = rec.m_hSound;
    rec.m_Request.m_hSound = rec.m_hSound;
    m->sounds.push_back(rec);
    return 0;
}

void Engine::StopSound(SoundHandle hSound)
{
    if (SoundRecord* s = FindSound(m->sounds, hSound))
        s->m_bStopped = true;
}

void Engine::FinishSound(SoundHandle hSound)
{
    if (SoundRecord* s = FindSound(m->sounds, hSound))
        s->m_bFinished = true;
}

namespace {
float LengthOf(const Engine::State& s, const SoundRecord& r)
{
    auto it = s.soundLengths.find(ToLower(r.m_Request.m_sFile));
    return it == s.soundLengths.end() ? 0.0f : it->second;
}

// A sound that is not looping finishes once its known length has passed.
void UpdateFinished(const Engine::State& s, SoundRecord& r)
{
    if (r.m_bStopped || r.m_bFinished || (r.m_Request.m_dwFlags & SOUNDREQ_LOOP))
        return;
    const float length = LengthOf(s, r);
    if (length > 0.0f && s.gameTime >= static_cast<double>(r.m_fStartTime) + length)
        r.m_bFinished = true;
}
}  // namespace

float Engine::GetSoundLength(SoundHandle hSound)
{
    const SoundRecord* s = FindSound(m->sounds, hSound);
    return s != nullptr ? LengthOf(*m, *s) : 0.0f;
}

bool Engine::SoundFinished(SoundHandle hSound)
{
    SoundRecord* s = FindSound(m->sounds, hSound);
    if (s == nullptr)
        return true;
    UpdateFinished(*m, *s);
    return s->m_bStopped || s->m_bFinished;
}

void Engine::SetSoundLength(const std::string& sFile, float fSeconds)
{
    m->soundLengths[ToLower(sFile)] = fSeconds;
}

const std::vector<SoundRecord>& Engine::Sounds() const
{
    return m->sounds;
}

void Engine::State::FinishElapsedSounds()
{
    for (SoundRecord& r : sounds)
        UpdateFinished(*this, r);
}

}  // namespace engine
