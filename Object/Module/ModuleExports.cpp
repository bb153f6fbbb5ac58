#include "Module/ModuleExports.h"

#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Module/ShellFactory.h"

#include <runtime/CrtTime.h>

#include <memory>

EngineServer* g_pEngine = nullptr;
void* g_hModuleInstance = nullptr;

namespace {

// The array ObjectDLLSetup built (s_ppClassRecords); freed at process exit
// or when the engine asks again.
std::unique_ptr<ClassRecord*[]> s_ppClassRecords;

// The module's millisecond tick is the running engine's.
bool EngineTick(uint32_t* pMs)
{
    if (g_pEngine == nullptr)
        return false;
    *pMs = g_pEngine->GetMillisecondTick();
    return true;
}
[[maybe_unused]] const bool s_bTickSource = (crt::SetTickSource(&EngineTick), true);

}  // namespace

MODULE_EXPORT void* SetInstanceHandle(void* hInstance)
{
    g_hModuleInstance = hInstance;
    return g_hModuleInstance;
}

MODULE_EXPORT ClassRecord** ObjectDLLSetup(int* pCount, EngineServer* pServer, int* pVersion)
{
    if (pVersion)
        *pVersion = kModuleVersion;
    g_pEngine = pServer;

    int nCount = 0;
    s_ppClassRecords.reset(BuildClassRecordArray(GetClassListHead(), &nCount));
    if (pCount)
        *pCount = nCount;
    return s_ppClassRecords.get();
}

MODULE_EXPORT int GetServerShellVersion()
{
    return kServerShellVersion;
}

MODULE_EXPORT void GetServerShellFunctions(CreateServerShellFn* pCreate,
                                           DeleteServerShellFn* pDelete)
{
    if (pCreate)
        *pCreate = CreateServerShell;
    if (pDelete)
        *pDelete = DeleteServerShell;
}

// The shell stores the interface again, reads its start data and attribute
// files and gives the engine either shell kind, or null when it cannot start.
CServerShellZr* CreateServerShell(EngineServer* pServer)
{
    g_pEngine = pServer;
    return CreateGameServerShell(pServer);
}

void DeleteServerShell(CServerShellZr* pShell)
{
    if (pShell)
        DeleteGameServerShell(pShell);
}
