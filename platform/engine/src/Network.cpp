// Datagrams (kept for the host side to read), the host address and portal
// states by name (names matched without regard to case): the network
// service (NetworkService.h) and the engine's calls forwarded to it.
#include "EngineCore.h"
#include "TextUtil.h"

#include <algorithm>
#include <cstring>

namespace engine {

uint32_t NetworkService::Send(const char* pData, uint32_t nLength, const char* sAddress,
                              uint16_t nPort)
{
    if ((pData == nullptr && nLength > 0) || sAddress == nullptr || sAddress[0] == 0)
        return 1;
    m_Datagrams.push_back({std::string(pData != nullptr ? pData : "", nLength), sAddress, nPort});
    return 0;
}

uint32_t NetworkService::PortalState(const char* sPortal) const
{
    if (sPortal == nullptr)
        return 0;
    auto it = m_Portals.find(ToLower(sPortal));
    return it == m_Portals.end() ? 0 : it->second;
}

void NetworkService::SetPortalState(const char* sPortal, uint32_t dwFlags)
{
    if (sPortal != nullptr && sPortal[0] != 0)
        m_Portals[ToLower(sPortal)] = dwFlags;
}

uint32_t Engine::SendDatagram(const char* pData, uint32_t nLength, const char* sAddress,
                              uint16_t nPort)
{
    // From the network host's socket when one runs, else kept for the host side.
    if (m->netHost != nullptr)
        return m->netHost->SendDatagram(pData, nLength, sAddress, nPort);
    return m->network.Send(pData, nLength, sAddress, nPort);
}

uint32_t Engine::GetHostAddress(char* sBuffer, uint32_t nSize, uint16_t* pPort,
                                uint32_t /*dwFlags*/)
{
    const std::string& address = m->network.HostAddress();
    if (sBuffer != nullptr && nSize > 0) {
        const size_t n = std::min<size_t>(address.size(), nSize - 1);
        std::memcpy(sBuffer, address.data(), n);
        sBuffer[n] = 0;
    }
    if (pPort != nullptr)
        *pPort = m->network.HostPort();
    return 0;
}

const std::vector<Engine::Datagram>& Engine::Datagrams() const
{
    return m->network.Datagrams();
}

void Engine::SetHostAddress(const std::string& sAddress, uint16_t nPort)
{
    m->network.SetHostAddress(sAddress, nPort);
}

std::vector<std::pair<std::string, uint32_t>> Engine::ListPortals() const
{
    return {m->network.Portals().begin(), m->network.Portals().end()};
}

uint32_t Engine::GetPortalState(const char* sPortal)
{
    return m->network.PortalState(sPortal);
}

void Engine::SetPortalState(const char* sPortal, uint32_t dwFlags)
{
    m->network.SetPortalState(sPortal, dwFlags);
}

}  // namespace engine
