// A link's limits and the watch over them (engine/NetworkSetup.h).
#include "engine/NetworkSetup.h"

#include <enet/enet.h>
#include <enet/time.h>

#include <algorithm>

namespace engine {

namespace {

// What the peer waits for: each guaranteed command (a packet, a ping, the
// disconnect) sent and not yet acknowledged, or queued to be sent, as its
// channel and reliable sequence number, sorted. A command leaves these lists
// only when it is acknowledged (or the peer is reset).
void CollectWaiting(const ENetPeer* pPeer, std::vector<uint32_t>* pOut)
{
    pOut->clear();
    auto add = [&](const ENetList& list) {
        for (ENetListIterator it = enet_list_begin(&list); it != enet_list_end(&list);
             it = enet_list_next(it)) {
            const auto* pCommand = reinterpret_cast<const ENetOutgoingCommand*>(it);
            if (pCommand->command.header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE)
                pOut->push_back(uint32_t{pCommand->command.header.channelID} << 16 |
                                pCommand->reliableSequenceNumber);
        }
    };
    add(pPeer->sentReliableCommands);
    add(pPeer->outgoingCommands);
    std::sort(pOut->begin(), pOut->end());
}

}  // namespace

void HoldResendWaits(ENetPeer* pPeer, uint32_t nCapMs)
{
    // ENet's first wait for a packet: its round trip and four variations.
    const uint32_t nFirstWait = pPeer->roundTripTime + 4 * pPeer->roundTripTimeVariance;
    const uint32_t nMostMs = std::min(std::max(kResendWaitMostMs, nFirstWait), nCapMs);
    // A command sent again comes back to this list with its wait doubled:
    // held here; ENet looks at the list again when its earliest is due.
    bool bAny = false;
    uint32_t nDue = 0;
    for (ENetListIterator it = enet_list_begin(&pPeer->sentReliableCommands);
         it != enet_list_end(&pPeer->sentReliableCommands); it = enet_list_next(it)) {
        auto* pCommand = reinterpret_cast<ENetOutgoingCommand*>(it);
        pCommand->roundTripTimeout = std::min(pCommand->roundTripTimeout, nMostMs);
        const uint32_t nAt = pCommand->sentTime + pCommand->roundTripTimeout;
        if (!bAny || ENET_TIME_LESS(nAt, nDue))
            nDue = nAt;
        bAny = true;
    }
    if (bAny)
        pPeer->nextTimeout = nDue;
}

uint32_t MostPacketSends(const ENetPeer* pPeer)
{
    uint32_t nMost = 0;
    auto look = [&](const ENetList& list) {
        for (ENetListIterator it = enet_list_begin(&list); it != enet_list_end(&list);
             it = enet_list_next(it)) {
            const auto* pCommand = reinterpret_cast<const ENetOutgoingCommand*>(it);
            if (pCommand->packet != nullptr)
                nMost = std::max<uint32_t>(nMost, pCommand->sendAttempts);
        }
    };
    look(pPeer->sentReliableCommands);
    look(pPeer->outgoingCommands);
    return nMost;
}

void LinkWatch::Start(ENetPeer* pPeer, uint32_t nSilenceMs)
{
    m_nSilenceMs = nSilenceMs > 0 ? nSilenceMs : kLinkSilenceMs;
    m_bEnded = false;
    m_Waiting.clear();
    m_nQuietSince = enet_time_get();
    // ENet's own time-out as long as the silence; its count is cleared at
    // every Tend, so it ends the link only when Tend has it do so. The limit
    // on one packet's resends is left to ENet's own figure: with the minimum
    // as long as the maximum, only the silence ends the link.
    enet_peer_timeout(pPeer, 0, m_nSilenceMs, m_nSilenceMs);
}

void LinkWatch::Tend(ENetPeer* pPeer)
{
    m_bEnded = false;
    if (pPeer->state != ENET_PEER_STATE_CONNECTED)
        return;
    const uint32_t nNow = enet_time_get();
    HoldResendWaits(pPeer, std::max(m_nSilenceMs / 2, 1u));

    // Something waited for is acknowledged (gone from the lists), or the
    // link begins waiting: its silence counts from now.
    CollectWaiting(pPeer, &m_Scratch);
    if (!std::includes(m_Scratch.begin(), m_Scratch.end(), m_Waiting.begin(), m_Waiting.end()) ||
        (m_Waiting.empty() && !m_Scratch.empty()))
        m_nQuietSince = nNow;
    // Waiting for nothing and nothing heard for the ping interval: a ping,
    // whatever ENet took for news meanwhile (it pings only a link it has
    // heard nothing from, an old datagram counted).
    if (m_Scratch.empty() &&
        ENET_TIME_DIFFERENCE(nNow, m_nQuietSince) >= std::max(pPeer->pingInterval, 1u)) {
        enet_peer_ping(pPeer);
        CollectWaiting(pPeer, &m_Scratch);
        m_nQuietSince = nNow;
    }
    m_Waiting.swap(m_Scratch);

    // ENet's own count, cleared by any acknowledgement (a replayed one too)
    // and set from a resend's time, is left out: cleared here, it cannot
    // reach the silence between two Tends. When the watch's count reaches
    // the silence, ENet ends the link at its next service as a time-out
    // (its disconnect event): its count set the silence back and its first
    // sent command due.
    pPeer->earliestTimeout = 0;
    if (m_Waiting.empty() || ENET_TIME_DIFFERENCE(nNow, m_nQuietSince) < m_nSilenceMs)
        return;
    if (enet_list_empty(&pPeer->sentReliableCommands))
        return;  // all of it queued again: sent at this service, ended at the next
    auto* pFirst =
        reinterpret_cast<ENetOutgoingCommand*>(enet_list_begin(&pPeer->sentReliableCommands));
    pFirst->roundTripTimeout = 0;
    pPeer->nextTimeout = nNow;
    // (0 is ENet's "none": one millisecond earlier then.)
    const uint32_t nFrom = nNow - m_nSilenceMs;
    pPeer->earliestTimeout = nFrom != 0 ? nFrom : nFrom - 1;
    pPeer->timeoutMinimum = m_nSilenceMs;
    pPeer->timeoutMaximum = m_nSilenceMs;
    m_bEnded = true;
}

bool LinkWatch::TimedOut() const
{
    return m_bEnded;
}

std::string LinkSilenceText(uint32_t nSilenceMs)
{
    const uint32_t nTenths = (nSilenceMs + 50) / 100;
    std::string sSeconds = std::to_string(nTenths / 10);
    if (nTenths % 10 != 0)
        sSeconds += "." + std::to_string(nTenths % 10);
    return "nothing it was sent was acknowledged for " + sSeconds + " s";
}

}  // namespace engine
