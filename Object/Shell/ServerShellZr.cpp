#include "Shell/ServerShellZr.h"

#include "Framework/RealToInt.h"
#include "Module/EngineInterface.h"

#include <runtime/CrtRandom.h>

namespace {

// The plain functions the engine calls. Positions 1, 14, 16 and 17 call
// without a null test; the others do nothing (or return 0) for a null shell.
uint32_t HookOnAppMessage(CServerShellZr* p, const uint8_t* pData, uint32_t nLength)
{
    return p->OnAppMessage(pData, nLength);
}
void HookOnAddClient(CServerShellZr* p, ClientHandle hClient)
{
    if (p)
        p->OnAddClient(hClient);
}
void HookOnRemoveClient(CServerShellZr* p, ClientHandle hClient)
{
    if (p)
        p->OnRemoveClient(hClient);
}
BaseClass* HookOnClientEnterWorld(CServerShellZr* p, ClientHandle hClient, void* pData,
                                  uint32_t nLength)
{
    return p ? p->OnClientEnterWorld(hClient, pData, nLength) : nullptr;
}
void HookOnClientExitWorld(CServerShellZr* p, ClientHandle hClient)
{
    if (p)
        p->OnClientExitWorld(hClient);
}
void HookPreStartWorld(CServerShellZr* p, const char* sWorld)
{
    if (p)
        p->PreStartWorld(sWorld);
}
void HookPostStartWorld(CServerShellZr* p)
{
    if (p)
        p->PostStartWorld();
}
void HookOnClientMessage(CServerShellZr* p, ClientHandle hClient, uint8_t nId, MessageHandle hRead)
{
    if (p)
        p->OnClientMessage(hClient, nId, hRead);
}
void HookSpareHook1(CServerShellZr* p, uint32_t a, uint32_t b, uint32_t c)
{
    if (p)
        p->SpareHook1(a, b, c);
}
void HookSpareHook2(CServerShellZr* p, uint32_t a, uint32_t b)
{
    if (p)
        p->SpareHook2(a, b);
}
void HookSpareHook3(CServerShellZr* p, uint32_t a, uint32_t b)
{
    if (p)
        p->SpareHook3(a, b);
}
void HookUpdate(CServerShellZr* p, float fFrameTime)
{
    if (p)
        p->Update(fFrameTime);
}
void HookSpareHook4(CServerShellZr* p)
{
    if (p)
        p->SpareHook4();
}
void HookSpareHook5(CServerShellZr* p)
{
    p->SpareHook5();
}
void HookSeedRandom(CServerShellZr* p)
{
    if (p)
        p->SeedRandom();
}
uint32_t HookSpareHook6(CServerShellZr* p, uint32_t a, uint32_t b)
{
    return p->SpareHook6(a, b);
}
uint32_t HookOnRawPacket(CServerShellZr* p, const uint8_t* pData, uint32_t nLength,
                         const uint8_t* pAddress4, uint16_t nPort)
{
    return p->OnRawPacket(pData, nLength, pAddress4, nPort);
}

}  // namespace

CServerShellZr::CServerShellZr()
    : m_Hooks{&HookOnAppMessage,       &HookOnAddClient,       &HookOnRemoveClient,
              &HookOnClientEnterWorld, &HookOnClientExitWorld, &HookPreStartWorld,
              &HookPostStartWorld,     &HookOnClientMessage,   &HookSpareHook1,
              &HookSpareHook2,         &HookSpareHook3,        &HookUpdate,
              &HookSpareHook4,         &HookSpareHook5,        &HookSeedRandom,
              &HookSpareHook6,         &HookOnRawPacket}
{
}

CServerShellZr::~CServerShellZr() = default;

uint32_t CServerShellZr::OnAppMessage(const uint8_t*, uint32_t)
{
    return 0;
}
void CServerShellZr::OnAddClient(ClientHandle) {}
void CServerShellZr::OnRemoveClient(ClientHandle) {}
void CServerShellZr::OnClientExitWorld(ClientHandle) {}
void CServerShellZr::PreStartWorld(const char*) {}
void CServerShellZr::PostStartWorld() {}
void CServerShellZr::OnClientMessage(ClientHandle, uint8_t, MessageHandle) {}
void CServerShellZr::Update(float) {}
void CServerShellZr::SeedRandom()
{
    // Every world starts from the seed 123. The server console variable
    // "RandomSeed" gives another, a whole number from 0 to 2^24: with it a
    // test sees what of a game's course rests on chance.
    crt::SeedRandom(123);
    const ConVarHandle hSeed = g_pEngine ? g_pEngine->FindConsoleVar("RandomSeed") : 0;
    if (!hSeed)
        return;
    const float fSeed = g_pEngine->ConsoleVarFloat(hSeed);
    const uint32_t nSeed = RealToInt<uint32_t>(fSeed);
    if (fSeed >= 0.0f && fSeed <= 16777216.0f && fSeed == static_cast<float>(nSeed))
        crt::SeedRandom(nSeed);
    else
        g_pEngine->ConsolePrintf(
            "RandomSeed: '%g' is no whole number from 0 to 16777216; the seed stays 123",
            static_cast<double>(fSeed));
}
uint32_t CServerShellZr::OnRawPacket(const uint8_t*, uint32_t, const uint8_t*, uint16_t)
{
    return 0;
}
