#pragma once
// The talent-exchange slot and its line, beside the join handshake
// (Shell/Connection.h), whose connections take the slot in turns.
//
// One client at a time exchanges talent definitions (s_pTalentExchangeClient);
// the others wait in QUEUED. The places are shared, not judged: while
// others wait in the line, the holder keeps the slot for one turn
// (SlotTurnSeconds: kSlotTurnSeconds beyond one round trip of its link,
// the round trip counted at most kSlotTurnRoundTripBound), whatever it
// answers or shows of its link. When the turn ends with another joiner
// waiting, the holder is paused: it gives the slot up with nothing counted
// against it and queues at the back of the line in QUEUED, its exchange
// kept where it stopped (the state it was in, the definitions and uploads
// still to come). What the client sends meanwhile is kept
// (kMaxPausedRequests) and taken at its next turn, in the order it came.
// The client only sees a longer wait between two steps. A paused holder
// that still owes its step's answer waits for itself: its step time-out
// and deadline run on, it is marked as making progress only when the
// answer comes, and it gets no turn until then. Once its answer came, and
// for a joiner that never held the slot, waiting in line is the server's
// wait: no step time-out runs (it goes on at the next turn with the time
// it had left) and it is marked as making progress every frame. A holder
// with nobody in the line who could use a turn keeps the slot to the end
// of its exchange.
//
// A free slot goes to the joiner whose address has waited longest: an
// address takes its place in the line when one of its joiners first
// queues and keeps it, across that joiner's failures and new connections,
// until the address is granted the slot; then an address with more
// joiners waiting queues again at the end, so one sender's many joiners
// cannot fill the line ahead of other senders. A place lasts only while a
// joiner of the address is connected, and kSlotLineRetrySeconds after the
// last one left (time for it to connect again); a level change ends every
// place. The places are kept in a bounded table (kSlotLineAddresses, the
// least recently used address forgotten first; a joiner of a forgotten
// address stands where it queued).
#include <cstddef>
#include <cstdint>

class CGameClient;

// Seconds of one turn in the slot beyond the link's round trip: a joiner of
// the sample deployment on a fast link went from its grant to ready in
// 1.2 s on a busy machine (its exchange took less), so an honest joiner is
// through in one turn; the rest is for the frames of a busy server.
constexpr float kSlotTurnSeconds = 3.0f;
// The most seconds of the link's round trip a turn counts (the engine's
// connect limit): the far side can make its round trip look longer.
constexpr float kSlotTurnRoundTripBound = 4.0f;
// How many requests a paused exchange keeps until its next turn: the
// answer to its step, and a list's acknowledgement sent before it.
constexpr size_t kMaxPausedRequests = 4;
// Seconds an address keeps its place in the slot's line after its last
// joiner left: time for that joiner to connect again.
constexpr float kSlotLineRetrySeconds = 5.0f;
// Network addresses whose place in the slot's line is remembered.
constexpr size_t kSlotLineAddresses = 256;

// The seconds of a turn in the slot for a link of that round trip.
float SlotTurnSeconds(uint32_t nRoundTripMs);

// Tells the engine how the client's join goes (its player places go by it).
void TellJoinProgress(const CGameClient* pClient, uint32_t nProgress);
