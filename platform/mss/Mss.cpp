#include "mss/mss.h"

#include <runtime/RegularFile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <map>
#include <string>
#include <vector>

namespace {

struct Provider {
    std::string name;
    bool opens = false;
};

std::string s_Folder = ".";
std::vector<Provider> s_Providers;
std::map<uint32_t, int32_t> s_Preferences;
bool s_bOutputFails = false;
bool s_bStarted = false;
int32_t s_nOpened = 0;

// The sound playing, if any.
bool s_bPlaying = false;
MSS_PCM_FORMAT s_PlayingFormat{};
std::vector<uint8_t> s_PlayingSamples;
int32_t s_nPcmStarted = 0;
int32_t s_nPcmStopped = 0;

// The provider list is a few short lines; a larger file is no list.
constexpr std::size_t kProviderListBytes = 64 * 1024;

void ReadProviders()
{
    s_Providers.clear();
    s_bOutputFails = false;
    const std::string sPath = s_Folder + "/mss32.cfg";
    std::string sText;
    // Only a regular file is read (a named pipe would hold the caller); a
    // missing list means no providers, anything else is said.
    const crt::FileResult r = crt::ReadRegularFile(sPath, kProviderListBytes, &sText);
    if (!r.Ok()) {
        if (r.m_eStatus != crt::FileStatus::Missing)
            std::fprintf(stderr, "mss32: %s: %s; no 3D providers\n", sPath.c_str(),
                         r.m_sWhy.c_str());
        return;
    }
    std::istringstream in(sText);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line == "waveout fails")
            s_bOutputFails = true;
        else if (line.size() > 2 && (line[0] == '0' || line[0] == '1') && line[1] == ' ')
            s_Providers.push_back({line.substr(2), line[0] == '1'});
    }
}

}  // namespace

extern "C" {

void AIL_set_redist_directory(const char* dir)
{
    s_Folder = dir != nullptr && *dir != '\0' ? dir : ".";
}

int32_t AIL_startup()
{
    ReadProviders();
    s_Preferences.clear();
    s_nOpened = 0;
    s_bStarted = true;
    return 1;
}

void AIL_shutdown()
{
    s_bStarted = false;
}

int32_t AIL_set_preference(uint32_t number, int32_t value)
{
    const int32_t old = s_Preferences[number];
    s_Preferences[number] = value;
    return old;
}

int32_t AIL_waveOutOpen(HDIGDRIVER* driver, void*, int32_t, const void*)
{
    if (!s_bStarted || s_bOutputFails)
        return -1;
    if (driver != nullptr)
        *driver = 1;
    return 0;
}

void AIL_waveOutClose(HDIGDRIVER) {}

int32_t AIL_enumerate_3D_providers(HPROENUM* next, HPROVIDER* provider, const char** name)
{
    if (next == nullptr || *next < 0 || static_cast<std::size_t>(*next) >= s_Providers.size())
        return 0;
    const std::size_t index = static_cast<std::size_t>(*next);
    if (provider != nullptr)
        *provider = static_cast<HPROVIDER>(index + 1);
    if (name != nullptr)
        *name = s_Providers[index].name.c_str();
    *next += 1;
    return 1;
}

int32_t AIL_open_3D_provider(HPROVIDER provider)
{
    if (provider < 1 || static_cast<std::size_t>(provider) > s_Providers.size() ||
        !s_Providers[static_cast<std::size_t>(provider - 1)].opens)
        return 1;
    ++s_nOpened;
    return 0;
}

void AIL_close_3D_provider(HPROVIDER) {}

void AIL_3D_provider_attribute(HPROVIDER, const char*, void* value)
{
    if (value != nullptr)
        *static_cast<int32_t*>(value) = 0;
}

int32_t MSS_play_pcm(const MSS_PCM_FORMAT* format, const void* samples, uint32_t bytes)
{
    MSS_stop_pcm();
    if (format == nullptr || samples == nullptr || bytes == 0 || format->rate == 0 ||
        (format->channels != 1 && format->channels != 2) ||
        (format->bits != 8 && format->bits != 16))
        return 0;
    const uint32_t frame = static_cast<uint32_t>(format->channels) * format->bits / 8;
    if (bytes % frame != 0)
        return 0;
    const auto* first = static_cast<const uint8_t*>(samples);
    s_PlayingSamples.assign(first, first + bytes);
    s_PlayingFormat = *format;
    s_bPlaying = true;
    ++s_nPcmStarted;
    return 1;
}

void MSS_stop_pcm()
{
    if (!s_bPlaying)
        return;
    s_bPlaying = false;
    s_PlayingSamples.clear();
    s_PlayingSamples.shrink_to_fit();
    ++s_nPcmStopped;
}

int32_t MSS_pcm_playing(MSS_PCM_FORMAT* format, const void** samples, uint32_t* bytes)
{
    if (!s_bPlaying)
        return 0;
    if (format != nullptr)
        *format = s_PlayingFormat;
    if (samples != nullptr)
        *samples = s_PlayingSamples.data();
    if (bytes != nullptr)
        *bytes = static_cast<uint32_t>(s_PlayingSamples.size());
    return 1;
}

int32_t MSS_pcm_started()
{
    return s_nPcmStarted;
}

int32_t MSS_pcm_stopped()
{
    return s_nPcmStopped;
}

int32_t MSS_preference(uint32_t number)
{
    const auto it = s_Preferences.find(number);
    return it != s_Preferences.end() ? it->second : 0;
}

int32_t MSS_open_count()
{
    return s_nOpened;
}
}
