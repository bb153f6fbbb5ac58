// Fuzz target: the command language. The text is run as a trigger
// command would run it, in a world of a few named objects, then the game
// clock runs so that delayed, repeated and looping commands fire.
#include "Framework/CommandMgr.h"
#include "Module/fuzz/FuzzWorld.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

const char* const kWorld = "object Model\nName R1\nend\n"
                           "object Model\nName R2\nend\n"
                           "object CQelBase\nName Q1\nend\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    engine::Engine& e = fuzz_world::TheEngine();
    static CCommandMgr* s_pCommands = new CCommandMgr;
    if (e.LoadWorldText("fuzzcmd", kWorld) != 0 || e.StartLevel() != 0)
        __builtin_trap();
    const std::string sText(reinterpret_cast<const char*>(pData), nSize);
    CCommandMgr::ProcessCmd(nullptr, sText.c_str(), -1);
    for (int i = 0; i < 4; ++i) {
        e.RunFrames(10);
        s_pCommands->Update();
    }
    s_pCommands->ClearPendingCmds();
    e.EndWorld();
    fuzz_world::ForgetCaptures(e);
    return 0;
}
