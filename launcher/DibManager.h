#pragma once
// The image and palette manager: pictures held as device-independent
// bitmaps in memory (a 40-byte info header, 8-bit pictures taking their
// colours from a palette) and 256-colour palettes, loaded from ".BMP",
// ".PCX", ".RID", ".PID" and ".PAL" files or from the launcher's resources.
//
// The resources are the folder "resources" beside the launcher: the bitmap
// resource NAME is the file "NAME.dib" (the info header, for 8 bits the
// 1,024-byte colour table, then the rows bottom-up, each padded to four
// bytes) and the "PALETTE" resource NAME the file "NAME.palette" (768 bytes
// of red, green, blue). Every size a file gives is checked before anything is
// made for it: a picture is at least 1 and at most kDibMaxSize pixels wide and
// high, its rows take at most kDibMaxBytes, and the file must hold them (for
// run-length and packed data: enough bytes to code them at the densest); a
// file of more than kDibMaxFileBytes is not read. A refused file loads
// nothing and is named on standard error with the reason, once a run.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

constexpr int32_t kDibMaxSize = 16384;
// The most bytes a picture's rows take (rows x stride): 64 MiB, a 4096 x 4096
// picture of 32 bits.
constexpr std::size_t kDibMaxBytes = std::size_t(64) << 20;
// The largest image or palette file read: the largest picture as
// uncompressible run-length data (two bytes a pixel byte) and its headers.
constexpr std::size_t kDibMaxFileBytes = 2 * kDibMaxBytes + (std::size_t(1) << 16);

// The bytes of the rows of a picture of that width, height (either sign) and
// depth (8, 24 or 32 bits), or 0 when it is outside the bounds above.
std::size_t DibBytes(int64_t width, int64_t height, int bitsPerPixel);

struct BitmapInfoHeader {
    uint32_t nSize = 40;
    int32_t nWidth = 0;
    int32_t nHeight = 0;  // negative for rows stored top down
    uint16_t nPlanes = 1;
    uint16_t nBitCount = 0;
    uint32_t nCompression = 0;
    uint32_t nSizeImage = 0;
    int32_t nXPelsPerMeter = 0;
    int32_t nYPelsPerMeter = 0;
    uint32_t nClrUsed = 0;
    uint32_t nClrImportant = 0;
};

struct PaletteEntry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t flags = 0;
    bool operator==(const PaletteEntry&) const = default;
};

// Palette entry flag: reserved for palette animation.
constexpr uint8_t kPaletteReserved = 0x01;

// What the palettes ask of the display: whether it works through a palette,
// how many colours the system reserves and the system palette.
class CDisplayPalette {
public:
    virtual ~CDisplayPalette() = default;
    virtual bool IsPaletteDisplay() const = 0;
    virtual int ReservedColours() const = 0;
    virtual std::vector<PaletteEntry> SystemPalette() const = 0;
    // Resets the system palette to black entries that do not collapse onto
    // existing colours.
    virtual void ResetSystemPalette() = 0;
};

// The display in use: on this platform none works through a palette.
CDisplayPalette& DisplayPalette();
void SetDisplayPalette(CDisplayPalette* pDisplay);
bool IsPaletteDisplay();

// The folder of the launcher's resources (the module-wide resource module).
extern std::string g_strResourceFolder;

class CDib {
public:
    // By the extension from the last dot, without regard to case: ".BMP",
    // ".PCX", ".RID", ".PID" load that file; any other name the bitmap
    // resource. True on success; a failed load leaves the picture empty.
    bool Load(const std::string& name, uint32_t flags);
    bool Create(int32_t width, int32_t height, int bitsPerPixel, uint32_t flags);
    // Create, then copy the pixels: one block when the rows have no pad,
    // else row by row, the data's first row into the top row. `pixels` holds
    // at least rows x (the pad is 0 ? stride : width) bytes.
    bool CreateFromPixels(const uint8_t* pixels, std::size_t size, int32_t width, int32_t height,
                          int bitsPerPixel, uint32_t flags);
    void Free();

    // The loaders over a file's bytes.
    bool LoadBmp(std::string_view data);
    bool LoadPcx(std::string_view data);
    bool LoadRid(std::string_view data);
    bool LoadPid(std::string_view data);
    bool LoadResource(std::string_view data);

    bool IsLoaded() const { return !m_Bits.empty(); }
    // Row i from the top.
    uint8_t* Row(int32_t i) { return m_Bits.data() + m_RowOffsets[static_cast<std::size_t>(i)]; }
    const uint8_t* Row(int32_t i) const
    {
        return m_Bits.data() + m_RowOffsets[static_cast<std::size_t>(i)];
    }

    BitmapInfoHeader m_Header;
    std::array<uint16_t, 256> m_ColourIndices{};
    std::vector<uint8_t> m_Bits;
    std::vector<uint32_t> m_RowOffsets;
    int32_t m_nWidth = 0;
    int32_t m_nRows = 0;
    int32_t m_nDepth = 0;
    int32_t m_nStride = 0;
    int32_t m_nPad = 0;
};

class CDibPalette {
public:
    // ".BMP", ".PCX" and ".PAL" load the file's palette; any other name the
    // "PALETTE" resource. True on success.
    bool Load(const std::string& name, uint32_t flags);
    // 256 entries of red, green, blue and one ignored byte.
    bool Create(const uint8_t* quads, uint32_t flags);
    // 256 red, green, blue triples.
    bool CreateFromRgb(const uint8_t* rgb, uint32_t flags);
    void Free();

    bool LoadPal(std::string_view data);
    bool LoadPcx(std::string_view data);
    bool LoadBmp(std::string_view data);

    bool IsCreated() const { return m_bCreated; }

    uint16_t m_nVersion = 0x300;
    std::array<PaletteEntry, 256> m_Entries{};
    uint32_t m_nFlags = 0;
    bool m_bStaticMerged = false;
    bool m_bCreated = false;
};

class CDibManager {
public:
    void Init(const std::string& resourceFolder, uint32_t flags);
    void Clear();
    // A new picture or palette kept by the manager, or null.
    CDib* LoadDib(const std::string& name, uint32_t flags);
    CDibPalette* LoadPalette(const std::string& name, uint32_t flags);

    std::string m_strResourceFolder;
    uint32_t m_nFlags = 0;
    std::vector<std::unique_ptr<CDib>> m_Dibs;
    std::vector<std::unique_ptr<CDibPalette>> m_Palettes;
    CDibPalette* m_pCurPalette = nullptr;
};

// A picture as 32-bit pixels (0xAARRGGBB, rows top down): 8-bit pictures
// through the palette (black without one), others from their blue, green and
// red bytes.
std::vector<uint32_t> DibPixels(const CDib& dib, const CDibPalette* palette);
