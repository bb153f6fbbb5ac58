#pragma once
// The join's rules, apart from the transport: who may take a joining place
// and a player's place, in which order, and for how long a claim or a place
// in the line holds. The host tells the line what happens (a try from an
// address, a let-in, a join's progress and end, a refusal heard, a client
// gone) on the line's own clock in seconds, and asks it who may go in and
// why not. docs/server.md states the rules, their figures and reasons.
#include <engine/EngineServer.h>
#include <engine/EngineTypes.h>

#include <cstddef>
#include <cstdint>
#include <map>

namespace engine {

// A connection must complete ENet's connect within this many seconds: it
// completes one round trip after its request (the client's acknowledgement
// of the host's answer), so a link of a 3 s round trip still connects.
constexpr double kConnectSeconds = 4.0;
// How long an address refused keeps its place in the line after its try,
// beyond three times that try's time to connect (the refusal's way back,
// its token and its connect), and the most addresses in the line: it keeps
// the oldest turns, so an address let go with its turn finds room and a new
// one may find none (it is told so).
constexpr double kPlaceLineSeconds = 5.0;
constexpr size_t kPlaceLineAddresses = 256;
// Joining places beyond the players allowed: a full table of joiners (the
// players and 32 more) each go at their own link's pace, and a few dozen
// slow joiners beside a full server still leave newcomers a place.
constexpr uint32_t kSpareJoiners = 32;
// A claim on a free player's place holds over the joiners of later turns
// for this long of the time a player's place is free, from its turn: an
// honest join's time with a margin. Every precedence a turn gives (a
// joiner's claim, an address's place ahead in the line, a joining place
// taken by turn) ends with it. A join still running this long after its
// let-in gives its joining place to a newcomer that finds none.
constexpr double kJoinClaimSeconds = 120.0;
// One line time: the longest an address refused keeps its place in the
// line, the next try of the slowest link the line counts. A join's end
// waits this long, with a player's place free, for addresses in the line of
// older turns: one that comes within it is let in and holds the place by
// its claim; one that does not, or is refused for taken joining places, no
// longer keeps the place empty.
constexpr double kLineTimeSeconds = kPlaceLineSeconds + 3 * kConnectSeconds;
// How long a joiner whose join ended on a full server keeps its joining
// place and turn for a place that comes free before it is told the server
// is full: one line time. Let go sooner, a slow joiner would come back no
// sooner than that and run its whole join again (about 54 s behind a 2-s
// link) while the place it came back for goes to a fast joiner; and with
// every player's place taken the joining place it holds is no newcomer's.
constexpr double kFreePlaceWaitSeconds = kLineTimeSeconds;

class JoinLine {
public:
    using Id = ClientHandle;
    // Why a try is refused: the server is full, every joining place is
    // taken, or either while the line holds kPlaceLineAddresses addresses
    // of older turns (the address holds no turn).
    enum class Refused { No, Full, JoiningPlacesTaken, LineFull };
    // Why a joiner gives its joining place to a newcomer: it is idle, its
    // address holds the most, its join ran past an honest join's time, the
    // newcomer's turn is older, or the claim its turn let it in by ended
    // and the newcomer's turn is the youngest of those whose claims ended
    // (in the last two it keeps its own turn in the line).
    enum class GivesWay { No, Idle, Shared, Overran, LaterTurn, ClaimEnded };
    // The answer to a try: let in or refused, the joiner that gives its
    // joining place up for it (0: none), and the turn it is let in with
    // (and whether its address gave a joining place up by turn with it).
    struct Admission {
        Refused m_Refused = Refused::No;
        Id m_Giver = 0;
        GivesWay m_GivesWay = GivesWay::No;
        uint64_t m_nTurn = 0;
        double m_fFreeAtTurn = 0.0;
        bool m_bGaveWay = false;
        // The giver is idle and its address holds two joiners more than
        // the newcomer's: it gives way by address, not by the line's order.
        bool m_bByAddress = false;
    };

    void SetPlayers(uint32_t nPlayers) { m_nPlayers = nPlayers; }
    void SetSpareJoiners(uint32_t nSpare) { m_nSpareJoiners = nSpare; }
    uint32_t Players() const { return m_nPlayers; }

    // A frame ended (the module had its frame to mark its new joiners).
    void EndFrame() { ++m_nFrames; }
    // Enter data came from the address at fNow, fTryTime seconds after its
    // connect request: whether it may take a joining place. A refused
    // address stands in the line.
    Admission Try(uint32_t nHost, double fNow, double fTryTime);
    // The client let in by Try's admission now holds its joining place.
    void Enter(Id id, uint32_t nHost, double fNow, double fTryTime, const Admission& admitted);
    // The joiner's link: its time for a step and its answer, each with a
    // resend's wait (counted at most twice kConnectSeconds).
    void SetLinkTime(Id id, double fSeconds);
    // The module's word on the client's join (JOINPROGRESS_ANSWERED,
    // JOINPROGRESS_DONE, JOINPROGRESS_RESTARTED) -> 0, JOINPROGRESS_WAIT,
    // JOINPROGRESS_REFUSED, 1 for an unknown client or word. *pRefusedNow
    // tells whether this answer refused it (the host lets it go, told the
    // server is full; its address stands in the line with its turn).
    uint32_t Progress(Id id, uint32_t nWord, double fNow, bool* pRefusedNow = nullptr);
    // The client is gone (it left, timed out or was let go): its turn goes
    // with it, unless its join ended on a full server.
    void Leave(Id id, double fNow);
    // A refusal for a full server is on its way to the address, heard by
    // fHeardBy at the latest: its place in the line holds until it is heard.
    void RefusalOnItsWay(uint32_t nHost, double fHeardBy);
    // The address's last refusal could be heard at fNow: its place in the
    // line counts from then.
    void RefusalHeard(uint32_t nHost, double fNow);
    // Since when what the host sends the joiner waits unacknowledged, sent
    // again and again (kHeard: it does not): past its idle time it is idle,
    // whatever it answers.
    static constexpr double kHeard = -1.0;
    void SetUnheard(Id id, double fSince);

    // What the host and the tests see.
    bool InLine(uint32_t nHost, double fNow) const;
    bool IsIdle(Id id, double fNow) const;
    bool IsPlayer(Id id) const;
    // The client's turn (0: no client), and whether it holds a claim on a
    // free place now (its join runs within its claim, or its end waits).
    uint64_t Turn(Id id) const;
    bool Claims(Id id, double fNow) const;
    // The seconds a player's place stood free up to fNow.
    double FreeClock(double fNow) const;

private:
    struct Joiner {
        uint32_t m_nHost = 0;
        uint64_t m_nTurn = 0;
        double m_fFreeAtTurn = 0.0;  // the free clock at its turn
        double m_fEntered = 0.0;     // its let-in (or its join's new start)
        double m_fConnected = 0.0;   // its try's connect request
        double m_fProgress = 0.0;
        double m_fLinkTime = 0.0;
        double m_fUnheardSince = kHeard;
        uint64_t m_nEnterFrame = 0;
        bool m_bJoining = false;
        bool m_bJoined = false;
        bool m_bAtEnd = false;
        bool m_bWaitsForFree = false;
        double m_fFullSince = 0.0;
        bool m_bRefusedAtEnd = false;
        bool m_bGaveWay = false;  // its turn gave a joining place up once
        // Its turn's claim held at its let-in, or a claim's end passed its
        // place on to it.
        bool m_bByClaim = false;
        double m_fLineWaitSince = -1.0;  // its end waits on the line with a place free
    };
    struct Place {
        uint64_t m_nTurn = 0;
        double m_fFreeAtTurn = 0.0;
        double m_fUntil = 0.0;  // its place and turn lapse after this
        double m_fKept = 0.0;   // how long a try or a refusal heard keeps it
        bool m_bEnded = false;  // its join ended on a full server
        double m_fWordBy = 0.0; // its refusal on its way is heard by then
        bool m_bGaveWay = false;  // its joiner gave its joining place up by turn
        bool m_bNoJoiningPlace = false;  // its last refusal: every joining place taken
        bool m_bHadPlace = false;  // a joiner of its turn gave its joining place up
    };
    struct Count {
        size_t m_nPlayers = 0;
        size_t m_nJoiners = 0;
        size_t m_nUnmarked = 0;
    };
    // Moves the free clock on to fNow (the seconds a player's place was free).
    void Tick(double fNow);
    Count CountClients(Id except) const;
    bool Unmarked(const Joiner& j) const { return !j.m_bJoining && j.m_nEnterFrame + 1 >= m_nFrames; }
    bool Idle(const Joiner& j, double fNow) const;
    bool Overran(const Joiner& j, double fNow) const;
    bool ClaimHolds(const Joiner& j, double fNow) const;
    // Whether the address's place in the line holds others back: it holds
    // and its turn's claim too, or its join ended and it was refused for a
    // full server since.
    bool AheadHolds(const Place& place, double fNow) const;
    // The claims ahead of the turn on a free place: joiners of older turns
    // whose claims hold, and (with bLine) addresses of older turns in the
    // line whose claims hold.
    size_t ClaimsAhead(uint64_t nTurn, Id except, double fNow, bool bLine) const;
    // The joiner that gives its joining place to a newcomer of nHost.
    Admission Giver(uint32_t nHost, double fNow) const;
    // The addresses in the line last refused for taken joining places that
    // the line's order puts ahead of nHost for a joining place that comes
    // free or is given up past an honest join's time: those whose claims
    // hold first, the older turn first, then those whose claims ended, the
    // younger turn first (nHost without a place: a new turn's). The claims
    // are read as they stood at fCame, when the place came to the line.
    size_t WaitingAhead(uint32_t nHost, double fNow, double fCame) const;
    // When the first join past an honest join's time ran past it (fNow:
    // none).
    double OverranSince(double fNow) const;
    // The joining places that go by the line's order: those of the joins
    // past an honest join's time (Overran) and of the idle joiners.
    size_t PlacesByOrder(double fNow) const;
    // The joiner of a later turn than nTurn (of another address) that gives
    // its joining place to nHost, of that turn in the line: the youngest let
    // in within one line time or waiting at its end whose turn gave none up
    // before.
    Admission LaterTurn(uint32_t nHost, uint64_t nTurn, double fNow) const;
    // The joiner let in while its turn's claim held (or by a place such a
    // joiner gave up) whose claim has ended and whose join runs on, the
    // oldest turn first, that gives its joining place to nHost, of the
    // youngest turn in the line whose claim ended.
    Admission ClaimEnded(uint32_t nHost, uint64_t nTurn, double fNow) const;
    // The address stands in the line through its next try -> false when it
    // finds no room (the line holds kPlaceLineAddresses older turns, or its
    // place made room for an older turn since its last try).
    bool StandInLine(uint32_t nHost, uint64_t nTurn, double fFreeAtTurn, double fTryTime,
                     bool bEnded, bool bGaveWay, double fNow);
    // The address in the line stands there with a turn that had a joining
    // place: a joiner of it gave the place up.
    void HadJoiningPlace(uint32_t nHost);
    // Whether the address, holding the turn, finds room in the line.
    bool FindsRoom(uint32_t nHost, uint64_t nTurn, double fNow) const;
    void LeaveLapsed(double fNow);
    // Whether the place holds at fNow: within its time, or its refusal on
    // its way.
    static bool Holds(const Place& place, double fNow)
    {
        return fNow <= place.m_fUntil || fNow <= place.m_fWordBy;
    }
    bool Full(double fNow) const;

    uint32_t m_nPlayers = 0;
    uint32_t m_nSpareJoiners = kSpareJoiners;
    uint64_t m_nFrames = 0;
    uint64_t m_nTurns = 0;
    double m_fFreeClock = 0.0;
    double m_fTickAt = 0.0;
    bool m_bFree = true;
    std::map<Id, Joiner> m_Joiners;
    std::map<uint32_t, Place> m_Line;
    // The addresses whose places in a full line made room for the turn of a
    // joiner let go, each kept through its place's time: at its next try
    // such an address is told once that it found no room, so its turn is
    // never lost without a word. At most kPlaceLineAddresses.
    std::map<uint32_t, Place> m_NoRoom;
};

}  // namespace engine
