// Fuzz target: saved objects read back (a saved game's object stream). The
// engine restores each object of the stream and hands its saved record to
// the object's class (ENGMSG_LOAD), so every class's Load reads outside
// bytes: a damaged record fails the load or reads as defaults, never more.
// A refused load leaves nothing of the stream, and the level starts again.
#include "Module/fuzz/FuzzWorld.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    engine::Engine& e = fuzz_world::TheEngine();
    if (e.LoadWorldText("fuzzsave", "", LOADLEVEL_NOOBJECTS) != 0)
        __builtin_trap();
    auto* pStream = new fuzz_world::MemoryStream(std::vector<uint8_t>(pData, pData + nSize));
    const bool bRefused = e.ReadObjectsFromStream(pStream, nullptr, 1) != 0;
    pStream->Release();
    // As the server shell does: a load refused at any record starts the
    // level again from its file.
    if (bRefused && e.LoadWorldText("fuzzsave", "", LOADLEVEL_NORMAL) != 0)
        __builtin_trap();
    e.StartLevel();
    e.RunFrames(2);
    e.EndWorld();
    fuzz_world::ForgetCaptures(e);
    return 0;
}
