// Seeded runs of the join's rules (JoinLine) on a clock of their own
// (helpers/JoinSim.h): random addresses within the rules, also more than the
// joining places hold, beside an honest joiner on each link the docs
// measure; and the reproduced attacks as named schedules, each holding the
// honest joiner to its case's bound. Their schedules are the seed corpus of
// the fuzz target of the join's rules.
//
// A failing run prints the line's turns and claims, the agents and the last
// events, and its id: JOIN_SIM_RUN=<id> runs that one alone and prints it,
// e.g. JOIN_SIM_RUN=random/1234 or JOIN_SIM_RUN=crowd/0/3. JOIN_SIM_ALL=1
// goes on past a failing run (each one fails the test); JOIN_SIM_MEASURE=1
// runs the attacks without their bounds, printing the longest waits;
// JOIN_SIM_OPEN=1 also runs those whose bounds the rules still break.
#include "JoinSim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace joinsim;

namespace {

// The run asked for alone (JOIN_SIM_RUN), or empty.
std::string Alone()
{
    const char* s = std::getenv("JOIN_SIM_RUN");
    return s != nullptr ? s : "";
}

bool GoesOn()
{
    return std::getenv("JOIN_SIM_ALL") != nullptr;
}

bool RunsOpen()
{
    return std::getenv("JOIN_SIM_OPEN") != nullptr;
}

// Random runs whose bound the rules still break (fuzz/join_rules_open.md).
const std::vector<uint64_t> kOpenRandom;

// Runs it unless another is asked for alone; a run asked for alone is
// printed whatever it finds.
void RunAndCheck(SimRun& run)
{
    const std::string sAlone = Alone();
    if (!sAlone.empty() && sAlone != run.m_sId)
        return;
    run.m_bReport = !sAlone.empty();
    Simulate(run);
    const Figures& f = run.m_Figures;
    if (!sAlone.empty())
        std::printf("%s%s\nthe honest joiners' longest wait %.2f s of its %.2f s bound; a free "
                    "place empty %.2f s at most while one waited at its end\n",
                    run.m_sReport.c_str(), run.m_sFault.c_str(), f.m_fWorstWait, f.m_fWorstBound,
                    f.m_fLongestEmpty);
    if (!run.m_sFault.empty())
        ADD_FAILURE() << run.m_sId << " (JOIN_SIM_RUN=" << run.m_sId << " runs it alone): "
                      << run.m_sFault << "\n"
                      << (GoesOn() ? "" : run.m_sReport);
}

// ---- random runs -----------------------------------------------------------------------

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

// Random run n (from 1) on link (n - 1) % 4: 1 to 8 players' places, up to
// all but one held by players for good; up to 23 addresses, or in every
// third run more than the joining places hold (up to 40 beyond them),
// addresses shared among them. The honest joiner is held to the stated
// bound from its start.
SimRun RandomRun(uint64_t n)
{
    std::mt19937_64 rng(n);
    const LinkKind& link = kLinks[(n - 1) % kLinkKinds];
    SimRun run;
    run.m_sId = "random/" + std::to_string(n);
    run.m_nSeed = n;
    run.m_nPlayers = 1 + static_cast<uint32_t>(rng() % 8);
    AddHolders(run, static_cast<uint32_t>(rng() % run.m_nPlayers));
    const uint32_t nAgents =
        n % 3 == 0 ? run.m_nPlayers + run.m_nSpare + static_cast<uint32_t>(rng() % 40)
                   : static_cast<uint32_t>(rng() % 24);
    for (uint32_t i = 0; i < nAgents; ++i)
        run.m_Agents.push_back(RandomAgent(100 + static_cast<uint32_t>(rng() % (nAgents + 1)), rng));
    run.m_Agents.push_back(Honest(link, std::uniform_real_distribution<double>(0, 150)(rng), rng()));
    return run;
}

TEST(JoinLineSimulation, AnHonestJoinerIsServedBesideRandomAddressesOnEveryLink)
{
    for (uint64_t n = 1; n <= 2000; ++n) {
        if (!RunsOpen() && std::find(kOpenRandom.begin(), kOpenRandom.end(), n) != kOpenRandom.end())
            continue;
        SimRun run = RandomRun(n);
        RunAndCheck(run);
        if (HasFailure() && !GoesOn())
            return;
    }
}

// A run that breaks a bound stops there and prints the line's turns and
// claims and the honest joiner's story; the same run alone breaks it the
// same way.
TEST(JoinLineSimulation, AFailingRunPrintsTheLinesTurnsAndRunsAgainAlike)
{
    std::string sFirst;
    for (int nTime = 0; nTime < 2; ++nTime) {
        SimRun run = RandomRun(3);
        // Ready within a second of its start: no join is.
        run.m_Agents.back().m_fBound = 1.0;
        Simulate(run);
        EXPECT_NE(run.m_sFault.find("was not ready within"), std::string::npos) << run.m_sFault;
        for (const char* s : {"the line at ", " of turn ", "claims", "the honest joiners' events:",
                              "honest", " let in with turn "})
            EXPECT_NE(run.m_sReport.find(s), std::string::npos) << s << " in\n" << run.m_sReport;
        if (nTime == 0)
            sFirst = run.m_sFault + run.m_sReport;
        else
            EXPECT_EQ(run.m_sFault + run.m_sReport, sFirst);
    }
}

// A free place stands empty at most one line time and 4 s while a joiner
// there waits at its end.
TEST(JoinLineSimulation, TheEmptyPlaceBoundIsOneLineTimeAndFourSeconds)
{
    EXPECT_DOUBLE_EQ(EmptyPlaceBound(), 21.0);
}

// ---- the reproduced attacks ------------------------------------------------------------

// n addresses whose joins crawl (a first step of 1 s, 20 more of fStep),
// staying fStay once in and joining again at once.
Group Crawlers(uint32_t n, double fStart, double fStagger, double fStep, double fStay,
               double fDelay = 0.0)
{
    Group g;
    g.m_nCount = n;
    g.m_fStagger = fStagger;
    g.m_fFirstStep = 1.0;
    g.m_fStep = fStep;
    g.m_nSteps = 21;
    g.m_bKeepAlives = fStep > 14.9;
    g.b.m_fStart = fStart;
    g.b.m_fStay = fStay;
    g.b.m_fGap = 0.05;
    g.b.m_fDelay = fDelay;
    return g;
}

// n addresses trying every 4 s from fStart, fStagger apart (their later
// tries in the reverse order with bReverse), each leaving at once when let
// in, trying on if bAgain.
Group Liners(uint32_t n, double fStart, double fStagger, bool bReverse, bool bAgain)
{
    Group g;
    g.m_nCount = n;
    g.m_fStagger = fStagger;
    g.m_bReverse = bReverse;
    g.b.m_fStart = fStart;
    g.b.m_fPeriod = 4.0;
    g.b.m_fGap = 0.0;
    g.b.m_bLeavesAtOnce = true;
    g.b.m_bAgain = bAgain;
    return g;
}

// n addresses refused every 4 s from fStart on a full server, each crawling
// once let in (keep-alives answered at once, each step 55 s late), leaving
// its join fLeave after its let-in (0: never) and trying no more.
Group CrowdGroup(uint32_t n, double fStart, double fLeave)
{
    Group g = Crawlers(n, fStart, 0.01, 55.0, 0.0);
    g.b.m_fPeriod = 4.0;
    g.b.m_fGap = 0.0;
    g.b.m_bAgain = false;
    g.b.m_bJitter = false;
    g.b.m_fLeaveAfter = fLeave > 0.0 ? fLeave : 1e9;
    return g;
}

// A reproduced attack: its schedule, the honest joiner's start and the bound
// it holds the honest joiner to from its start, on each link (kLinks). A
// bound is the case's own where it states one for that link, else a little
// over the longest wait of 20 seeds (10 % and 2 s, to 5 s), so that a rule
// undone shows.
struct Attack {
    const char* m_sName;
    double m_fStart;
    double m_fBounds[kLinkKinds];
    Schedule m_Schedule;
    int m_nAfterHonest = -1;  // the agent that must not be ready before the honest joiner
    // The links (a bit each) on which the rules still break its bound: not
    // run unless JOIN_SIM_OPEN=1, their inputs kept in fuzz/join_rules_open/
    // (fuzz/join_rules_open.md).
    unsigned m_nOpen = 0;
    bool Open(size_t nLink) const { return (m_nOpen >> nLink & 1) != 0; }
};


Schedule Server(uint32_t nPlayers, uint32_t nHolders, uint32_t nLeavers = 0, double fLeave = 0.0)
{
    Schedule s;
    s.m_nPlayers = nPlayers;
    s.m_nHolders = nHolders;
    s.m_nLeavers = nLeavers;
    s.m_fLeave = fLeave;
    return s;
}

Schedule With(Schedule s, std::vector<Group> groups)
{
    s.m_Groups = std::move(groups);
    return s;
}

std::vector<Attack> Attacks()
{
    std::vector<Attack> attacks;
    // 20 addresses refused every 4 s from 29 s before a player leaves (at
    // 40 s), each trying a last time 4.3 i - 1 s after that and leaving at
    // once if let in: ready within 15 s of the place coming free.
    {
        Group g = Liners(20, 11.0, 0.3, false, false);
        g.b.m_fStop = 39.0;
        g.m_fEachLater = 4.3;
        attacks.push_back({"absentline", 28.0, {27, 55, 55, 85}, With(Server(8, 8, 1, 40.0), {g})});
    }
    // 40 addresses refused every 4 s from 30 s before a player leaves, later
    // tries in the reverse order of their turns, each let in leaving at once
    // and trying on.
    attacks.push_back({"revline", 28.0, {27, 55, 55, 85},
                       With(Server(8, 8, 1, 40.0), {Liners(40, 10.0, 0.05, true, true)})});
    // A fast newcomer 3 s after the place comes free must not be ready
    // before the honest joiner, which waited in the line 150 s: ready within
    // 60 s of the place coming free (at 160 s).
    {
        Group newcomer;
        newcomer.b.m_fStart = 163.0;
        Attack a{"oldturn", 10.0, {160, 195, 195, 225}, With(Server(2, 2, 1, 160.0), {newcomer})};
        a.m_nAfterHonest = 2;  // after the 2 holders
        attacks.push_back(a);
    }
    // 3 addresses answering each step 3 s late, started 20 s apart, leaving
    // 0.3 s after ready and joining again; one free place.
    attacks.push_back({"crawlers", 50.0, {95, 95, 95, 95},
                       With(Server(8, 7), {Crawlers(3, 0.0, 20.0, 3.0, 0.3)})});
    // 2 addresses answering each step 4.5 s late, started 53 s apart,
    // staying 7 s once ready; one free place.
    attacks.push_back({"staycrawl", 63.0, {140, 160, 190, 195},
                       With(Server(8, 7), {Crawlers(2, 0.0, 53.0, 4.5, 7.0)})});
    attacks.push_back({"onecrawl", 10.0, {130, 160, 165, 195},
                       With(Server(8, 7), {Crawlers(1, 0.0, 0.0, 4.5, 7.0)})});
    // A joiner behind a 1-s link answering each step 50 s late; one free place.
    attacks.push_back({"kacrawl", 8.0, {125, 125, 125, 125},
                       With(Server(2, 1), {Crawlers(1, 0.0, 0.0, 50.0, 30.0, 1.0)})});
    // 48 addresses answering each step 55 s late, more than the 40 joining
    // places of an 8-player server with no player.
    attacks.push_back({"slowpace", 70.0, {65, 95, 95, 130},
                       With(Server(8, 0), {Crawlers(48, 0.0, 0.1, 55.0, 10.0)})});
    // 40 addresses let in once that leave, then come back one at a time
    // after the honest joiner came, each answering 2.8 s late.
    {
        Group g = Crawlers(40, 0.0, 0.1, 2.8, 5.0);
        g.b.m_bLeavesAtOnce = true;
        g.b.m_fPauseAt = 5.0;
        g.b.m_fPause = 6.0;
        g.m_fEachLater = 0.2;
        attacks.push_back({"bank", 10.0, {5, 40, 35, 65}, With(Server(8, 7), {g})});
    }
    // 40 addresses, one joiner each, silent once let in (the module fails
    // it at its 15-s step time-out), back 0.2 s after: the joining places of
    // an 8-player server with no player. A newcomer takes an idle one's.
    {
        Group g;
        g.m_nCount = 40;
        g.b.m_fSilentAfter = 0.0;
        g.b.m_fGap = 0.2;
        attacks.push_back({"idlecrowd", 10.0, {5, 40, 35, 65}, With(Server(8, 0), {g})});
    }
    // 10 addresses of 4 joiners each, crawling (keep-alives answered at
    // once, each step 55 s late), each leaving its join 110 s after its
    // let-in and joining again at once: the joining places of an 8-player
    // server with no player, never past an honest join's time. A newcomer
    // 130 s on takes the youngest joiner's of an address holding the most.
    {
        std::vector<Group> households;
        for (int i = 0; i < 10; ++i) {
            Group g = Crawlers(4, 1.0 * i, 0.0, 55.0, 5.0);
            g.m_bOneAddress = true;
            g.b.m_fLeaveAfter = 110.0;
            households.push_back(g);
        }
        attacks.push_back({"households", 130.0, {110, 110, 110, 110}, With(Server(8, 0), households)});
    }
    // A 2-player server with 1 player: a fast joiner takes the free place
    // first and stays 49 s. The honest joiner, let in just after it, is let
    // go at its end on the full server; first in the line, it is let in
    // again while the place stays taken, and its end takes the place that
    // comes free.
    {
        Group first;
        first.b.m_fStay = 49.0;
        first.b.m_bAgain = false;
        first.b.m_bJitter = false;
        first.m_fFirstStep = 1.0;
        attacks.push_back({"endedfirst", 0.3, {60, 90, 86, 65}, With(Server(2, 1), {first})});
    }
    // 100 addresses refused every 4 s on a full 2-player server from 30 s
    // before a player leaves (at 40 s), each banking a turn; let in once the
    // place is free, each crawls and leaves its join 110 s after its let-in:
    // ready within 150 s of the place coming free.
    {
        attacks.push_back({"crowd", 28.0, {162, 197, 190, 217},
                           With(Server(2, 2, 1, 40.0), {CrowdGroup(100, 10.0, 110.0)})});
    }
    // A joiner answering each step 1 s late is let in on the one free place
    // of a 2-player server first and takes it, staying 60 s; from 1 s after
    // its ready the line's limit of addresses are refused every 4 s and
    // crawl once let in, never leaving. The honest joiner, let in just after
    // the first, is let go at its end on the full server and keeps its turn:
    // ready within 30 s of the place coming free.
    {
        Group first;
        first.m_fFirstStep = 1.0;
        first.m_fStep = 1.0;
        first.m_nSteps = 21;
        first.b.m_fStay = 60.0;
        first.b.m_bAgain = false;
        first.b.m_bJitter = false;
        Attack a{"linefull", 0.3, {111, 130, 111, 140},
                 With(Server(2, 1), {first, CrowdGroup(256, 22.0, 0.0)})};
        attacks.push_back(a);
    }
    return attacks;
}

SimRun AttackRun(const Attack& attack, size_t nLink, uint64_t nSeed)
{
    Schedule s = attack.m_Schedule;
    s.m_Links = {static_cast<uint8_t>(nLink)};
    s.m_fHonestStart = attack.m_fStart;
    s.m_nSeed = static_cast<uint16_t>(nSeed);
    SimRun run = BuildRun(s);
    run.m_sId = std::string(attack.m_sName) + "/" + std::to_string(nLink) + "/" + std::to_string(nSeed);
    Agent& honest = run.m_Agents.back();
    honest.m_fBoundFrom = 0.0;
    // The case's bound holds whatever the players before it stay.
    run.m_bStays = false;
    honest.m_fBound = std::getenv("JOIN_SIM_MEASURE") != nullptr ? kLongestRun : attack.m_fBounds[nLink];
    if (attack.m_nAfterHonest >= 0)
        run.m_Agents[static_cast<size_t>(attack.m_nAfterHonest)].m_bAfterHonest = true;
    return run;
}

TEST(JoinLineSimulation, TheReproducedAttacksKeepTheirBounds)
{
    for (const Attack& attack : Attacks()) {
        for (size_t nLink = 0; nLink < kLinkKinds; ++nLink) {
            if (attack.Open(nLink) && !RunsOpen())
                continue;
            double fWorst = 0.0;
            for (uint64_t nSeed = 1; nSeed <= 20; ++nSeed) {
                SimRun run = AttackRun(attack, nLink, nSeed);
                RunAndCheck(run);
                if (HasFailure() && !GoesOn())
                    return;
                fWorst = std::max(fWorst, run.m_Figures.m_fWorstWait);
            }
            if (Alone().empty())
                std::printf("%s, %s link: %.2f s\n", attack.m_sName, kLinks[nLink].m_sName, fWorst);
        }
    }
}

// ---- the schedule's bytes: the fuzz target's seed corpus -------------------------------

// Every named attack is a schedule of the fuzz target's format, on each link,
// and its corpus holds each one, or the open findings those still open
// (JOIN_SIM_WRITE_CORPUS=1 writes them).
TEST(JoinLineSimulation, TheSeedCorpusHoldsEveryAttack)
{
    const bool bWrite = std::getenv("JOIN_SIM_WRITE_CORPUS") != nullptr;
    for (const Attack& attack : Attacks()) {
        for (size_t nLink = 0; nLink < kLinkKinds; ++nLink) {
            Schedule s = attack.m_Schedule;
            s.m_Links = {static_cast<uint8_t>(nLink)};
            s.m_fHonestStart = attack.m_fStart;
            s.m_nSeed = 1;
            const std::vector<uint8_t> bytes = WriteSchedule(s);
            const Schedule read = ReadSchedule(bytes.data(), bytes.size());
            EXPECT_EQ(WriteSchedule(read), bytes) << attack.m_sName;
            // Its figures lie on the format's steps: the bytes make the same run.
            EXPECT_EQ(Describe(BuildRun(read)), Describe(BuildRun(s))) << attack.m_sName;
            const std::string sFile = std::string(attack.Open(nLink) ? JOIN_RULES_OPEN : JOIN_RULES_CORPUS) +
                                      "/" + attack.m_sName + "-" + std::to_string(nLink);
            if (bWrite) {
                std::ofstream out(sFile, std::ios::binary);
                out.write(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<std::streamsize>(bytes.size()));
            }
            std::ifstream in(sFile, std::ios::binary);
            const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
            EXPECT_EQ(stored, bytes) << sFile << " is not the schedule of " << attack.m_sName;
        }
    }
}

}  // namespace
