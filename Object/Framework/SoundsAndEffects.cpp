#include "Framework/SoundsAndEffects.h"

#include "Framework/GameServices.h"
#include "Module/EngineInterface.h"

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------
// Sounds

namespace {

// Starts a filled request -> the handle the engine wrote into it (0 when none
// was asked for or the engine refused the sound).
SoundHandle StartSoundRequest(CSoundRequest* pRequest)
{
    if (g_pEngine->StartSound(pRequest) != 0)
        return 0;
    return pRequest->m_hSound;
}

// The common part of every request: zero-filled, file name (cut to 259
// characters), priority, radii and volume.
void FillSoundRequest(CSoundRequest* pRequest, const char* sFile, float fOuterRadius,
                      uint8_t nPriority, uint8_t nVolume)
{
    *pRequest = CSoundRequest{};
    std::strncpy(pRequest->m_sFile, sFile, sizeof(pRequest->m_sFile) - 1);
    pRequest->m_nPriority = nPriority;
    pRequest->m_fOuterRadius = fOuterRadius;
    pRequest->m_fInnerRadius = fOuterRadius * 0.1f;
    pRequest->m_nVolume = std::min(nVolume, kSoundVolumeFull);
    if (pRequest->m_nVolume < kSoundVolumeFull)
        pRequest->m_dwFlags |= SOUNDREQ_VOLUME;
}

uint32_t SoundOptionFlags(bool bLoop, bool bHandle, bool bTime)
{
    return (bLoop ? SOUNDREQ_LOOP : 0) | (bHandle ? SOUNDREQ_GETHANDLE : 0) |
           (bTime ? SOUNDREQ_TIME : 0);
}

}  // namespace

SoundHandle PlaySoundLocal(const char* sFile, float fOuterRadius, uint8_t nPriority,
                           uint32_t dwFlags, uint8_t nVolume)
{
    if (!sFile || !g_pEngine)
        return 0;
    CSoundRequest request;
    FillSoundRequest(&request, sFile, fOuterRadius, nPriority, nVolume);
    request.m_dwFlags |= dwFlags;
    return StartSoundRequest(&request);
}

SoundHandle PlaySoundFromObject(ObjHandle hObject, const char* sFile, float fOuterRadius,
                                uint8_t nPriority, bool bLoop, bool bHandle, bool bTime,
                                uint8_t nVolume, int /*nUnused*/, bool bAttached)
{
    if (!sFile || !g_pEngine)
        return 0;
    CSoundRequest request;
    FillSoundRequest(&request, sFile, fOuterRadius, nPriority, nVolume);
    request.m_dwFlags |= SOUNDREQ_NOTAMBIENT | SoundOptionFlags(bLoop, bHandle, bTime);
    if (bAttached) {
        request.m_dwFlags |= SOUNDREQ_ATTACHED;
        g_pEngine->GetPosition(hObject, &request.m_vPosition);
    } else {
        request.m_dwFlags |= SOUNDREQ_ATSOURCE;
    }
    request.m_hObject = hObject;
    return StartSoundRequest(&request);
}

SoundHandle PlaySoundFromPos(const Vector& vPos, const char* sFile, float fOuterRadius,
                             uint8_t nPriority, bool bLoop, bool bHandle, bool bTime,
                             uint8_t nVolume)
{
    if (!sFile || !g_pEngine)
        return 0;
    CSoundRequest request;
    FillSoundRequest(&request, sFile, fOuterRadius, nPriority, nVolume);
    request.m_dwFlags |= SOUNDREQ_NOTAMBIENT | SoundOptionFlags(bLoop, bHandle, bTime);
    request.m_vPosition = vPos;
    return StartSoundRequest(&request);
}

// ---------------------------------------------------------------------------
// Client effects

uint32_t TakeClientFxId(uint32_t* pCounter)
{
    const uint32_t nId = *pCounter;
    ++*pCounter;
    if (*pCounter == 0)
        *pCounter = 1;
    return nId;
}

uint32_t NextClientFxId()
{
    return GameServices().TakeNextClientFxId();
}

namespace {

// Special effect 23 at a position: the id, the effect name, the flags, the
// position and, for an effect on an object, the object.
uint32_t SendClientFxByName(const Vector& vPos, const char* sEffect, uint32_t dwFlags,
                            const ObjHandle* pObject)
{
    const uint32_t nId = NextClientFxId();
    if (!g_pEngine)
        return nId;
    const MessageHandle hMessage = g_pEngine->BeginPointEffectMessage(vPos);
    if (!hMessage)
        return nId;
    g_pEngine->WriteByte(hMessage, SFX_CLIENTFX_BYNAME);
    g_pEngine->WriteDWord(hMessage, nId);
    GameServices().WriteTableString(hMessage, sEffect ? sEffect : "");
    g_pEngine->WriteDWord(hMessage, dwFlags);
    g_pEngine->WriteEffectVector(hMessage, vPos);
    if (pObject)
        g_pEngine->WriteObject(hMessage, *pObject);
    g_pEngine->FinishMessage(hMessage);
    return nId;
}

}  // namespace

uint32_t CreateClientFXOnObject(ObjHandle hObject, const char* sEffect, uint32_t dwFlags)
{
    Vector vPos;
    if (g_pEngine)
        g_pEngine->GetPosition(hObject, &vPos);
    return SendClientFxByName(vPos, sEffect, dwFlags, &hObject);
}

uint32_t CreateClientFXAtPos(const Vector& vPos, const char* sEffect, uint32_t dwFlags)
{
    return SendClientFxByName(vPos, sEffect, dwFlags, nullptr);
}
