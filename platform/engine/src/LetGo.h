#pragma once
// Letting a connection go so that it hears why. Every word that ends a
// connection takes this one path: the refusals at the connect and at the
// enter data, no enter data in time, a place given to a new connection, a
// connect given up, and the joiners the engine lets go (a join failed, no
// progress, the server full at the join's end). The host's word (the data
// word of ENet's disconnect: engine/Transport.h's Refusal) leaves as a
// guaranteed command: a lost datagram is sent again, at most
// kResendWaitMostMs apart (or the link's own first wait), until the peer
// acknowledges it. A connection whose connect has not completed is told the
// same way (it may already count itself connected, or still wait for the
// host's answer; it hears the word either way).
//
// A joiner the engine lets go hears its word once what it was sent before
// is acknowledged (Later, then Send): the word is on its way from the
// let-go, and leaves at the latest at half its bound (kLetGoSeconds / 2),
// so it is sent at least three times.
//
// While its word is on its way the connection keeps its slot of ENet's
// host, for at most kLetGoSeconds from the let-go (a peer that never
// acknowledges frees it then), but no place: the places taken, the table's
// and its address's, count without it. Which slot gives way to a connect
// that finds none is the host's rule (NetHost: by address); a word whose
// slot is given up so was sent at least once.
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
    size_t m_nSlot = 0;    // the host's slot (its peer) the word held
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
    // Tells the slot's peer its word and keeps its slot while the word is
    // on its way; a peer already disconnecting or gone is left as it is. A
    // word kept by Later for the same connection leaves now and keeps its
    // bound.
    void Send(ENetHost& host, ENetPeer& peer, uint32_t nWord, Clock::time_point now);
    // The connected peer's word is on its way from now, to leave (Send) once
    // what the peer was sent before it is acknowledged: its place is free
    // now, its bound counts from now.
    void Later(ENetHost& host, ENetPeer& peer, uint32_t nWord, Clock::time_point now);
    // Whether the slot's word waits for what was sent before it (Later, not
    // sent yet), and since when its word is on its way.
    bool Waiting(size_t nSlot) const { return Holds(nSlot) && m_Going[nSlot].m_bLater; }
    Clock::time_point Since(size_t nSlot) const { return m_Going[nSlot].m_Since; }
    // Before each service: holds the resend waits of every peer with a word
    // on its way, and gives up the words past kLetGoSeconds (their slots
    // freed; a word never sent goes once first), each appended to *pHeard.
    void Tend(ENetHost& host, Clock::time_point now, std::vector<WordHeard>* pHeard);
    // ENet's disconnect event of the slot -> true with *pHeard when a word
    // was on its way there (acknowledged, or ENet's own time-out).
    bool Ended(size_t nSlot, Clock::time_point now, WordHeard* pHeard);
    // Frees the slot of its word (a word never sent goes once first) ->
    // true with *pHeard (given up), false when it holds none.
    bool GiveUp(ENetHost& host, size_t nSlot, Clock::time_point now, WordHeard* pHeard);
    // Frees the slot of the address's word on its way longest -> true with
    // *pHeard (given up), false when the address has none.
    bool GiveUpOldest(ENetHost& host, uint32_t nHost, Clock::time_point now, WordHeard* pHeard);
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
        bool m_bLater = false;  // waits for what was sent before it (not sent yet)
    };
    // Whether the slot's peer is still the connection its word was for.
    bool Current(const ENetPeer& peer, const Going& g) const;
    WordHeard End(size_t nSlot, Clock::time_point now, bool bAcknowledged);
    std::vector<Going> m_Going;
};

}  // namespace engine
