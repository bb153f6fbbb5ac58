// Datagrams (kept for the host side to read), the host address and portal
// states by name (names matched without regard to case).
#include "EngineCore.h"
#include "TextUtil.h"

#include <algorithm>
#include <cstring>

namespace engine {

uint32_t Engine::SendDatagram(const char* pData, uint32_t nLength, const char* sAddress,
                              uint16_t nPort)
{
    if ((pData == nullptr && nLength > 0) || sAddress == nullptr || sAddress[0] == 0)
        return 1;
    m->datagrams.push_back({std::string(pData != nullptr ? pData : "", nLength), sAddress, nPort});
    return 0;
}

uint32_t Engine::GetHostAddress(char* sBuffer, uint32_t nSize, uint16_t* pPort,
                                uint32_t /*dwFlags*/)
{
    if (sBuffer != nullptr && nSize > 0) {
        const size_t n = std::min<size_t>(m->hostAddress.size(), nSize - 1);
        std::memcpy(sBuffer, m->hostAddress.data(), n);
        sBuffer[n] = 0;
    }
    if (pPort != nullptr)
        *pPort = m->hostPort;
    return 0;
}

const std::vector<Engine::Datagram>& Engine::Datagrams() const
{
    return m->datagrams;
}

void Engine::SetHostAddress(const std::string& sAddress, uint16_t nPort)
{
    m->hostAddress = sAddress;
    m->hostPort = nPort;
}

uint32_t Engine::GetPortalState(const char* sPortal)
{
    if (sPortal == nullptr)
        return 0;
    auto it = m->portals.find(ToLower(sPortal));
    return it == m->portals.end() ? 0 : it->second;
}

void Engine::SetPortalState(const char* sPortal, uint32_t dwFlags)
{
    if (sPortal != nullptr && sPortal[0] != 0)
        m->portals[ToLower(sPortal)] = dwFlags;
}

}  // namespace engine
