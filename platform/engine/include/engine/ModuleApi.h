#pragma once
// What the engine expects of a game object module: four plain C exports and
// the server shell's table of plain function pointers.
//
// Load order: SetInstanceHandle, ObjectDLLSetup, GetServerShellVersion,
// GetServerShellFunctions; the shell is created afterwards through the create
// function (which reaches the engine through the interface ObjectDLLSetup
// stored).
#include "engine/ClassRecord.h"
#include "engine/EngineServer.h"
#include "engine/EngineTypes.h"

#include <cstdint>

class CServerShellZr;  // the module's shell base; the engine only holds pointers

#if defined(__GNUC__)
#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define MODULE_EXPORT extern "C"
#endif

constexpr int kModuleVersion = 1;       // written by ObjectDLLSetup
constexpr int kServerShellVersion = 2;  // returned by GetServerShellVersion

using CreateServerShellFn = CServerShellZr* (*)(EngineServer* pServer);
using DeleteServerShellFn = void (*)(CServerShellZr* pShell);

using SetInstanceHandleFn = void* (*)(void* hInstance);
using ObjectDLLSetupFn = ClassRecord** (*)(int* pCount, EngineServer* pServer, int* pVersion);
using GetServerShellVersionFn = int (*)();
using GetServerShellFunctionsFn = void (*)(CreateServerShellFn* pCreate,
                                           DeleteServerShellFn* pDelete);

// Export names, as dlsym finds them.
constexpr const char* kExportSetInstanceHandle = "SetInstanceHandle";
constexpr const char* kExportObjectDLLSetup = "ObjectDLLSetup";
constexpr const char* kExportGetServerShellVersion = "GetServerShellVersion";
constexpr const char* kExportGetServerShellFunctions = "GetServerShellFunctions";

// The shell object begins with its table pointer followed by these 17 plain
// function pointers; the engine calls position k with the shell as the first
// argument. Positions 1, 14, 16 and 17 are called without a null test by the
// module itself; the engine calls every non-null pointer.
struct ServerShellHooks {
    uint32_t (*m_pfnOnAppMessage)(CServerShellZr*, const uint8_t* pData, uint32_t nLength);  // 1
    void (*m_pfnOnAddClient)(CServerShellZr*, ClientHandle hClient);                         // 2
    void (*m_pfnOnRemoveClient)(CServerShellZr*, ClientHandle hClient);                      // 3
    BaseClass* (*m_pfnOnClientEnterWorld)(CServerShellZr*, ClientHandle hClient, void* pData,
                                          uint32_t nLength);                // 4
    void (*m_pfnOnClientExitWorld)(CServerShellZr*, ClientHandle hClient);  // 5
    void (*m_pfnPreStartWorld)(CServerShellZr*, const char* sWorld);        // 6
    void (*m_pfnPostStartWorld)(CServerShellZr*);                           // 7
    void (*m_pfnOnClientMessage)(CServerShellZr*, ClientHandle hClient, uint8_t nId,
                                 MessageHandle hRead);                       // 8
    void (*m_pfnSpareHook1)(CServerShellZr*, uint32_t, uint32_t, uint32_t);  // 9
    void (*m_pfnSpareHook2)(CServerShellZr*, uint32_t, uint32_t);            // 10
    void (*m_pfnSpareHook3)(CServerShellZr*, uint32_t, uint32_t);            // 11
    void (*m_pfnUpdate)(CServerShellZr*, float fFrameTime);                  // 12
    void (*m_pfnSpareHook4)(CServerShellZr*);                                // 13
    void (*m_pfnSpareHook5)(CServerShellZr*);                                // 14
    void (*m_pfnSeedRandom)(CServerShellZr*);                                // 15
    uint32_t (*m_pfnSpareHook6)(CServerShellZr*, uint32_t, uint32_t);        // 16
    uint32_t (*m_pfnOnRawPacket)(CServerShellZr*, const uint8_t* pData, uint32_t nLength,
                                 const uint8_t* pAddress4, uint16_t nPort);  // 17
};
static_assert(sizeof(ServerShellHooks) == 17 * sizeof(void*));

// The hooks of a shell object: right after its table pointer.
inline ServerShellHooks* ShellHooksOf(CServerShellZr* pShell)
{
    return reinterpret_cast<ServerShellHooks*>(reinterpret_cast<char*>(pShell) + sizeof(void*));
}
