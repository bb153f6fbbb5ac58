#pragma once
// The sound library's calls the launcher makes (a stand-in of our own).
//
// The 3D providers are read at each AIL_startup from the file "mss32.cfg" of
// the folder given to AIL_set_redist_directory: one provider a line, "1 " or
// "0 " (whether it opens) and its name; a line "waveout fails" makes the
// digital output fail to open; other lines are ignored. Without the file
// there is no provider.
//
// Digital sound: the launcher hands over PCM samples with their form, to play
// asynchronously. The stand-in plays nothing; it keeps what it was asked to
// play (a copy of the samples) until that is stopped or replaced, so tests
// can check it.
#include <cstdint>

extern "C" {

using HPROVIDER = intptr_t;
using HDIGDRIVER = intptr_t;
using HPROENUM = intptr_t;

constexpr HPROENUM HPROENUM_FIRST = 0;

void AIL_set_redist_directory(const char* dir);
int32_t AIL_startup();
void AIL_shutdown();
int32_t AIL_set_preference(uint32_t number, int32_t value);
// 0 when the output on the device opened.
int32_t AIL_waveOutOpen(HDIGDRIVER* driver, void* waveOut, int32_t device, const void* format);
void AIL_waveOutClose(HDIGDRIVER driver);
// Non-zero while a provider was returned.
int32_t AIL_enumerate_3D_providers(HPROENUM* next, HPROVIDER* provider, const char** name);
// 0 when the provider can be used.
int32_t AIL_open_3D_provider(HPROVIDER provider);
void AIL_close_3D_provider(HPROVIDER provider);
void AIL_3D_provider_attribute(HPROVIDER provider, const char* name, void* value);

// The form of PCM samples: interleaved channels, little-endian, 8-bit
// samples unsigned and 16-bit samples signed.
struct MSS_PCM_FORMAT {
    uint32_t rate;
    uint16_t channels;
    uint16_t bits;
};

// Starts playing `bytes` bytes of samples asynchronously (the library keeps
// its own copy), stopping any sound playing: 1 when started; 0, with nothing
// started and the earlier sound stopped, when the form is not one it plays
// (a rate of 0, channels other than 1 and 2, bits other than 8 and 16), the
// samples are not whole frames or there are none.
int32_t MSS_play_pcm(const MSS_PCM_FORMAT* format, const void* samples, uint32_t bytes);
// Stops the sound playing, if any.
void MSS_stop_pcm();

// The sound playing: 1 with its form, its samples and their size out, 0
// when none plays (for tests).
int32_t MSS_pcm_playing(MSS_PCM_FORMAT* format, const void** samples, uint32_t* bytes);
// How many sounds were started and how many playing sounds were stopped
// (by MSS_stop_pcm or by a new sound) since the program started.
int32_t MSS_pcm_started();
int32_t MSS_pcm_stopped();

// The preference values set since the last AIL_startup, by number (0 when
// not set): for tests.
int32_t MSS_preference(uint32_t number);
// How many providers were opened and closed since the last AIL_startup.
int32_t MSS_open_count();
}
