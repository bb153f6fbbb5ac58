// Fuzz target: an enciphered attribute file (deciphered with a fixed test
// key, then parsed). Damaged layouts fail with a message and leave nothing.
#include "ButeMgr.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    ButeMgr mgr;
    if (!mgr.ParseEncryptedMemory("fuzz.enc", pData, nSize, "tK9#") && !mgr.ParseFailed())
        __builtin_trap();  // a refused file always says why
    mgr.Exist("General");
    return 0;
}
