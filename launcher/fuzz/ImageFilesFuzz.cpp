// The image and palette files the launcher reads (".BMP", ".PCX", ".RID",
// ".PID", ".PAL" and the bitmap resources): any bytes load or are refused
// without harm, and a picture loaded holds its sizes' limits and every row.
#include "DibManager.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CDib dib;
    const bool loaded[] = {dib.LoadBmp(bytes), dib.LoadPcx(bytes), dib.LoadRid(bytes),
                           dib.LoadPid(bytes), dib.LoadResource(bytes)};
    (void)loaded;
    if (dib.IsLoaded()) {
        if (dib.m_nWidth <= 0 || dib.m_nWidth > kDibMaxSize || dib.m_nRows <= 0 ||
            dib.m_nRows > kDibMaxSize ||
            dib.m_Bits.size() != static_cast<std::size_t>(dib.m_nStride) * dib.m_nRows)
            std::abort();
        DibPixels(dib, nullptr);
    }
    CDibPalette palette;
    palette.LoadPal(bytes);
    palette.LoadPcx(bytes);
    palette.LoadBmp(bytes);
    return 0;
}
