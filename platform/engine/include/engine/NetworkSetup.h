#pragma once
// The network library (ENet) of the engine's host and the client end.
#include <cstdint>
#include <string>
#include <vector>

struct _ENetPeer;

namespace engine {

// The most players a network host takes: ENet's host holds at most 4,095
// connections (its protocol's largest peer id), and the host keeps 32
// joining places beyond the players and one place through which a connect
// that finds none is refused (NetHost.h).
constexpr uint32_t kMostNetPlayers = 4062;

// Sets it up once per process -> false when it cannot be.
bool InitialiseNetwork();
// Why an address ENet cannot resolve is not served: "the address '<a>'
// is an IPv6 address: only IPv4 is served", or that it cannot be resolved
// to an IPv4 address.
std::string UnresolvedAddressText(const std::string& sAddress);

// A link's limits, the same at both ends (the host's clients, the client's
// server). ENet sends a guaranteed packet again while it is not
// acknowledged, doubling its wait each time, and by its own limits ends the
// link when one packet's sixth send goes unanswered (or 30 s after its first
// wait ran out): on a link losing 15 % each way (a send or its
// acknowledgement lost 28 times in 100) that is one packet in about 2,200,
// so a player sent a few a second is lost within minutes, and the doubled
// waits hold its channel for tens of seconds. Here a resend waits at most
// kResendWaitMostMs (or the link's own first wait, its round trip and four
// variations, when longer; never more than half the silence), and a link
// ends when it has waited kLinkSilenceMs for what it sent without hearing
// an acknowledgement of any of it: 15 sends or more in a row all lost. The
// cost: a dead link is held 30 s after its last acknowledgement (by ENet's
// own limits about 6 s on a fast link).
constexpr uint32_t kResendWaitMostMs = 2000;
constexpr uint32_t kLinkSilenceMs = 30000;

// Holds the waits of the peer's guaranteed commands sent and not yet
// acknowledged to kResendWaitMostMs (or the link's own first wait, when
// longer), never above nCapMs; ENet looks at them again when the earliest
// is due.
void HoldResendWaits(_ENetPeer* pPeer, uint32_t nCapMs);

// The most times one of the peer's packets (not ENet's own commands)
// waiting for its acknowledgement was sent (0: none sent yet, or none waits).
uint32_t MostPacketSends(const _ENetPeer* pPeer);

// One end's watch over a connected link: Start sets the limits above
// (nSilenceMs: the silence that ends it; 0: kLinkSilenceMs), Tend, before
// each service of its host, holds the resend waits and counts the link's
// silence; at the link's disconnect event TimedOut says whether it ended
// for its silence rather than by a disconnect of either side.
//
// The silence counts from the last acknowledgement of something the link
// still waited for (a guaranteed packet or a ping sent and not yet
// acknowledged), or from when it began waiting after waiting for nothing.
// ENet clears its own count at any acknowledgement that names a time it
// could have sent at, so datagrams recorded from the far side and sent again
// (from its address and port, as a replay does) kept a dead link for as long
// as they came: the watch counts only acknowledgements that took something
// out of what the link waits for, and ends the link itself through ENet's
// time-out when the silence is reached. A link that waits for nothing is
// pinged once nothing was acknowledged for ENet's ping interval (an old
// datagram that ENet takes for news does not hold its pings back), and the
// ping's answer must be fresh too.
class LinkWatch {
public:
    void Start(_ENetPeer* pPeer, uint32_t nSilenceMs = 0);
    void Tend(_ENetPeer* pPeer);
    bool TimedOut() const;
    uint32_t SilenceMs() const { return m_nSilenceMs; }

private:
    uint32_t m_nSilenceMs = kLinkSilenceMs;
    // What the link waited for at the last Tend (channel << 16 | reliable
    // sequence number, sorted), and since when it waits without hearing
    // (ENet's time).
    std::vector<uint32_t> m_Waiting;
    std::vector<uint32_t> m_Scratch;
    uint32_t m_nQuietSince = 0;
    bool m_bEnded = false;  // the last Tend ended the link for its silence
};
// What a link's end by its silence is called: "nothing it was sent was
// acknowledged for <n> s".
std::string LinkSilenceText(uint32_t nSilenceMs);

}  // namespace engine
