#include "Framework/Waveforms.h"

#include <cmath>
#include <runtime/PlainText.h>

// ---------------------------------------------------------------------------
// Waveforms

float WaveLinear(float t)
{
    return t;
}

float WaveSine(float t)
{
    const double kPi = 3.14159265358979323846;
    return static_cast<float>((1.0 - std::sin(kPi * t + kPi / 2.0)) / 2.0);
}

float WaveSlowOff(float t)
{
    return t < 0.5f ? WaveLinear(t) : WaveSine(t);
}

float WaveSlowOn(float t)
{
    return t < 0.5f ? WaveSine(t) : WaveLinear(t);
}

WaveFn GetWaveFunction(int32_t nWaveType)
{
    switch (nWaveType) {
    case WAVE_LINEAR: return WaveLinear;
    case WAVE_SINE: return WaveSine;
    case WAVE_SLOWOFF: return WaveSlowOff;
    default: return WaveSlowOn;
    }
}

namespace {

struct WaveName {
    const char* m_sWord;
    int32_t m_nType;
};

constexpr WaveName kWaveNames[] = {
    {"LINEAR", WAVE_LINEAR},
    {"SINE", WAVE_SINE},
    {"SLOWOFF", WAVE_SLOWOFF},
    {"SLOWON", WAVE_SLOWON},
};

}  // namespace

int32_t ParseWaveType(const char* sWord)
{
    if (!sWord)
        return WAVE_LINEAR;
    for (const WaveName& name : kWaveNames)
        if (crt::CompareNoCase(sWord, name.m_sWord) == 0)
            return name.m_nType;
    return WAVE_LINEAR;
}
