#pragma once
// The join's rules (JoinLine) driven on a clock of their own, as the network
// host drives them: a crowd of addresses tries, joins, waits at its end,
// plays, leaves and comes back as each one's behaviour says, beside honest
// joiners on the links docs/server.md measures. At every frame the run checks
// the bounds docs/server.md states ("What the rules bound"):
//   - each honest joiner is ready within its bound;
//   - a free player's place never stands empty past one line time and 4 s
//     while a joiner that is there waits at its end, unless a joiner of an
//     older turn claims it;
//   - no joiner takes the last free place while a joiner of an older turn
//     claims it (the one that waited longest is never overtaken);
//   - an address refused, or let go at its end, or giving its joining place
//     to an older turn, stands in the line with a turn through its next try
//     unless it was told it found no room (no turn lost without a word).
// A run that breaks one stops there and keeps a printout of the line's turns
// and claims, the agents and the last events. Used by the simulation tests
// (JoinLineTest.cpp) and by the fuzz target of the join's rules, whose input
// is a crowd's schedule (Schedule, read from bytes by ReadSchedule).
#include "JoinLine.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace joinsim {

// A link the docs measure: its delay, the share of connect datagrams it
// loses (each sent again a second later), and an honest join's time over it
// alone.
struct LinkKind {
    const char* m_sName;
    double m_fDelay;
    double m_fLoss;
    double m_fJoinMin, m_fJoinMax;
};
constexpr size_t kLinkKinds = 4;
extern const LinkKind kLinks[kLinkKinds];

// What one address does, within the rules' limits.
struct Behaviour {
    double m_fStart = 0.0;        // its first try
    double m_fStop = 1e9;         // it tries no more from then
    double m_fPauseAt = 1e9;      // stays away m_fPause from then, then comes back
    double m_fPause = 0.0;
    double m_fGap = 1.0;          // between a refusal heard and its next try
    // Tries at fixed times m_fPhase + k m_fPeriod when m_fPeriod > 0,
    // instead of m_fGap after each refusal.
    double m_fPeriod = 0.0;
    double m_fPhase = 0.0;
    double m_fDelay = 0.0;        // its link
    double m_fLoss = -1.0;        // its connect datagrams lost (< 0: 0.3 of the delay)
    double m_fJoin = 1.2;         // its join's time (a crawl: up to 21 steps of 59 s)
    bool m_bJitter = true;        // each join takes 0.5 to 1.5 times m_fJoin
    double m_fSilentAfter = 1e9;  // stops answering this far into its join
    bool m_bLeavesAtOnce = false; // leaves as soon as it is let in
    double m_fLeaveAfter = 1e9;   // leaves its join this long after its let-in
    double m_fStay = 0.0;         // once a player, stays this long (< 0: for good)
    bool m_bAgain = true;         // joins again once it left
};

// A crowd's address, a player holding its place from the start (leaving
// when its schedule says), or an honest joiner.
enum class Role : uint8_t { Crowd, Holder, Honest };

struct Agent {
    Behaviour b;
    uint32_t m_nHost = 0;
    Role m_Role = Role::Crowd;
    bool m_bAfterHonest = false;  // must not be ready before the first honest joiner
    // An honest joiner is ready within m_fBound of m_fBoundFrom (or of its
    // start, when later), and a second more than the stay of each crowd's
    // player that started before it.
    double m_fBoundFrom = 0.0;
    double m_fBound = 0.0;

    // What it is doing: waiting to try (at m_fNext), joining (since
    // m_fLetIn), at its end, a player (since m_fReady), done.
    enum class State : uint8_t { Waiting, Joining, AtEnd, Playing, Done } m_State = State::Waiting;
    double m_fNext = 0.0;      // its next try, or its next step as a joiner
    double m_fLetIn = 0.0;
    double m_fReady = -1.0;
    double m_fJoinEnd = 0.0;   // its join ends then
    double m_fMarked = 0.0;    // marked as making progress up to then
    ClientHandle m_hClient = 0;
    double m_fHeard = -1.0;    // its last refusal is heard then
    double m_fTryTime = 0.0;   // the time to connect of its last try refused
    double m_fLineUntil = -1.0; // it stands in the line through then (< 0: no turn expected)
    bool m_bStayCounted = false;
    uint32_t m_nTries = 0, m_nLetIns = 0, m_nGaveWay = 0;
    double m_fDeadline = 0.0;

    bool Honest() const { return m_Role == Role::Honest; }
};

// The figures of a run.
struct Figures {
    double m_fWorstShare = 0.0;   // the longest honest wait against its bound
    double m_fWorstWait = 0.0;    // ... in seconds from its bound's start
    double m_fWorstBound = 0.0;
    double m_fLongestEmpty = 0.0; // a free place empty while an honest joiner waited
    uint32_t m_nHonestLetIns = 0; // the let-ins of the honest joiners
    uint32_t m_nHonestGaveWay = 0;
};

struct SimRun {
    std::string m_sId;            // names it to run it alone
    uint64_t m_nSeed = 1;
    uint32_t m_nPlayers = 8;
    uint32_t m_nSpare = engine::kSpareJoiners;
    std::vector<Agent> m_Agents;
    double m_fEnd = 600.0;        // the run stops then, or once every honest joiner is ready
    uint64_t m_nMostTries = 0;    // ... or, with no verdict, after this many tries in all (0: any)
    bool m_bReport = false;       // keeps the printout of a run that breaks no bound too
    bool m_bStays = true;         // the honest joiners' bounds grow by the players' stays
    // The result.
    std::string m_sFault;         // empty: every bound held
    std::string m_sReport;        // the line's turns and claims, the agents, the last events
    Figures m_Figures;
};

// Runs it, a frame each 0.05 s; stops at the first bound broken.
void Simulate(SimRun& run);
// The printout of a run that ended: its agents and its last events.
std::string Describe(const SimRun& run);

// The bound docs/server.md states for an honest joiner from its start or a
// place coming free: one claim, one line time, its own join, the free-place
// wait and 20 s of margin.
double StatedBound(const LinkKind& link);
// One line time and 4 s: the longest a free place stands empty while a
// joiner there waits, unless an older turn claims it.
double EmptyPlaceBound();

// Players that hold their places from the start; the first nLeavers leave at
// fLeave, fLeave + fApart, ...
void AddHolders(SimRun& run, uint32_t n, uint32_t nLeavers = 0, double fLeave = 0.0,
                double fApart = 0.0);
// The honest joiner on the link: tries every second, answers at its link's
// pace, stays for good.
Agent Honest(const LinkKind& link, double fStart, uint64_t nSeed);

// ---- a crowd's schedule: the fuzz target's input -----------------------------------------

// A group of addresses of one behaviour (b, its start the first one's),
// each of its own address (or all of one), started m_fStagger apart; each
// one's last try and time away come m_fEachLater after the one before. With
// m_bReverse the later tries come in the reverse order of the first ones.
// Its join: a first step, then m_nSteps - 1 steps of m_fStep, each within
// its limits (15 s without keep-alives, 60 s with).
struct Group {
    uint32_t m_nCount = 1;
    bool m_bOneAddress = false;
    bool m_bReverse = false;
    double m_fStagger = 0.0;
    double m_fEachLater = 0.0;
    double m_fFirstStep = 1.2;
    double m_fStep = 0.0;
    uint32_t m_nSteps = 1;
    bool m_bKeepAlives = false;
    Behaviour b;
};

struct Schedule {
    uint32_t m_nPlayers = 2;
    uint32_t m_nHolders = 0;      // players in the game from the start
    uint32_t m_nLeavers = 0;      // of them, those that leave
    double m_fLeave = 0.0;        // the first leaves then, the others m_fApart apart
    double m_fApart = 0.0;
    std::vector<uint8_t> m_Links; // the honest joiners' links (kLinks)
    double m_fHonestStart = 0.0;  // the first honest joiner's first try
    double m_fHonestApart = 0.0;
    uint16_t m_nSeed = 0;
    std::vector<Group> m_Groups;
};

// The most addresses of a schedule (past the line's limit), groups, honest
// joiners, and the longest run.
constexpr uint32_t kMostAddresses = 320;
constexpr size_t kMostGroups = 16;
constexpr size_t kMostHonest = 4;
constexpr double kLongestRun = 1200.0;
// A schedule's run stops with no verdict after this many tries in all, so
// that a crowd trying every frame keeps a run within seconds.
constexpr uint64_t kMostTries = 250000;

// Every byte string is a schedule: a header and 16 bytes a group, each field
// read into its range (surplus bytes are ignored).
Schedule ReadSchedule(const uint8_t* pData, size_t nSize);
// The bytes of a schedule whose figures lie on the format's steps (the
// named attacks): ReadSchedule(WriteSchedule(s)) == s.
std::vector<uint8_t> WriteSchedule(const Schedule& s);
// The run of a schedule: its honest joiners held to StatedBound from their
// start or from their place coming free, whichever is later.
SimRun BuildRun(const Schedule& s);

}  // namespace joinsim
