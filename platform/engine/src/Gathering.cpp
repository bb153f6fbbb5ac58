// Gathering: once a frame, after the due updates, each client in the world
// whose player object exists is asked for the objects related to it
// (ENGMSG_GATHEROBJECTS to the player, with room for kGatherCapacity
// handles). The engine would send those objects to that client whatever
// their distance; the stand-in keeps the last answer per client for tests
// and the server program (Engine::GatheredObjects). Handles the player
// reports beyond the room it was given are not read.
#include "EngineCore.h"

#include <algorithm>

namespace engine {

void Engine::State::GatherClientObjects()
{
    for (ClientHandle hClient : clients.Handles()) {
        ClientEntry* c = clients.Find(hClient);
        if (c == nullptr || !c->m_bInWorld || c->m_pPlayer == nullptr)
            continue;
        ObjectEntry* player = FindLive(store.HandleOf(c->m_pPlayer));
        if (player == nullptr)
            continue;
        std::vector<ObjHandle> room(kGatherCapacity, 0);
        CGatherObjects gather{room.data(), 0, kGatherCapacity};
        life.SendEngineMsg(*player, ENGMSG_GATHEROBJECTS, &gather, 0.0f);
        // The handler may have removed the client.
        if ((c = clients.Find(hClient)) == nullptr)
            continue;
        const int32_t nCount = std::clamp(gather.m_nObjects, 0, kGatherCapacity);
        c->m_Gathered.assign(room.begin(), room.begin() + nCount);
    }
}

std::vector<ObjHandle> Engine::GatheredObjects(ClientHandle hClient) const
{
    const ClientEntry* c = m->clients.Find(hClient);
    return c != nullptr ? c->m_Gathered : std::vector<ObjHandle>{};
}

}  // namespace engine
