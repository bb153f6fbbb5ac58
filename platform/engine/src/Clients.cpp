// Clients: the engine's side of each connection (record binding, number,
// state, latency, view point, the link of engine/Transport.h), the host side
// that joins, enters, leaves and sends messages through the shell's hooks,
// the frame's point where the links' messages arrive, and the restored-client
// entries of a saved game.
#include "EngineCore.h"

#include <algorithm>

namespace engine {

namespace {
constexpr uint32_t kClientMessageLimit = 1024;
}  // namespace

ClientEntry* Engine::State::FindClient(ClientHandle h)
{
    for (ClientEntry& c : clients) {
        if (c.m_hClient == h && h != 0)
            return &c;
    }
    return nullptr;
}

ClientHandle Engine::NextClient(ClientHandle hPrev)
{
    auto& v = m->clients;
    if (hPrev == 0)
        return v.empty() ? 0 : v.front().m_hClient;
    // Handles grow in joining order, so the next one is the first larger one.
    for (const ClientEntry& c : v) {
        if (c.m_hClient > hPrev)
            return c.m_hClient;
    }
    return 0;
}

uint32_t Engine::BindClientRecord(ClientHandle hClient, void* pRecord)
{
    ClientEntry* c = m->FindClient(hClient);
    if (c == nullptr)
        return 1;
    c->m_pRecord = pRecord;
    return 0;
}

void* Engine::GetClientRecord(ClientHandle hClient)
{
    ClientEntry* c = m->FindClient(hClient);
    return c != nullptr ? c->m_pRecord : nullptr;
}

uint32_t Engine::GetClientNumber(ClientHandle hClient)
{
    ClientEntry* c = m->FindClient(hClient);
    return c != nullptr ? c->m_nNumber : 0;
}

void Engine::SetClientState(ClientHandle hClient, uint32_t nState)
{
    if (ClientEntry* c = m->FindClient(hClient))
        c->m_nState = nState;
}

uint32_t Engine::GetClientState(ClientHandle hClient)
{
    ClientEntry* c = m->FindClient(hClient);
    if (c == nullptr)
        return 0;
    return (c->m_nState & ~1u) | (c->m_bLocal ? 1u : 0u);
}

uint32_t Engine::GetClientLatency(ClientHandle hClient, float* pSeconds)
{
    ClientEntry* c = m->FindClient(hClient);
    if (pSeconds != nullptr)
        *pSeconds = c != nullptr ? c->m_fLatency : 0.0f;
    return c != nullptr ? 0 : 1;
}

void Engine::SetClientViewPoint(ClientHandle hClient, const Vector& vPos)
{
    if (ClientEntry* c = m->FindClient(hClient))
        c->m_vViewPoint = vPos;
}

uint32_t Engine::NextRestoredClient(uint32_t hPrev)
{
    return hPrev < m->restoredClients.size() ? hPrev + 1 : 0;
}

uint32_t Engine::GetRestoredClientFlags(uint32_t hEntry)
{
    return hEntry >= 1 && hEntry <= m->restoredClients.size()
               ? m->restoredClients[hEntry - 1].m_nFlags
               : 0;
}

ObjHandle Engine::GetRestoredClientObject(uint32_t hEntry)
{
    return hEntry >= 1 && hEntry <= m->restoredClients.size()
               ? m->restoredClients[hEntry - 1].m_hObject
               : 0;
}

// ---- host side ------------------------------------------------------------------

ClientHandle Engine::AddClient(bool bLocal)
{
    ClientEntry c;
    c.m_hClient = m->nextClient++;
    c.m_nNumber = m->nextClientNumber++;
    c.m_bLocal = bLocal;
    c.m_pLink = std::make_shared<ClientLink>();
    m->clients.push_back(c);
    if (m->shell != nullptr) {
        ServerShellHooks* hooks = ShellHooksOf(m->shell);
        DispatchScope scope(*m);
        if (hooks->m_pfnOnAddClient != nullptr)
            hooks->m_pfnOnAddClient(m->shell, c.m_hClient);
    }
    return c.m_hClient;
}

BaseClass* Engine::ClientEnterWorld(ClientHandle hClient, const void* pData, uint32_t nLength)
{
    if (m->FindClient(hClient) == nullptr || m->shell == nullptr)
        return nullptr;
    ServerShellHooks* hooks = ShellHooksOf(m->shell);
    if (hooks->m_pfnOnClientEnterWorld == nullptr)
        return nullptr;
    BaseClass* player;
    {
        DispatchScope scope(*m);
        player =
            hooks->m_pfnOnClientEnterWorld(m->shell, hClient, const_cast<void*>(pData), nLength);
    }
    ClientEntry* c = m->FindClient(hClient);
    if (c == nullptr)
        return nullptr;
    c->m_bInWorld = true;
    c->m_pPlayer = player != nullptr && HandleOf(player) != 0 ? player : nullptr;
    if (c->m_pPlayer != nullptr)
        SetMotionMode(HandleOf(c->m_pPlayer), MotionMode::SelfMoved);  // it moves itself
    return c->m_pPlayer;
}

void Engine::ClientExitWorld(ClientHandle hClient)
{
    ClientEntry* c = m->FindClient(hClient);
    if (c == nullptr || !c->m_bInWorld)
        return;
    c->m_bInWorld = false;
    if (c->m_pPlayer != nullptr)
        SetMotionMode(HandleOf(c->m_pPlayer), MotionMode::Physics);
    c->m_pPlayer = nullptr;
    if (m->shell != nullptr) {
        ServerShellHooks* hooks = ShellHooksOf(m->shell);
        DispatchScope scope(*m);
        if (hooks->m_pfnOnClientExitWorld != nullptr)
            hooks->m_pfnOnClientExitWorld(m->shell, hClient);
    }
}

void Engine::RemoveClient(ClientHandle hClient)
{
    if (m->FindClient(hClient) == nullptr)
        return;
    ClientExitWorld(hClient);
    if (m->shell != nullptr) {
        ServerShellHooks* hooks = ShellHooksOf(m->shell);
        DispatchScope scope(*m);
        if (hooks->m_pfnOnRemoveClient != nullptr)
            hooks->m_pfnOnRemoveClient(m->shell, hClient);
    }
    auto& v = m->clients;
    for (ClientEntry& c : v) {
        if (c.m_hClient == hClient)
            c.m_pLink->Close();
    }
    v.erase(std::remove_if(v.begin(), v.end(),
                           [&](const ClientEntry& c) { return c.m_hClient == hClient; }),
            v.end());
}

std::shared_ptr<ClientLink> Engine::GetClientLink(ClientHandle hClient) const
{
    ClientEntry* c = m->FindClient(hClient);
    return c != nullptr ? c->m_pLink : nullptr;
}

ClientHandle Engine::ConnectClient(bool bLocal)
{
    const ClientHandle h = AddClient(bLocal);
    if (ClientEntry* c = m->FindClient(h))
        c->m_bEnterWhenRunning = true;
    return h;
}

size_t Engine::ReceiveClientMessages()
{
    DispatchScope scope(*m);
    return m->TakeClientMessages();
}

size_t Engine::State::TakeClientMessages()
{
    size_t nTaken = 0;
    // Handlers may add or remove clients: walk a copy of the handles.
    std::vector<ClientHandle> handles;
    for (const ClientEntry& c : clients)
        handles.push_back(c.m_hClient);
    for (ClientHandle h : handles) {
        ClientEntry* c = FindClient(h);
        if (c == nullptr)
            continue;
        const std::shared_ptr<ClientLink> link = c->m_pLink;
        WireMessage msg;
        while (FindClient(h) != nullptr && link->Take(&msg)) {
            ++nTaken;
            eng.SendFromClient(h, msg.m_nId, msg.m_Data.data(),
                               static_cast<uint32_t>(msg.m_Data.size()));
        }
    }
    return nTaken;
}

void Engine::State::EnterWaitingClients()
{
    if (!levelRunning || loadPending)
        return;
    std::vector<ClientHandle> waiting;
    for (const ClientEntry& c : clients) {
        if (c.m_bEnterWhenRunning && (!c.m_bInWorld || c.m_nEnteredWorld != worldSerial))
            waiting.push_back(c.m_hClient);
    }
    for (ClientHandle h : waiting) {
        ClientEntry* c = FindClient(h);
        if (c == nullptr)
            continue;
        c->m_nEnteredWorld = worldSerial;
        if (c->m_bInWorld)
            eng.ClientExitWorld(h);
        eng.ClientEnterWorld(h);
    }
}

BaseClass* Engine::GetClientPlayer(ClientHandle hClient) const
{
    ClientEntry* c = m->FindClient(hClient);
    if (c == nullptr || c->m_pPlayer == nullptr)
        return nullptr;
    // The player may have been removed meanwhile.
    auto it = m->handleOfObject.find(c->m_pPlayer);
    return it != m->handleOfObject.end() && m->FindLive(it->second) != nullptr ? c->m_pPlayer
                                                                               : nullptr;
}

uint32_t Engine::SendFromClient(ClientHandle hClient, uint8_t nId, MessageHandle hMsg)
{
    MessageEntry* msg = m->messages.Find(hMsg);
    if (m->FindClient(hClient) == nullptr || msg == nullptr ||
        msg->m_Buffer.Length() > kClientMessageLimit)
        return 1;
    if (m->shell == nullptr)
        return 1;
    ServerShellHooks* hooks = ShellHooksOf(m->shell);
    if (hooks->m_pfnOnClientMessage == nullptr)
        return 1;
    msg->m_Buffer.Rewind();
    ++msg->m_nBusy;
    {
        DispatchScope scope(*m);
        hooks->m_pfnOnClientMessage(m->shell, hClient, nId, hMsg);
    }
    msg = m->messages.Find(hMsg);
    --msg->m_nBusy;
    if (msg->m_bReleaseWhenIdle && msg->m_nBusy == 0)
        ReleaseMessage(hMsg);
    return 0;
}

uint32_t Engine::SendFromClient(ClientHandle hClient, uint8_t nId, const void* pData,
                                uint32_t nLength)
{
    if (nLength > kClientMessageLimit || (pData == nullptr && nLength > 0))
        return 1;
    MessageHandle h = 0;
    if (m_pUtility->NewMessage(&h, kClientMessageLimit) != 0)
        return 1;
    WriteData(h, pData, nLength);
    const uint32_t r = SendFromClient(hClient, nId, h);
    ReleaseMessage(h);
    return r;
}

void Engine::SetClientLatency(ClientHandle hClient, float fSeconds)
{
    if (ClientEntry* c = m->FindClient(hClient))
        c->m_fLatency = fSeconds;
}

Vector Engine::GetClientViewPoint(ClientHandle hClient) const
{
    ClientEntry* c = m->FindClient(hClient);
    return c != nullptr ? c->m_vViewPoint : Vector{};
}

}  // namespace engine
