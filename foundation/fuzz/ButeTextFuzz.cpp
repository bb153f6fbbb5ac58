// Fuzz target: a plain attribute file. The parse succeeds or fails with a
// message; every value it kept reads back through the typed getters.
#include "ButeMgr.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    ButeMgr mgr;
    mgr.ParseMemory("fuzz.txt", pData, nSize);
    // A few lookups through the tree the parse built.
    mgr.Exist("General");
    mgr.GetInt("General", "A", 0);
    mgr.GetString("General", "A", CString("x"));
    return 0;
}
