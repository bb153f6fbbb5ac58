#pragma once
// CSoundMgr: an attribute file of sound sets. Sections group keys that name
// sound files; numbered variants of a key (key0, key1, ...) offer a choice
// of which one is picked at random. While one exists after Init it is the
// module's sound manager (g_pSoundMgr).
#include "Framework/GameButeMgr.h"

#include <engine/EngineRecords.h>
#include <engine/EngineTypes.h>

#include <cstdint>

class CSoundMgr : public CGameButeMgr {
public:
    CSoundMgr() = default;
    ~CSoundMgr() override;

    // Becomes g_pSoundMgr, then reads the file -> whether it was read.
    bool Init(const char* sFileName) override;

    // The key's file, empty when either argument is null or it is missing.
    CString GetSound(const char* sSection, const char* sKey);
    // One of key0, key1, ... (consecutive from 0) picked at random; empty
    // without key0.
    CString GetRandomSound(const char* sSection, const char* sKey);
    // "Paths"/key followed by "<number>.wav" for numbers above 999, else
    // empty.
    CString GetNumberedSoundPath(int32_t nNumber, const char* sKey);
    // Preloads every non-empty variant key0, key1, ... as a sound.
    void CacheSounds(const char* sSection, const char* sKey);

    SoundHandle PlaySoundOnObject(ObjHandle hObject, const char* sFile, float fRadius,
                                  uint8_t nPriority, uint32_t dwFlags, uint8_t nVolume);
    SoundHandle PlaySoundAtPos(const Vector& vPos, const char* sFile, float fRadius,
                               uint8_t nPriority, uint32_t dwFlags, uint8_t nVolume);

    float m_fInnerRadiusFactor = 0.25f;

private:
    // The number of consecutive variants key0, key1, ... in the section.
    int CountVariants(const char* sSection, const char* sKey);
    SoundHandle Start(CSoundRequest* pRequest, const char* sFile, float fRadius, uint8_t nPriority,
                      uint8_t nVolume);
};

extern CSoundMgr* g_pSoundMgr;
