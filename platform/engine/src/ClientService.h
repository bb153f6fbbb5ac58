#pragma once
// The clients as a service of their own: the engine's side of each
// connection (record binding, number, state, latency, view point, the link of
// engine/Transport.h) in the order they joined, and the restored-client
// entries of a saved game (handle = index + 1). What joining, entering and
// leaving tell the shell stays with the engine (Clients.cpp).
#include "engine/Engine.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

// A connected client.
struct ClientEntry {
    ClientHandle m_hClient = 0;
    uint32_t m_nNumber = 0;
    void* m_pRecord = nullptr;
    uint32_t m_nState = 0;
    bool m_bLocal = true;
    bool m_bInWorld = false;
    BaseClass* m_pPlayer = nullptr;
    float m_fLatency = 0.0f;
    std::string m_sAddress;  // the network address it joined from ("" for none)
    Vector m_vViewPoint;
    std::shared_ptr<ClientLink> m_pLink;
    bool m_bEnterWhenRunning = false;   // ConnectClient: enters when a level runs
    uint32_t m_nEnteredWorld = 0;       // serial of the world it entered last
    std::vector<uint8_t> m_EnterData;   // given when it connected, handed over at every entry
    std::vector<ObjHandle> m_Gathered;  // the player's last ENGMSG_GATHEROBJECTS answer
};

// A client entry of a restored saved game.
struct RestoredClient {
    uint32_t m_nFlags = 0;
    ObjHandle m_hObject = 0;
};

class ClientService {
public:
    // A new client with the next handle and number and a fresh link.
    ClientEntry& Add(bool bLocal)
    {
        ClientEntry c;
        c.m_hClient = m_nNextClient++;
        c.m_nNumber = m_nNextNumber++;
        c.m_bLocal = bLocal;
        c.m_pLink = std::make_shared<ClientLink>();
        m_Clients.push_back(c);
        return m_Clients.back();
    }
    ClientEntry* Find(ClientHandle h)  // null when unknown (or 0)
    {
        for (ClientEntry& c : m_Clients) {
            if (c.m_hClient == h && h != 0)
                return &c;
        }
        return nullptr;
    }
    // The client that joined after hPrev (0 = the first) -> 0 after the last.
    ClientHandle Next(ClientHandle hPrev) const
    {
        if (hPrev == 0)
            return m_Clients.empty() ? 0 : m_Clients.front().m_hClient;
        // Handles grow in joining order, so the next one is the first larger one.
        for (const ClientEntry& c : m_Clients) {
            if (c.m_hClient > hPrev)
                return c.m_hClient;
        }
        return 0;
    }
    // Closes the client's link and forgets it.
    void Remove(ClientHandle h);
    // The handles, in joining order (a copy: handlers may add or remove clients).
    std::vector<ClientHandle> Handles() const
    {
        std::vector<ClientHandle> out;
        for (const ClientEntry& c : m_Clients)
            out.push_back(c.m_hClient);
        return out;
    }
    std::vector<ClientEntry>::iterator begin() { return m_Clients.begin(); }
    std::vector<ClientEntry>::iterator end() { return m_Clients.end(); }
    std::vector<ClientEntry>::const_iterator begin() const { return m_Clients.begin(); }
    std::vector<ClientEntry>::const_iterator end() const { return m_Clients.end(); }

    // ---- restored client entries ----
    void SetRestored(std::vector<RestoredClient> entries) { m_Restored = std::move(entries); }
    uint32_t NextRestored(uint32_t hPrev) const
    {
        return hPrev < m_Restored.size() ? hPrev + 1 : 0;
    }
    const RestoredClient* Restored(uint32_t hEntry) const
    {
        return hEntry >= 1 && hEntry <= m_Restored.size() ? &m_Restored[hEntry - 1] : nullptr;
    }

private:
    std::vector<ClientEntry> m_Clients;
    ClientHandle m_nNextClient = 1;
    uint32_t m_nNextNumber = 1;
    std::vector<RestoredClient> m_Restored;
};

}  // namespace engine
