#pragma once
// The talent-exchange slot and its line, beside the join handshake
// (Shell/Connection.h), whose connections take the slot in turn.
//
// One client at a time exchanges talent definitions (s_pTalentExchangeClient);
// the others wait in QUEUED. While another joiner waits, the holder keeps the
// slot only while it keeps the pace of an exchange that ends within the
// deployment's "Server"/"TalentExchangeTime" (kDefaultTalentExchangeTime),
// whatever keep-alives it sends; its pace is judged over the steps it has
// answered since the grant (CSlotPace), so that one slow step (a resent
// answer on a lossy link) is no stall, and a step during which the engine
// saw the link resend (GetClientLinkState) is the link's delay, excused
// within bounds; whatever the excuses, it gives the slot up kSlotHoldBound
// times that time after the grant. One that cannot keep it fails its
// join with a time-out, which counts as a failure in a row. A holder alone
// in the line keeps the slot until its exchange ends (the step time-out and
// deadline still run). A free slot goes to the joiner whose address has
// waited longest: an address takes its place in the line when one of its
// joiners first queues and keeps it, across that joiner's failures and new
// connections, until the address is granted the slot; then an address with
// more joiners waiting queues again at the end, so one sender's many joiners
// cannot fill the line ahead of other senders. A place lasts only while a
// joiner of the address is connected, and kSlotLineRetrySeconds after the
// last one left (time for it to connect again); a level change ends every
// place. The places are kept in a bounded table (kSlotLineAddresses, the
// least recently used address forgotten first; a joiner of a forgotten
// address stands where it queued).
#include <engine/EngineTypes.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class CGameClient;

// Seconds one client may hold the talent-exchange slot, whatever it sends,
// without the setting "Server"/"TalentExchangeTime": an honest exchange of a
// deployment's talents takes a second or two. A setting above the bound is
// taken as the bound; one that is not a positive number as the default.
constexpr float kDefaultTalentExchangeTime = 15.0f;
constexpr float kMaxTalentExchangeTime = 60.0f;
// Seconds a step of the exchange slot's holder may take on average while
// another joiner waits, the step it waits on counted as answered now: more
// than the round trip of a slow link (a client whose round trip is longer
// loses the slot only when another joiner waits). A holder that has answered
// nothing since the grant keeps the slot this long.
constexpr float kSlotIdleSeconds = 3.0f;
// The most seconds one step of the exchange slot's holder is excused for
// the link's resends: a message lost four times on a 0.5-s link, each
// resend waiting twice as long as the one before (a link that holds a
// message longer has lost it; kSlotHoldBound ends the hold anyway).
constexpr float kSlotExcusedStepSeconds = 20.0f;
// Seconds a step of the slot's holder may take beyond the link's round
// trip without being slow: the server's and the client's frames.
constexpr float kSlotStepMargin = 0.2f;
// The most seconds of one step's time that count as the link's round trip
// rather than the holder's own time: a slow link's, not what a client that
// holds back its acknowledgements could claim.
constexpr float kSlotRoundTripExcused = 1.0f;
// Whatever its link's resends, the holder gives the slot up to a joiner who
// waits at this many times the slot's time after its grant.
constexpr float kSlotHoldBound = 3.0f;
// Seconds an address keeps its place in the slot's line after its last
// joiner left: time for that joiner to connect again.
constexpr float kSlotLineRetrySeconds = 5.0f;
// Network addresses whose place in the slot's line is remembered.
constexpr size_t kSlotLineAddresses = 256;
// How the holder of the exchange slot keeps pace: the times of the steps it
// answered since the grant. Times are seconds since the grant.
//
// A step's time up to the link's round trip (at most
// kSlotRoundTripExcused) is the link's; the rest is the holder's own time,
// and only the holder's own time is judged against the slot's time (a
// joiner on a slow link keeps the slot as long as its own answers are
// quick; kSlotHoldBound ends any hold).
//
// A step the link slowed (the engine saw it resend: a guaranteed message
// or its acknowledgement was lost) is the link's delay, not the client's:
// it is excused, left out of the usual pace and counted at that pace in
// the time judged (at most kSlotExcusedStepSeconds of it excused), but only
// while excused steps are at most three more than the others (a few resent
// steps in a row at the start are no stall). A crawler's
// link acknowledges each step at once and its answers come later than a
// lost answer's resends would take: its steps are never excused. An answer lost on its way to the server is a resend
// the engine cannot see: the usual pace is the lower third of the steps'
// own times, so that such steps among quick ones do not set it, and one
// step alone sets no pace when the link seen resending or two resends on it
// explain its time (excuses spent, a lossy start shows no pace before a
// second step).
//
// Where the engine tells when the client acknowledged the step's message,
// that shows more: a step whose message was acknowledged later than the
// round trip was resent, and one answered promptly after the
// acknowledgement but for the time the client's link takes to resend a
// lost answer twice (about the round trip and the server's resend wait,
// each) may have lost its answer; both are excused as above, the guessed
// lost answers only while at most two more than the steps not excused, and
// a guessed one alone sets the pace (a crawler on a slow link answering
// within a lost answer's resends goes at its third step). An honest client's
// answer leaves with its acknowledgement. A link that has heard nothing
// from the client for kSlotIdleSeconds explains nothing: the client is
// gone or frozen.
struct SlotLinkTimes {
    bool m_bSlowed = false;         // the link resent during the step (or resends now)
    float m_fRoundTrip = 0.0f;      // the link's round trip, seconds
    float m_fResendWait = 0.0f;     // how long the link waits before it resends, seconds
    bool m_bDeliveryKnown = false;  // the engine tells when the step's message was acknowledged
    float m_fDelivered = -1.0f;     // when it was, seconds after the grant (-1: not yet)
    float m_fSilent = 0.0f;         // seconds since the link last heard the client
};
class CSlotPace {
public:
    // Why the holder cannot finish, or kKeeps.
    enum class Verdict { kKeeps, kHoldBound, kTimeUp, kIdle, kPace };

    // The client answered the step it was sent, fAt seconds after the grant.
    void Answered(float fAt, const SlotLinkTimes& link = SlotLinkTimes());
    int32_t AnsweredSteps() const { return static_cast<int32_t>(m_Steps.size()); }
    // Whether it is plain, fNow seconds after the grant, that the holder
    // cannot finish the exchange within fExchangeTime, nStepsAfter steps
    // known to follow the one it waits on; linkNow: the link as it is now
    // (m_bSlowed: it resends now, the wait is excused as an answered step
    // would be). The time judged is the holder's own time less what the
    // excused steps took beyond the usual pace:
    // - fNow reaches kSlotHoldBound x fExchangeTime, excuses or not;
    // - the time judged reaches fExchangeTime;
    // - its steps took more than kSlotIdleSeconds on average in the time
    //   judged, the one it waits on counted as answered now (one slow step
    //   among quick ones is no stall; a holder that answered nothing goes
    //   after kSlotIdleSeconds of its own);
    // - at its usual pace the steps still to come end after fExchangeTime.
    Verdict Judge(float fNow, uint32_t nStepsAfter, float fExchangeTime,
                  const SlotLinkTimes& linkNow = SlotLinkTimes()) const;
    bool CannotFinish(float fNow, uint32_t nStepsAfter, float fExchangeTime,
                      const SlotLinkTimes& linkNow = SlotLinkTimes()) const
    {
        return Judge(fNow, nStepsAfter, fExchangeTime, linkNow) != Verdict::kKeeps;
    }
    // The console's words for a verdict.
    static const char* Describe(Verdict verdict);

private:
    struct Step {
        float m_fOwn = 0.0f;          // seconds it took beyond the link's round trip
        bool m_bExcused = false;      // the link's delay
        bool m_bGuessed = false;      // excused as an answer lost on its way
        bool m_bMaybeResent = false;  // resends explain its time
    };
    // A step (answered or waited on) that took fTook seconds, given what
    // the link shows of it (delivery: m_fDelivered for the step's message).
    Step Measure(float fTook, const SlotLinkTimes& link) const;
    std::vector<Step> m_Steps;   // the steps answered
    size_t m_nExcused = 0;       // of them excused
    size_t m_nGuessed = 0;       // of those, as answers lost on their way
    float m_fLastAnswer = 0.0f;  // when the last step was answered
    // The usual pace: the lower third of the own times of the steps not
    // excused (0 for none).
    float Pace() const;
    // Whether one more step may be excused: excused steps stay at most three
    // more than the others.
    bool MayExcuse() const { return m_nExcused <= m_Steps.size() - m_nExcused + 2; }
    // Whether one more step may be excused as an answer lost on its way:
    // those stay at most two more than the steps not excused.
    bool MayGuess() const { return m_nGuessed <= m_Steps.size() - m_nExcused + 1; }
};

// Tells the engine how the client's join goes (its player places go by it).
void TellJoinProgress(const CGameClient* pClient, uint32_t nProgress);
