#include "LauncherResources.h"

#include "ByteFields.h"
#include "LauncherPaths.h"
#include "mss/mss.h"
#include "runtime/RegularFile.h"

#include <algorithm>
#include <cstdio>
#include <set>

using launcher::U16;
using launcher::U32;

namespace {

constexpr std::size_t kIconDirectory = 6;
constexpr std::size_t kIconEntry = 16;
constexpr std::size_t kInfoHeader = 40;

// Bytes of one row of `width` pixels of `bits` bits, raised to a multiple of
// four.
std::size_t RowBytes(uint64_t width, uint64_t bits)
{
    return static_cast<std::size_t>((width * bits + 31) / 32 * 4);
}

// The colour index of pixel x of a row of 1, 4 or 8 bits.
unsigned IndexAt(const uint8_t* row, int32_t x, unsigned bits)
{
    const unsigned bit = static_cast<unsigned>(x) * bits;
    const unsigned shift = 8 - bits - bit % 8;
    return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

// One image of an icon file in its BMP form: false when it cannot be read.
bool DecodeIconImage(std::string_view image, IconImage& out)
{
    if (image.size() < kInfoHeader)
        return false;
    const uint32_t headerSize = U32(image, 0);
    const int32_t width = launcher::I32(image, 4);
    const int32_t doubled = launcher::I32(image, 8);
    const unsigned bits = U16(image, 14);
    if (headerSize < kInfoHeader || headerSize > image.size() || U32(image, 16) != 0 || width < 1 ||
        width > kIconMaxSize || doubled < 2 || doubled > 2 * kIconMaxSize ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        return false;
    const int32_t height = doubled / 2;
    uint32_t colours = 0;
    if (bits <= 8) {
        colours = U32(image, 32);
        if (colours == 0 || colours > (1u << bits))
            colours = 1u << bits;
    }
    const std::size_t table = headerSize;
    const std::size_t colourRows = table + 4 * static_cast<std::size_t>(colours);
    const std::size_t stride = RowBytes(static_cast<uint64_t>(width), bits);
    const std::size_t maskStride = RowBytes(static_cast<uint64_t>(width), 1);
    const std::size_t rows = static_cast<std::size_t>(height);
    if (colourRows > image.size() || (image.size() - colourRows) / stride < rows)
        return false;
    const std::size_t mask = colourRows + rows * stride;
    const bool hasMask = (image.size() - mask) / maskStride >= rows;
    const uint8_t* base = launcher::Bytes(image);
    out.nWidth = width;
    out.nHeight = height;
    out.pixels.assign(rows * static_cast<std::size_t>(width), 0);
    bool anyAlpha = false;
    for (std::size_t y = 0; y < rows; ++y) {
        // Rows lie bottom up.
        const uint8_t* row = base + colourRows + (rows - 1 - y) * stride;
        uint32_t* pixels = out.pixels.data() + y * static_cast<std::size_t>(width);
        for (int32_t x = 0; x < width; ++x) {
            uint32_t argb = 0;
            if (bits <= 8) {
                const unsigned index = IndexAt(row, x, bits);
                if (index < colours) {
                    const uint8_t* c = base + table + 4 * index;
                    argb = 0xFF000000u | uint32_t{c[2]} << 16 | uint32_t{c[1]} << 8 | c[0];
                } else {
                    argb = 0xFF000000u;
                }
            } else {
                const uint8_t* p = row + static_cast<std::size_t>(x) * (bits / 8);
                const uint32_t alpha = bits == 32 ? p[3] : 0xFF;
                anyAlpha = anyAlpha || (bits == 32 && alpha != 0);
                argb = alpha << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
            }
            pixels[x] = argb;
        }
    }
    // A 32-bit image with alpha keeps it; the others (and 32-bit images whose
    // alpha is 0 throughout) take their transparency from the mask, and
    // without a whole mask (some writers leave its rows unpadded) are opaque.
    if (bits == 32 && anyAlpha)
        return true;
    if (!hasMask) {
        for (uint32_t& p : out.pixels)
            p |= 0xFF000000u;
        return true;
    }
    for (std::size_t y = 0; y < rows; ++y) {
        const uint8_t* row = base + mask + (rows - 1 - y) * maskStride;
        uint32_t* pixels = out.pixels.data() + y * static_cast<std::size_t>(width);
        for (int32_t x = 0; x < width; ++x)
            pixels[x] = IndexAt(row, x, 1) != 0 ? 0u : pixels[x] | 0xFF000000u;
    }
    return true;
}

}  // namespace

bool ReadResourceFile(const std::string& path, std::string& data, std::size_t maxBytes)
{
    const crt::FileResult read = crt::ReadRegularFile(path, maxBytes, &data);
    if (read.Ok())
        return true;
    static std::set<std::string> s_Named;
    if (read.m_eStatus != crt::FileStatus::Missing && s_Named.insert(path).second)
        std::fprintf(stderr, "Kesmir: %s: %s; the resource is not used\n", path.c_str(),
                     read.m_sWhy.c_str());
    return false;
}

void SayResourceDamaged(const std::string& path, const char* kind)
{
    static std::set<std::string> s_Named;
    if (s_Named.insert(path).second)
        std::fprintf(stderr, "Kesmir: %s: does not read as %s; the resource is not used\n",
                     path.c_str(), kind);
}

std::string LauncherResourceFolder()
{
    return g_strEngineFolder + "/resources";
}

std::string LauncherResourceFile(const std::string& name, const char* suffix)
{
    return LauncherResourceFolder() + "/" + name + suffix;
}

bool ParseIcon(std::string_view data, std::vector<IconImage>& images)
{
    images.clear();
    const std::size_t count = U16(data, 4);
    if (data.size() < kIconDirectory || U16(data, 0) != 0 || U16(data, 2) != 1 || count == 0 ||
        (data.size() - kIconDirectory) / kIconEntry < count)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = kIconDirectory + i * kIconEntry;
        const std::size_t size = U32(data, entry + 8);
        const std::size_t offset = U32(data, entry + 12);
        if (offset > data.size() || data.size() - offset < size)
            continue;
        const std::string_view image = data.substr(offset, size);
        if (image.substr(0, 4) == "\x89PNG")
            continue;
        IconImage decoded;
        if (DecodeIconImage(image, decoded))
            images.push_back(std::move(decoded));
    }
    return !images.empty();
}

bool LoadIconResource(const std::string& name, std::vector<IconImage>& images)
{
    images.clear();
    std::string data;
    const std::string path = LauncherResourceFile(name, ".ico");
    if (name.empty() || !ReadResourceFile(path, data, kIconMaxFileBytes))
        return false;
    if (ParseIcon(data, images))
        return true;
    SayResourceDamaged(path, "an icon");
    return false;
}

bool ParseWave(std::string_view data, WaveSound& wave)
{
    wave = WaveSound{};
    constexpr std::size_t kRiffHeader = 12;
    constexpr std::size_t kChunkHeader = 8;
    if (data.size() < kRiffHeader || data.substr(0, 4) != "RIFF" || data.substr(8, 4) != "WAVE")
        return false;
    std::string_view format;
    std::string_view samples;
    bool haveFormat = false;
    bool haveSamples = false;
    std::size_t pos = kRiffHeader;
    while (!(haveFormat && haveSamples) && data.size() - pos >= kChunkHeader) {
        const std::string_view id = data.substr(pos, 4);
        const std::size_t size = U32(data, pos + 4);
        pos += kChunkHeader;
        if (data.size() - pos < size)
            return false;
        const std::string_view body = data.substr(pos, size);
        if (id == "fmt " && !haveFormat) {
            format = body;
            haveFormat = true;
        } else if (id == "data" && !haveSamples) {
            // The form comes first.
            if (!haveFormat)
                return false;
            samples = body;
            haveSamples = true;
        }
        // Chunks are padded to an even size; the pad of the last may be cut.
        pos += std::min<std::size_t>(size + (size & 1), data.size() - pos);
    }
    if (!haveFormat || !haveSamples || format.size() < 16)
        return false;
    const uint16_t tag = U16(format, 0);
    const uint16_t channels = U16(format, 2);
    const uint32_t rate = U32(format, 4);
    const uint32_t byteRate = U32(format, 8);
    const uint16_t blockAlign = U16(format, 12);
    const uint16_t bits = U16(format, 14);
    constexpr uint16_t kPcm = 1;
    constexpr uint32_t kMaxRate = 384000;
    if (tag != kPcm || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate == 0 ||
        rate > kMaxRate || blockAlign != channels * bits / 8 || byteRate != rate * blockAlign)
        return false;
    const std::size_t frames = samples.size() / blockAlign;
    if (frames == 0)
        return false;
    wave.nRate = rate;
    wave.nChannels = channels;
    wave.nBits = bits;
    wave.samples.assign(samples.substr(0, frames * blockAlign));
    return true;
}

bool LoadWaveResource(const std::string& name, WaveSound& wave)
{
    wave = WaveSound{};
    std::string data;
    const std::string path = LauncherResourceFile(name, ".wav");
    if (name.empty() || !ReadResourceFile(path, data, kWaveMaxFileBytes))
        return false;
    if (ParseWave(data, wave))
        return true;
    SayResourceDamaged(path, "a PCM wave");
    return false;
}

int PlayWaveResource(const std::string& name)
{
    WaveSound wave;
    if (!LoadWaveResource(name, wave))
        return 0;
    const MSS_PCM_FORMAT format{wave.nRate, wave.nChannels, wave.nBits};
    return MSS_play_pcm(&format, wave.samples.data(), static_cast<uint32_t>(wave.samples.size()));
}

void StopLauncherSound()
{
    MSS_stop_pcm();
}
