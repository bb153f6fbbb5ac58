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

// ENet's own limit as a back-stop just past the bound (Tend gives it up
// first); its count starts now.
void HoldToTheBound(ENetPeer& peer)
{
    const uint32_t nBoundMs = static_cast<uint32_t>(kLetGoSeconds * 1000.0) + 1000;
    enet_peer_timeout(&peer, 0, nBoundMs, nBoundMs);
    peer.earliestTimeout = 0;
}

}  // namespace

void LetGo::Send(ENetHost& host, ENetPeer& peer, uint32_t nWord, Clock::time_point now)
{
    const size_t nSlot = static_cast<size_t>(&peer - host.peers);
    if (nSlot >= m_Going.size())
        return;
    // A word kept until what was sent before it is acknowledged keeps its
    // bound from the let-go.
    const Going& kept = m_Going[nSlot];
    const Clock::time_point since =
        kept.m_bOn && kept.m_bLater && kept.m_nConnectId == peer.connectID ? kept.m_Since : now;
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
            m_Going[nSlot] = Going();
            return;
        }
        peer.state = ENET_PEER_STATE_DISCONNECTING;
    } else {
        return;
    }
    if (peer.state != ENET_PEER_STATE_DISCONNECTING)
        return;
    HoldToTheBound(peer);
    m_Going[nSlot] =
        Going{true, peer.address.host, peer.address.port, nWord, peer.connectID, since, false};
    // Sent now: a slot taken from a word on its way was told at least once.
    enet_host_flush(&host);
}

void LetGo::Later(ENetHost& host, ENetPeer& peer, uint32_t nWord, Clock::time_point now)
{
    const size_t nSlot = static_cast<size_t>(&peer - host.peers);
    if (nSlot >= m_Going.size() || peer.state != ENET_PEER_STATE_CONNECTED)
        return;
    HoldToTheBound(peer);
    m_Going[nSlot] =
        Going{true, peer.address.host, peer.address.port, nWord, peer.connectID, now, true};
}

bool LetGo::Current(const ENetPeer& peer, const Going& g) const
{
    if (peer.connectID != g.m_nConnectId)
        return false;
    // A peer that ended waits for its event (a zombie) until it is dispatched.
    return peer.state == ENET_PEER_STATE_DISCONNECTING || peer.state == ENET_PEER_STATE_ZOMBIE ||
           (g.m_bLater && peer.state == ENET_PEER_STATE_CONNECTED);
}

void LetGo::Tend(ENetHost& host, Clock::time_point now, std::vector<WordHeard>* pHeard)
{
    const uint32_t nCapMs = static_cast<uint32_t>(kLetGoSeconds * 1000.0 / 2);
    for (size_t i = 0; i < host.peerCount && i < m_Going.size(); ++i) {
        ENetPeer& peer = host.peers[i];
        Going& g = m_Going[i];
        if (peer.state == ENET_PEER_STATE_DISCONNECTING || (g.m_bOn && g.m_bLater))
            HoldResendWaits(&peer, nCapMs);
        if (!g.m_bOn)
            continue;
        if (!Current(peer, g)) {
            // Gone without its event (the host's end): nothing to tell.
            g = Going();
            continue;
        }
        if (now - g.m_Since < LetGoSpan())
            continue;
        WordHeard heard;
        GiveUp(host, i, now, &heard);
        pHeard->push_back(heard);
    }
}

bool LetGo::Ended(size_t nSlot, Clock::time_point now, WordHeard* pHeard)
{
    if (nSlot >= m_Going.size() || !m_Going[nSlot].m_bOn)
        return false;
    *pHeard = End(nSlot, now, true);
    return true;
}

bool LetGo::GiveUp(ENetHost& host, size_t nSlot, Clock::time_point now, WordHeard* pHeard)
{
    if (!Holds(nSlot) || nSlot >= host.peerCount)
        return false;
    ENetPeer& peer = host.peers[nSlot];
    // A word still waiting for what was sent before it goes once, alone.
    if (m_Going[nSlot].m_bLater && peer.state == ENET_PEER_STATE_CONNECTED)
        enet_peer_disconnect_now(&peer, m_Going[nSlot].m_nWord);
    else
        enet_peer_reset(&peer);
    *pHeard = End(nSlot, now, false);
    return true;
}

bool LetGo::GiveUpOldest(ENetHost& host, uint32_t nHost, Clock::time_point now,
                         WordHeard* pHeard)
{
    size_t nOldest = m_Going.size();
    for (size_t i = 0; i < m_Going.size() && i < host.peerCount; ++i) {
        const Going& g = m_Going[i];
        if (!g.m_bOn || g.m_nHost != nHost)
            continue;
        if (nOldest == m_Going.size() || g.m_Since < m_Going[nOldest].m_Since)
            nOldest = i;
    }
    return nOldest < m_Going.size() && GiveUp(host, nOldest, now, pHeard);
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
    return WordHeard{nSlot, g.m_nHost, g.m_nPort, g.m_nWord, now, bAcknowledged};
}

}  // namespace engine
