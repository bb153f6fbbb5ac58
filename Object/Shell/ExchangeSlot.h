#pragma once
// The talent-exchange slot and its line, beside the join handshake
// (Shell/Connection.h), whose connections take the slot a step at a time.
//
// One client at a time exchanges talent definitions (s_pTalentExchangeClient),
// and the slot serves one step in a frame: it takes the client's answer and
// sends the next step (a definition, an upload request, the refused names).
// The slot is held only while the server has that joiner's work to do: a
// holder whose step is sent and whose answer has not come gives the slot up
// as soon as another joiner in the line has an answer or a step due (its
// first, the request for its talents). It is then paused: it queues in
// QUEUED with nothing counted against it, its exchange kept where it
// stopped (the state it was in, the definitions and uploads still to come),
// and what the client sends meanwhile is kept (kMaxPausedRequests) and
// taken at its next grant, in the order it came. The client only sees a
// longer wait between two steps. A paused joiner that still owes its step's
// answer waits on its own link: its step time-out and deadline run on, and
// it gets no grant until the answer comes. Once its answer came, and for a
// joiner that never held the slot, waiting in line is the server's wait: no
// step time-out runs (it goes on at its next grant with the time it had
// left). A holder with nobody in the line who could use the slot keeps it
// and is served as its answers come, so a lone joiner's exchange runs at
// its link's pace.
//
// The engine's places go by the join's progress (TellJoinProgress): a
// joiner in line owing nothing is marked as making progress every frame (the
// server keeps it waiting), and so is one that answered a step of its run
// while its next answer is on its way and its step time-out has not run out
// (a resend on a slow or lossy link is no idleness).
//
// A free slot goes to the joiner whose address has waited longest: an
// address takes its place in the line when one of its joiners first
// queues and keeps it, across that joiner's failures and new connections,
// until the address is granted the slot; then an address with more
// joiners waiting queues again at the end, so one sender's many joiners
// cannot fill the line ahead of other senders, and each address with an
// answer in hand is served one step in each round. A place lasts only while
// a joiner of the address is connected, and kSlotLineRetrySeconds after the
// last one left (time for it to connect again); a level change ends every
// place. The places are kept in a bounded table (kSlotLineAddresses, the
// least recently used address forgotten first; a joiner of a forgotten
// address stands where it queued).
#include <cstddef>

// How many requests a paused exchange keeps until its next grant: the
// answer to its step, and a list's acknowledgement sent before it.
constexpr size_t kMaxPausedRequests = 4;
// Seconds an address keeps its place in the slot's line after its last
// joiner left: time for that joiner to connect again.
constexpr float kSlotLineRetrySeconds = 5.0f;
// Network addresses whose place in the slot's line is remembered.
constexpr size_t kSlotLineAddresses = 256;
