// The bounds of a turn's precedence in the join's rules (JoinLine), on a
// clock of their own: a place ahead in the line holds others back only
// through its turn's claim, a joining place given up by turn is given up
// once, a full line keeps the oldest turns and tells the newest, and an
// honest joiner beside a crowd of older turns is ready within one claim
// whatever the crowd's size.
#include "JoinLine.h"
#include "helpers/JoinLineClock.h"

#include "engine/Transport.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using engine::JoinLine;

namespace {

using join_test::kAnswered;
using join_test::kDone;
using join_test::Line;

// An address ahead in the line holds a free place back from a later
// joiner's end through its turn's claim (kJoinClaimSeconds of the time a
// place stands free), however often it is refused for want of a joining
// place meanwhile; the time every place was taken does not count.
TEST(JoinLineClaims, APlaceAheadInTheLineHoldsOnlyThroughItsClaim)
{
    struct Case {
        double m_fFullBefore;  // it stood in the line on the full server this long
        double m_fEndsAfter;   // the later joiner's end, after the place came free
        uint32_t m_nAnswer;    // to it
    };
    const Case cases[] = {
        {10.0, 60.0, JOINPROGRESS_WAIT},
        {10.0, engine::kJoinClaimSeconds - 2.0, JOINPROGRESS_WAIT},
        {10.0, engine::kJoinClaimSeconds + 2.0, 0},
        {300.0, engine::kJoinClaimSeconds - 2.0, JOINPROGRESS_WAIT},
        {300.0, engine::kJoinClaimSeconds + 2.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.m_fFullBefore) + " s full, its end " +
                     std::to_string(c.m_fEndsAfter) + " s after");
        // One player's place and one joining place.
        Line l(1, 0);
        const ClientHandle hPlayer = l.Player(1);
        l.Pass(c.m_fFullBefore, {}, {100});
        l.line.Leave(hPlayer, l.t);
        // The later joiner takes the joining place. The one ahead, its
        // refusal heard late, tries again once that joiner is past one line
        // time into its join (it keeps its place), and finds it taken at
        // every try.
        const ClientHandle hLater = l.Joiner(7);
        ASSERT_NE(hLater, 0u);
        const double fLine = engine::kLineTimeSeconds;
        l.line.RefusalOnItsWay(100, l.t + fLine + 2.0);
        l.Pass(fLine + 1.0, {hLater});
        // Its last try 3 s before the later joiner's end keeps its place
        // in the line through that end.
        l.Pass(c.m_fEndsAfter - 3.0 - (fLine + 1.0), {hLater}, {100});
        l.Pass(3.0, {hLater});
        EXPECT_EQ(l.line.Progress(hLater, kDone, l.t), c.m_nAnswer);
        EXPECT_TRUE(l.line.InLine(100, l.t));
    }
}

// A join let go at its end for a full server holds a free place back as one
// waiting at its end does, past its claim's time, through its place in the
// line; a refusal for taken joining places ends that.
TEST(JoinLineClaims, AnEndedJoinsPlaceInTheLineHoldsPastItsClaimUntilRefusedForAJoiningPlace)
{
    struct Case {
        const char* m_sName;
        bool m_bTries;       // it tries again and finds the joining places taken
        double m_fEndAfter;  // the later joiner's end, after both were let in
        uint32_t m_nAnswer;  // to it
    };
    const Case cases[] = {
        {"within its place in the line", false, 19.0, JOINPROGRESS_WAIT},
        {"its place in the line lapsed", false, 21.0, 0},
        {"refused for taken joining places", true, 19.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_sName);
        // Two players' places, one taken, and no joining place beyond them.
        Line l(2, 0);
        l.Player(1);
        // Its join runs past its claim; a later one ends first and takes
        // the last place, and it is let go at its end.
        const ClientHandle hEnded = l.Joiner(7);
        l.Pass(engine::kJoinClaimSeconds + 4.0, {hEnded});
        const ClientHandle hTaker = l.Joiner(8);
        EXPECT_EQ(l.line.Progress(hTaker, kDone, l.t), 0u);
        EXPECT_EQ(l.line.Progress(hEnded, kDone, l.t), JOINPROGRESS_WAIT);
        l.Pass(engine::kFreePlaceWaitSeconds, {});
        EXPECT_EQ(l.line.Progress(hEnded, kDone, l.t), JOINPROGRESS_REFUSED);
        l.line.Leave(hEnded, l.t);
        // The place comes free again, and two others take the joining
        // places; its refusal is heard late.
        l.line.Leave(hTaker, l.t);
        const ClientHandle hLater = l.Joiner(9);
        const ClientHandle hOther = l.Joiner(10);
        ASSERT_NE(hOther, 0u);
        l.line.RefusalOnItsWay(7, l.t + 20.0);
        l.Pass(18.0, {hLater, hOther});
        if (c.m_bTries) {
            EXPECT_EQ(l.Joiner(7), 0u);
        }
        l.Pass(c.m_fEndAfter - 18.0, {hLater, hOther});
        EXPECT_EQ(l.line.Progress(hLater, kDone, l.t), c.m_nAnswer);
    }
}

// A joiner that gave its joining place up to an address of an older turn
// keeps its turn, and the next joining place it is let in with: at its end
// or a moment after its let-in, the next address of an older turn finds
// the joining places taken.
TEST(JoinLineClaims, AJoiningPlaceIsGivenUpByTurnOnce)
{
    struct Case {
        const char* m_sName;
        bool m_bAtEnd;  // the joiner's join ended and waits when the older one tries
    };
    const Case cases[] = {{"a moment after its let-in", false}, {"waiting at its end", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_sName);
        // One player's place and one joining place beyond it.
        Line l(1, 1);
        const ClientHandle hPlayer = l.Player(1);
        // Three addresses of a crowd, then the joiner, refused in turn.
        for (uint32_t nHost : {100u, 101u, 102u, 7u})
            EXPECT_EQ(l.Joiner(nHost), 0u);
        l.line.Leave(hPlayer, l.t);
        const ClientHandle hCrowd = l.Joiner(100);
        ClientHandle hJoiner = l.Joiner(7);
        ASSERT_NE(hJoiner, 0u);
        if (c.m_bAtEnd) {
            EXPECT_EQ(l.line.Progress(hJoiner, kDone, l.t), JOINPROGRESS_WAIT);
        }
        // The first time, an older turn takes its joining place.
        JoinLine::Admission a = l.line.Try(101, l.t, 0.1);
        ASSERT_EQ(a.m_Giver, hJoiner);
        l.line.Leave(hJoiner, l.t);
        const ClientHandle hTook = l.next++;
        l.line.Enter(hTook, 101, l.t, 0.1, a);
        EXPECT_TRUE(l.line.InLine(7, l.t));
        // A joining place comes free, and the joiner comes back first.
        l.Pass(1.0, {hCrowd, hTook});
        l.line.Leave(hCrowd, l.t);
        hJoiner = l.Joiner(7);
        ASSERT_NE(hJoiner, 0u);
        if (c.m_bAtEnd) {
            EXPECT_EQ(l.line.Progress(hJoiner, kDone, l.t), JOINPROGRESS_WAIT);
        }
        // The next older turn finds the joining places taken.
        a = l.line.Try(102, l.t, 0.1);
        EXPECT_EQ(a.m_Refused, JoinLine::Refused::JoiningPlacesTaken);
        EXPECT_EQ(a.m_Giver, 0u);
    }
}

// Once the claims of the turns ahead ended, the joining place a claim let
// its joiner in by goes to the youngest turn in the line whose claim ended,
// one try at a time, whoever tries first; while the claims hold, it stays.
TEST(JoinLineClaims, AJoiningPlaceTakenByAClaimGoesToTheYoungestTurnOnceTheClaimEnded)
{
    struct Case {
        const char* m_sName;
        double m_fAt;       // the tries, after the place came free
        bool m_bYounger;    // an address of a younger turn waits in the line too
        uint32_t m_nFirst;  // who of the two takes the crowd's joining place (0: none)
    };
    const double fClaim = engine::kJoinClaimSeconds;
    const Case cases[] = {
        {"the claims hold", fClaim - 10.0, false, 0},
        {"the claims ended", fClaim + 2.0, false, 7},
        {"the claims ended, a younger turn waits", fClaim + 2.0, true, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_sName);
        // One player's place and one joining place.
        Line l(1, 0);
        const ClientHandle hPlayer = l.Player(1);
        // The crowd's address, the joiner, and maybe one more, in turn.
        for (uint32_t nHost : {100u, 7u, 8u}) {
            if (nHost != 8 || c.m_bYounger) {
                EXPECT_EQ(l.Joiner(nHost), 0u);
            }
        }
        l.line.Leave(hPlayer, l.t);
        // A newcomer holds the joining place a while; those in the line
        // hear their refusals late and keep their places.
        const ClientHandle hNew = l.Joiner(50);
        ASSERT_NE(hNew, 0u);
        for (uint32_t nHost : {100u, 7u, 8u})
            l.line.RefusalOnItsWay(nHost, l.t + 20.0);
        l.Pass(19.0, {hNew});
        l.line.Leave(hNew, l.t);
        // The crowd's address takes it by its turn and crawls on.
        const ClientHandle hCrowd = l.Joiner(100);
        ASSERT_NE(hCrowd, 0u);
        std::vector<uint32_t> waiting{7};
        if (c.m_bYounger)
            waiting.push_back(8);
        while (l.t + 4.0 < c.m_fAt)
            l.Pass(4.0, {hCrowd}, waiting);
        l.Pass(c.m_fAt - l.t, {hCrowd});
        const ClientHandle h7 = l.Joiner(7);
        const ClientHandle h8 = c.m_bYounger ? l.Joiner(8) : 0;
        EXPECT_EQ(h7 != 0, c.m_nFirst == 7);
        EXPECT_EQ(h8 != 0, c.m_nFirst == 8);
        // The crowd's joiner keeps its turn in the line once it gave way.
        EXPECT_EQ(l.line.InLine(100, l.t), c.m_nFirst != 0);
    }
}

// The line holds at most kPlaceLineAddresses addresses, those of the oldest
// turns: a joiner let go at its end with its turn finds room, the address
// of the youngest turn makes it, and a new address finds none and is told
// so. The joiner who came first comes back before the whole line.
TEST(JoinLineClaims, AFullLineKeepsTheOldestTurnsAndTellsTheNewest)
{
    // Two players' places, one taken.
    Line l(2, engine::kSpareJoiners);
    l.Player(1);
    const ClientHandle hTaker = l.Joiner(8);
    const ClientHandle hEarly = l.Joiner(7);
    ASSERT_NE(hEarly, 0u);
    EXPECT_EQ(l.line.Progress(hTaker, kDone, l.t), 0u);
    EXPECT_EQ(l.line.Progress(hEarly, kDone, l.t), JOINPROGRESS_WAIT);
    // The line fills while the early one's end waits on the full server,
    // shortly before it is let go.
    l.t = engine::kFreePlaceWaitSeconds - 1.0;
    const uint32_t nLine = static_cast<uint32_t>(engine::kPlaceLineAddresses);
    for (uint32_t i = 0; i < nLine; ++i)
        EXPECT_EQ(l.Joiner(1000 + i), 0u);
    JoinLine::Refused why = JoinLine::Refused::No;
    EXPECT_EQ(l.Joiner(5000, &why), 0u);
    EXPECT_EQ(why, JoinLine::Refused::LineFull);
    // The word it hears names the line's limit.
    EXPECT_EQ(engine::RefusalText(engine::RefusalWord(engine::Refusal::Full, nLine)),
              "the server is full, and its line holds the 256 addresses of older turns it may "
              "hold: this address holds no turn");
    EXPECT_EQ(engine::RefusalText(engine::RefusalWord(engine::Refusal::Full, 0)),
              "the server is full");
    EXPECT_EQ(l.line.Progress(hEarly, kDone, l.t), JOINPROGRESS_WAIT);
    l.t = engine::kFreePlaceWaitSeconds;
    EXPECT_EQ(l.line.Progress(hEarly, kDone, l.t), JOINPROGRESS_REFUSED);
    l.line.Leave(hEarly, l.t);
    // It keeps its turn; the youngest turn went, and is told at its try.
    EXPECT_TRUE(l.line.InLine(7, l.t));
    EXPECT_FALSE(l.line.InLine(1000 + nLine - 1, l.t));
    EXPECT_EQ(l.Joiner(1000 + nLine - 1, &why), 0u);
    EXPECT_EQ(why, JoinLine::Refused::LineFull);
    EXPECT_EQ(l.Joiner(1000, &why), 0u);
    EXPECT_EQ(why, JoinLine::Refused::Full);
    // The place comes free: the line's addresses come first to the joining
    // places, the early one's end comes first to the player's place.
    l.line.Leave(hTaker, l.t);
    std::vector<ClientHandle> crowd;
    for (uint32_t i = 0; i < engine::kSpareJoiners + 2; ++i)
        crowd.push_back(l.Joiner(1000 + i));
    const ClientHandle hBack = l.Joiner(7);
    ASSERT_NE(hBack, 0u);
    EXPECT_EQ(l.line.Progress(hBack, kDone, l.t), 0u);
}

// ---- a crowd of older turns beside an honest joiner --------------------------------------

// A crowd's address: refused every 4 s on the full server, so each holds a
// turn older than the honest joiner's; once let in, it crawls (its join
// never ends) and leaves m_fLeaveAfter after its let-in, trying no more.
// The honest joiner tries every second from 12 s before the place comes
// free and joins in m_fJoin.
struct CrowdRun {
    uint32_t m_nAddresses = 100;
    double m_fLeaveAfter = 110.0;  // < 0: it never leaves
    double m_fJoin = 1.2;
    double m_fPhase = 0.0;    // the crowd's tries in their 4-s round
    double m_fReady = -1.0;   // the honest joiner's ready, after the place came free
    uint32_t m_nGaveWay = 0;  // how often its joining place went to an older turn
};

void RunCrowd(CrowdRun& run)
{
    struct Agent {
        uint32_t m_nHost = 0;
        double m_fNext = 0.0;
        double m_fLetIn = -1.0;
        ClientHandle m_hClient = 0;
        bool m_bGone = false;
    };
    // A full 2-player server whose player leaves at 40 s.
    const double fFree = 40.0;
    const double dt = 0.05;
    JoinLine line;
    line.SetPlayers(2);
    line.SetSpareJoiners(engine::kSpareJoiners);
    ClientHandle next = 1;
    auto enter = [&](uint32_t nHost, double t, const JoinLine::Admission& a) {
        const ClientHandle h = next++;
        line.Enter(h, nHost, t, 0.05, a);
        line.Progress(h, kAnswered, t);
        return h;
    };
    enter(1, 0.0, line.Try(1, 0.0, 0.05));
    const ClientHandle hLeaver = enter(2, 0.0, line.Try(2, 0.0, 0.05));
    line.EndFrame();
    line.EndFrame();
    line.Progress(1, kDone, 0.0);
    line.Progress(hLeaver, kDone, 0.0);
    std::vector<Agent> crowd(run.m_nAddresses);
    for (uint32_t i = 0; i < run.m_nAddresses; ++i) {
        crowd[i].m_nHost = 100 + i;
        crowd[i].m_fNext = fFree - 30.0 + run.m_fPhase + 0.01 * i;
    }
    Agent honest;
    honest.m_nHost = 7;
    honest.m_fNext = fFree - 12.0;
    bool bAtEnd = false;
    auto byClient = [&](ClientHandle h) -> Agent* {
        for (Agent& a : crowd)
            if (a.m_hClient == h)
                return &a;
        return honest.m_hClient == h ? &honest : nullptr;
    };
    for (double t = 1.0; t < fFree + 600.0; t += dt) {
        line.EndFrame();
        if (hLeaver != 0 && t >= fFree && line.IsPlayer(hLeaver)) {
            line.Leave(hLeaver, t);
        }
        auto tryIn = [&](Agent& a, double fAgain) {
            const JoinLine::Admission adm = line.Try(a.m_nHost, t, 0.05);
            if (adm.m_Refused != JoinLine::Refused::No) {
                a.m_fNext = t + fAgain;
                return;
            }
            if (Agent* pGives = byClient(adm.m_Giver)) {
                line.Leave(adm.m_Giver, t);
                pGives->m_hClient = 0;
                pGives->m_fNext = t + (pGives == &honest ? 1.0 : 4.0);
                if (pGives == &honest) {
                    ++run.m_nGaveWay;
                    bAtEnd = false;
                }
            }
            a.m_hClient = enter(a.m_nHost, t, adm);
            a.m_fLetIn = t;
        };
        for (Agent& a : crowd) {
            if (a.m_bGone)
                continue;
            if (a.m_hClient == 0 && t >= a.m_fNext) {
                tryIn(a, 4.0);
            } else if (a.m_hClient != 0) {
                if (run.m_fLeaveAfter >= 0.0 && t - a.m_fLetIn >= run.m_fLeaveAfter) {
                    line.Leave(a.m_hClient, t);
                    a.m_hClient = 0;
                    a.m_bGone = true;
                } else if (std::fmod(t - a.m_fLetIn, 1.0) < dt) {
                    line.Progress(a.m_hClient, kAnswered, t);  // its keep-alives
                }
            }
        }
        if (honest.m_hClient == 0) {
            if (t >= honest.m_fNext)
                tryIn(honest, 1.0);
        } else if (!bAtEnd) {
            line.Progress(honest.m_hClient, kAnswered, t);
            bAtEnd = t - honest.m_fLetIn >= run.m_fJoin;
        }
        if (honest.m_hClient != 0 && bAtEnd) {
            bool bRefused = false;
            const uint32_t n = line.Progress(honest.m_hClient, kDone, t, &bRefused);
            if (n == 0 && line.IsPlayer(honest.m_hClient)) {
                run.m_fReady = t - fFree;
                return;
            }
            if (n == JOINPROGRESS_REFUSED) {
                line.Leave(honest.m_hClient, t);
                honest.m_hClient = 0;
                honest.m_fNext = t + 1.0;
                bAtEnd = false;
            }
        }
    }
}

// Whatever the crowd's size, its pace or whether it leaves, the honest
// joiner on a fast link is ready within one claim (120 s) of the place
// coming free and a little more: its own join, the crowd's last tries.
TEST(JoinLineClaims, AnHonestJoinerIsReadyWithinOneClaimBesideACrowdOfAnySize)
{
    struct Case {
        uint32_t m_nAddresses;
        double m_fLeaveAfter;
        double m_fJoin;
        double m_fBound;
    };
    const double fClaim = engine::kJoinClaimSeconds;
    const Case cases[] = {
        {34, 110.0, 1.2, fClaim + 30.0},  {100, 110.0, 1.2, fClaim + 30.0},
        {250, 110.0, 1.2, fClaim + 30.0}, {400, 110.0, 1.2, fClaim + 30.0},
        {100, -1.0, 1.2, fClaim + 30.0},  {100, 110.0, 27.5, fClaim + 60.0},
    };
    for (const Case& c : cases) {
        for (double fPhase : {0.0, 0.5, 1.7, 3.3}) {
            SCOPED_TRACE(std::to_string(c.m_nAddresses) + " addresses, leaving after " +
                         std::to_string(c.m_fLeaveAfter) + " s, a join of " +
                         std::to_string(c.m_fJoin) + " s, phase " + std::to_string(fPhase));
            CrowdRun run;
            run.m_nAddresses = c.m_nAddresses;
            run.m_fLeaveAfter = c.m_fLeaveAfter;
            run.m_fJoin = c.m_fJoin;
            run.m_fPhase = fPhase;
            RunCrowd(run);
            EXPECT_GE(run.m_fReady, 0.0) << "not ready within 600 s";
            EXPECT_LE(run.m_fReady, c.m_fBound)
                << "its joining place went to an older turn " << run.m_nGaveWay << " times";
        }
    }
}

}  // namespace
