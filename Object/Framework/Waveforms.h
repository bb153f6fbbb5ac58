#pragma once
// The motion waveforms of movers, doors and lights.
#include <cstdint>

// ---------------------------------------------------------------------------
// Waveforms: each maps a progress t (0..1) to an eased progress.
// ---------------------------------------------------------------------------
constexpr int32_t WAVE_LINEAR = 0;
constexpr int32_t WAVE_SINE = 1;
constexpr int32_t WAVE_SLOWOFF = 2;  // linear below t = 0.5, sine from there on
constexpr int32_t WAVE_SLOWON = 3;   // sine below t = 0.5, linear from there on

using WaveFn = float (*)(float t);

float WaveLinear(float t);
float WaveSine(float t);  // (1 - sin(pi t + pi/2)) / 2
float WaveSlowOff(float t);
float WaveSlowOn(float t);

// 0 linear, 1 sine, 2 slow-off, any other value slow-on.
WaveFn GetWaveFunction(int32_t nWaveType);
// "LINEAR", "SINE", "SLOWOFF", "SLOWON" in any case; any other word (or
// null) gives WAVE_LINEAR.
int32_t ParseWaveType(const char* sWord);
