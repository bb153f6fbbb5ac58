// A link's limits and the watch over them (engine/NetworkSetup.h).
#include "engine/NetworkSetup.h"

#include <enet/enet.h>
#include <enet/time.h>

#include <algorithm>

namespace engine {

void LinkWatch::Start(ENetPeer* pPeer, uint32_t nSilenceMs)
{
    m_nSilenceMs = nSilenceMs > 0 ? nSilenceMs : kLinkSilenceMs;
    m_bUnanswered = false;
    // The limit on one packet's resends is left to ENet's own figure: with
    // the minimum as long as the maximum, only the silence ends the link.
    enet_peer_timeout(pPeer, 0, m_nSilenceMs, m_nSilenceMs);
}

void LinkWatch::Tend(ENetPeer* pPeer)
{
    if (pPeer->state != ENET_PEER_STATE_CONNECTED)
        return;
    // ENet's first wait for a packet: its round trip and four variations.
    const uint32_t nFirstWait = pPeer->roundTripTime + 4 * pPeer->roundTripTimeVariance;
    const uint32_t nMostMs =
        std::min(std::max(kResendWaitMostMs, nFirstWait), std::max(m_nSilenceMs / 2, 1u));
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
    // ENet's earliest time-out: set when a sent command's wait ran out, the
    // oldest such send, cleared by any acknowledgement.
    m_bUnanswered = pPeer->earliestTimeout != 0;
    m_nUnansweredSince = pPeer->earliestTimeout;
}

bool LinkWatch::TimedOut() const
{
    // ENet ends a link for its silence when its earliest time-out is the
    // silence old; each wait is at most half of it, so that time-out was
    // set (and seen here) half the silence before, and a disconnect heard
    // over a link that still answers finds none that old.
    return m_bUnanswered &&
           ENET_TIME_DIFFERENCE(enet_time_get(), m_nUnansweredSince) >= m_nSilenceMs / 2;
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
