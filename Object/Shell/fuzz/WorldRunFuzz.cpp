// Fuzz target: a world file run by the server shell with a client's player
// in it. The engine loads the text (a bad file is refused with a reason) and
// creates its objects through the module's classes, with the level
// properties the text gives them; a local client enters, so the shell makes
// its player, and frames run: the objects' first updates. Then the player
// is put at each object in turn for a few frames, so that every object that
// can be touched is touched by it. Nothing may crash.
#include "Framework/BaseClass.h"
#include "Shell/fuzz/FuzzShell.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Bounds on the work of one input.
constexpr int kFirstFrames = 10;
constexpr size_t kMaxVisits = 32;
constexpr int kFramesPerVisit = 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    static const std::string s_sRunDir = fuzz_shell::SetUpDeployment("world_run_fuzz");
    const std::string sText(reinterpret_cast<const char*>(pData), nSize);
    fuzz_shell::ShellRun run(s_sRunDir);
    engine::Engine& eng = run.Engine();
    if (eng.LoadWorldText("fuzz", sText.c_str()) != 0 || eng.StartLevel() != 0)
        return 0;

    const ClientHandle hClient = eng.AddClient(true);
    eng.ClientEnterWorld(hClient);
    eng.RunFrames(kFirstFrames);

    // The objects as they stand after the first frames, sleeping ones (a
    // trigger waits for a touch) too; the walk must not meet objects made or
    // removed by the visits.
    std::vector<ObjHandle> objects;
    for (ObjHandle h = eng.NextActiveObject(0); h && objects.size() < kMaxVisits;
         h = eng.NextActiveObject(h))
        objects.push_back(h);
    for (ObjHandle h = eng.NextInactiveObject(0); h && objects.size() < kMaxVisits;
         h = eng.NextInactiveObject(h))
        objects.push_back(h);
    for (ObjHandle hObject : objects) {
        BaseClass* pPlayer = eng.GetClientPlayer(hClient);
        if (pPlayer == nullptr)
            break;
        if (eng.ObjectOf(hObject) == nullptr || hObject == pPlayer->m_hObject)
            continue;
        Vector vPos{};
        eng.GetPosition(hObject, &vPos);
        eng.MoveObjectTo(pPlayer->m_hObject, vPos);
        eng.RunFrames(kFramesPerVisit);
    }
    eng.RemoveClient(hClient);
    return 0;
}
