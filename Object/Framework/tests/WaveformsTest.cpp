// The motion waveforms and their names.
#include "Framework/Waveforms.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// ---------------------------------------------------------------------------
// Waveforms

TEST(WaveformTest, CurvesRunFromZeroToOneAndSwitchAtHalf)
{
    struct Case {
        int32_t nType;
        float t, fExpected;
    };
    const float kJustBelowHalf = std::nextafter(0.5f, 0.0f);
    const Case cases[] = {
        {WAVE_LINEAR, 0.0f, 0.0f},
        {WAVE_LINEAR, 1.0f, 1.0f},
        {WAVE_LINEAR, 0.3f, 0.3f},
        {WAVE_SINE, 0.0f, 0.0f},
        {WAVE_SINE, 1.0f, 1.0f},
        {WAVE_SINE, 0.5f, 0.5f},
        {WAVE_SINE, 0.25f, static_cast<float>((1.0 - std::cos(3.14159265358979 * 0.25)) / 2.0)},
        {WAVE_SLOWOFF, 0.0f, 0.0f},
        {WAVE_SLOWOFF, 1.0f, 1.0f},
        {WAVE_SLOWOFF, 0.5f, 0.5f},
        {WAVE_SLOWOFF, kJustBelowHalf, kJustBelowHalf},
        {WAVE_SLOWOFF, 0.25f, 0.25f},
        {WAVE_SLOWON, 0.0f, 0.0f},
        {WAVE_SLOWON, 1.0f, 1.0f},
        {WAVE_SLOWON, 0.75f, 0.75f},
        {WAVE_SLOWON, 0.25f, WaveSine(0.25f)},
        {17, 0.25f, WaveSine(0.25f)},  // any other waveform is slow-on
    };
    for (const Case& c : cases)
        EXPECT_NEAR(GetWaveFunction(c.nType)(c.t), c.fExpected, 1e-6f)
            << "wave " << c.nType << " at " << c.t;
    // Slow-off just below a half is the linear value, a little under the sine's 0.5.
    EXPECT_LT(WaveSlowOff(kJustBelowHalf), 0.5f);
}

TEST(WaveformTest, ParseWaveTypeIgnoresCase)
{
    struct Case {
        const char* sWord;
        int32_t nType;
    };
    const Case cases[] = {
        {"LINEAR", WAVE_LINEAR}, {"Sine", WAVE_SINE},     {"slowoff", WAVE_SLOWOFF},
        {"slowon", WAVE_SLOWON}, {"SLOWON", WAVE_SLOWON}, {"", WAVE_LINEAR},
        {"SLOW", WAVE_LINEAR},   {"SINEX", WAVE_LINEAR},  {nullptr, WAVE_LINEAR}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseWaveType(c.sWord), c.nType) << (c.sWord ? c.sWord : "(null)");
}

}  // namespace
