#pragma once
// The network calls whose effect lies outside the stand-in, as a service of
// their own: the datagrams the module sent (kept for the host side), the
// host address and the portal states by name (without regard to case).
#include "engine/Engine.h"

#include <map>
#include <string>
#include <vector>

namespace engine {

class NetworkService {
public:
    // Keeps the datagram -> 0; 1 without data (when a length is given) or an address.
    uint32_t Send(const char* pData, uint32_t nLength, const char* sAddress, uint16_t nPort);
    const std::vector<Engine::Datagram>& Datagrams() const { return m_Datagrams; }
    const std::string& HostAddress() const { return m_sHostAddress; }
    uint16_t HostPort() const { return m_nHostPort; }
    void SetHostAddress(const std::string& sAddress, uint16_t nPort)
    {
        m_sHostAddress = sAddress;
        m_nHostPort = nPort;
    }
    uint32_t PortalState(const char* sPortal) const;  // 0 for unknown portals
    void SetPortalState(const char* sPortal, uint32_t dwFlags);
    // Every portal with its flags (lower-case names), and forgetting them all
    // (a level starts with its own portals only).
    const std::map<std::string, uint32_t>& Portals() const { return m_Portals; }
    void ClearPortals() { m_Portals.clear(); }

private:
    std::vector<Engine::Datagram> m_Datagrams;
    std::string m_sHostAddress = "127.0.0.1";
    uint16_t m_nHostPort = 27888;
    std::map<std::string, uint32_t> m_Portals;  // lower-case names
};

}  // namespace engine
