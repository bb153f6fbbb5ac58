// Clients: the client service (ClientService.h) and the engine's client
// calls forwarded to it; the host side that joins, enters, leaves and sends
// messages through the shell's hooks, and the frame's point where the links'
// messages arrive.
#include "EngineCore.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {
constexpr uint32_t kClientMessageLimit = 1024;
}  // namespace

void ClientService::Remove(ClientHandle h)
{
    for (ClientEntry& c : m_Clients) {
        if (c.m_hClient == h)
            c.m_pLink->Close();
    }
    m_Clients.erase(std::remove_if(m_Clients.begin(), m_Clients.end(),
                                   [&](const ClientEntry& c) { return c.m_hClient == h; }),
                    m_Clients.end());
}

ClientHandle Engine::NextClient(ClientHandle hPrev)
{
    return m->clients.Next(hPrev);
}

uint32_t Engine::BindClientRecord(ClientHandle hClient, void* pRecord)
{
    ClientEntry* c = m->clients.Find(hClient);
    if (c == nullptr)
        return 1;
    c->m_pRecord = pRecord;
    return 0;
}

void* Engine::GetClientRecord(ClientHandle hClient)
{
    ClientEntry* c = m->clients.Find(hClient);
    return c != nullptr ? c->m_pRecord : nullptr;
}

uint32_t Engine::GetClientNumber(ClientHandle hClient)
{
    ClientEntry* c = m->clients.Find(hClient);
    return c != nullptr ? c->m_nNumber : 0;
}

void Engine::SetClientState(ClientHandle hClient, uint32_t nState)
{
    if (ClientEntry* c = m->clients.Find(hClient))
        c->m_nState = nState;
}

uint32_t Engine::GetClientState(ClientHandle hClient)
{
    ClientEntry* c = m->clients.Find(hClient);
    if (c == nullptr)
        return 0;
    return (c->m_nState & ~1u) | (c->m_bLocal ? 1u : 0u);
}

uint32_t Engine::GetClientLatency(ClientHandle hClient, float* pSeconds)
{
    ClientEntry* c = m->clients.Find(hClient);
    if (pSeconds != nullptr)
        *pSeconds = c != nullptr ? c->m_fLatency : 0.0f;
    return c != nullptr ? 0 : 1;
}

uint32_t Engine::GetClientAddress(ClientHandle hClient, char* sBuffer, uint32_t nSize)
{
    const ClientEntry* c = m->clients.Find(hClient);
    const std::string sAddress = c != nullptr ? c->m_sAddress : std::string();
    if (sBuffer != nullptr && nSize > 0) {
        const size_t n = std::min<size_t>(sAddress.size(), nSize - 1);
        std::memcpy(sBuffer, sAddress.data(), n);
        sBuffer[n] = '\0';
    }
    return sAddress.empty() ? 1 : 0;
}

void Engine::SetClientAddress(ClientHandle hClient, const std::string& sAddress)
{
    if (ClientEntry* c = m->clients.Find(hClient))
        c->m_sAddress = sAddress;
}

void Engine::SetClientViewPoint(ClientHandle hClient, const Vector& vPos)
{
    if (ClientEntry* c = m->clients.Find(hClient))
        c->m_vViewPoint = vPos;
}

uint32_t Engine::DisconnectClient(ClientHandle hClient)
{
    if (m->clients.Find(hClient) == nullptr)
        return 1;
    if (std::find(m->disconnecting.begin(), m->disconnecting.end(), hClient) ==
        m->disconnecting.end())
        m->disconnecting.push_back(hClient);
    return 0;
}

uint32_t Engine::DisconnectStalledClient(ClientHandle hClient)
{
    if (m->clients.Find(hClient) == nullptr)
        return 1;
    // The host keeps its address waiting before it may hold a place again.
    if (m->netHost != nullptr)
        m->netHost->CoolDownClient(hClient);
    ++m->stalledLetGo;
    return DisconnectClient(hClient);
}

uint64_t Engine::StalledClientsLetGo() const
{
    return m->stalledLetGo;
}

uint64_t Engine::FailedJoinsLetGo() const
{
    return m->failedJoinsLetGo;
}

void Engine::State::RemoveDisconnectedClients()
{
    // Removing a client calls into the shell, which may let others go.
    while (!disconnecting.empty()) {
        const ClientHandle h = disconnecting.front();
        disconnecting.erase(disconnecting.begin());
        eng.RemoveClient(h);
    }
}

uint32_t Engine::NextRestoredClient(uint32_t hPrev)
{
    return m->clients.NextRestored(hPrev);
}

uint32_t Engine::GetRestoredClientFlags(uint32_t hEntry)
{
    const RestoredClient* r = m->clients.Restored(hEntry);
    return r != nullptr ? r->m_nFlags : 0;
}

ObjHandle Engine::GetRestoredClientObject(uint32_t hEntry)
{
    const RestoredClient* r = m->clients.Restored(hEntry);
    return r != nullptr ? r->m_hObject : 0;
}

// ---- host side ------------------------------------------------------------------

ClientHandle Engine::AddClient(bool bLocal)
{
    const ClientHandle h = m->clients.Add(bLocal).m_hClient;
    if (m->shell != nullptr) {
        ServerShellHooks* hooks = ShellHooksOf(m->shell);
        DispatchScope scope(m->life);
        if (hooks->m_pfnOnAddClient != nullptr)
            hooks->m_pfnOnAddClient(m->shell, h);
    }
    return h;
}

BaseClass* Engine::ClientEnterWorld(ClientHandle hClient, const void* pData, uint32_t nLength)
{
    if (m->clients.Find(hClient) == nullptr || m->shell == nullptr)
        return nullptr;
    ServerShellHooks* hooks = ShellHooksOf(m->shell);
    if (hooks->m_pfnOnClientEnterWorld == nullptr)
        return nullptr;
    BaseClass* player;
    {
        DispatchScope scope(m->life);
        player =
            hooks->m_pfnOnClientEnterWorld(m->shell, hClient, const_cast<void*>(pData), nLength);
    }
    ClientEntry* c = m->clients.Find(hClient);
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
    ClientEntry* c = m->clients.Find(hClient);
    if (c == nullptr || !c->m_bInWorld)
        return;
    c->m_bInWorld = false;
    if (c->m_pPlayer != nullptr)
        SetMotionMode(HandleOf(c->m_pPlayer), MotionMode::Physics);
    c->m_pPlayer = nullptr;
    if (m->shell != nullptr) {
        ServerShellHooks* hooks = ShellHooksOf(m->shell);
        DispatchScope scope(m->life);
        if (hooks->m_pfnOnClientExitWorld != nullptr)
            hooks->m_pfnOnClientExitWorld(m->shell, hClient);
    }
}

void Engine::RemoveClient(ClientHandle hClient)
{
    if (m->clients.Find(hClient) == nullptr)
        return;
    ClientExitWorld(hClient);
    if (m->shell != nullptr) {
        ServerShellHooks* hooks = ShellHooksOf(m->shell);
        DispatchScope scope(m->life);
        if (hooks->m_pfnOnRemoveClient != nullptr)
            hooks->m_pfnOnRemoveClient(m->shell, hClient);
    }
    m->clients.Remove(hClient);
}

std::shared_ptr<ClientLink> Engine::GetClientLink(ClientHandle hClient) const
{
    ClientEntry* c = m->clients.Find(hClient);
    return c != nullptr ? c->m_pLink : nullptr;
}

ClientHandle Engine::ConnectClient(bool bLocal)
{
    return ConnectClient(bLocal, {});
}

ClientHandle Engine::ConnectClient(bool bLocal, std::vector<uint8_t> enterData)
{
    const ClientHandle h = AddClient(bLocal);
    if (ClientEntry* c = m->clients.Find(h)) {
        c->m_bEnterWhenRunning = true;
        c->m_EnterData = std::move(enterData);
    }
    return h;
}

size_t Engine::ReceiveClientMessages()
{
    DispatchScope scope(m->life);
    return m->TakeClientMessages();
}

size_t Engine::State::TakeClientMessages()
{
    size_t nTaken = 0;
    // Handlers may add or remove clients: walk a copy of the handles.
    for (ClientHandle h : clients.Handles()) {
        ClientEntry* c = clients.Find(h);
        if (c == nullptr)
            continue;
        const std::shared_ptr<ClientLink> link = c->m_pLink;
        WireMessage msg;
        // One client's share of a frame is bounded; the rest waits in its
        // link for the next frame.
        size_t nFromClient = 0;
        while (nFromClient < kClientMessagesPerFrame && clients.Find(h) != nullptr &&
               link->Take(&msg)) {
            ++nFromClient;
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
        ClientEntry* c = clients.Find(h);
        if (c == nullptr)
            continue;
        c->m_nEnteredWorld = worldSerial;
        // A copy: leaving the world may add or remove clients.
        const std::vector<uint8_t> enterData = c->m_EnterData;
        if (c->m_bInWorld)
            eng.ClientExitWorld(h);
        eng.ClientEnterWorld(h, enterData.empty() ? nullptr : enterData.data(),
                             static_cast<uint32_t>(enterData.size()));
    }
}

BaseClass* Engine::GetClientPlayer(ClientHandle hClient) const
{
    ClientEntry* c = m->clients.Find(hClient);
    if (c == nullptr || c->m_pPlayer == nullptr)
        return nullptr;
    // The player may have been removed meanwhile.
    const ObjHandle h = m->store.HandleOf(c->m_pPlayer);
    return h != 0 && m->FindLive(h) != nullptr ? c->m_pPlayer : nullptr;
}

uint32_t Engine::SendFromClient(ClientHandle hClient, uint8_t nId, MessageHandle hMsg)
{
    MessageEntry* msg = m->messages.Find(hMsg);
    if (m->clients.Find(hClient) == nullptr || msg == nullptr ||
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
        DispatchScope scope(m->life);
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
    if (ClientEntry* c = m->clients.Find(hClient))
        c->m_fLatency = fSeconds;
}

Vector Engine::GetClientViewPoint(ClientHandle hClient) const
{
    ClientEntry* c = m->clients.Find(hClient);
    return c != nullptr ? c->m_vViewPoint : Vector{};
}

}  // namespace engine
