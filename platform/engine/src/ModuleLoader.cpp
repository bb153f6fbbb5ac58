// Connecting a game object module: the four exports in their order, the
// class records handed to the engine, and the shell's creation.
#include "engine/ModuleLoader.h"

#include "libfile/LibraryLoad.h"

#include <dlfcn.h>

namespace engine {

namespace {

// The names of the four exports the module lacks, "A, B" (empty: none).
std::string MissingExports(const ModuleExports& ex)
{
    std::string sNames;
    auto note = [&sNames](const void* pFn, const char* sName) {
        if (pFn == nullptr)
            sNames += (sNames.empty() ? "" : ", ") + std::string(sName);
    };
    note(reinterpret_cast<const void*>(ex.m_pfnSetInstanceHandle), kExportSetInstanceHandle);
    note(reinterpret_cast<const void*>(ex.m_pfnObjectDLLSetup), kExportObjectDLLSetup);
    note(reinterpret_cast<const void*>(ex.m_pfnGetServerShellVersion),
         kExportGetServerShellVersion);
    note(reinterpret_cast<const void*>(ex.m_pfnGetServerShellFunctions),
         kExportGetServerShellFunctions);
    return sNames;
}

}  // namespace

uint32_t ConnectModule(Engine& eng, const ModuleExports& ex, ModuleInfo* pInfo, std::string* pError)
{
    auto fail = [&](const std::string& what) -> uint32_t {
        if (pError != nullptr)
            *pError = what;
        eng.ConsolePrintf("Module: %s", what.c_str());
        return 1;
    };
    if (const std::string sMissing = MissingExports(ex); !sMissing.empty())
        return fail("the module lacks the export(s) " + sMissing);
    ModuleInfo info;
    static int s_instance;  // the handle given to the module; it only keeps it
    ex.m_pfnSetInstanceHandle(&s_instance);
    int count = 0, version = 0;
    ClassRecord** records = ex.m_pfnObjectDLLSetup(&count, &eng, &version);
    if (records == nullptr || count < 0)
        return fail("ObjectDLLSetup returned no class list");
    info.m_nVersion = version;
    info.m_nClasses = count;
    info.m_ppRecords = records;
    info.m_nShellVersion = ex.m_pfnGetServerShellVersion();
    ex.m_pfnGetServerShellFunctions(&info.m_pfnCreateShell, &info.m_pfnDeleteShell);
    if (info.m_nVersion != kModuleVersion)
        return fail("module version " + std::to_string(info.m_nVersion) + " is not supported");
    if (info.m_nShellVersion != kServerShellVersion) {
        return fail("shell version " + std::to_string(info.m_nShellVersion) + " is not supported");
    }
    if (eng.RegisterClasses(records, count) != 0)
        return fail("the class list was refused");
    if (pInfo != nullptr)
        *pInfo = info;
    return 0;
}

LoadedModule::~LoadedModule()
{
    Unload();
}

void LoadedModule::Unload()
{
    libfile::CloseLibrary(m_pLibrary);
    m_pLibrary = nullptr;
    m_Exports = ModuleExports{};
}

uint32_t LoadedModule::Load(const std::string& sPath, std::string* pError)
{
    Unload();
    // A damaged file (cut short by an interrupted copy) would be mapped all
    // the same and end the program with SIGBUS: it is refused with why. What
    // the check cannot see and kills the loader or the library's start-up
    // by a signal ends the probe that opens it first, not the program; the
    // probe also makes sure the four exports can be called. The file is
    // opened once: a name without a folder is the file of the current
    // folder, and what the probe opened is what is loaded.
    libfile::PreparedLibrary library =
        libfile::PrepareLibrary(sPath, {kExportSetInstanceHandle, kExportObjectDLLSetup,
                                        kExportGetServerShellVersion,
                                        kExportGetServerShellFunctions});
    if (!library.Ok()) {
        if (pError != nullptr)
            *pError = "cannot load " + library.Problem();
        return 1;
    }
    std::string sWhy;
    m_pLibrary = library.Load(&sWhy);
    if (m_pLibrary == nullptr) {
        if (pError != nullptr)
            *pError = "cannot load " + sPath + ": " + sWhy;
        return 1;
    }
    m_Exports.m_pfnSetInstanceHandle =
        reinterpret_cast<SetInstanceHandleFn>(dlsym(m_pLibrary, kExportSetInstanceHandle));
    m_Exports.m_pfnObjectDLLSetup =
        reinterpret_cast<ObjectDLLSetupFn>(dlsym(m_pLibrary, kExportObjectDLLSetup));
    m_Exports.m_pfnGetServerShellVersion =
        reinterpret_cast<GetServerShellVersionFn>(dlsym(m_pLibrary, kExportGetServerShellVersion));
    m_Exports.m_pfnGetServerShellFunctions = reinterpret_cast<GetServerShellFunctionsFn>(
        dlsym(m_pLibrary, kExportGetServerShellFunctions));
    if (const std::string sMissing = MissingExports(m_Exports); !sMissing.empty()) {
        if (pError != nullptr)
            *pError = "cannot load " + sPath + ": it lacks the export(s) " + sMissing;
        Unload();
        return 1;
    }
    return 0;
}

CServerShellZr* CreateShell(Engine& eng, const ModuleInfo& info)
{
    if (info.m_pfnCreateShell == nullptr)
        return nullptr;
    CServerShellZr* shell = info.m_pfnCreateShell(&eng);
    eng.SetShell(shell);
    return shell;
}

void DeleteShell(Engine& eng, const ModuleInfo& info)
{
    CServerShellZr* shell = eng.GetShell();
    eng.SetShell(nullptr);
    if (shell != nullptr && info.m_pfnDeleteShell != nullptr)
        info.m_pfnDeleteShell(shell);
}

}  // namespace engine
