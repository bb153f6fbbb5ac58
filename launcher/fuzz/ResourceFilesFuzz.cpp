// The launcher's icon and wave resources: any bytes load or are refused
// without harm, and what loads holds its limits.
#include "LauncherResources.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<IconImage> images;
    if (ParseIcon(bytes, images))
        for (const IconImage& image : images)
            if (image.nWidth < 1 || image.nWidth > kIconMaxSize || image.nHeight < 1 ||
                image.nHeight > kIconMaxSize ||
                image.pixels.size() != static_cast<std::size_t>(image.nWidth) *
                                           static_cast<std::size_t>(image.nHeight))
                std::abort();
    WaveSound wave;
    if (ParseWave(bytes, wave)) {
        const std::size_t frame = wave.nChannels * wave.nBits / 8u;
        if (frame == 0 || wave.samples.empty() || wave.samples.size() % frame != 0 ||
            wave.samples.size() > size)
            std::abort();
    }
    return 0;
}
