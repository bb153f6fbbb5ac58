#include "DibManager.h"

#include "ByteFields.h"
#include "LauncherPaths.h"
#include "LauncherResources.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

std::string g_strResourceFolder = "resources";

using launcher::Bytes;
using launcher::I16;
using launcher::I32;
using launcher::U16;
using launcher::U32;

namespace {

// The display of this platform: true colour, no palette.
class CTrueColourDisplay : public CDisplayPalette {
public:
    bool IsPaletteDisplay() const override { return false; }
    int ReservedColours() const override { return 0; }
    std::vector<PaletteEntry> SystemPalette() const override { return {}; }
    void ResetSystemPalette() override {}
};

CTrueColourDisplay s_TrueColour;
CDisplayPalette* s_pDisplay = &s_TrueColour;

constexpr std::size_t kBmpFileHeader = 14;
constexpr std::size_t kInfoHeader = 40;
constexpr std::size_t kPaletteBytes = 768;
constexpr std::size_t kColourTableBytes = 1024;

bool ValidSize(int64_t width, int64_t rows)
{
    return width > 0 && width <= kDibMaxSize && rows > 0 && rows <= kDibMaxSize;
}

// The most bytes `coded` bytes of run-length data decode to: a run of up to
// 63 copies takes two bytes, a literal one.
std::size_t RunLengthCapacity(std::size_t coded)
{
    return coded / 2 * 63 + coded % 2;
}

// The most pixels `coded` bytes of packed PID data give: a control byte of
// 0x80 or more alone writes up to 127 pixels.
std::size_t PackedCapacity(std::size_t coded)
{
    return coded * 127;
}

// The extension from the last dot, upper-cased; empty without a dot.
std::string Extension(const std::string& name)
{
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : launcher::ToUpper(name.substr(dot));
}

std::string ResourcePath(const std::string& name, const char* suffix)
{
    return g_strResourceFolder + "/" + name + suffix;
}

// Run-length decoding of PCX lines and unpacked PID rows: a byte of 0xC0 or
// more is a run of (byte AND 0x3F) copies of the next byte, any other byte a
// literal. Writes `count` bytes to `out` (runs clipped to them); false when
// the data ended first (the rest stays as it was).
bool DecodeRunLine(std::string_view data, std::size_t& pos, uint8_t* out, std::size_t count)
{
    std::size_t x = 0;
    while (x < count) {
        if (pos >= data.size())
            return false;
        const uint8_t b = static_cast<uint8_t>(data[pos++]);
        if (b >= 0xC0) {
            if (pos >= data.size())
                return false;
            const uint8_t value = static_cast<uint8_t>(data[pos++]);
            const std::size_t run = std::min<std::size_t>(b & 0x3F, count - x);
            std::memset(out + x, value, run);
            x += run;
        } else {
            out[x++] = b;
        }
    }
    return true;
}

}  // namespace

std::size_t DibBytes(int64_t width, int64_t height, int bitsPerPixel)
{
    const int64_t rows = height < 0 ? -height : height;
    if (!ValidSize(width, rows) || (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32))
        return 0;
    const int64_t stride = ((width * bitsPerPixel / 8) + 3) & ~int64_t(3);
    const uint64_t bytes = static_cast<uint64_t>(stride) * static_cast<uint64_t>(rows);
    return bytes <= kDibMaxBytes ? static_cast<std::size_t>(bytes) : 0;
}

CDisplayPalette& DisplayPalette()
{
    return *s_pDisplay;
}

void SetDisplayPalette(CDisplayPalette* pDisplay)
{
    s_pDisplay = pDisplay != nullptr ? pDisplay : &s_TrueColour;
}

bool IsPaletteDisplay()
{
    return DisplayPalette().IsPaletteDisplay();
}

void CDib::Free()
{
    m_Bits.clear();
    m_Bits.shrink_to_fit();
    m_RowOffsets.clear();
    m_nWidth = m_nRows = m_nDepth = m_nStride = m_nPad = 0;
    m_Header = BitmapInfoHeader{};
}

bool CDib::Create(int32_t width, int32_t height, int bitsPerPixel, uint32_t)
{
    Free();
    const int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
    if (DibBytes(width, height, bitsPerPixel) == 0)
        return false;
    m_Header.nWidth = width;
    m_Header.nHeight = height;
    m_Header.nBitCount = static_cast<uint16_t>(bitsPerPixel);
    for (std::size_t i = 0; i < m_ColourIndices.size(); ++i)
        m_ColourIndices[i] = static_cast<uint16_t>(bitsPerPixel == 8 ? i : 0);
    m_nWidth = width;
    m_nRows = static_cast<int32_t>(rows);
    m_nDepth = bitsPerPixel;
    m_nStride = ((width * bitsPerPixel / 8) + 3) & ~3;
    m_nPad = m_nStride - width;
    m_Bits.assign(static_cast<std::size_t>(m_nStride) * static_cast<std::size_t>(m_nRows), 0);
    m_RowOffsets.resize(static_cast<std::size_t>(m_nRows));
    // Rows lie bottom up, unless the height's sign says top down.
    for (int32_t i = 0; i < m_nRows; ++i)
        m_RowOffsets[static_cast<std::size_t>(i)] =
            static_cast<uint32_t>((height < 0 ? i : m_nRows - 1 - i) * m_nStride);
    return true;
}

bool CDib::CreateFromPixels(const uint8_t* pixels, std::size_t size, int32_t width, int32_t height,
                            int bitsPerPixel, uint32_t flags)
{
    if (!Create(width, height, bitsPerPixel, flags))
        return false;
    const std::size_t rowBytes =
        m_nPad == 0 ? static_cast<std::size_t>(m_nStride) : static_cast<std::size_t>(m_nWidth);
    if (size < rowBytes * static_cast<std::size_t>(m_nRows)) {
        Free();
        return false;
    }
    if (m_nPad == 0) {
        std::memcpy(m_Bits.data(), pixels, m_Bits.size());
        return true;
    }
    for (int32_t i = 0; i < m_nRows; ++i)
        std::memcpy(Row(i), pixels + static_cast<std::size_t>(i) * rowBytes, rowBytes);
    return true;
}

bool CDib::Load(const std::string& name, uint32_t)
{
    const std::string ext = Extension(name);
    std::string data;
    const bool file = ext == ".BMP" || ext == ".PCX" || ext == ".RID" || ext == ".PID";
    const std::string path = file ? name : ResourcePath(name, ".dib");
    if (!ReadResourceFile(path, data, kDibMaxFileBytes)) {
        Free();
        return false;
    }
    const bool loaded = ext == ".BMP"   ? LoadBmp(data)
                        : ext == ".PCX" ? LoadPcx(data)
                        : ext == ".RID" ? LoadRid(data)
                        : ext == ".PID" ? LoadPid(data)
                                        : LoadResource(data);
    if (!loaded) {
        SayResourceDamaged(path, "a picture");
        Free();
    }
    return loaded;
}

bool CDib::LoadBmp(std::string_view data)
{
    if (data.size() < kBmpFileHeader + kInfoHeader)
        return false;
    const std::string_view info = data.substr(kBmpFileHeader);
    const uint32_t headerSize = U32(info, 0);
    const uint16_t depth = U16(info, 14);
    if (headerSize < kInfoHeader || U32(info, 16) != 0)
        return false;
    // The rows must be in the file before the picture is made.
    const std::size_t bytes = DibBytes(I32(info, 4), I32(info, 8), depth);
    const std::size_t offset = U32(data, 10);
    if (bytes == 0 || offset > data.size() || data.size() - offset < bytes ||
        !Create(I32(info, 4), I32(info, 8), depth, 0))
        return false;
    std::memcpy(m_Bits.data(), Bytes(data, offset), m_Bits.size());
    return true;
}

bool CDib::LoadResource(std::string_view data)
{
    const uint32_t headerSize = U32(data, 0);
    const uint16_t depth = U16(data, 14);
    if (data.size() < kInfoHeader || headerSize < kInfoHeader || headerSize > data.size() ||
        U32(data, 16) != 0)
        return false;
    // The rows must be in the file before the picture is made.
    const std::size_t bytes = DibBytes(I32(data, 4), I32(data, 8), depth);
    const std::size_t offset = headerSize + (depth == 8 ? kColourTableBytes : 0);
    if (bytes == 0 || offset > data.size() || data.size() - offset < bytes ||
        !Create(I32(data, 4), I32(data, 8), depth, 0))
        return false;
    std::memcpy(m_Bits.data(), Bytes(data, offset), m_Bits.size());
    return true;
}

bool CDib::LoadPcx(std::string_view data)
{
    constexpr std::size_t kPcxHeader = 128;
    if (data.size() < kPcxHeader || static_cast<uint8_t>(data[3]) != 8)
        return false;
    const int32_t left = I16(data, 4), top = I16(data, 6);
    const int32_t right = I16(data, 8), bottom = I16(data, 10);
    const int planes = static_cast<int8_t>(data[65]);
    const int32_t lineBytes = U16(data, 66);
    if (right < left || bottom < top || (planes != 1 && planes != 3))
        return false;
    const int32_t width = right - left + 1;
    const int32_t height = bottom - top + 1;
    // The data must be able to code every line before the picture is made.
    const std::size_t decoded = static_cast<std::size_t>(planes) *
                                static_cast<std::size_t>(lineBytes) *
                                static_cast<std::size_t>(height);
    if (lineBytes < width || DibBytes(width, height, planes * 8) == 0 ||
        RunLengthCapacity(data.size() - kPcxHeader) < decoded ||
        !Create(width, height, planes * 8, 0))
        return false;
    std::vector<uint8_t> line(static_cast<std::size_t>(planes) *
                              static_cast<std::size_t>(lineBytes));
    std::size_t pos = kPcxHeader;
    for (int32_t y = 0; y < m_nRows; ++y) {
        std::fill(line.begin(), line.end(), 0);
        const bool complete = DecodeRunLine(data, pos, line.data(), line.size());
        uint8_t* row = Row(y);
        if (planes == 1) {
            std::memcpy(row, line.data(), static_cast<std::size_t>(width));
        } else {
            const uint8_t* red = line.data();
            const uint8_t* green = red + lineBytes;
            const uint8_t* blue = green + lineBytes;
            for (int32_t x = 0; x < width; ++x) {
                row[3 * x] = blue[x];
                row[3 * x + 1] = green[x];
                row[3 * x + 2] = red[x];
            }
        }
        if (!complete)
            break;
    }
    return true;
}

bool CDib::LoadRid(std::string_view data)
{
    constexpr std::size_t kRidPixels = 32;
    if (data.size() < kRidPixels)
        return false;
    const int32_t width = I32(data, 8);
    const int32_t height = I32(data, 12);
    if (!ValidSize(width, height))
        return false;
    const std::size_t need = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (data.size() - kRidPixels < need)
        return false;
    return CreateFromPixels(Bytes(data, kRidPixels), data.size() - kRidPixels, width, height, 8, 0);
}

bool CDib::LoadPid(std::string_view data)
{
    constexpr std::size_t kPidPixels = 32;
    if (data.size() < kPidPixels)
        return false;
    const uint32_t flags = U32(data, 4);
    const int32_t headerWidth = I32(data, 8), headerHeight = I32(data, 12);
    // The data must be able to code every pixel before the picture is made.
    const std::size_t coded = data.size() - kPidPixels;
    const std::size_t capacity =
        (flags & 0x20) != 0 ? PackedCapacity(coded) : RunLengthCapacity(coded);
    const int64_t pixels = int64_t(headerWidth) * std::abs(int64_t(headerHeight));
    if (DibBytes(headerWidth, headerHeight, 8) == 0 || capacity < static_cast<uint64_t>(pixels) ||
        !Create(headerWidth, headerHeight, 8, 0))
        return false;
    const uint8_t fill = (flags & 0x100) != 0 ? static_cast<uint8_t>(U32(data, 24) & 0xFF) : 0;
    std::size_t pos = kPidPixels;
    const std::size_t width = static_cast<std::size_t>(m_nWidth);
    if ((flags & 0x20) == 0) {
        for (int32_t y = 0; y < m_nRows; ++y)
            if (!DecodeRunLine(data, pos, Row(y), width))
                break;
        return true;
    }
    int32_t y = 0;
    std::size_t x = 0;
    while (y < m_nRows && pos < data.size()) {
        const uint8_t b = static_cast<uint8_t>(data[pos++]);
        std::size_t count = 0;
        uint8_t* row = Row(y);
        if (b >= 0x80) {
            count = b - 0x80u;
            std::memset(row + x, fill, std::min(count, width - x));
        } else {
            count = b;
            const std::size_t available = std::min<std::size_t>(count, data.size() - pos);
            std::memcpy(row + x, Bytes(data, pos), std::min(available, width - x));
            pos += available;
        }
        x += count;
        if (x >= width) {
            x = 0;
            ++y;
        }
    }
    return true;
}

void CDibPalette::Free()
{
    m_bCreated = false;
    m_bStaticMerged = false;
}

bool CDibPalette::Create(const uint8_t* quads, uint32_t flags)
{
    m_nFlags = flags;
    m_nVersion = 0x300;
    for (std::size_t i = 0; i < m_Entries.size(); ++i)
        m_Entries[i] = PaletteEntry{quads[4 * i], quads[4 * i + 1], quads[4 * i + 2], 0};
    m_bStaticMerged = false;
    CDisplayPalette& display = DisplayPalette();
    if (display.IsPaletteDisplay() && (flags & 1) == 0) {
        display.ResetSystemPalette();
        const std::vector<PaletteEntry> system = display.SystemPalette();
        const int s = static_cast<int>(system.size());
        const int n = std::min(display.ReservedColours() / 2, std::min(s / 2, 128));
        for (int i = 0; i < n; ++i) {
            m_Entries[static_cast<std::size_t>(i)] = system[static_cast<std::size_t>(i)];
            m_Entries[static_cast<std::size_t>(256 - n + i)] =
                system[static_cast<std::size_t>(s - n + i)];
        }
        for (int i = n; i < std::min(s - n, 256 - n); ++i)
            m_Entries[static_cast<std::size_t>(i)].flags = kPaletteReserved;
        m_bStaticMerged = true;
    }
    m_bCreated = true;
    return true;
}

bool CDibPalette::CreateFromRgb(const uint8_t* rgb, uint32_t flags)
{
    uint8_t quads[kColourTableBytes];
    for (std::size_t i = 0; i < 256; ++i) {
        quads[4 * i] = rgb[3 * i];
        quads[4 * i + 1] = rgb[3 * i + 1];
        quads[4 * i + 2] = rgb[3 * i + 2];
        quads[4 * i + 3] = 0;
    }
    return Create(quads, flags);
}

bool CDibPalette::LoadPal(std::string_view data)
{
    return data.size() == kPaletteBytes && CreateFromRgb(Bytes(data), m_nFlags);
}

bool CDibPalette::LoadPcx(std::string_view data)
{
    return data.size() >= kPaletteBytes &&
           CreateFromRgb(Bytes(data, data.size() - kPaletteBytes), m_nFlags);
}

bool CDibPalette::LoadBmp(std::string_view data)
{
    if (data.size() < kBmpFileHeader + kInfoHeader)
        return false;
    const std::string_view info = data.substr(kBmpFileHeader);
    const uint32_t headerSize = U32(info, 0);
    uint32_t count = U32(info, 32);
    if (count == 0)
        count = 256;
    const std::size_t table = kBmpFileHeader + headerSize;
    const std::size_t pixels = U32(data, 10);
    if (headerSize < kInfoHeader || count > 256 || table > data.size() ||
        static_cast<std::size_t>(count) * 4 > data.size() - table ||
        table + static_cast<std::size_t>(count) * 4 > pixels)
        return false;
    uint8_t quads[kColourTableBytes] = {};
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* entry = Bytes(data, table + 4 * i);
        quads[4 * i] = entry[2];
        quads[4 * i + 1] = entry[1];
        quads[4 * i + 2] = entry[0];
    }
    return Create(quads, m_nFlags);
}

bool CDibPalette::Load(const std::string& name, uint32_t flags)
{
    m_nFlags = flags;
    const std::string ext = Extension(name);
    std::string data;
    const bool file = ext == ".BMP" || ext == ".PCX" || ext == ".PAL";
    const std::string path = file ? name : ResourcePath(name, ".palette");
    if (!ReadResourceFile(path, data, kDibMaxFileBytes)) {
        Free();
        return false;
    }
    const bool loaded = ext == ".BMP"   ? LoadBmp(data)
                        : ext == ".PCX" ? LoadPcx(data)
                                        : LoadPal(data);
    if (!loaded) {
        SayResourceDamaged(path, "a palette");
        Free();
    }
    return loaded;
}

void CDibManager::Init(const std::string& resourceFolder, uint32_t flags)
{
    m_strResourceFolder = resourceFolder;
    m_nFlags = flags;
}

void CDibManager::Clear()
{
    m_Dibs.clear();
    m_Palettes.clear();
    m_pCurPalette = nullptr;
    m_strResourceFolder.clear();
    m_nFlags = 0;
}

CDib* CDibManager::LoadDib(const std::string& name, uint32_t flags)
{
    g_strResourceFolder = m_strResourceFolder;
    auto dib = std::make_unique<CDib>();
    if (!dib->Load(name, flags))
        return nullptr;
    m_Dibs.push_back(std::move(dib));
    return m_Dibs.back().get();
}

CDibPalette* CDibManager::LoadPalette(const std::string& name, uint32_t flags)
{
    g_strResourceFolder = m_strResourceFolder;
    auto palette = std::make_unique<CDibPalette>();
    if (!palette->Load(name, flags))
        return nullptr;
    m_Palettes.push_back(std::move(palette));
    return m_Palettes.back().get();
}

std::vector<uint32_t> DibPixels(const CDib& dib, const CDibPalette* palette)
{
    std::vector<uint32_t> pixels;
    if (!dib.IsLoaded())
        return pixels;
    pixels.reserve(static_cast<std::size_t>(dib.m_nWidth) * static_cast<std::size_t>(dib.m_nRows));
    const int bytes = dib.m_nDepth / 8;
    for (int32_t y = 0; y < dib.m_nRows; ++y) {
        const uint8_t* row = dib.Row(y);
        for (int32_t x = 0; x < dib.m_nWidth; ++x) {
            uint32_t r = 0, g = 0, b = 0;
            if (bytes == 1) {
                if (palette != nullptr) {
                    const PaletteEntry& e = palette->m_Entries[row[x]];
                    r = e.red;
                    g = e.green;
                    b = e.blue;
                }
            } else {
                b = row[bytes * x];
                g = row[bytes * x + 1];
                r = row[bytes * x + 2];
            }
            pixels.push_back(0xFF000000u | r << 16 | g << 8 | b);
        }
    }
    return pixels;
}
