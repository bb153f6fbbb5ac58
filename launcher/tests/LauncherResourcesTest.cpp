// The launcher's icon and wave resources: the readers of icon and wave files
// (every image depth, transparency from alpha or mask, and refused files as
// tables), the resources the build makes, the icon every dialog asks for and
// the main dialog's music reaching the sound library and stopped by the 3D
// sound query.
#include "CustomizeDialogs.h"
#include "DetailDialogs.h"
#include "DialogFixture.h"
#include "DibManager.h"
#include "DisplayManager.h"
#include "LauncherMain.h"
#include "LauncherResources.h"
#include "MainDialog.h"
#include "Previews.h"
#include "SoundProviders.h"
#include "mss/mss.h"
#include "runtime/RegularFile.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <functional>

using ::testing::ElementsAre;

namespace {

void Put16(std::string& out, uint32_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8 & 0xFF);
}

void Put32(std::string& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// One image of an icon file in its BMP form.
struct IconSpec {
    int32_t width = 2;
    int32_t height = 2;
    uint16_t bits = 32;
    uint32_t colours = 0;       // colour table entries (0: 1 << bits)
    std::string colourRows;     // the rows bottom-up, as stored
    std::string maskRows;       // the mask rows bottom-up, as stored
    int32_t doubledHeight = 0;  // 0: 2 x height
    uint32_t headerSize = 40;
    uint32_t compression = 0;
    std::string table;  // blue, green, red, 0 per entry
};

std::string IconImageBytes(const IconSpec& s)
{
    std::string out;
    Put32(out, s.headerSize);
    Put32(out, static_cast<uint32_t>(s.width));
    Put32(out, static_cast<uint32_t>(s.doubledHeight != 0 ? s.doubledHeight : 2 * s.height));
    Put16(out, 1);
    Put16(out, s.bits);
    Put32(out, s.compression);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, s.colours);
    Put32(out, 0);
    // A longer header is filled with zeros; one too long for any image is
    // left short, to run past the image.
    if (s.headerSize <= 64)
        out.resize(std::max<std::size_t>(out.size(), s.headerSize), '\0');
    return out + s.table + s.colourRows + s.maskRows;
}

// An icon file of the images given (already in their stored form).
std::string IconFile(const std::vector<std::string>& images, uint16_t type = 1)
{
    std::string out;
    Put16(out, 0);
    Put16(out, type);
    Put16(out, static_cast<uint32_t>(images.size()));
    uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
    for (const std::string& image : images) {
        out += std::string(4, '\0');
        Put16(out, 1);
        Put16(out, 32);
        Put32(out, static_cast<uint32_t>(image.size()));
        Put32(out, offset);
        offset += static_cast<uint32_t>(image.size());
    }
    for (const std::string& image : images)
        out += image;
    return out;
}

std::string Bgra(uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    return std::string{static_cast<char>(b), static_cast<char>(g), static_cast<char>(r),
                       static_cast<char>(a)};
}

// A mask row of up to 32 pixels (stored as four bytes).
std::string MaskRow(uint8_t first)
{
    return std::string{static_cast<char>(first), '\0', '\0', '\0'};
}

// A 2 x 2 32-bit image: top row red and green, bottom row blue and white,
// with the alphas given (top left, top right, bottom left, bottom right).
IconSpec Colours32(uint8_t a0, uint8_t a1, uint8_t a2, uint8_t a3)
{
    IconSpec s;
    s.colourRows = Bgra(0xFF, 0, 0, a2) + Bgra(0xFF, 0xFF, 0xFF, a3) + Bgra(0, 0, 0xFF, a0) +
                   Bgra(0, 0xFF, 0, a1);
    // Mask: top left and bottom right transparent.
    s.maskRows = MaskRow(0x40) + MaskRow(0x80);
    return s;
}

struct WaveSpec {
    std::string riff = "RIFF";
    std::string wave = "WAVE";
    uint16_t tag = 1;
    uint16_t channels = 2;
    uint32_t rate = 22050;
    int64_t byteRate = -1;    // -1: rate x block
    int32_t blockAlign = -1;  // -1: channels x bits / 8
    uint16_t bits = 16;
    std::string samples = std::string(8, '\x11');
    int64_t dataSize = -1;  // -1: the samples' size
    std::string before;     // chunks before "fmt "
    bool dataFirst = false;
    bool withFormat = true;
    bool withData = true;
};

std::string Chunk(const std::string& id, const std::string& body, int64_t size = -1)
{
    std::string out = id;
    Put32(out, static_cast<uint32_t>(size < 0 ? static_cast<int64_t>(body.size()) : size));
    out += body;
    if (body.size() % 2 != 0)
        out += '\0';
    return out;
}

std::string WaveFile(const WaveSpec& s)
{
    const uint32_t block =
        s.blockAlign < 0 ? s.channels * s.bits / 8u : static_cast<uint32_t>(s.blockAlign);
    std::string format;
    Put16(format, s.tag);
    Put16(format, s.channels);
    Put32(format, s.rate);
    Put32(format, s.byteRate < 0 ? s.rate * block : static_cast<uint32_t>(s.byteRate));
    Put16(format, block);
    Put16(format, s.bits);
    const std::string fmt = s.withFormat ? Chunk("fmt ", format) : "";
    const std::string data = s.withData ? Chunk("data", s.samples, s.dataSize) : "";
    std::string body = s.wave + s.before + (s.dataFirst ? data + fmt : fmt + data);
    std::string out = s.riff;
    Put32(out, static_cast<uint32_t>(body.size()));
    return out + body;
}

using LauncherResourcesTest = DialogTest;

TEST_F(LauncherResourcesTest, IconImages)
{
    struct Case {
        const char* what;
        IconSpec spec;
        std::vector<uint32_t> pixels;  // rows top down
    };
    IconSpec noMask = Colours32(0x80, 0xFF, 0x10, 0);
    noMask.maskRows.clear();
    IconSpec indexed;
    indexed.width = 5;
    indexed.height = 2;
    indexed.bits = 8;
    indexed.colours = 2;
    indexed.table = Bgra(0, 0, 0xFF, 0) + Bgra(0xFF, 0, 0, 0);
    // Bottom row: 0 1 0 1 7 (7 lies past the table: black); top row 1 0 ...
    indexed.colourRows = std::string("\0\1\0\1\7\0\0\0", 8) + std::string("\1\0\1\0\1\0\0\0", 8);
    indexed.maskRows = MaskRow(0x08) + MaskRow(0x80);
    IconSpec nibbles;
    nibbles.width = 3;
    nibbles.height = 1;
    nibbles.bits = 4;
    nibbles.table = Bgra(0, 0, 0, 0) + Bgra(0, 0, 0x80, 0) + std::string(13 * 4, '\0') +
                    Bgra(0xFF, 0xFF, 0xFF, 0);
    nibbles.colourRows = std::string("\x1F\x10\0\0", 4);
    nibbles.maskRows = MaskRow(0x20);
    IconSpec bitsOne;
    bitsOne.width = 9;
    bitsOne.height = 1;
    bitsOne.bits = 1;
    bitsOne.table = Bgra(0, 0, 0, 0) + Bgra(0xFF, 0xFF, 0xFF, 0);
    bitsOne.colourRows = std::string("\xAA\x80\0\0", 4);
    bitsOne.maskRows = MaskRow(0);
    IconSpec shortMask = indexed;
    shortMask.maskRows = std::string(3, '\xFF');
    IconSpec rgb;
    rgb.width = 1;
    rgb.height = 2;
    rgb.bits = 24;
    rgb.colourRows = std::string("\x01\x02\x03\0", 4) + std::string("\x04\x05\x06\0", 4);
    rgb.maskRows = MaskRow(0) + MaskRow(0x80);
    constexpr uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu,
                       white = 0xFFFFFFFFu, black = 0xFF000000u;
    const Case cases[] = {
        {"32 bits with alpha: the mask is not used",
         Colours32(0x80, 0xFF, 0x10, 0),
         {0x80FF0000u, green, 0x100000FFu, 0x00FFFFFFu}},
        {"32 bits without alpha: the mask decides", Colours32(0, 0, 0, 0), {0, green, blue, 0}},
        {"32 bits without a mask", noMask, {0x80FF0000u, green, 0x100000FFu, 0x00FFFFFFu}},
        {"8 bits: a padded row, an index past the table, the mask",
         indexed,
         {0, red, blue, red, blue, red, blue, red, blue, 0}},
        {"8 bits with a mask cut short: opaque",
         shortMask,
         {blue, red, blue, red, blue, red, blue, red, blue, black}},
        {"4 bits", nibbles, {0xFF800000u, white, 0}},
        {"1 bit over a row of two bytes",
         bitsOne,
         {white, black, white, black, white, black, white, black, white}},
        {"24 bits", rgb, {0, 0xFF030201u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<IconImage> images;
        ASSERT_TRUE(ParseIcon(IconFile({IconImageBytes(c.spec)}), images));
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].nWidth, c.spec.width);
        EXPECT_EQ(images[0].nHeight, c.spec.height);
        EXPECT_EQ(images[0].pixels, c.pixels);
    }
    // An image stored as PNG is skipped; the others are kept in order.
    std::vector<IconImage> images;
    const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(40, '\0');
    ASSERT_TRUE(ParseIcon(IconFile({IconImageBytes(rgb), png, IconImageBytes(bitsOne)}), images));
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].nWidth, 1);
    EXPECT_EQ(images[1].nWidth, 9);
}

TEST_F(LauncherResourcesTest, RefusedIcons)
{
    const IconSpec good = Colours32(0, 0, 0, 0);
    auto with = [&good](const std::function<void(IconSpec&)>& change) {
        IconSpec s = good;
        change(s);
        return IconFile({IconImageBytes(s)});
    };
    std::string pastEnd = IconFile({IconImageBytes(good)});
    pastEnd[6 + 12] = '\x7F';  // the image's offset past the end
    std::string tooLong = IconFile({IconImageBytes(good)});
    tooLong[6 + 9] = '\x01';  // its size past the end
    std::string fewerEntries = IconFile({IconImageBytes(good)});
    fewerEntries[4] = '\x32';  // fifty entries announced, one there
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"empty", ""},
        {"a directory only", IconFile({})},
        {"a cursor file", IconFile({IconImageBytes(good)}, 2)},
        {"entries past the end", fewerEntries},
        {"an image past the end", pastEnd},
        {"an image longer than the file", tooLong},
        {"a PNG image only", IconFile({std::string("\x89PNG", 4) + std::string(60, '\0')})},
        {"width 0", with([](IconSpec& s) { s.width = 0; })},
        {"width 257", with([](IconSpec& s) { s.width = 257; })},
        {"height 0", with([](IconSpec& s) { s.doubledHeight = 1; })},
        {"height 257", with([](IconSpec& s) { s.doubledHeight = 514; })},
        {"negative height", with([](IconSpec& s) { s.doubledHeight = -4; })},
        {"16 bits", with([](IconSpec& s) { s.bits = 16; })},
        {"compressed", with([](IconSpec& s) { s.compression = 3; })},
        {"a header of 39 bytes", with([](IconSpec& s) { s.headerSize = 39; })},
        {"a header past the image", with([](IconSpec& s) { s.headerSize = 4000; })},
        {"rows past the end", with([](IconSpec& s) { s.height = 4; })},
        {"8 bits with a table past the end", with([](IconSpec& s) {
             s.bits = 8;
             s.colours = 256;
             s.table = std::string(16, '\0');
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<IconImage> images(1);
        EXPECT_FALSE(ParseIcon(c.file, images));
        EXPECT_TRUE(images.empty());
    }
}

TEST_F(LauncherResourcesTest, Waves)
{
    WaveSpec mono8;
    mono8.channels = 1;
    mono8.bits = 8;
    mono8.rate = 11025;
    mono8.samples = "\x80\x81\x7F";
    WaveSpec partialFrame;
    partialFrame.samples = std::string(9, '\x22');
    WaveSpec padded;
    padded.before = Chunk("LIST", "odd");
    struct Case {
        const char* what;
        std::string file;
        uint32_t rate;
        uint16_t channels, bits;
        std::size_t bytes;
    } cases[] = {
        {"16-bit stereo", WaveFile({}), 22050, 2, 16, 8},
        {"8-bit mono of an odd size", WaveFile(mono8), 11025, 1, 8, 3},
        {"a part of a frame is dropped", WaveFile(partialFrame), 22050, 2, 16, 8},
        {"an odd chunk and its pad before the form", WaveFile(padded), 22050, 2, 16, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WaveSound wave;
        ASSERT_TRUE(ParseWave(c.file, wave));
        EXPECT_EQ(wave.nRate, c.rate);
        EXPECT_EQ(wave.nChannels, c.channels);
        EXPECT_EQ(wave.nBits, c.bits);
        EXPECT_EQ(wave.samples.size(), c.bytes);
    }
}

TEST_F(LauncherResourcesTest, RefusedWaves)
{
    auto with = [](const std::function<void(WaveSpec&)>& change) {
        WaveSpec s;
        change(s);
        return WaveFile(s);
    };
    std::string cutShort = WaveFile({});
    cutShort.resize(cutShort.size() - 1);
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"empty", ""},
        {"no RIFF", with([](WaveSpec& s) { s.riff = "RIFX"; })},
        {"no WAVE", with([](WaveSpec& s) { s.wave = "AVI "; })},
        {"no form", with([](WaveSpec& s) { s.withFormat = false; })},
        {"no samples", with([](WaveSpec& s) { s.withData = false; })},
        {"the samples before the form", with([](WaveSpec& s) { s.dataFirst = true; })},
        {"floating point", with([](WaveSpec& s) { s.tag = 3; })},
        {"three channels", with([](WaveSpec& s) { s.channels = 3; })},
        {"24 bits", with([](WaveSpec& s) { s.bits = 24; })},
        {"rate 0", with([](WaveSpec& s) { s.rate = 0; })},
        {"a block that disagrees", with([](WaveSpec& s) { s.blockAlign = 2; })},
        {"a byte rate that disagrees", with([](WaveSpec& s) { s.byteRate = 1000; })},
        {"samples past the end", with([](WaveSpec& s) { s.dataSize = 0x7FFFFFFF; })},
        {"samples cut short", cutShort},
        {"less than a frame", with([](WaveSpec& s) { s.samples = "\x01\x02\x03"; })},
        {"a chunk past the end", with([](WaveSpec& s) { s.before = "LIST\xFF\xFF\xFF\x7F"; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WaveSound wave;
        EXPECT_FALSE(ParseWave(c.file, wave));
        EXPECT_TRUE(wave.samples.empty());
    }
}

// Icon and wave files are read only up to their stated size: a larger one
// is refused by its size, before it is read, and named with the reason.
TEST_F(LauncherResourcesTest, FilesOverTheirLimitAreRefusedWithTheReason)
{
    struct Case {
        const char* suffix;
        std::size_t limit;
        std::function<bool(const std::string&)> load;
    } cases[] = {
        {".ico", kIconMaxFileBytes,
         [](const std::string& name) {
             std::vector<IconImage> images;
             return LoadIconResource(name, images);
         }},
        {".wav", kWaveMaxFileBytes,
         [](const std::string& name) {
             WaveSound wave;
             return LoadWaveResource(name, wave);
         }},
        {".dib", kDibMaxFileBytes,
         [this](const std::string& name) {
             CDibManager images;
             images.Init((Engine() / "resources").string(), 0);
             return images.LoadDib(name, 0) != nullptr;
         }},
        {".palette", kDibMaxFileBytes,
         [this](const std::string& name) {
             CDibManager images;
             images.Init((Engine() / "resources").string(), 0);
             return images.LoadPalette(name, 0) != nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        // Sparse files: one byte over the limit, and 1 GiB.
        for (const std::uintmax_t size : {std::uintmax_t{c.limit} + 1, std::uintmax_t{1} << 30}) {
            const std::string name = "BIG" + std::to_string(size);
            const fs::path path = Engine() / "resources" / (name + c.suffix);
            Write(path);
            fs::resize_file(path, size);
            testing::internal::CaptureStderr();
            EXPECT_FALSE(c.load(name));
            EXPECT_FALSE(c.load(name));  // named once
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(said, "Kesmir: " + path.string() + ": " + std::to_string(size) +
                                " bytes, more than the " + std::to_string(c.limit) +
                                " bytes a file of its kind may hold; the resource is not used\n");
            fs::remove(path);
        }
    }
    // A file at its limit is read (and refused here as no icon, silently).
    const fs::path icon = Engine() / "resources" / "EDGE.ico";
    Write(icon);
    fs::resize_file(icon, kIconMaxFileBytes);
    std::string data;
    EXPECT_TRUE(crt::ReadRegularFile(icon.string(), kIconMaxFileBytes, &data).Ok());
    EXPECT_EQ(data.size(), kIconMaxFileBytes);
}

// A resource whose bytes do not read as its kind is named on standard error
// once a run, like one refused for its size.
TEST_F(LauncherResourcesTest, DamagedFilesAreNamed)
{
    const fs::path folder = Engine() / "resources";
    struct Case {
        const char* suffix;
        const char* kind;
        std::function<bool()> load;
    } cases[] = {
        {".ico", "an icon",
         [] {
             std::vector<IconImage> images;
             return LoadIconResource("BAD", images);
         }},
        {".wav", "a PCM wave",
         [] {
             WaveSound wave;
             return LoadWaveResource("BAD", wave);
         }},
        {".dib", "a picture",
         [&] {
             CDibManager images;
             images.Init(folder.string(), 0);
             return images.LoadDib("BAD", 0) != nullptr;
         }},
        {".palette", "a palette",
         [&] {
             CDibManager images;
             images.Init(folder.string(), 0);
             return images.LoadPalette("BAD", 0) != nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        const fs::path path = folder / (std::string("BAD") + c.suffix);
        Write(path, "no resource of any kind");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(c.load());
        EXPECT_FALSE(c.load());  // named once
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Kesmir: " + path.string() +
                                                              ": does not read as " + c.kind +
                                                              "; the resource is not used\n");
    }
}

// The resources the build makes, in the engine folder's "resources".
class ShippedResourcesTest : public LauncherResourcesTest {
protected:
    void SetUp() override
    {
        LauncherResourcesTest::SetUp();
        fs::copy(LAUNCHER_RESOURCE_FOLDER, Engine() / "resources", fs::copy_options::recursive);
    }
};

TEST_F(ShippedResourcesTest, IconAndMusic)
{
    std::vector<IconImage> images;
    ASSERT_TRUE(LoadIconResource("ICON", images));
    ASSERT_EQ(images.size(), 2u);
    for (const IconImage& image : images) {
        SCOPED_TRACE(image.nWidth);
        EXPECT_EQ(image.nHeight, image.nWidth);
        const auto at = [&image](int x, int y) {
            return image.pixels[static_cast<std::size_t>(y * image.nWidth + x)];
        };
        // A round icon: clear corners, an opaque middle.
        EXPECT_EQ(at(0, 0) >> 24, 0u);
        EXPECT_EQ(at(image.nWidth - 1, image.nHeight - 1) >> 24, 0u);
        EXPECT_EQ(at(image.nWidth / 2, image.nHeight / 4) >> 24, 0xFFu);
    }
    EXPECT_EQ(images[0].nWidth, 32);
    EXPECT_EQ(images[1].nWidth, 16);
    for (const char* name : {"GAME1", "GAME2", "GAME3"}) {
        SCOPED_TRACE(name);
        WaveSound wave;
        ASSERT_TRUE(LoadWaveResource(name, wave));
        EXPECT_EQ(wave.nRate, 22050u);
        EXPECT_EQ(wave.nChannels, 2u);
        EXPECT_EQ(wave.nBits, 16u);
        // A short tune of one to three seconds.
        EXPECT_GE(wave.samples.size(), 22050u * 4);
        EXPECT_LE(wave.samples.size(), 3 * 22050u * 4);
    }
    WaveSound none;
    EXPECT_FALSE(LoadWaveResource("GAME", none));
    EXPECT_FALSE(LoadIconResource("", images));
    EXPECT_TRUE(images.empty());
}

// The main dialog plays its variant's music, each showing again; "GAME" and
// a missing wave play nothing and say nothing; the 3D sound query stops it.
TEST_F(ShippedResourcesTest, TheMainDialogsMusic)
{
    MSS_stop_pcm();
    const int started = MSS_pcm_started();
    g_szGameVariant = "GAME";
    {
        CMainDialog dialog;
        dialog.Open();
    }
    EXPECT_EQ(MSS_pcm_started(), started);
    EXPECT_EQ(PlayWaveResource(""), 0);
    g_szGameVariant = "GAME2";
    WaveSound expected;
    ASSERT_TRUE(LoadWaveResource("GAME2", expected));
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing);
        const int stopped = MSS_pcm_stopped();
        CMainDialog dialog;
        dialog.Open();
        EXPECT_EQ(MSS_pcm_started(), started + showing);
        EXPECT_EQ(MSS_pcm_stopped(), stopped + (showing - 1));
        MSS_PCM_FORMAT format{};
        const void* samples = nullptr;
        uint32_t bytes = 0;
        ASSERT_EQ(MSS_pcm_playing(&format, &samples, &bytes), 1);
        EXPECT_EQ(format.rate, 22050u);
        EXPECT_EQ(format.channels, 2u);
        EXPECT_EQ(format.bits, 16u);
        ASSERT_EQ(bytes, expected.samples.size());
        EXPECT_EQ(std::string(static_cast<const char*>(samples), bytes), expected.samples);
    }
    // A variant without a wave: the music goes on, nothing is reported.
    fs::remove(Engine() / "resources" / "GAME3.wav");
    EXPECT_EQ(PlayWaveResource("GAME3"), 0);
    EXPECT_EQ(MSS_pcm_playing(nullptr, nullptr, nullptr), 1);
    EXPECT_TRUE(messages.messages.empty());
    // The 3D sound query stops the music before it starts, also once the
    // provider list exists.
    Write(Engine() / "mss32.cfg", "1 Dolby Surround\n");
    ASSERT_TRUE(BuildProviderList(true));
    EXPECT_EQ(MSS_pcm_playing(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(PlayWaveResource("GAME1"), 1);
    ASSERT_TRUE(BuildProviderList(true));
    EXPECT_EQ(MSS_pcm_playing(nullptr, nullptr, nullptr), 0);
}

// Every dialog but 3DSOUND shows the icon "ICON" once it opened.
TEST_F(LauncherResourcesTest, DialogsShowTheIcon)
{
    std::vector<std::unique_ptr<CDialogModel>> dialogs;
    dialogs.push_back(std::make_unique<CMainDialog>());
    dialogs.push_back(std::make_unique<CDetailDialog>());
    dialogs.push_back(std::make_unique<CMultiDialog>());
    dialogs.push_back(std::make_unique<CJoinDialog>());
    dialogs.push_back(std::make_unique<CCustomizeDialog>());
    dialogs.push_back(std::make_unique<CAdvancedDialog>());
    dialogs.push_back(std::make_unique<CHelpListDialog>(CHelpListDialog::Kind::AdvancedOptions));
    dialogs.push_back(std::make_unique<CHelpListDialog>(CHelpListDialog::Kind::Cards3D));
    dialogs.push_back(std::make_unique<CPreviewsDialog>(nullptr, nullptr));
    dialogs.push_back(std::make_unique<CDisplayDialog>());
    dialogs.push_back(std::make_unique<CSoundDialog>());
    std::vector<std::string> icons;
    for (const auto& dialog : dialogs) {
        EXPECT_EQ(dialog->Icon(), "") << dialog->Template().name;
        dialog->Open();
        icons.push_back(dialog->Template().name + " " + dialog->Icon());
    }
    EXPECT_THAT(icons, ElementsAre("GAME ICON", "DETAIL ICON", "MULTI ICON", "TCPIP ICON",
                                   "CUSTOMIZE ICON", "ADVANCED ICON", "ADV_HELP ICON",
                                   "ADV_3D ICON", "DEMOS ICON", "DISPLAY ICON", "3DSOUND "));
}

// Icons that Pillow writes (32 bits with alpha and no mask, 8 bits with a
// mask) and waves that Python's wave module writes, compared with the
// pixels and samples they were made of.
TEST_F(LauncherResourcesTest, PythonFiles)
{
    const char* folder = std::getenv("KESMIR_PILLOW_IMAGES");
    if (folder == nullptr)
        GTEST_SKIP() << "no folder of Python's files";
    std::ifstream manifest(fs::path(folder) / "resources.txt");
    ASSERT_TRUE(manifest.good());
    int files = 0;
    std::string kind, name;
    uint32_t a = 0, b = 0, c = 0;
    while (manifest >> kind >> name >> a >> b >> c) {
        SCOPED_TRACE(name);
        ++files;
        const std::string data = Read(fs::path(folder) / name);
        const std::string expected = Read(fs::path(folder) / (name + ".raw"));
        if (kind == "icon") {
            std::vector<IconImage> images;
            ASSERT_TRUE(ParseIcon(data, images));
            ASSERT_EQ(images.size(), 1u);
            EXPECT_EQ(images[0].nWidth, static_cast<int32_t>(a));
            EXPECT_EQ(images[0].nHeight, static_cast<int32_t>(b));
            ASSERT_EQ(expected.size(), 4 * images[0].pixels.size());
            for (std::size_t i = 0; i < images[0].pixels.size(); ++i) {
                const uint32_t p = images[0].pixels[i];
                const auto byte = [&expected, i](int k) {
                    return static_cast<uint32_t>(static_cast<uint8_t>(expected[4 * i + k]));
                };
                // Red, green, blue, alpha.
                ASSERT_EQ(p, byte(3) << 24 | byte(0) << 16 | byte(1) << 8 | byte(2)) << i;
            }
        } else {
            WaveSound wave;
            ASSERT_TRUE(ParseWave(data, wave));
            EXPECT_EQ(wave.nRate, a);
            EXPECT_EQ(wave.nChannels, b);
            EXPECT_EQ(wave.nBits, c);
            EXPECT_EQ(wave.samples, expected);
        }
    }
    EXPECT_EQ(files, 4);
}

}  // namespace
