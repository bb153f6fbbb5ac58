#include "DibManager.h"
#include "LauncherFixture.h"
#include "../fuzz/AddressSpaceLimit.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Little-endian bytes of image files, written field by field.
struct Bytes {
    std::string data;
    Bytes& u8(int v)
    {
        data += static_cast<char>(v & 0xFF);
        return *this;
    }
    Bytes& u16(int v) { return u8(v).u8(v >> 8); }
    Bytes& u32(int64_t v)
    {
        return u16(static_cast<int>(v & 0xFFFF)).u16(static_cast<int>((v >> 16) & 0xFFFF));
    }
    Bytes& fill(std::size_t n, int v = 0)
    {
        data.append(n, static_cast<char>(v));
        return *this;
    }
    Bytes& raw(const std::vector<uint8_t>& bytes)
    {
        for (uint8_t b : bytes)
            u8(b);
        return *this;
    }
};

// An 8-bit BMP file: the colour table (count entries; 0 meaning 256) holds
// entry i = (blue i, green 2i, red 3i), the rows given top down and stored
// bottom up with their pad.
std::string Bmp8(int width, const std::vector<std::vector<uint8_t>>& rows, int count = 256,
                 int depth = 8)
{
    const int stride = (width * depth / 8 + 3) & ~3;
    const int entries = count == 0 ? 256 : count;
    const int offset = 14 + 40 + 4 * entries;
    Bytes b;
    b.u8('B').u8('M').u32(offset + stride * static_cast<int>(rows.size())).u32(0).u32(offset);
    b.u32(40)
        .u32(width)
        .u32(static_cast<int64_t>(rows.size()))
        .u16(1)
        .u16(depth)
        .u32(0)
        .u32(0)
        .u32(0)
        .u32(0)
        .u32(count)
        .u32(0);
    for (int i = 0; i < entries; ++i)
        b.u8(i).u8(2 * i).u8(3 * i).u8(0);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        b.raw(*it).fill(static_cast<std::size_t>(stride) - it->size());
    return b.data;
}

// A PCX header: planes, the box and the bytes per line.
Bytes PcxHeader(int planes, int width, int height, int lineBytes, int bits = 8)
{
    Bytes b;
    b.u8(10).u8(5).u8(1).u8(bits).u16(0).u16(0).u16(width - 1).u16(height - 1);
    b.fill(65 - 12).u8(planes).u16(lineBytes);
    b.fill(128 - 68);
    return b;
}

std::vector<uint8_t> RowOf(const CDib& dib, int i, std::size_t bytes)
{
    const uint8_t* row = dib.Row(i);
    return std::vector<uint8_t>(row, row + bytes);
}

TEST(DibManager, BmpPicturesAndPalettes)
{
    const std::string file = Bmp8(5, {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}});
    CDib dib;
    ASSERT_TRUE(dib.LoadBmp(file));
    EXPECT_EQ(dib.m_nWidth, 5);
    EXPECT_EQ(dib.m_nRows, 3);
    EXPECT_EQ(dib.m_nStride, 8);
    EXPECT_EQ(dib.m_nPad, 3);
    EXPECT_EQ(dib.m_Header.nBitCount, 8);
    EXPECT_EQ(dib.m_ColourIndices[200], 200);
    EXPECT_THAT(RowOf(dib, 0, 5), ElementsAre(1, 2, 3, 4, 5));
    EXPECT_THAT(RowOf(dib, 2, 5), ElementsAre(11, 12, 13, 14, 15));
    // Bottom up: the top row lies last.
    EXPECT_EQ(dib.m_RowOffsets[0], 16u);
    CDibPalette palette;
    ASSERT_TRUE(palette.LoadBmp(file));
    EXPECT_EQ(palette.m_Entries[10], (PaletteEntry{30, 20, 10, 0}));
    EXPECT_EQ(palette.m_nVersion, 0x300);
    // A table of 16 entries: the others black.
    CDibPalette sixteen;
    ASSERT_TRUE(sixteen.LoadBmp(Bmp8(4, {{1, 2, 3, 4}}, 16)));
    EXPECT_EQ(sixteen.m_Entries[15], (PaletteEntry{45, 30, 15, 0}));
    EXPECT_EQ(sixteen.m_Entries[16], (PaletteEntry{}));
    EXPECT_EQ(DibPixels(dib, &palette)[0], 0xFF030201u);
}

TEST(DibManager, PcxPictures)
{
    // One plane of width 5, lines of 6 bytes, runs and literals.
    Bytes one = PcxHeader(1, 5, 2, 6);
    one.u8(0xC3).u8(7).u8(1).u8(2).u8(0);                 // 7 7 7 1 2 | 0
    one.u8(0xC2).u8(0xC5).u8(3).u8(4).u8(5).u8(6).u8(0);  // c5 c5 3 4 5 | 6... the pad
    one.fill(768 - 1).u8(9);
    CDib dib;
    ASSERT_TRUE(dib.LoadPcx(one.data));
    EXPECT_EQ(dib.m_nDepth, 8);
    EXPECT_THAT(RowOf(dib, 0, 5), ElementsAre(7, 7, 7, 1, 2));
    EXPECT_THAT(RowOf(dib, 1, 5), ElementsAre(0xC5, 0xC5, 3, 4, 5));
    CDibPalette palette;
    ASSERT_TRUE(palette.LoadPcx(one.data));
    EXPECT_EQ(palette.m_Entries[255].blue, 9);

    // Three planes of width 5: red, green, blue lines; pixels blue, green,
    // red; rows 16 bytes apart.
    Bytes three = PcxHeader(3, 5, 1, 6);
    three.raw({10, 11, 12, 13, 14, 0, 20, 21, 22, 23, 24, 0, 30, 31, 32, 33, 34, 0});
    CDib rgb;
    ASSERT_TRUE(rgb.LoadPcx(three.data));
    EXPECT_EQ(rgb.m_nDepth, 24);
    EXPECT_EQ(rgb.m_nStride, 16);
    EXPECT_THAT(RowOf(rgb, 0, 6), ElementsAre(30, 20, 10, 31, 21, 11));
    EXPECT_EQ(DibPixels(rgb, nullptr)[4], 0xFF0E1822u);
}

TEST(DibManager, RidAndPid)
{
    // RID of width 4: one block, the first row at the bottom; of width 5:
    // row by row, the first row at the top.
    Bytes rid4;
    rid4.fill(8).u32(4).u32(2).fill(16).raw({1, 2, 3, 4, 5, 6, 7, 8});
    CDib four;
    ASSERT_TRUE(four.LoadRid(rid4.data));
    EXPECT_THAT(RowOf(four, 1, 4), ElementsAre(1, 2, 3, 4));
    Bytes rid5;
    rid5.fill(8).u32(5).u32(2).fill(16).raw({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    CDib five;
    ASSERT_TRUE(five.LoadRid(rid5.data));
    EXPECT_THAT(RowOf(five, 0, 5), ElementsAre(1, 2, 3, 4, 5));

    // PID packed with the fill colour: 0x83, 0x02 and two bytes.
    Bytes pid;
    pid.fill(4).u32(0x120).u32(5).u32(2).fill(8).u32(0x1FE).fill(4);
    pid.raw({0x83, 0x02, 40, 41, 0x85});
    CDib packed;
    ASSERT_TRUE(packed.LoadPid(pid.data));
    EXPECT_THAT(RowOf(packed, 0, 5), ElementsAre(0xFE, 0xFE, 0xFE, 40, 41));
    EXPECT_THAT(RowOf(packed, 1, 5), ElementsAre(0xFE, 0xFE, 0xFE, 0xFE, 0xFE));
    // Without 0x100 the runs are colour 0; runs past the row are clipped.
    Bytes clipped;
    clipped.fill(4).u32(0x20).u32(3).u32(2).fill(8).u32(0x1FE).fill(4);
    clipped.raw({0x02, 9, 9, 0x85, 0x03, 1, 2, 3});
    CDib cut;
    ASSERT_TRUE(cut.LoadPid(clipped.data));
    EXPECT_THAT(RowOf(cut, 0, 3), ElementsAre(9, 9, 0));
    EXPECT_THAT(RowOf(cut, 1, 3), ElementsAre(1, 2, 3));
    // Unpacked: run-length rows as in PCX.
    Bytes rle;
    rle.fill(4).u32(0).u32(3).u32(1).fill(16).raw({0xC2, 5, 6});
    CDib unpacked;
    ASSERT_TRUE(unpacked.LoadPid(rle.data));
    EXPECT_THAT(RowOf(unpacked, 0, 3), ElementsAre(5, 5, 6));
}

TEST(DibManager, RefusedFiles)
{
    const std::string good = Bmp8(4, {{1, 2, 3, 4}});
    Bytes pcxBackwards = PcxHeader(1, 5, 2, 6);
    pcxBackwards.data[8] = 0;  // right 0 < left... made below left
    pcxBackwards.data[4] = 3;
    Bytes pcxShortLines = PcxHeader(1, 5, 1, 4);
    Bytes pcx16 = PcxHeader(1, 5, 1, 6, 4);
    Bytes ridHuge;
    ridHuge.fill(8).u32(16385).u32(1).fill(16).fill(16385);
    Bytes ridZero;
    ridZero.fill(8).u32(0).u32(1).fill(16);
    Bytes ridShort;
    ridShort.fill(8).u32(4).u32(2).fill(16).fill(7);
    Bytes pidNegative;
    pidNegative.fill(4).u32(0x20).u32(-3).u32(2).fill(16);
    // Headers of 8000 x 8000 x 8 (61 MiB of rows, under the picture cap) in
    // files of a few dozen bytes: only the check that the data can code every
    // row refuses them.
    Bytes pidRunsUnderCap;
    pidRunsUnderCap.fill(4).u32(0).u32(8000).u32(8000).fill(16).raw({0xFF, 1});
    Bytes pidPackedUnderCap;
    pidPackedUnderCap.fill(4).u32(0x20).u32(8000).u32(8000).fill(16).raw({0xFF, 1});
    Bytes pcxUnderCap = PcxHeader(1, 8000, 8000, 8000);
    pcxUnderCap.raw({0xFF, 1});
    ASSERT_GT(DibBytes(8000, 8000, 8), 0u) << "under the cap";
    std::string bmpShort = good.substr(0, good.size() - 1);
    std::string bmp16 = Bmp8(4, {{1, 2, 3, 4, 5, 6, 7, 8}}, 0, 16);
    std::string bmpHuge = good;
    bmpHuge[18] = 0;
    bmpHuge[19] = 0;
    bmpHuge[20] = 1;  // width 65536
    std::string bmpTableInPixels = Bmp8(4, {{1, 2, 3, 4}}, 16);
    bmpTableInPixels[10] = 14 + 40 + 8;  // the pixels inside the table
    struct Case {
        const char* name;
        std::string data;
        bool (CDib::*load)(std::string_view);
    } cases[] = {
        {"empty bmp", "", &CDib::LoadBmp},
        {"bmp rows past the end", bmpShort, &CDib::LoadBmp},
        {"bmp depth 16", bmp16, &CDib::LoadBmp},
        {"bmp huge width", bmpHuge, &CDib::LoadBmp},
        {"empty pcx", "", &CDib::LoadPcx},
        {"pcx right below left", pcxBackwards.data, &CDib::LoadPcx},
        {"pcx lines shorter than the width", pcxShortLines.data, &CDib::LoadPcx},
        {"pcx of 4 bits", pcx16.data, &CDib::LoadPcx},
        {"rid too wide", ridHuge.data, &CDib::LoadRid},
        {"rid of width 0", ridZero.data, &CDib::LoadRid},
        {"rid rows past the end", ridShort.data, &CDib::LoadRid},
        {"pid of negative width", pidNegative.data, &CDib::LoadPid},
        {"pid runs under the cap, rows past the end", pidRunsUnderCap.data, &CDib::LoadPid},
        {"packed pid under the cap, rows past the end", pidPackedUnderCap.data, &CDib::LoadPid},
        {"pcx under the cap, rows past the end", pcxUnderCap.data, &CDib::LoadPcx},
        {"empty pid", "", &CDib::LoadPid},
        {"empty resource", "", &CDib::LoadResource},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDib dib;
        EXPECT_FALSE((dib.*c.load)(c.data));
        EXPECT_FALSE(dib.IsLoaded());
    }
    CDibPalette palette;
    EXPECT_FALSE(palette.LoadBmp(bmpTableInPixels));
    EXPECT_FALSE(palette.LoadPal(std::string(769, 'p')));
    EXPECT_FALSE(palette.LoadPal(""));
    EXPECT_FALSE(palette.LoadPcx(std::string(767, 'p')));
    EXPECT_TRUE(palette.LoadPal(std::string(768, 'p')));
    // Runs past the picture and data that ends early load what they hold.
    Bytes pcxRuns = PcxHeader(1, 2, 2, 2);
    pcxRuns.raw({0xFF, 7});
    CDib runs;
    ASSERT_TRUE(runs.LoadPcx(pcxRuns.data));
    EXPECT_THAT(RowOf(runs, 0, 2), ElementsAre(7, 7));
    EXPECT_THAT(RowOf(runs, 1, 2), ElementsAre(0, 0));
}

TEST(DibManager, PictureSizeBounds)
{
    struct Case {
        int64_t width, height;
        int depth;
        std::size_t bytes;  // 0: refused
    } cases[] = {
        {5, 2, 8, 16},
        {5, -2, 24, 32},
        {4096, 4096, 32, kDibMaxBytes},
        {4097, 4096, 32, 0},
        {16384, 4096, 8, kDibMaxBytes},
        {16384, 16384, 32, 0},
        {16385, 1, 8, 0},
        {0, 1, 8, 0},
        {1, 1, 16, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DibBytes(c.width, c.height, c.depth), c.bytes)
            << c.width << " x " << c.height << " x " << c.depth;
}

// A header that claims more than its file holds is refused before anything
// is made for it: under a memory limit far below the claimed picture every
// loader says no instead of running out of memory.
TEST(DibManagerDeathTest, HeadersClaimingMoreThanTheFileHoldsAreRefusedFirst)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 40 bytes: an info header of 16384 x 16384 x 32 (1 GiB of rows).
    Bytes info;
    info.u32(40).u32(16384).u32(16384).u16(1).u16(32).fill(24);
    Bytes bmp;
    bmp.u8('B').u8('M').u32(54).u32(0).u32(54);
    bmp.data += info.data;
    Bytes pidRuns;
    pidRuns.fill(4).u32(0).u32(16384).u32(16384).fill(16).raw({0xFF, 1});
    Bytes pidPacked;
    pidPacked.fill(4).u32(0x20).u32(16384).u32(16384).fill(16).raw({0xFF});
    Bytes pcx = PcxHeader(3, 16384, 16384, 16384);
    pcx.raw({0xFF, 1});
    auto loadAll = [&] {
        LimitAddressSpaceAbove(std::size_t(256) << 20);
        CDib dib;
        const bool loaded[] = {dib.LoadResource(info.data), dib.LoadBmp(bmp.data),
                               dib.LoadPid(pidRuns.data), dib.LoadPid(pidPacked.data),
                               dib.LoadPcx(pcx.data)};
        int nLoaded = 0;
        for (bool b : loaded)
            nLoaded += b ? 1 : 0;
        std::fprintf(stderr, "loaded %d\n", nLoaded);
        std::_Exit(0);
    };
    EXPECT_EXIT(loadAll(), testing::ExitedWithCode(0), "loaded 0");
}

// A display that works through a palette with 20 reserved colours.
class FakePaletteDisplay : public CDisplayPalette {
public:
    bool IsPaletteDisplay() const override { return true; }
    int ReservedColours() const override { return 20; }
    std::vector<PaletteEntry> SystemPalette() const override
    {
        std::vector<PaletteEntry> system(256);
        for (int i = 0; i < 256; ++i)
            system[static_cast<std::size_t>(i)] = PaletteEntry{static_cast<uint8_t>(i), 1, 2, 0};
        return system;
    }
    void ResetSystemPalette() override { ++resets; }
    mutable int resets = 0;
};

TEST(DibManager, StaticColours)
{
    std::string rgb(768, '\x40');
    CDibPalette plain;
    ASSERT_TRUE(plain.CreateFromRgb(reinterpret_cast<const uint8_t*>(rgb.data()), 0));
    EXPECT_FALSE(plain.m_bStaticMerged);
    for (const PaletteEntry& e : plain.m_Entries)
        EXPECT_EQ(e, (PaletteEntry{0x40, 0x40, 0x40, 0}));
    FakePaletteDisplay display;
    SetDisplayPalette(&display);
    CDibPalette merged;
    ASSERT_TRUE(merged.CreateFromRgb(reinterpret_cast<const uint8_t*>(rgb.data()), 0));
    CDibPalette kept;
    ASSERT_TRUE(kept.CreateFromRgb(reinterpret_cast<const uint8_t*>(rgb.data()), 1));
    SetDisplayPalette(nullptr);
    EXPECT_TRUE(merged.m_bStaticMerged);
    EXPECT_EQ(display.resets, 1);
    EXPECT_EQ(merged.m_Entries[9], (PaletteEntry{9, 1, 2, 0}));
    EXPECT_EQ(merged.m_Entries[10], (PaletteEntry{0x40, 0x40, 0x40, kPaletteReserved}));
    EXPECT_EQ(merged.m_Entries[245], (PaletteEntry{0x40, 0x40, 0x40, kPaletteReserved}));
    EXPECT_EQ(merged.m_Entries[246], (PaletteEntry{246, 1, 2, 0}));
    EXPECT_FALSE(kept.m_bStaticMerged);
    EXPECT_EQ(kept.m_Entries[0], (PaletteEntry{0x40, 0x40, 0x40, 0}));
}

using DibFilesTest = LauncherTest;

// Files by their extension, without regard to case; other names are
// resources of the manager's folder.
TEST_F(DibFilesTest, NamesAndResources)
{
    Write(root / "pic.bmp", Bmp8(4, {{1, 2, 3, 4}}));
    Write(root / "pic.pal", std::string(768, 'x'));
    Bytes dib;
    dib.u32(40).u32(2).u32(1).u16(1).u16(8).u32(0).fill(20).fill(1024).raw({5, 6, 0, 0});
    Write(root / "res" / "GAME.dib", dib.data);
    Write(root / "res" / "GAME.palette", std::string(768, 'y'));
    CDibManager manager;
    manager.Init((root / "res").string(), 0);
    ASSERT_NE(manager.LoadDib((root / "pic.bmp").string(), 0), nullptr);
    CDib* game = manager.LoadDib("GAME", 0);
    ASSERT_NE(game, nullptr);
    EXPECT_THAT(RowOf(*game, 0, 2), ElementsAre(5, 6));
    EXPECT_EQ(manager.LoadDib("GAME1", 0), nullptr);
    EXPECT_EQ(manager.LoadDib((root / "missing.PCX").string(), 0), nullptr);
    EXPECT_EQ(manager.m_Dibs.size(), 2u);
    CDibPalette* palette = manager.LoadPalette("GAME", 1);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->m_nFlags, 1u);
    EXPECT_EQ(palette->m_Entries[0].red, 'y');
    ASSERT_NE(manager.LoadPalette((root / "pic.pal").string(), 0), nullptr);
    EXPECT_EQ(manager.LoadPalette("GAME2", 0), nullptr);
    manager.Clear();
    EXPECT_TRUE(manager.m_Dibs.empty());
    EXPECT_EQ(manager.m_pCurPalette, nullptr);
}

}  // namespace

namespace {

// Files that Pillow wrote (tests/images/make_images.py; the folder named by
// $KESMIR_PILLOW_IMAGES), loaded by their names and compared pixel by pixel
// and palette by palette.
TEST_F(DibFilesTest, PillowFiles)
{
    const char* folder = std::getenv("KESMIR_PILLOW_IMAGES");
    if (folder == nullptr)
        GTEST_SKIP() << "no folder of Pillow's files";
    std::ifstream manifest(fs::path(folder) / "manifest.txt");
    ASSERT_TRUE(manifest.good());
    int files = 0;
    std::string name, mode;
    int width = 0, height = 0;
    while (manifest >> name >> mode >> width >> height) {
        SCOPED_TRACE(name);
        ++files;
        const std::string path = (fs::path(folder) / name).string();
        CDib dib;
        ASSERT_TRUE(dib.Load(path, 0));
        EXPECT_EQ(dib.m_nWidth, width);
        EXPECT_EQ(dib.m_nRows, height);
        const std::string pixels = Read(path + ".pixels");
        const std::size_t bytes = mode == "P" ? 1 : 3;
        ASSERT_EQ(pixels.size(), bytes * static_cast<std::size_t>(width * height));
        EXPECT_EQ(dib.m_nDepth, static_cast<int>(8 * bytes));
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = dib.Row(y);
            for (int x = 0; x < width; ++x) {
                const std::size_t at = (static_cast<std::size_t>(y) * width + x) * bytes;
                if (bytes == 1) {
                    ASSERT_EQ(row[x], static_cast<uint8_t>(pixels[at])) << x << ", " << y;
                } else {
                    // Stored blue, green, red.
                    ASSERT_EQ(row[3 * x + 2], static_cast<uint8_t>(pixels[at])) << x << ", " << y;
                    ASSERT_EQ(row[3 * x + 1], static_cast<uint8_t>(pixels[at + 1]));
                    ASSERT_EQ(row[3 * x], static_cast<uint8_t>(pixels[at + 2]));
                }
            }
        }
        if (bytes == 1) {
            const std::string rgb = Read(path + ".palette");
            ASSERT_EQ(rgb.size(), 768u);
            CDibPalette palette;
            ASSERT_TRUE(palette.Load(path, 1));
            for (std::size_t i = 0; i < 256; ++i)
                ASSERT_EQ(palette.m_Entries[i],
                          (PaletteEntry{static_cast<uint8_t>(rgb[3 * i]),
                                        static_cast<uint8_t>(rgb[3 * i + 1]),
                                        static_cast<uint8_t>(rgb[3 * i + 2]), 0}))
                    << i;
        }
    }
    EXPECT_EQ(files, 9);
}

}  // namespace
