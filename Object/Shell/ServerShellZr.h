#pragma once
// CServerShellZr: the engine-facing base of the server shell. The object
// begins with its table pointer followed by the 17 plain function pointers
// the engine calls (ServerShellHooks); each takes the shell as its first
// argument and calls the shell's virtual operation of its position. The
// operations here are the base's: they do nothing or return 0, except
// SeedRandom (the standard generator with 123) and OnClientEnterWorld,
// which every shell must give.
#include <engine/EngineTypes.h>
#include <engine/ModuleApi.h>

#include <cstdint>

class BaseClass;

class CServerShellZr {
public:
    CServerShellZr();
    virtual ~CServerShellZr();

    CServerShellZr(const CServerShellZr&) = delete;
    CServerShellZr& operator=(const CServerShellZr&) = delete;

    // In the order of the hook positions 1 to 17.
    virtual uint32_t OnAppMessage(const uint8_t* pData, uint32_t nLength);  // 1
    virtual void OnAddClient(ClientHandle hClient);                         // 2
    virtual void OnRemoveClient(ClientHandle hClient);                      // 3
    virtual BaseClass* OnClientEnterWorld(ClientHandle hClient, void* pData,
                                          uint32_t nLength) = 0;                           // 4
    virtual void OnClientExitWorld(ClientHandle hClient);                                  // 5
    virtual void PreStartWorld(const char* sWorld);                                        // 6
    virtual void PostStartWorld();                                                         // 7
    virtual void OnClientMessage(ClientHandle hClient, uint8_t nId, MessageHandle hRead);  // 8
    virtual void SpareHook1(uint32_t, uint32_t, uint32_t) {}                               // 9
    virtual void SpareHook2(uint32_t, uint32_t) {}                                         // 10
    virtual void SpareHook3(uint32_t, uint32_t) {}                                         // 11
    virtual void Update(float fFrameTime);                                                 // 12
    virtual void SpareHook4() {}                                                           // 13
    virtual void SpareHook5() {}                                                           // 14
    virtual void SeedRandom();                                                             // 15
    virtual uint32_t SpareHook6(uint32_t, uint32_t) { return 0; }                          // 16
    virtual uint32_t OnRawPacket(const uint8_t* pData, uint32_t nLength, const uint8_t* pAddress4,
                                 uint16_t nPort);  // 17

    // The engine's view of the shell: the hooks right after the table pointer.
    ServerShellHooks m_Hooks;
};
