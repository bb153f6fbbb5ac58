#pragma once
// Connecting a game object module to the engine: from a shared library file
// ("object.zko", loaded with dlopen) or from exports linked into the program.
#include "engine/Engine.h"
#include "engine/ModuleApi.h"

#include <string>

namespace engine {

struct ModuleExports {
    SetInstanceHandleFn m_pfnSetInstanceHandle = nullptr;
    ObjectDLLSetupFn m_pfnObjectDLLSetup = nullptr;
    GetServerShellVersionFn m_pfnGetServerShellVersion = nullptr;
    GetServerShellFunctionsFn m_pfnGetServerShellFunctions = nullptr;
};

// What ConnectModule learnt from the module.
struct ModuleInfo {
    int m_nVersion = 0;       // written by ObjectDLLSetup
    int m_nShellVersion = 0;  // GetServerShellVersion
    int m_nClasses = 0;
    ClassRecord** m_ppRecords = nullptr;
    CreateServerShellFn m_pfnCreateShell = nullptr;
    DeleteServerShellFn m_pfnDeleteShell = nullptr;
};

// Calls SetInstanceHandle, ObjectDLLSetup, GetServerShellVersion and
// GetServerShellFunctions in that order and registers the classes with the
// engine -> 0; non-zero with a message in *pError otherwise.
uint32_t ConnectModule(Engine& eng, const ModuleExports& exports, ModuleInfo* pInfo,
                       std::string* pError);

// A module loaded from a file. The library stays loaded while the object
// lives; it must outlive every engine that holds objects of its classes
// (declare it before the engine).
class LoadedModule {
public:
    LoadedModule() = default;
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    // dlopen + the four exports -> 0; non-zero with a message otherwise.
    uint32_t Load(const std::string& sPath, std::string* pError);
    const ModuleExports& Exports() const { return m_Exports; }
    void* Library() const { return m_pLibrary; }
    void Unload();

private:
    void* m_pLibrary = nullptr;
    ModuleExports m_Exports;
};

// Creates the shell through the module's create function and hands it to the
// engine -> the shell, or null.
CServerShellZr* CreateShell(Engine& eng, const ModuleInfo& info);
// Removes the shell from the engine and deletes it through the module.
void DeleteShell(Engine& eng, const ModuleInfo& info);

}  // namespace engine
