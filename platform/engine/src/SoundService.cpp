#include "SoundService.h"

#include "TextUtil.h"

#include <cstring>

namespace engine {

SoundRecord* SoundService::Find(SoundHandle h)
{
    for (SoundRecord& s : m_Sounds) {
        if (s.m_hSound == h)
            return &s;
    }
    return nullptr;
}

uint32_t SoundService::Start(CSoundRequest* pRequest, double fNow, const char** pError)
{
    if (pRequest == nullptr)
        return 1;
    const size_t len = strnlen(pRequest->m_sFile, sizeof(pRequest->m_sFile));
    if (len == 0 || len >= sizeof(pRequest->m_sFile)) {
        *pError = "StartSound: no sound file";
        return 1;
    }
    SoundRecord rec;
    rec.m_Request = *pRequest;
    rec.m_hSound = m_nNext++;
    rec.m_fStartTime = static_cast<float>(fNow);
    if (pRequest->m_dwFlags & SOUNDREQ_GETHANDLE)
        pRequest->m_hSound = rec.m_hSound;
    rec.m_Request.m_hSound = rec.m_hSound;
    m_Sounds.push_back(rec);
    return 0;
}

void SoundService::Stop(SoundHandle hSound)
{
    if (SoundRecord* s = Find(hSound))
        s->m_bStopped = true;
}

void SoundService::Finish(SoundHandle hSound)
{
    if (SoundRecord* s = Find(hSound))
        s->m_bFinished = true;
}

float SoundService::LengthOf(const SoundRecord& r) const
{
    const std::string sFile = ToLower(r.m_Request.m_sFile);
    if (auto it = m_Lengths.find(sFile); it != m_Lengths.end())
        return it->second;
    auto it = m_ListLengths.find(sFile);
    return it == m_ListLengths.end() ? 0.0f : it->second;
}

void SoundService::UpdateFinished(SoundRecord& r, double fNow) const
{
    if (r.m_bStopped || r.m_bFinished || (r.m_Request.m_dwFlags & SOUNDREQ_LOOP))
        return;
    const float length = LengthOf(r);
    if (length > 0.0f && fNow >= static_cast<double>(r.m_fStartTime) + length)
        r.m_bFinished = true;
}

float SoundService::Length(SoundHandle hSound) const
{
    for (const SoundRecord& s : m_Sounds) {
        if (s.m_hSound == hSound)
            return LengthOf(s);
    }
    return 0.0f;
}

bool SoundService::Finished(SoundHandle hSound, double fNow)
{
    SoundRecord* s = Find(hSound);
    if (s == nullptr)
        return true;
    UpdateFinished(*s, fNow);
    return s->m_bStopped || s->m_bFinished;
}

void SoundService::SetLength(const std::string& sFile, float fSeconds)
{
    m_Lengths[ToLower(sFile)] = fSeconds;
}

void SoundService::SetListLengths(const std::vector<SoundLengthEntry>& entries)
{
    m_bListRead = true;
    for (const SoundLengthEntry& e : entries)
        m_ListLengths[ToLower(e.m_sFile)] = e.m_fSeconds;
}

void SoundService::FinishElapsed(double fNow)
{
    for (SoundRecord& r : m_Sounds)
        UpdateFinished(r, fNow);
}

}  // namespace engine
