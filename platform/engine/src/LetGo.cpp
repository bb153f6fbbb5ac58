// Letting a connection go so that it hears why (LetGo.h).
#include "LetGo.h"

#include "engine/NetworkSetup.h"

#include <algorithm>

namespace engine {

namespace {

std::chrono::steady_clock::duration LetGoSpan()
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(kLetGoSeconds));
}

// Whether the peer's connect is past its request and not completed (the
// host's answer sent, its acknowledgement awaited, or the connect event not
// yet dispatched).
bool ConnectNotCompleted(const ENetPeer& peer)
{
    return peer.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT ||
           peer.state == ENET_PEER_STATE_CONNECTION_PENDING ||
           peer.state == ENET_PEER_STATE_CONNECTION_SUCCEEDED;
}

}  // namespace

void LetGo::Send(ENetHost& host, ENetPeer& peer, uint32_t nWord, Clock::time_point now)
{
    const size_t nSlot = static_cast<size_t>(&peer - host.peers);
    if (nSlot >= m_Going.size())
        return;
    if (peer.state == ENET_PEER_STATE_CONNECTED || peer.state == ENET_PEER_STATE_DISCONNECT_LATER) {
        // ENet's own disconnect: guaranteed, what it still held dropped.
        enet_peer_disconnect(&peer, nWord);
    } else if (ConnectNotCompleted(peer)) {
        // ENet would send this one once and forget the peer: the same command
        // is made guaranteed here. The connect was never counted as
        // completed, so nothing of ENet's count of connections changes.
        enet_peer_reset_queues(&peer);
        ENetProtocol command{};
        command.header.command =
            static_cast<uint8_t>(static_cast<uint32_t>(ENET_PROTOCOL_COMMAND_DISCONNECT) |
                                 static_cast<uint32_t>(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE));
        command.header.channelID = 0xFF;
        command.disconnect.data = ENET_HOST_TO_NET_32(nWord);
        if (enet_peer_queue_outgoing_command(&peer, &command, nullptr, 0, 0) == nullptr) {
            enet_peer_disconnect_now(&peer, nWord);
            return;
        }
        peer.state = ENET_PEER_STATE_DISCONNECTING;
    } else {
        return;
    }
    if (peer.state != ENET_PEER_STATE_DISCONNECTING)
        return;
    // ENet's own limit as a back-stop just past the bound (Tend gives it up
    // first); its count starts with this word.
    const uint32_t nBoundMs = static_cast<uint32_t>(kLetGoSeconds * 1000.0) + 1000;
    enet_peer_timeout(&peer, 0, nBoundMs, nBoundMs);
    peer.earliestTimeout = 0;
    m_Going[nSlot] = Going{true, peer.address.host, peer.address.port, nWord, peer.connectID, now};
    // Sent now: a place taken from a word on its way was told at least once.
    enet_host_flush(&host);
}

void LetGo::Tend(ENetHost& host, Clock::time_point now, std::vector<WordHeard>* pHeard)
{
    const uint32_t nCapMs = static_cast<uint32_t>(kLetGoSeconds * 1000.0 / 2);
    for (size_t i = 0; i < host.peerCount && i < m_Going.size(); ++i) {
        ENetPeer& peer = host.peers[i];
        if (peer.state == ENET_PEER_STATE_DISCONNECTING)
            HoldResendWaits(&peer, nCapMs);
        Going& g = m_Going[i];
        if (!g.m_bOn)
            continue;
        if (peer.state != ENET_PEER_STATE_DISCONNECTING || peer.connectID != g.m_nConnectId) {
            // Gone without its event (the host's end): nothing to tell.
            g = Going();
            continue;
        }
        if (now - g.m_Since < LetGoSpan())
            continue;
        enet_peer_reset(&peer);
        pHeard->push_back(End(i, now, false));
    }
}

bool LetGo::Ended(size_t nSlot, Clock::time_point now, WordHeard* pHeard)
{
    if (nSlot >= m_Going.size() || !m_Going[nSlot].m_bOn)
        return false;
    *pHeard = End(nSlot, now, true);
    return true;
}

bool LetGo::GiveUpOldest(ENetHost& host, const uint32_t* pHost, Clock::time_point now,
                         WordHeard* pHeard)
{
    size_t nOldest = m_Going.size();
    for (size_t i = 0; i < m_Going.size() && i < host.peerCount; ++i) {
        const Going& g = m_Going[i];
        if (!g.m_bOn || (pHost != nullptr && g.m_nHost != *pHost))
            continue;
        if (nOldest == m_Going.size() || g.m_Since < m_Going[nOldest].m_Since)
            nOldest = i;
    }
    if (nOldest == m_Going.size())
        return false;
    enet_peer_reset(&host.peers[nOldest]);
    *pHeard = End(nOldest, now, false);
    return true;
}

bool LetGo::OnItsWay(uint32_t nHost, int nReason) const
{
    return std::any_of(m_Going.begin(), m_Going.end(), [&](const Going& g) {
        return g.m_bOn && g.m_nHost == nHost &&
               (nReason < 0 || static_cast<int>(g.m_nWord & 0xFF) == nReason);
    });
}

WordHeard LetGo::End(size_t nSlot, Clock::time_point now, bool bAcknowledged)
{
    const Going g = m_Going[nSlot];
    m_Going[nSlot] = Going();
    return WordHeard{g.m_nHost, g.m_nPort, g.m_nWord, now, bAcknowledged};
}

}  // namespace engine
