#pragma once
// The sound library's calls the launcher makes (a stand-in of our own).
//
// The 3D providers are read at each AIL_startup from the file "mss32.cfg" of
// the folder given to AIL_set_redist_directory: one provider a line, "1 " or
// "0 " (whether it opens) and its name; a line "waveout fails" makes the
// digital output fail to open; other lines are ignored. Without the file
// there is no provider.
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

// The preference values set since the last AIL_startup, by number (0 when
// not set): for tests.
int32_t MSS_preference(uint32_t number);
// How many providers were opened and closed since the last AIL_startup.
int32_t MSS_open_count();
}
