#include "Level/SoundMgr.h"

#include "Module/EngineInterface.h"

#include <engine/EngineRecords.h>
#include <runtime/CrtRandom.h>

#include <cstdio>

CSoundMgr* g_pSoundMgr = nullptr;

namespace {

constexpr uint32_t kSoundPreload = 3;
constexpr int32_t kFirstNumberedSound = 1000;
constexpr uint8_t kFullVolume = 100;
// More variants than any sound set has; keeps a damaged file from a long walk.
constexpr int kMaxVariants = 1000;

CString VariantKey(const char* sKey, int n)
{
    char sName[256];
    std::snprintf(sName, sizeof sName, "%s%d", sKey, n);
    return CString(sName);
}

}  // namespace

CSoundMgr::~CSoundMgr()
{
    if (g_pSoundMgr == this)
        g_pSoundMgr = nullptr;
}

bool CSoundMgr::Init(const char* sFileName)
{
    g_pSoundMgr = this;
    return sFileName ? Parse(sFileName) : false;
}

CString CSoundMgr::GetSound(const char* sSection, const char* sKey)
{
    if (!sSection || !sKey)
        return CString();
    return m_Butes.GetString(sSection, sKey);
}

int CSoundMgr::CountVariants(const char* sSection, const char* sKey)
{
    int n = 0;
    while (n < kMaxVariants && m_Butes.Exist(sSection, VariantKey(sKey, n)))
        ++n;
    return n;
}

CString CSoundMgr::GetRandomSound(const char* sSection, const char* sKey)
{
    if (!sSection || !sKey)
        return CString();
    const int nCount = CountVariants(sSection, sKey);
    if (nCount == 0)
        return CString();
    return m_Butes.GetString(sSection, VariantKey(sKey, crt::Rand() % nCount));
}

CString CSoundMgr::GetNumberedSoundPath(int32_t nNumber, const char* sKey)
{
    if (!sKey || nNumber < kFirstNumberedSound)
        return CString();
    char sFile[32];
    std::snprintf(sFile, sizeof sFile, "%d.wav", nNumber);
    return m_Butes.GetString("Paths", sKey) + sFile;
}

void CSoundMgr::CacheSounds(const char* sSection, const char* sKey)
{
    if (!g_pEngine || !sSection || !sKey)
        return;
    const int nCount = CountVariants(sSection, sKey);
    for (int n = 0; n < nCount; ++n) {
        const CString sFile = m_Butes.GetString(sSection, VariantKey(sKey, n));
        if (!sFile.IsEmpty())
            g_pEngine->PreloadFile(kSoundPreload, sFile, 1);
    }
}

SoundHandle CSoundMgr::Start(CSoundRequest* pRequest, const char* sFile, float fRadius,
                             uint8_t nPriority, uint8_t nVolume)
{
    if (nVolume < kFullVolume)
        pRequest->m_dwFlags |= SOUNDREQ_VOLUME;
    std::snprintf(pRequest->m_sFile, sizeof pRequest->m_sFile, "%s", sFile);
    pRequest->m_nPriority = nPriority;
    pRequest->m_fOuterRadius = fRadius;
    pRequest->m_fInnerRadius = fRadius * m_fInnerRadiusFactor;
    pRequest->m_nVolume = nVolume;
    g_pEngine->StartSound(pRequest);
    return pRequest->m_hSound;
}

SoundHandle CSoundMgr::PlaySoundOnObject(ObjHandle hObject, const char* sFile, float fRadius,
                                         uint8_t nPriority, uint32_t dwFlags, uint8_t nVolume)
{
    if (!g_pEngine || !hObject || !sFile)
        return 0;
    CSoundRequest request{};
    request.m_dwFlags = dwFlags | SOUNDREQ_BIT8 | SOUNDREQ_ATSOURCE | SOUNDREQ_NOTAMBIENT;
    if (dwFlags & SOUNDREQ_ATTACHED)
        request.m_dwFlags &= ~SOUNDREQ_NOTAMBIENT;
    request.m_hObject = hObject;
    return Start(&request, sFile, fRadius, nPriority, nVolume);
}

SoundHandle CSoundMgr::PlaySoundAtPos(const Vector& vPos, const char* sFile, float fRadius,
                                      uint8_t nPriority, uint32_t dwFlags, uint8_t nVolume)
{
    if (!g_pEngine || !sFile)
        return 0;
    CSoundRequest request{};
    request.m_dwFlags = dwFlags | SOUNDREQ_BIT8 | SOUNDREQ_NOTAMBIENT;
    request.m_vPosition = vPos;
    return Start(&request, sFile, fRadius, nPriority, nVolume);
}
