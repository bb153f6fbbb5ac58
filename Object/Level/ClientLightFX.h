#pragma once
// CClientLightFX: a dynamic light whose colour, intensity and radius the
// clients animate with a waveform. The server holds the settings, sends
// them once in a special-effect message, switches the light on trigger
// texts and removes it when its life time is over. The thirteen subclasses
// only preselect a waveform for level designers.
#include "Framework/QelBase.h"

#include <cstdint>

constexpr uint8_t SFX_LIGHT = 15;

// Waveforms the clients evaluate (one byte).
enum LightWave : uint8_t {
    LIGHTWAVE_NONE = 0,
    LIGHTWAVE_SQUARE = 1,
    LIGHTWAVE_SAW = 2,
    LIGHTWAVE_RAMPUP = 3,
    LIGHTWAVE_RAMPDOWN = 4,
    LIGHTWAVE_SINE = 5,
    LIGHTWAVE_FLICKER1 = 6,
    LIGHTWAVE_FLICKER2 = 7,
    LIGHTWAVE_FLICKER3 = 8,
    LIGHTWAVE_FLICKER4 = 9,
    LIGHTWAVE_STROBE = 10,
    LIGHTWAVE_SEARCH = 11,
};

// Light flags sent to the clients.
constexpr uint32_t LIGHTFLAG_CASTSHADOWS = 0x8;
constexpr uint32_t LIGHTFLAG_SOLIDLIGHT = 0x10;
constexpr uint32_t LIGHTFLAG_ONLYLIGHTWORLD = 0x20;
constexpr uint32_t LIGHTFLAG_DONTLIGHTBACKFACING = 0x40;
constexpr uint32_t LIGHTFLAG_FOGLIGHT = 0x80;

// How often a light looks at its life time.
constexpr float kLightLifeStep = 0.1f;

class CClientLightFX : public CQelBase {
public:
    CClientLightFX();
    ~CClientLightFX() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    void ReadProps(CObjectCreateRecord* pRecord);
    void InitialUpdate();
    void Setup();
    void SendLightFX();
    // Asks for the next look and removes the light once its life is over ->
    // true while it lives.
    bool UpdateLife();
    void HandleTriggerMsg(const char* sText);
    void CacheSounds();
    void Save(MessageHandle hWrite);
    void Load(MessageHandle hRead);

    uint8_t m_bOn;
    Vector m_vColor;  // 0..255 per component; scaled by 1/511 at set-up
    float m_fIntensityMin;
    float m_fIntensityMax;
    float m_fIntensityPhase;  // degrees; radians once set up
    float m_fIntensityFreq;
    uint8_t m_nIntensityWaveform;
    float m_fRadiusMin;
    float m_fRadiusMax;
    float m_fRadiusPhase;
    float m_fRadiusFreq;
    uint8_t m_nRadiusWaveform;
    float m_fLifeTime;  // 0 = forever
    TextHandle m_hstrRampUpSound;
    TextHandle m_hstrRampDownSound;
    uint8_t m_bNoStartDelay;  // a light made by code starts at once
    float m_fStartTime;       // game time of the set-up
    uint32_t m_dwLightFlags;  // LIGHTFLAG_*
    float m_fHitPoints;
};

DECLARE_CLASS_RECORD(CClientLightFX);

#define DECLARE_LIGHT_SUBCLASS(Class)                                                              \
    class Class : public CClientLightFX {};                                                        \
    DECLARE_CLASS_RECORD(Class)

DECLARE_LIGHT_SUBCLASS(CSquareWaveLightFX);
DECLARE_LIGHT_SUBCLASS(CSawWaveLightFX);
DECLARE_LIGHT_SUBCLASS(CRampUpWaveLightFX);
DECLARE_LIGHT_SUBCLASS(CRampDownWaveLightFX);
DECLARE_LIGHT_SUBCLASS(CSineWaveLightFX);
DECLARE_LIGHT_SUBCLASS(CFlicker1WaveLightFX);
DECLARE_LIGHT_SUBCLASS(CFlicker2WaveLightFX);
DECLARE_LIGHT_SUBCLASS(CFlicker3WaveLightFX);
DECLARE_LIGHT_SUBCLASS(CFlicker4WaveLightFX);
DECLARE_LIGHT_SUBCLASS(CStrobeWaveLightFX);
DECLARE_LIGHT_SUBCLASS(CSearchWaveLightFX);
DECLARE_LIGHT_SUBCLASS(CFlickerLight);
DECLARE_LIGHT_SUBCLASS(CGlowingLight);

#undef DECLARE_LIGHT_SUBCLASS
