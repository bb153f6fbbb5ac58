#pragma once
// Letting a connection go so that it hears why. The host's word (the data
// word of ENet's disconnect: engine/Transport.h's Refusal) leaves as a
// guaranteed command: a lost datagram is sent again, at most
// kResendWaitMostMs apart (or the link's own first wait), until the peer
// acknowledges it. A connection whose connect has not completed is told the
// same way (it may already count itself connected, or still wait for the
// host's answer; it hears the word either way).
//
// While its word is on its way the connection keeps its slot of ENet's
// host, for at most kLetGoSeconds (a peer that never acknowledges frees it
// then), but no place: the places taken, the table's and its address's,
// count without it. ENet makes a connection only in a free slot and for an
// address holding fewer slots than its limit; a connect request that finds
// neither takes the slot of a word on its way (its address's own first,
// else the one on its way longest), so words on their way never keep a
// connection out, and one address holds at most ENet's limit of slots. A
// word whose slot is taken so was sent at least once.
//
// Each word ends in one event (WordHeard): acknowledged, or given up (its
// bound passed, or its place taken). Either way the peer could have heard
// it by then, so what counts from the word (the address's place in the line
// for the players' places) counts from that event.
#include <enet/enet.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

// How long a connection let go keeps its place while its word is sent again:
// five sends at the longest wait apart, so the word reaches a peer behind a
// link losing 15 % all but about once in 13,000. A peer whose
// acknowledgements are lost holds its place that long.
constexpr double kLetGoSeconds = 10.0;

// A word that could have reached its peer by m_At (the host's clock).
struct WordHeard {
    uint32_t m_nHost = 0;  // the peer's address (ENet's host word)
    uint16_t m_nPort = 0;
    uint32_t m_nWord = 0;
    std::chrono::steady_clock::time_point m_At{};
    // Ended by its disconnect event (acknowledged); else given up here (its
    // bound passed, or its place was taken).
    bool m_bAcknowledged = false;
};

class LetGo {
public:
    using Clock = std::chrono::steady_clock;

    // One record per slot of the host (its peers).
    void Reset(size_t nSlots) { m_Going.assign(nSlots, Going()); }
    // Tells the slot's peer its word and keeps its place while the word is
    // on its way; a peer already disconnecting or gone is left as it is.
    void Send(ENetHost& host, ENetPeer& peer, uint32_t nWord, Clock::time_point now);
    // Before each service: holds the resend waits of every disconnecting
    // peer, and gives up the words past kLetGoSeconds (their places freed),
    // each appended to *pHeard.
    void Tend(ENetHost& host, Clock::time_point now, std::vector<WordHeard>* pHeard);
    // ENet's disconnect event of the slot -> true with *pHeard when a word
    // was on its way there (acknowledged, or ENet's own time-out).
    bool Ended(size_t nSlot, Clock::time_point now, WordHeard* pHeard);
    // Frees the place of the word on its way longest, of the address only
    // when pHost is given -> true with *pHeard (given up), false when none.
    bool GiveUpOldest(ENetHost& host, const uint32_t* pHost, Clock::time_point now,
                      WordHeard* pHeard);
    // Whether a word to the address is on its way (of the reason, the
    // word's low byte, when nReason is given).
    bool OnItsWay(uint32_t nHost, int nReason = -1) const;
    // Whether the slot holds a word on its way.
    bool Holds(size_t nSlot) const { return nSlot < m_Going.size() && m_Going[nSlot].m_bOn; }

private:
    struct Going {
        bool m_bOn = false;
        uint32_t m_nHost = 0;
        uint16_t m_nPort = 0;
        uint32_t m_nWord = 0;
        uint32_t m_nConnectId = 0;
        Clock::time_point m_Since{};
    };
    WordHeard End(size_t nSlot, Clock::time_point now, bool bAcknowledged);
    std::vector<Going> m_Going;
};

}  // namespace engine
