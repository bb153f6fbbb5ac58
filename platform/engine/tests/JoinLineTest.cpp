// The join's rules (JoinLine) on a clock of their own: a table of tries for
// each rule. The seeded runs of many addresses are JoinSimTest.cpp's.
#include "JoinLine.h"
#include "helpers/JoinLineClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using engine::JoinLine;

namespace {

using join_test::kAnswered;
using join_test::kDone;
using join_test::Line;

// A place that comes free is let in whatever the line holds; the addresses
// ahead in the line hold it at the joins' ends only through their own next
// try: those that come are let in and hold it by their claims, those that
// stay away lose it within their line time, and those let in that leave
// come back behind.
TEST(JoinLineRules, AFreePlaceWaitsForTheLineOnlyThroughItsNextTry)
{
    struct Case {
        const char* m_sName;
        double m_fAfter;      // when the newcomer's join ends, after the place came free
        bool m_bAheadComes;   // the addresses ahead try again once the place is free
        bool m_bAheadLeaves;  // ... and leave at once when let in
        uint32_t m_nAnswer;   // the newcomer's end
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
        double m_fInto;    // how far the later joiners are into their joins
        bool m_bAtEnd;     // the youngest one's join ended and waits
        bool m_bGivesWay;  // the youngest one gives its place to the one ahead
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
        double m_fWaited;   // in the line before the place comes free
        bool m_bFull;       // every player's place taken while it waited
        uint32_t m_nLater;  // the later joiner's end, 30 s after the place came free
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

}  // namespace
