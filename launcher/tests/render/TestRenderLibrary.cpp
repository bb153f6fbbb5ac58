// Render libraries for the display tests, one source built as several
// libraries; RENDER_KIND picks what the library offers:
//   1  two renderers: "Voodoo Card" (hardware; 800 x 600 x 16 listed before
//      640 x 480 x 16, 1024 x 768 x 16 twice) and "Software" (software;
//      640 x 480 x 16 and 640 x 480 x 32), records of both interleaved
//   2  one renderer listing only 320 x 200 and 512 x 384
//   3  no FreeModeList
//   4  GetSupportedModes returns none
//   5  a card name and a description that fill their fields, then "Plain
//      Card" without a description; no string 5
//   6  calls a function no library defines: the system's loader refuses it
//      (every symbol is bound at load)
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kRecord = 424;

struct ModeSpec {
    int hardware;
    const char* card;
    const char* description;
    uint32_t width, height, depth;
};

#if RENDER_KIND == 1
const ModeSpec kModes[] = {
    {1, "Voodoo Card", "Glide", 800, 600, 16},  {0, "Software", "Software renderer", 640, 480, 16},
    {1, "Voodoo Card", "Glide", 640, 480, 16},  {1, "Voodoo Card", "Glide", 1024, 768, 16},
    {1, "Voodoo Card", "Glide", 1024, 768, 16}, {0, "Software", "Software renderer", 640, 480, 32},
    {1, "Voodoo Card", "Glide", 320, 200, 16},
};
#elif RENDER_KIND == 2
const ModeSpec kModes[] = {
    {1, "Tiny Card", "Tiny", 320, 200, 8},
    {1, "Tiny Card", "Tiny", 512, 384, 16},
};
#else
const ModeSpec kModes[] = {
    {1, "", "", 640, 480, 16},
    {1, "Plain Card", "", 640, 480, 16},
};
#endif

}  // namespace

extern "C" {

#if RENDER_KIND == 6
void KesmirRenderFunctionNoLibraryDefines();
#endif

const void* GetSupportedModes()
{
#if RENDER_KIND == 4
    return nullptr;
#elif RENDER_KIND == 6
    KesmirRenderFunctionNoLibraryDefines();
    return nullptr;
#else
    constexpr std::size_t n = sizeof kModes / sizeof kModes[0];
    auto* records = static_cast<uint8_t*>(std::calloc(n, kRecord));
    for (std::size_t i = 0; i < n; ++i) {
        uint8_t* r = records + i * kRecord;
        r[0] = static_cast<uint8_t>(kModes[i].hardware);
        std::strcpy(reinterpret_cast<char*>(r + 201), kModes[i].card);
        std::strcpy(reinterpret_cast<char*>(r + 301), kModes[i].description);
#if RENDER_KIND == 5
        // The card name fills bytes 201 to 300 and the description 301 to
        // 403, each without a zero after it.
        if (i == 0) {
            std::memset(r + 201, 'C', 100);
            std::memset(r + 301, 'D', 103);
        }
#endif
        std::memcpy(r + 404, &kModes[i].width, 4);
        std::memcpy(r + 408, &kModes[i].height, 4);
        std::memcpy(r + 412, &kModes[i].depth, 4);
        uint8_t* next = i + 1 < n ? r + kRecord : nullptr;
        std::memcpy(r + 416, &next, sizeof next);
    }
    return records;
#endif
}

#if RENDER_KIND != 3
void FreeModeList(const void* first)
{
    std::free(const_cast<void*>(first));
}
#endif

const char* GetStringResource(int number)
{
#if RENDER_KIND == 5
    (void)number;
    return nullptr;
#else
    return number == 5 ? "Test render library" : nullptr;
#endif
}
}
