#pragma once
// The launcher's resource module: the folder "resources" beside the program.
// Besides the bitmaps and palettes of the image manager (DibManager.h) it
// holds
//   - the icon resource NAME, the file "NAME.ico": an icon file (a directory
//     of images, each an info header with the doubled height, its colour
//     table, the colour rows bottom-up and the 1-bit mask rows bottom-up, a
//     set mask bit marking a transparent pixel); images of 1, 4, 8, 24 and 32
//     bits are read, 32-bit ones with their alpha and the others through
//     their mask, opaque when the mask is missing or cut short; images
//     stored as PNG are skipped;
//   - the wave resource NAME, the file "NAME.wav": a RIFF "WAVE" file of PCM
//     samples (8 or 16 bits, one or two channels).
// Every size a file gives is checked: an icon image is at least 1 and at most
// kIconMaxSize pixels wide and high, and the rows and samples it names must
// lie within the file; a refused file loads nothing and is named on standard
// error.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The icon every dialog of the launcher shows.
inline constexpr const char* kDialogIcon = "ICON";

constexpr int32_t kIconMaxSize = 256;
// The largest icon and wave files read (a larger one is refused by its size
// before it is read, and named on standard error): an icon of a few images
// of at most 256 x 256 pixels at 32 bits (about 260 KiB each), and the title
// music, over six minutes of 44.1 kHz 16-bit stereo.
constexpr std::size_t kIconMaxFileBytes = 4 << 20;
constexpr std::size_t kWaveMaxFileBytes = 64 << 20;

// Reads a resource file (or a picture or palette the launcher shows) whole,
// at most maxBytes; one that is there but is refused (larger, no regular
// file, unreadable) is named on standard error once a run for each file
// (every dialog loads the icon): "Kesmir: <path>: <reason>; the resource is
// not used". A missing file is no error.
bool ReadResourceFile(const std::string& path, std::string& data, std::size_t maxBytes);
// Names a file that was read but does not read as `kind` ("an icon") on
// standard error, once a run for each file.
void SayResourceDamaged(const std::string& path, const char* kind);

// The folder of the launcher's resources.
std::string LauncherResourceFolder();
// The file of resource `name` with `suffix` (".ico", ".wav").
std::string LauncherResourceFile(const std::string& name, const char* suffix);

struct IconImage {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    // 0xAARRGGBB, rows top down.
    std::vector<uint32_t> pixels;
};

// The images of an icon file in the file's order; false, with no image, when
// the bytes are no icon file or hold no image that can be read.
bool ParseIcon(std::string_view data, std::vector<IconImage>& images);
bool LoadIconResource(const std::string& name, std::vector<IconImage>& images);

struct WaveSound {
    uint32_t nRate = 0;
    uint16_t nChannels = 0;
    uint16_t nBits = 0;
    // Interleaved samples, whole frames only.
    std::string samples;
};

// The samples of a wave file; false when the bytes are no PCM wave of 8 or
// 16 bits and one or two channels, its sizes disagree with its form, a
// chunk runs past the end or it holds no whole frame.
bool ParseWave(std::string_view data, WaveSound& wave);
bool LoadWaveResource(const std::string& name, WaveSound& wave);

// Plays the wave resource of that name asynchronously through the sound
// library, stopping any sound the launcher played before; no sound (and no
// default sound) when it is missing. 0 when the name or the resource is
// missing, else the library's answer (1 when it plays).
int PlayWaveResource(const std::string& name);
// Stops any sound the launcher is playing.
void StopLauncherSound();
