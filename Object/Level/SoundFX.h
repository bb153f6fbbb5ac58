#pragma once
// Placed sound sources. CSoundFX plays one sound file at its position,
// looped or once, at level start or on trigger texts. CRandomSoundFX plays
// one of up to ten files picked at random, again and again with a random
// pause between plays (or one looped pick).
#include "Framework/QelBase.h"

#include <engine/EngineRecords.h>

#include <mfc/CString.h>

#include <cstdint>

constexpr int kRandomSoundFiles = 10;

// The sound request of a sound object (flags, file, radii, volume, pitch,
// position, ambient or not). Shared by both classes so that they build it
// alike.
struct SoundFXSettings {
    float m_fOuterRadius = 0.0f;
    float m_fInnerRadius = 0.0f;
    uint8_t m_nVolume = 0;
    float m_fPitchShift = 1.0f;
    uint8_t m_bAmbient = 1;
    uint8_t m_bLocalOverride = 0;  // neither ambient nor not-ambient
    uint8_t m_bLoop = 1;
    uint8_t m_nPriority = 0;
};
CSoundRequest BuildSoundFXRequest(const SoundFXSettings& settings, const char* sFile,
                                  ObjHandle hObject);

class CSoundFX : public CQelBase {
public:
    CSoundFX();
    ~CSoundFX() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    // Restarts the sound; a non-looping one asks for an update at its end.
    void Play();
    // Stops and forgets a held sound.
    void Stop();

    TextHandle m_hstrSound;
    SoundFXSettings m_Settings;
    SoundHandle m_hSound;  // 0 = none
    uint8_t m_bStartOn;

private:
    friend struct SoundFXSteps;

    void ReadProps();
    void Preload();
    void Save(MessageHandle hWrite);
    void Load(MessageHandle hRead);
};

class CRandomSoundFX : public CQelBase {
public:
    CRandomSoundFX();
    ~CRandomSoundFX() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    // Stops a held sound and plays a new pick; after a pick that does not
    // loop (or that played nothing) the next comes after a random pause.
    void PlayRandom();
    void Stop();

    TextHandle m_hstrSound;  // declared for level designers, never read
    SoundFXSettings m_Settings;
    float m_fMinWaitTime;
    float m_fMaxWaitTime;
    uint8_t m_nSoundFiles;
    uint8_t m_nSpare;
    CString m_sSoundFiles[kRandomSoundFiles];
    SoundHandle m_hSound;
    uint8_t m_bStartOn;

private:
    friend struct SoundFXSteps;

    void ReadProps();
    void Preload();
    float RandomWait();
    void Save(MessageHandle hWrite);
    void Load(MessageHandle hRead);
};

DECLARE_CLASS_RECORD(CSoundFX);
DECLARE_CLASS_RECORD(CRandomSoundFX);
