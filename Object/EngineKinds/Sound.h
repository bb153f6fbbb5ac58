#pragma once
// The engine's ambient sound object: it reads its sound from its level
// properties, starts it looping at its first update and removes itself; the
// sound plays on.
#include "Framework/BaseClass.h"

class Sound : public BaseClass {
public:
    static constexpr size_t kMaxFilename = 100;

    char m_sFilename[kMaxFilename + 1] = {};
    float m_fOuterRadius = 0.0f;
    float m_fInnerRadius = 0.0f;
    uint8_t m_nVolume = 0;  // 0..100; below 100 the request carries it
    uint8_t m_bAmbient = 0;
    uint8_t m_nPriority = 0;
};

uint32_t SoundEngineMessage(BaseClass* pObject, uint32_t msgId, void* pData, float fData);

DECLARE_CLASS_RECORD(Sound);
