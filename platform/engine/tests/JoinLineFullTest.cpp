// A full line of the join's rules (JoinLine), on a clock of its own: an
// address that holds a turn keeps it, and an address that finds no room is
// told so at its try, never given a new turn in silence.
#include "JoinLine.h"
#include "helpers/JoinLineClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

using engine::JoinLine;

namespace {

using join_test::kDone;
using join_test::Line;

constexpr uint32_t kLine = static_cast<uint32_t>(engine::kPlaceLineAddresses);

// A joiner let go at its end with its turn takes the place of the line's
// youngest turn. That address, coming back within its place's time, is told
// once that it found no room (it holds no turn), even when the line has room
// again by then; at its try after that it takes a new turn. Past its place's
// time it simply takes a new turn.
TEST(JoinLineFull, AnAddressWhosePlaceMadeRoomIsToldAtItsNextTry)
{
    struct Case {
        const char* m_sName;
        std::optional<double> m_fWordBy;  // its refusal on its way, heard by then
        std::optional<double> m_fHeard;   // its refusal heard then
        double m_fTryAt;                  // its next try
        JoinLine::Refused m_Why;          // its refusal there
    };
    // Its place holds 5.3 s from its try at 4 s (a try time of 0.1 s).
    const Case cases[] = {
        {"within its place's time", {}, {}, 6.0, JoinLine::Refused::LineFull},
        {"past its place's time", {}, {}, 10.0, JoinLine::Refused::Full},
        {"its refusal on its way", 15.0, {}, 12.0, JoinLine::Refused::LineFull},
        {"its refusal heard late", 15.0, 14.0, 18.0, JoinLine::Refused::LineFull},
        {"past its place's time from its refusal heard", 15.0, 14.0, 20.0, JoinLine::Refused::Full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_sName);
        // Two players' places: one taken, the other by a joiner whose join
        // ends first; the early joiner's end waits on the full server.
        Line l(2);
        l.Player(1);
        const ClientHandle hTaker = l.Joiner(8);
        const ClientHandle hEarly = l.Joiner(7);
        ASSERT_NE(hEarly, 0u);
        EXPECT_EQ(l.End(hTaker), 0u);
        EXPECT_EQ(l.End(hEarly), JOINPROGRESS_WAIT);
        // The times below count from 5 s before its let-go.
        const double fBase = engine::kFreePlaceWaitSeconds - 5.0;
        l.t = fBase;
        // All but one of the line's places are taken at once; the last, the
        // youngest turn, at 4 s.
        JoinLine::Refused why = JoinLine::Refused::No;
        for (uint32_t i = 0; i + 1 < kLine; ++i) {
            EXPECT_EQ(l.Joiner(1000 + i, &why), 0u);
            EXPECT_EQ(why, JoinLine::Refused::Full);
        }
        const uint32_t nYoungest = 5000;
        l.t = fBase + 4.0;
        EXPECT_EQ(l.Joiner(nYoungest, &why), 0u);
        EXPECT_EQ(why, JoinLine::Refused::Full);
        if (c.m_fWordBy)
            l.line.RefusalOnItsWay(nYoungest, fBase + *c.m_fWordBy);
        // The early joiner is let go at its end and takes the youngest's place.
        l.t = engine::kFreePlaceWaitSeconds;
        EXPECT_EQ(l.End(hEarly), JOINPROGRESS_REFUSED);
        l.line.Leave(hEarly, l.t);
        EXPECT_TRUE(l.line.InLine(7, l.t));
        EXPECT_FALSE(l.line.InLine(nYoungest, l.t));
        if (c.m_fHeard) {
            l.t = fBase + *c.m_fHeard;
            l.line.RefusalHeard(nYoungest, l.t);
        }
        // The others' places lapsed by then: the line has room.
        l.t = fBase + c.m_fTryAt;
        EXPECT_EQ(l.Joiner(nYoungest, &why), 0u);
        EXPECT_EQ(why, c.m_Why);
        EXPECT_EQ(l.line.InLine(nYoungest, l.t), why == JoinLine::Refused::Full);
        // Told once: its try after that takes a new turn.
        l.t += 0.5;
        EXPECT_EQ(l.Joiner(nYoungest, &why), 0u);
        EXPECT_EQ(why, JoinLine::Refused::Full);
        EXPECT_TRUE(l.line.InLine(nYoungest, l.t));
    }
}

// An address whose place made room is let in at its next try when a place
// is free: no word is owed it, and its try after a later refusal finds it
// in the line with its new turn.
TEST(JoinLineFull, AnAddressWhosePlaceMadeRoomIsLetInWhenAPlaceIsFree)
{
    Line l(2);
    const ClientHandle hPlayer = l.Player(1);
    const ClientHandle hTaker = l.Joiner(8);
    const ClientHandle hEarly = l.Joiner(7);
    EXPECT_EQ(l.End(hTaker), 0u);
    EXPECT_EQ(l.End(hEarly), JOINPROGRESS_WAIT);
    // The times below count from 5 s before its let-go.
    const double fBase = engine::kFreePlaceWaitSeconds - 5.0;
    l.t = fBase;
    for (uint32_t i = 0; i + 1 < kLine; ++i)
        EXPECT_EQ(l.Joiner(1000 + i), 0u);
    // The youngest turn's place holds to 9.3 s.
    const uint32_t nYoungest = 5000;
    l.t = fBase + 4.0;
    EXPECT_EQ(l.Joiner(nYoungest), 0u);
    l.t = engine::kFreePlaceWaitSeconds;
    EXPECT_EQ(l.End(hEarly), JOINPROGRESS_REFUSED);
    l.line.Leave(hEarly, l.t);
    EXPECT_FALSE(l.line.InLine(nYoungest, l.t));
    // A player leaves: the youngest is let in with a turn of its own, and
    // the early joiner comes back and takes the place.
    l.line.Leave(hPlayer, l.t);
    const ClientHandle hYoungest = l.Joiner(nYoungest);
    ASSERT_NE(hYoungest, 0u);
    EXPECT_NE(l.line.Turn(hYoungest), 0u);
    const ClientHandle hBack = l.Joiner(7);
    ASSERT_NE(hBack, 0u);
    EXPECT_EQ(l.End(hBack), 0u);
    // It leaves its join and comes back within its old place's time: it
    // is refused with a new turn, owed no word.
    l.line.Leave(hYoungest, l.t);
    l.t = fBase + 6.0;
    JoinLine::Refused why = JoinLine::Refused::No;
    EXPECT_EQ(l.Joiner(nYoungest, &why), 0u);
    EXPECT_EQ(why, JoinLine::Refused::Full);
}

// A joiner of a later turn that gives its joining place to an address of an
// older turn while the line holds kPlaceLineAddresses older turns keeps its
// turn: it takes the place the newcomer leaves in the line, and its next
// try finds the joining places taken, not the line full.
TEST(JoinLineFull, AJoinerGivingWayToAnOlderTurnInAFullLineKeepsItsTurn)
{
    // One player's place and two joining places.
    Line l(1, 1);
    const ClientHandle hPlayer = l.Player(1);
    // The line fills on the full server.
    for (uint32_t i = 0; i < kLine; ++i)
        EXPECT_EQ(l.Joiner(1000 + i), 0u);
    // The place comes free: two newcomers take the joining places with
    // turns younger than the whole line's.
    l.line.Leave(hPlayer, l.t);
    const ClientHandle h7 = l.Joiner(7);
    const ClientHandle h8 = l.Joiner(8);
    ASSERT_NE(h7, 0u);
    ASSERT_NE(h8, 0u);
    // The line's oldest turn takes the youngest joiner's joining place.
    const JoinLine::Admission a = l.line.Try(1000, l.t, 0.1);
    ASSERT_EQ(a.m_Refused, JoinLine::Refused::No);
    ASSERT_EQ(a.m_Giver, h8);
    EXPECT_EQ(a.m_GivesWay, JoinLine::GivesWay::LaterTurn);
    l.line.Leave(h8, l.t);
    const ClientHandle hOldest = l.next++;
    l.line.Enter(hOldest, 1000, l.t, 0.1, a);
    l.line.Progress(hOldest, join_test::kAnswered, l.t);
    EXPECT_FALSE(l.line.InLine(1000, l.t));
    EXPECT_TRUE(l.line.InLine(8, l.t));
    // Its next try keeps its turn in the line.
    l.t += 1.0;
    JoinLine::Refused why = JoinLine::Refused::No;
    EXPECT_EQ(l.Joiner(8, &why), 0u);
    EXPECT_EQ(why, JoinLine::Refused::JoiningPlacesTaken);
    EXPECT_TRUE(l.line.InLine(8, l.t));
}

}  // namespace
