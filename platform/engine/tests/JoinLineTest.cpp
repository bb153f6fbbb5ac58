// The join's rules (JoinLine) on a clock of their own: a table of tries for
// each rule, and seeded runs of many addresses of random behaviour within
// the rules beside an honest joiner on each link the docs measure, with the
// repro attacks as named scenarios. A failing run prints its events.
#include "JoinLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using engine::JoinLine;

namespace {

constexpr uint32_t kDone = JOINPROGRESS_DONE;
constexpr uint32_t kAnswered = JOINPROGRESS_ANSWERED;

// A line with its own clock and a client number for each let-in.
struct Line {
    JoinLine line;
    double t = 0.0;
    ClientHandle next = 1;

    explicit Line(uint32_t nPlayers, uint32_t nSpare = engine::kSpareJoiners)
    {
        line.SetPlayers(nPlayers);
        line.SetSpareJoiners(nSpare);
    }
    // A try from the address -> the client let in (0: refused).
    ClientHandle Try(uint32_t nHost, double fTryTime = 0.1)
    {
        const JoinLine::Admission a = line.Try(nHost, t, fTryTime);
        if (a.m_Refused != JoinLine::Refused::No)
            return 0;
        if (a.m_Giver != 0)
            line.Leave(a.m_Giver, t);
        const ClientHandle h = next++;
        line.Enter(h, nHost, t, fTryTime, a);
        line.EndFrame();
        line.EndFrame();
        return h;
    }
    ClientHandle Joiner(uint32_t nHost)
    {
        const ClientHandle h = Try(nHost);
        if (h != 0)
            line.Progress(h, kAnswered, t);
        return h;
    }
    ClientHandle Player(uint32_t nHost)
    {
        const ClientHandle h = Joiner(nHost);
        EXPECT_EQ(line.Progress(h, kDone, t), 0u);
        return h;
    }
    uint32_t End(ClientHandle h) { return line.Progress(h, kDone, t); }
    // Moves the clock on, the joiners named marked as answering each second.
    void Pass(double fSeconds, const std::vector<ClientHandle>& answering = {})
    {
        const double fEnd = t + fSeconds;
        while (t < fEnd) {
            t = std::min(fEnd, t + 1.0);
            for (ClientHandle h : answering)
                line.Progress(h, kAnswered, t);
        }
    }
};

// A place that comes free is let in whatever the line holds; the addresses
// ahead in the line hold it at the joins' ends only through their own next
// try: those that come are let in and hold it by their claims, those that
// stay away lose it within their line time, and those let in that leave
// come back behind.
TEST(JoinLineRules, AFreePlaceWaitsForTheLineOnlyThroughItsNextTry)
{
    struct Case {
        const char* m_sName;
        double m_fAfter;         // when the newcomer's join ends, after the place came free
        bool m_bAheadComes;      // the addresses ahead try again once the place is free
        bool m_bAheadLeaves;     // ... and leave at once when let in
        uint32_t m_nAnswer;      // the newcomer's end
    };
    const Case cases[] = {
        {"ahead in the line, within its line time", 1.0, false, false, JOINPROGRESS_WAIT},
        {"ahead stayed away past its line time", 6.0, false, false, 0},
        {"ahead came and runs its join", 6.0, true, false, JOINPROGRESS_WAIT},
        {"ahead came and left at once", 6.0, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_sName);
        Line l(1);
        const ClientHandle hPlayer = l.Player(1);
        // Twenty addresses refused in turn, then the newcomer.
        for (uint32_t a = 0; a < 20; ++a)
            EXPECT_EQ(l.Try(100 + a), 0u);
        EXPECT_EQ(l.Try(7), 0u);
        l.Pass(1.0);
        l.line.Leave(hPlayer, l.t);
        // The newcomer is let in at once.
        const ClientHandle hNew = l.Joiner(7);
        ASSERT_NE(hNew, 0u);
        std::vector<ClientHandle> ahead;
        if (c.m_bAheadComes)
            for (uint32_t a = 0; a < 20; ++a) {
                ahead.push_back(l.Joiner(100 + a));
                ASSERT_NE(ahead.back(), 0u);
            }
        if (c.m_bAheadLeaves)
            for (ClientHandle h : ahead)
                l.line.Leave(h, l.t);
        if (c.m_bAheadLeaves)
            ahead.clear();
        ahead.push_back(hNew);
        // One that left comes back behind the newcomer.
        ClientHandle hBack = 0;
        if (c.m_bAheadLeaves) {
            hBack = l.Joiner(100);
            ASSERT_NE(hBack, 0u);
            ahead.push_back(hBack);
        }
        l.Pass(c.m_fAfter, ahead);
        if (hBack != 0) {
            EXPECT_EQ(l.End(hBack), JOINPROGRESS_WAIT);
        }
        EXPECT_EQ(l.End(hNew), c.m_nAnswer);
    }
}

// With every joining place taken, an address of an older turn in the line
// takes the joining place of the youngest joiner of a later turn let in
// within one line time or waiting at its end, which keeps its own turn; a
// joiner of a later turn further into its join keeps its place.
TEST(JoinLineRules, AnAddressAheadTakesTheJoiningPlaceOfALaterTurn)
{
    struct Case {
        const char* m_sName;
        double m_fInto;     // how far the later joiners are into their joins
        bool m_bAtEnd;      // the youngest one's join ended and waits
        bool m_bGivesWay;   // the youngest one gives its place to the one ahead
    };
    const Case cases[] = {
        {"let in a moment ago", 1.0, false, true},
        {"further into its join than one line time", 20.0, false, false},
        {"waiting at its end", 20.0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_sName);
        // One player's place and one joining place beyond it.
        Line l(1, 1);
        const ClientHandle hPlayer = l.Player(1);
        EXPECT_EQ(l.Try(100), 0u);  // ahead, refused on a full server
        l.line.Leave(hPlayer, l.t);
        const ClientHandle hOlder = l.Joiner(7);
        const ClientHandle hYounger = l.Joiner(8);
        ASSERT_NE(hYounger, 0u);
        l.Pass(c.m_fInto, {hOlder, hYounger});
        if (c.m_bAtEnd) {
            EXPECT_EQ(l.End(hYounger), JOINPROGRESS_WAIT);
        }
        // The address ahead heard its refusal late (a slow link): it still
        // stands in the line when it tries again.
        l.line.RefusalHeard(100, l.t - 0.5);
        const JoinLine::Admission a = l.line.Try(100, l.t, 0.1);
        EXPECT_EQ(a.m_Refused == JoinLine::Refused::No, c.m_bGivesWay);
        EXPECT_EQ(a.m_Giver, c.m_bGivesWay ? hYounger : 0u);
        // The one that gave way keeps its turn in the line.
        EXPECT_EQ(l.line.InLine(8, l.t), c.m_bGivesWay);
    }
}

// A claim counts the time a player's place stands free from the joiner's
// turn: a joiner that waited in the line on a full server, however long,
// holds the place that comes free over a later joiner through its join; one
// that waited 110 s with a place free (for a joining place) has 10 s left.
TEST(JoinLineRules, AClaimCountsOnlyTheTimeAPlaceStandsFree)
{
    struct Case {
        double m_fWaited;  // in the line before the place comes free
        bool m_bFull;      // every player's place taken while it waited
        uint32_t m_nLater; // the later joiner's end, 30 s after the place came free
    };
    const Case cases[] = {
        {30.0, true, JOINPROGRESS_WAIT},
        {150.0, true, JOINPROGRESS_WAIT},
        {600.0, true, JOINPROGRESS_WAIT},
        {110.0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.m_fWaited) + (c.m_bFull ? " s full" : " s free"));
        // One player's place and one joining place beyond it: with the place
        // free, the waiting address is refused for want of a joining place.
        Line l(1, c.m_bFull ? engine::kSpareJoiners : 0);
        const ClientHandle hHolder = c.m_bFull ? l.Player(1) : l.Joiner(1);
        for (double w = 0; w < c.m_fWaited; w += 1.0) {
            EXPECT_EQ(l.Try(2, 2.0), 0u);
            l.Pass(1.0, {hHolder});
        }
        l.line.Leave(hHolder, l.t);
        const ClientHandle hWaited = l.Joiner(2);
        ASSERT_NE(hWaited, 0u);
        l.Pass(3.0, {hWaited});
        // A joining place more for the later joiner.
        l.line.SetSpareJoiners(1);
        const ClientHandle hLater = l.Joiner(3);
        ASSERT_NE(hLater, 0u);
        l.Pass(27.0, {hWaited, hLater});
        EXPECT_EQ(l.End(hLater), c.m_nLater);
        if (c.m_nLater != 0) {
            EXPECT_EQ(l.End(hWaited), 0u);
        }
    }
}

// Among joins that ended and wait for a place, the oldest turn goes first,
// also once its claim's time has passed: turns taken on a full server share
// their claims' start, so their claims end at once.
TEST(JoinLineRules, AnEndedJoinOfAnOlderTurnGoesFirstPastItsClaim)
{
    Line l(2);
    l.Player(1);
    const ClientHandle hLeaves = l.Player(2);
    // A crawler and two joiners refused on the full server, in turn.
    for (uint32_t a : {10u, 11u, 12u})
        EXPECT_EQ(l.Try(a), 0u);
    l.line.Leave(hLeaves, l.t);
    const ClientHandle hCrawler = l.Joiner(10);
    const ClientHandle hOld = l.Joiner(11);
    const ClientHandle hYoung = l.Joiner(12);
    // The two end at once and wait behind the crawler's claim.
    EXPECT_EQ(l.End(hOld), JOINPROGRESS_WAIT);
    EXPECT_EQ(l.End(hYoung), JOINPROGRESS_WAIT);
    // Each second the later one asks first; once every claim's time has
    // passed the place is the older one's.
    for (double s = 0; s < engine::kJoinClaimSeconds + 2.0; s += 1.0) {
        l.Pass(1.0, {hCrawler});
        l.End(hYoung);
        l.End(hOld);
    }
    EXPECT_TRUE(l.line.IsPlayer(hOld));
    EXPECT_FALSE(l.line.IsPlayer(hYoung));
}

// ---- seeded runs ------------------------------------------------------------------------

// A link the docs measure: its delay each way, whether it loses datagrams,
// and an honest join's time over it alone.
struct LinkKind {
    const char* m_sName;
    double m_fDelay;
    double m_fLoss;
    double m_fJoinMin, m_fJoinMax;
};
const LinkKind kLinks[] = {
    {"fast", 0.02, 0.0, 1.2, 1.5},
    {"0.5-s losing 15 %", 0.5, 0.15, 15.0, 35.0},
    {"1-s", 1.0, 0.0, 27.0, 28.0},
    {"2-s", 2.0, 0.0, 53.0, 55.0},
};

// What one address does, within the rules' limits.
struct Behaviour {
    double m_fStart = 0.0;     // its first try
    double m_fStop = 1e9;      // it tries no more from then
    double m_fPause = 0.0;     // stays away this long at m_fPauseAt, then comes back
    double m_fPauseAt = 1e9;
    double m_fGap = 1.0;       // between a refusal heard and its next try
    double m_fDelay = 0.0;     // its link, each way
    double m_fJoin = 1.2;      // its join's time (a crawl: up to 21 steps of 59 s)
    double m_fSilentAfter = 1e9;  // stops answering this far into its join
    bool m_bLeavesAtOnce = false; // leaves as soon as it is let in
    double m_fStay = 0.0;      // once a player, stays this long (< 0: for good)
    bool m_bAgain = true;      // joins again once it left
    // Tries at fixed times after its first (m_fPhase + k m_fPeriod), when
    // m_fPeriod > 0, instead of m_fGap after each refusal.
    double m_fPeriod = 0.0;
    double m_fPhase = 0.0;
};

struct Agent {
    Behaviour b;
    uint32_t m_nHost = 0;
    bool m_bHonest = false;
    bool m_bAfterHonest = false;  // must not be ready before the honest joiner
    // What it is doing: waiting to try (at m_fNext), joining (since
    // m_fLetIn), at its end, a player (since m_fReady), done.
    enum class State { Waiting, Joining, AtEnd, Playing, Done } m_State = State::Waiting;
    double m_fNext = 0.0;
    double m_fLetIn = 0.0;
    double m_fReady = -1.0;
    double m_fJoinLeft = 0.0;
    ClientHandle m_hClient = 0;
    uint64_t m_nTries = 0;
    double m_fHeard = -1.0;  // its refusal at its end is heard then
};

struct SimRun {
    uint64_t m_nSeed = 0;
    std::string m_sName;
    uint32_t m_nPlayers = 8;
    uint32_t m_nSpare = engine::kSpareJoiners;
    std::vector<Agent> m_Agents;  // the honest joiner is the last
    std::vector<std::string> m_Log;
    double m_fEnd = 600.0;
    double m_fBound = 0.0;  // the honest joiner must be ready this long after its start
    std::string m_sFault;

    void Log(double t, const std::string& s)
    {
        char sTime[32];
        std::snprintf(sTime, sizeof sTime, "%8.2f ", t);
        m_Log.push_back(sTime + s);
    }
    std::string Events() const
    {
        std::ostringstream out;
        out << m_nPlayers << " players' places, " << m_nSpare << " joining places more\n";
        for (size_t i = 0; i < m_Agents.size(); ++i) {
            const Behaviour& b = m_Agents[i].b;
            out << (m_Agents[i].m_bHonest ? "honest" : "a" + std::to_string(i)) << "@"
                << m_Agents[i].m_nHost << ": from " << b.m_fStart << " s to " << b.m_fStop
                << " s, away " << b.m_fPause << " s at " << b.m_fPauseAt << " s, gap " << b.m_fGap
                << " s, link " << b.m_fDelay << " s, join " << b.m_fJoin << " s, silent after "
                << b.m_fSilentAfter << " s, " << (b.m_bLeavesAtOnce ? "leaves at once, " : "")
                << "stays " << b.m_fStay << " s" << (b.m_bAgain ? ", again" : "") << "\n";
        }
        const size_t nFirst = m_Log.size() > 400 ? m_Log.size() - 400 : 0;
        if (nFirst > 0)
            out << "(the last 400 of " << m_Log.size() << " events)\n";
        for (size_t i = nFirst; i < m_Log.size(); ++i)
            out << m_Log[i] << "\n";
        return out.str();
    }
};

// When the agent tries next after an end at t, waiting fGap.
double NextTry(const Behaviour& b, double t, double fGap)
{
    if (b.m_fPeriod <= 0.0)
        return t + fGap;
    return b.m_fPhase + b.m_fPeriod * (std::floor((t - b.m_fPhase) / b.m_fPeriod) + 1.0);
}

std::string Who(const Agent& a, size_t i)
{
    return (a.m_bHonest ? std::string("honest") : "a" + std::to_string(i)) + "@" +
           std::to_string(a.m_nHost);
}

// Runs the agents on a line of its own, a frame each 0.05 s, and checks
// the rules' promises at every frame: the honest joiner ready within the
// run's bound; a free place never empty past one line time while a joiner
// is there and its join ended; no joiner overtaken by one of a later turn
// while it waits at its end.
void Simulate(SimRun& run, std::mt19937_64& rng)
{
    JoinLine line;
    line.SetPlayers(run.m_nPlayers);
    line.SetSpareJoiners(run.m_nSpare);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::map<ClientHandle, size_t> byClient;
    // The turns as the agents see them: the order of first let-in or refusal.
    const double dt = 0.05;
    // One line time from when the last refusal on a full server could be
    // heard (over a 2-s link, 4 s after it).
    const double fLine = engine::kPlaceLineSeconds + 3 * engine::kConnectSeconds + 4.0;
    double fFreeSince = -1.0;  // a place free and a join ended waiting for it since
    Agent& honest = run.m_Agents.back();
    for (auto& a : run.m_Agents)
        a.m_fNext = a.b.m_fStart;
    ClientHandle next = 1;
    for (double t = 0.0; t < run.m_fEnd && run.m_sFault.empty(); t += dt) {
        line.EndFrame();
        for (size_t i = 0; i < run.m_Agents.size(); ++i) {
            Agent& a = run.m_Agents[i];
            const Behaviour& b = a.b;
            const double fTry = 1.5 * b.m_fDelay + 0.02;
            switch (a.m_State) {
            case Agent::State::Waiting: {
                if (a.m_fHeard >= 0.0 && t >= a.m_fHeard) {
                    line.RefusalHeard(a.m_nHost, t);
                    a.m_fHeard = -1.0;
                }
                if (t < a.m_fNext)
                    break;
                if (!a.m_bHonest && (t >= b.m_fStop || (t >= b.m_fPauseAt && t < b.m_fPauseAt + b.m_fPause))) {
                    a.m_fNext = t >= b.m_fStop ? 1e9 : b.m_fPauseAt + b.m_fPause;
                    break;
                }
                ++a.m_nTries;
                // A lost connect datagram is sent again a second later.
                const double fLost = unit(rng) < b.m_fDelay * 0.3 ? 1.0 : 0.0;
                const JoinLine::Admission adm = line.Try(a.m_nHost, t, fTry + fLost);
                if (adm.m_Refused != JoinLine::Refused::No) {
                    run.Log(t, Who(a, i) + (adm.m_Refused == JoinLine::Refused::Full
                                                ? " refused: full"
                                                : " refused: joining places taken"));
                    a.m_fNext = NextTry(b, t, 2 * b.m_fDelay + b.m_fGap + 2 * b.m_fDelay + fLost);
                    break;
                }
                if (adm.m_Giver != 0) {
                    const size_t g = byClient[adm.m_Giver];
                    Agent& gives = run.m_Agents[g];
                    run.Log(t, Who(gives, g) + " gives its joining place to " + Who(a, i));
                    line.Leave(adm.m_Giver, t);
                    gives.m_State = Agent::State::Waiting;
                    gives.m_fNext = t + 2 * gives.b.m_fDelay + gives.b.m_fGap;
                    gives.m_hClient = 0;
                }
                a.m_hClient = next++;
                byClient[a.m_hClient] = i;
                line.Enter(a.m_hClient, a.m_nHost, t, fTry + fLost, adm);
                line.Progress(a.m_hClient, kAnswered, t);
                a.m_State = Agent::State::Joining;
                a.m_fLetIn = t;
                a.m_fJoinLeft = a.m_bHonest
                                    ? b.m_fJoin
                                    : b.m_fJoin * (0.5 + unit(rng));
                if (b.m_bLeavesAtOnce && !a.m_bHonest) {
                    line.Leave(a.m_hClient, t);
                    run.Log(t, Who(a, i) + " let in, leaves at once");
                    a.m_State = Agent::State::Waiting;
                    a.m_hClient = 0;
                    a.m_fNext = b.m_bAgain ? NextTry(b, t, std::max(b.m_fGap, 0.5)) : 1e9;
                    break;
                }
                run.Log(t, Who(a, i) + " let in");
                break;
            }
            case Agent::State::Joining: {
                const double fIn = t - a.m_fLetIn;
                if (fIn >= b.m_fSilentAfter && !a.m_bHonest) {
                    // Silent: it answers nothing; the module fails it at its
                    // step time-out (15 s) and it goes.
                    if (fIn >= b.m_fSilentAfter + 15.0) {
                        line.Leave(a.m_hClient, t);
                        run.Log(t, Who(a, i) + " silent, let go");
                        a.m_State = Agent::State::Waiting;
                        a.m_hClient = 0;
                        a.m_fNext = t + b.m_fGap;
                    }
                    break;
                }
                // Marked as making progress each second of its join.
                if (std::fmod(fIn, 1.0) < dt)
                    line.Progress(a.m_hClient, kAnswered, t);
                a.m_fJoinLeft -= dt;
                if (a.m_fJoinLeft <= 0.0) {
                    a.m_State = Agent::State::AtEnd;
                    run.Log(t, Who(a, i) + " join ended");
                }
                break;
            }
            case Agent::State::AtEnd: {
                bool bRefused = false;
                const uint32_t n = line.Progress(a.m_hClient, kDone, t, &bRefused);
                if (n == JOINPROGRESS_WAIT)
                    break;
                if (n == JOINPROGRESS_REFUSED) {
                    run.Log(t, Who(a, i) + " refused at its end");
                    line.Leave(a.m_hClient, t);
                    a.m_fHeard = t + 2 * b.m_fDelay;
                    a.m_State = Agent::State::Waiting;
                    a.m_hClient = 0;
                    a.m_fNext = t + 2 * b.m_fDelay + b.m_fGap + 2 * b.m_fDelay;
                    break;
                }
                // A player: it must not take the last free place while the
                // honest joiner of an older turn claims it.
                run.Log(t, Who(a, i) + " READY");
                a.m_State = Agent::State::Playing;
                a.m_fReady = t;
                if (a.m_bAfterHonest)
                    run.m_sFault = Who(a, i) + " was ready before the honest joiner";
                size_t nPlaying = 0;
                for (const auto& o : run.m_Agents)
                    nPlaying += o.m_State == Agent::State::Playing ? 1 : 0;
                if (!a.m_bHonest && nPlaying == run.m_nPlayers && honest.m_hClient != 0 &&
                    line.Turn(a.m_hClient) > line.Turn(honest.m_hClient) &&
                    line.Claims(honest.m_hClient, t))
                    run.m_sFault = Who(a, i) + " of a later turn took the last place from the "
                                               "honest joiner, which claimed it";
                break;
            }
            case Agent::State::Playing:
                if (a.m_bHonest || b.m_fStay < 0.0 || t - a.m_fReady < b.m_fStay)
                    break;
                line.Leave(a.m_hClient, t);
                run.Log(t, Who(a, i) + " leaves the game");
                a.m_hClient = 0;
                a.m_State = b.m_bAgain ? Agent::State::Waiting : Agent::State::Done;
                a.m_fNext = t + b.m_fGap;
                break;
            case Agent::State::Done: break;
            }
        }
        if (honest.m_State == Agent::State::Playing)
            return;
        // A place free while the honest joiner's join ended and waits.
        size_t nPlayers = 0;
        for (const auto& a : run.m_Agents)
            nPlayers += a.m_State == Agent::State::Playing ? 1 : 0;
        const bool bEmpty = nPlayers < run.m_nPlayers && honest.m_State == Agent::State::AtEnd;
        if (!bEmpty)
            fFreeSince = -1.0;
        else if (fFreeSince < 0.0)
            fFreeSince = t;
        else if (t - fFreeSince > fLine + 1.0) {
            // Only joins of older turns that claim it may hold it.
            bool bHeld = false;
            for (const auto& a : run.m_Agents)
                bHeld = bHeld || (!a.m_bHonest && a.m_hClient != 0 &&
                                  line.Turn(a.m_hClient) < line.Turn(honest.m_hClient) &&
                                  line.Claims(a.m_hClient, t));
            if (!bHeld)
                run.m_sFault = "a free place stood empty " + std::to_string(t - fFreeSince) +
                               " s while the honest joiner waited at its end";
        }
        if (t - honest.b.m_fStart > run.m_fBound)
            run.m_sFault = "the honest joiner was not ready within " +
                           std::to_string(run.m_fBound) + " s of its start";
    }
    if (run.m_sFault.empty() && honest.m_State != Agent::State::Playing)
        run.m_sFault = "the honest joiner was not ready by the run's end";
}

// The honest joiner on the link: tries every second, answers at its link's pace.
Agent Honest(const LinkKind& link, double fStart, std::mt19937_64& rng)
{
    Agent h;
    h.m_bHonest = true;
    h.m_nHost = 1;
    h.b.m_fStart = fStart;
    h.b.m_fDelay = link.m_fDelay;
    h.b.m_fGap = 1.0;
    h.b.m_fJoin = std::uniform_real_distribution<double>(link.m_fJoinMin, link.m_fJoinMax)(rng);
    return h;
}

// Players that stay in the game for good.
void Holders(SimRun& run, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        Agent a;
        a.m_nHost = 1000 + i;
        a.b.m_fStay = -1.0;
        a.b.m_fStart = 0.05 * i;
        run.m_Agents.push_back(a);
    }
}

// A random address within the rules.
Agent RandomAgent(uint32_t nHost, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Agent a;
    a.m_nHost = nHost;
    Behaviour& b = a.b;
    b.m_fStart = unit(rng) * 120.0;
    b.m_fGap = unit(rng) < 0.5 ? unit(rng) * 0.5 : unit(rng) * 15.0;
    const double kDelays[] = {0.0, 0.5, 1.0, 2.0};
    b.m_fDelay = kDelays[rng() % 4];
    // Its pace: quick, or crawling each step just inside its limit (15 s
    // without keep-alives, 60 s with).
    const double r = unit(rng);
    b.m_fJoin = r < 0.3 ? 1.0 + unit(rng) * 5 : r < 0.6 ? 21 * 14.9 : r < 0.8 ? 21 * 59.0 : 60.0 + unit(rng) * 60;
    if (unit(rng) < 0.15)
        b.m_fSilentAfter = unit(rng) * 30.0;
    b.m_bLeavesAtOnce = unit(rng) < 0.25;
    b.m_fStay = unit(rng) * 10.0;
    b.m_bAgain = unit(rng) < 0.8;
    if (unit(rng) < 0.3)
        b.m_fStop = b.m_fStart + unit(rng) * 200.0;
    if (unit(rng) < 0.3) {
        b.m_fPauseAt = b.m_fStart + unit(rng) * 100.0;
        b.m_fPause = unit(rng) * 60.0;
    }
    return a;
}

// The honest joiner's bound: the joining place (a join past an honest
// join's time gives its place), the claims of older turns, the line, its
// own join and the free-place wait, and the stays of the players of older
// turns.
double Bound(const SimRun& run, const LinkKind& link)
{
    double fStays = 0.0;
    for (const auto& a : run.m_Agents)
        if (!a.m_bHonest && a.b.m_fStay > 0.0 && a.b.m_fStart < run.m_Agents.back().b.m_fStart)
            fStays += a.b.m_fStay + 1.0;
    const double fLine = engine::kPlaceLineSeconds + 3 * engine::kConnectSeconds;
    return engine::kJoinClaimSeconds + fLine + link.m_fJoinMax + engine::kFreePlaceWaitSeconds +
           fStays + 20.0;
}

void Check(SimRun& run)
{
    if (!run.m_sFault.empty())
        ADD_FAILURE() << run.m_sName << " (seed " << run.m_nSeed << "): " << run.m_sFault
                      << "\n" << run.Events();
}

// A player that leaves at fLeave.
Agent Leaver(uint32_t nHost, double fLeave)
{
    Agent a;
    a.m_nHost = nHost;
    a.b.m_fStay = fLeave - 1.25;
    a.b.m_bAgain = false;
    return a;
}

// An address whose join crawls (fStep a step, 21 steps), staying fStay once
// in, joining again at once.
Agent Crawler(uint32_t nHost, double fStart, double fStep, double fStay, double fDelay = 0.0)
{
    Agent a;
    a.m_nHost = nHost;
    a.b.m_fStart = fStart;
    a.b.m_fJoin = 1.0 + 20 * fStep;
    a.b.m_fStay = fStay;
    a.b.m_fGap = 0.05;
    a.b.m_fDelay = fDelay;
    return a;
}

// An address trying every 4 s from fStart (later tries at fPhase + 4 k)
// until fStop, leaving at once when let in, and trying on after it if bAgain.
Agent Liner(uint32_t nHost, double fStart, double fPhase, double fStop, bool bAgain)
{
    Agent a;
    a.m_nHost = nHost;
    a.b.m_fStart = fStart;
    a.b.m_fPeriod = 4.0;
    a.b.m_fPhase = fPhase;
    a.b.m_fStop = fStop;
    a.b.m_bLeavesAtOnce = true;
    a.b.m_bAgain = bAgain;
    return a;
}

// The attacks of the reproductions, each beside an honest joiner on a fast
// link and on a 1-s link: the bound each case holds it to, from its start.
struct Scenario {
    const char* m_sName;
    uint32_t m_nPlayers;
    double m_fStart;  // the honest joiner's start
    double m_fBound;
    std::function<void(SimRun&)> m_Build;
};

const Scenario kScenarios[] = {
    // 20 addresses refused every 4 s from 29 s before a player leaves (at
    // 40 s), each trying a last time 4.3 i - 1 s after that and leaving at
    // once if let in: ready within 15 s of the place coming free.
    {"absentline", 8, 28.0, 27.0,
     [](SimRun& run) {
         Holders(run, 7);
         run.m_Agents.push_back(Leaver(900, 40.0));
         for (uint32_t i = 0; i < 20; ++i)
             run.m_Agents.push_back(
                 Liner(100 + i, 11.0 + 0.3 * i, 11.0 + 0.3 * i, 39.0 + 4.3 * i, false));
     }},
    // 40 addresses refused every 4 s from 30 s before a player leaves,
    // later tries in the reverse order of their turns, each let in leaving
    // at once and trying on.
    {"revline", 8, 28.0, 27.0,
     [](SimRun& run) {
         Holders(run, 7);
         run.m_Agents.push_back(Leaver(900, 40.0));
         for (uint32_t i = 0; i < 40; ++i)
             run.m_Agents.push_back(Liner(100 + i, 10.0 + 0.05 * i, 10.0 - 0.05 * i, 1e9, true));
     }},
    // A fast newcomer 3 s after the place comes free must not be ready
    // before the honest joiner, which waited in the line 150 s: ready within
    // 60 s of the place coming free (at 160 s).
    {"oldturn", 2, 10.0, 210.0,
     [](SimRun& run) {
         Holders(run, 1);
         run.m_Agents.push_back(Leaver(900, 160.0));
         Agent newcomer;
         newcomer.m_nHost = 200;
         newcomer.b.m_fStart = 163.0;
         newcomer.m_bAfterHonest = true;
         run.m_Agents.push_back(newcomer);
     }},
    // 3 addresses answering each step 3 s late, started 20 s apart, leaving
    // 0.3 s after ready and joining again; one free place.
    {"crawlers", 8, 50.0, 150.0,
     [](SimRun& run) {
         Holders(run, 7);
         for (uint32_t i = 0; i < 3; ++i)
             run.m_Agents.push_back(Crawler(100 + i, 20.0 * i, 3.0, 0.3));
     }},
    // 2 addresses answering each step 4.5 s late, started 53 s apart,
    // staying 7 s once ready; one free place.
    {"staycrawl", 8, 63.0, 150.0,
     [](SimRun& run) {
         Holders(run, 7);
         for (uint32_t i = 0; i < 2; ++i)
             run.m_Agents.push_back(Crawler(100 + i, 53.0 * i, 4.5, 7.0));
     }},
    {"onecrawl", 8, 10.0, 150.0,
     [](SimRun& run) {
         Holders(run, 7);
         run.m_Agents.push_back(Crawler(100, 0.0, 4.5, 7.0));
     }},
    // A joiner behind a 1-s link answering each step 50 s late; one free place.
    {"kacrawl", 2, 8.0, 150.0,
     [](SimRun& run) {
         Holders(run, 1);
         run.m_Agents.push_back(Crawler(100, 0.0, 50.0, 30.0, 1.0));
     }},
    // 48 addresses answering each step 55 s late, more than the 40 joining
    // places of an 8-player server with no player.
    {"slowpace", 8, 70.0, 150.0,
     [](SimRun& run) {
         for (uint32_t i = 0; i < 48; ++i)
             run.m_Agents.push_back(Crawler(100 + i, 0.1 * i, 55.0, 10.0));
     }},
    // 40 addresses let in once that leave, then come back one at a time
    // after the honest joiner came, each answering 2.8 s late.
    {"bank", 8, 10.0, 150.0,
     [](SimRun& run) {
         Holders(run, 7);
         for (uint32_t i = 0; i < 40; ++i) {
             Agent a = Crawler(100 + i, 0.1 * i, 2.8, 5.0);
             a.b.m_bLeavesAtOnce = true;
             a.b.m_fPauseAt = 5.0;
             a.b.m_fPause = 6.0 + 0.2 * i;
             run.m_Agents.push_back(a);
         }
     }},
};

TEST(JoinLineSimulation, TheReproducedAttacksKeepTheirBounds)
{
    for (const Scenario& s : kScenarios) {
        for (const LinkKind& link : kLinks) {
            for (uint64_t nSeed = 1; nSeed <= 20; ++nSeed) {
                std::mt19937_64 rng(nSeed);
                SimRun run;
                run.m_nSeed = nSeed;
                run.m_sName = std::string(s.m_sName) + ", " + link.m_sName + " link";
                run.m_nPlayers = s.m_nPlayers;
                s.m_Build(run);
                run.m_Agents.push_back(Honest(link, s.m_fStart, rng));
                // The bound is the case's, beyond what the honest link adds
                // to a fast one's join, twice: a join let go at its end for a
                // full server runs again.
                run.m_fBound = s.m_fBound + 2 * (link.m_fJoinMax - 1.5);
                run.m_fEnd = s.m_fStart + run.m_fBound + 1.0;
                Simulate(run, rng);
                Check(run);
                if (HasFailure())
                    return;
            }
        }
    }
}

TEST(JoinLineSimulation, AnHonestJoinerIsServedBesideRandomAddressesOnEveryLink)
{
    const uint64_t kRuns = 500;
    for (const LinkKind& link : kLinks) {
        for (uint64_t nSeed = 1; nSeed <= kRuns; ++nSeed) {
            std::mt19937_64 rng(nSeed * 7919 + static_cast<uint64_t>(link.m_fDelay * 100));
            SimRun run;
            run.m_nSeed = nSeed;
            run.m_sName = std::string("random, ") + link.m_sName + " link";
            run.m_nPlayers = 1 + static_cast<uint32_t>(rng() % 8);
            // Joining places for all: a wait for one is the named cases'.
            Holders(run, static_cast<uint32_t>(rng() % run.m_nPlayers));
            const uint32_t nAgents = static_cast<uint32_t>(rng() % 24);
            for (uint32_t i = 0; i < nAgents; ++i)
                run.m_Agents.push_back(RandomAgent(100 + static_cast<uint32_t>(rng() % (nAgents + 1)), rng));
            run.m_Agents.push_back(Honest(link, std::uniform_real_distribution<double>(0, 150)(rng), rng));
            run.m_fBound = Bound(run, link);
            run.m_fEnd = run.m_Agents.back().b.m_fStart + run.m_fBound + 1.0;
            Simulate(run, rng);
            Check(run);
            if (HasFailure())
                return;
        }
    }
}

}  // namespace
