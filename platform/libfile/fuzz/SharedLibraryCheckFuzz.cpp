// The shared library check on any bytes: it never reads outside them and
// always gives a result, with a reason when it refuses.
#include "libfile/SharedLibraryCheck.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const libfile::LibraryCheck check = libfile::CheckSharedLibraryBytes(pData, nSize);
    if (!check.m_bOk && check.m_strReason.empty())
        std::abort();
    return 0;
}
