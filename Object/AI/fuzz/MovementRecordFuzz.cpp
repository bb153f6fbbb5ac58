// Fuzz target: the saved records of a character's movement and of its
// movement, action and attack tasks, the summon list and the saved string. The first byte picks
// the reader, the rest is the record. A loaded movement then runs a few
// frames on a world with path nodes (so saved routes name nodes that exist
// and nodes that do not), and a loaded task that came back attached runs its
// frame operations: a damaged record fails its load or walks nowhere, never
// reads or indexes outside what it holds.
#include "AI/AIActionTasks.h"
#include "AI/AIAttackTasks.h"
#include "AI/AIBase.h"
#include "AI/AIMoveTasks.h"
#include "AI/AIUtilities.h"
#include "Module/fuzz/FuzzWorld.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

const char kWorld[] = "bounds -2000 -200 -2000 2000 1000 2000\n"
                      "box -2000 -20 -2000 2000 0 2000\n"
                      "box 200 0 -100 240 200 100\n"
                      "object CPathPoint\nName A\nPos 0 40 300\nAutoLink 1\nend\n"
                      "object CPathPoint\nName B\nPos 400 40 300\nAutoLink 1\nend\n"
                      "object CPathPoint\nName C\nPos 400 40 -300\nAutoLink 1\nAIKey 1\n"
                      "TriggerTarget Walker\nTriggerMessage hello\nend\n"
                      "object CAIBase\nName Walker\nPos 0 40 0\nend\n";

CAIBase* TheWalker(engine::Engine& e)
{
    const ObjListHandle h = e.ListObjectsNamed("Walker");
    const ObjHandle hWalker = e.GetObjectListCount(h) ? e.GetObjectListItem(h, 0) : 0;
    e.FreeObjectList(h);
    return CAIBase::FromHandle(hWalker);
}

// Loads a task of type T from the record and runs it when it came back
// attached, while its character lives (a dead body's task removes it).
template <class T>
void LoadTask(engine::Engine& e, MessageHandle hRead)
{
    auto pTask = std::make_unique<T>();
    if (!pTask->Load(hRead, 0) || !pTask->IsAttached())
        return;
    const ObjHandle hOwner = pTask->m_pAI->m_hObject;
    for (int i = 0; i < 3 && pTask->IsAttached() && e.ObjectOf(hOwner); ++i) {
        pTask->Update();
        if (pTask->IsAttached())
            pTask->UpdateState();
        e.RunFrame();
    }
    // A removed character takes its task with it: nothing of it is touched.
    if (!e.ObjectOf(hOwner))
        pTask->m_pAI = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 1)
        return 0;
    engine::Engine& e = fuzz_world::TheEngine();
    if (e.LoadWorldText("fuzzmove", kWorld) != 0 || e.StartLevel() != 0)
        __builtin_trap();
    e.RunFrames(2);
    CAIBase* pAI = TheWalker(e);
    if (!pAI)
        __builtin_trap();

    MessageHandle hRead = 0;
    e.Utility()->NewMessage(&hRead, static_cast<uint32_t>(nSize) + 16);
    if (nSize > 1)
        e.WriteData(hRead, pData + 1, static_cast<uint32_t>(nSize - 1));
    e.ResetReadPos(hRead);

    switch (pData[0] % 16) {
    case 0: {
        CAIStateMovement& movement = pAI->m_Movement;
        if (!movement.Load(hRead, 0))
            break;
        // The record's owner is a handle of the game that saved it: the
        // embedded states belong to this walker whatever it says.
        movement.m_pAI = movement.m_Flee.m_pAI = movement.m_MoveToObject.m_pAI =
            movement.m_PathFind.m_pAI = pAI;
        e.RunFrames(5);
        break;
    }
    case 1: LoadTask<CAITaskChase>(e, hRead); break;
    case 2: LoadTask<CAITaskFlee>(e, hRead); break;
    case 3: LoadTask<CAITaskFollowPath>(e, hRead); break;
    case 4: LoadTask<CAITaskDodge>(e, hRead); break;
    case 5: LoadTask<CAITaskFaceTarget>(e, hRead); break;
    case 8: LoadTask<CAITaskFireWeapon>(e, hRead); break;
    case 9: LoadTask<CAITaskCast>(e, hRead); break;
    case 10: LoadTask<CAITaskPlayAnimation>(e, hRead); break;
    case 11: LoadTask<CAITaskPlayDialogue>(e, hRead); break;
    case 12: LoadTask<CAITaskDead>(e, hRead); break;
    case 13: LoadTask<CAITaskBeSummoned>(e, hRead); break;
    case 14: LoadTask<CAITaskWarning>(e, hRead); break;
    case 15: LoadTask<CAITaskTakenHostage>(e, hRead); break;
    case 6: {
        CAISummonList list;
        if (list.Load(hRead)) {
            list.Count();
            list.KillAll();
        }
        break;
    }
    default: {
        CString s;
        ReadCString(hRead, s);
        break;
    }
    }
    e.ReleaseMessage(hRead);
    e.EndWorld();
    fuzz_world::ForgetCaptures(e);
    return 0;
}
