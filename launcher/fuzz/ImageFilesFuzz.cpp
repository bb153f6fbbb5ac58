// The image and palette files the launcher reads (".BMP", ".PCX", ".RID",
// ".PID", ".PAL" and the bitmap resources): any bytes load or are refused
// without harm, and a picture loaded holds its sizes' limits and every row.
//
// A header may claim far more than its file holds (a 40-byte file claiming
// 16384 x 16384 x 32): the readers must refuse it before they allocate, and
// the run keeps them so under a memory limit (the replay's address space, the
// campaign's largest allocation).
#include "AddressSpaceLimit.h"
#include "DibManager.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Far below the 1 GiB such a header claims, above the largest picture a file
// may give (64 MiB) with its 32-bit pixels.
constexpr std::size_t kMemoryLimitMb = 512;
char s_MallocLimit[] = "-malloc_limit_mb=512";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    if (!LimitAddressSpaceAbove(kMemoryLimitMb << 20) && pArgc != nullptr && pArgv != nullptr) {
        // libFuzzer reads its flags after this: add the allocation limit
        // unless the command line sets one. The new vector lives as long as
        // the program.
        bool bGiven = false;
        for (int i = 0; i < *pArgc; ++i)
            bGiven = bGiven || std::strncmp((*pArgv)[i], "-malloc_limit_mb=", 17) == 0;
        if (!bGiven) {
            static char** s_Argv = nullptr;
            s_Argv = new char*[static_cast<std::size_t>(*pArgc) + 2];
            std::memcpy(s_Argv, *pArgv, sizeof(char*) * static_cast<std::size_t>(*pArgc));
            s_Argv[*pArgc] = s_MallocLimit;
            s_Argv[*pArgc + 1] = nullptr;
            ++*pArgc;
            *pArgv = s_Argv;
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CDib dib;
    const bool loaded[] = {dib.LoadBmp(bytes), dib.LoadPcx(bytes), dib.LoadRid(bytes),
                           dib.LoadPid(bytes), dib.LoadResource(bytes)};
    (void)loaded;
    if (dib.IsLoaded()) {
        if (dib.m_nWidth <= 0 || dib.m_nWidth > kDibMaxSize || dib.m_nRows <= 0 ||
            dib.m_nRows > kDibMaxSize || dib.m_Bits.size() > kDibMaxBytes ||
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
