// A join's end on a full server, on the join line's own clock (JoinLine):
// it keeps its joining place and turn one line time for a place that comes
// free, and is let go only with room in the line for its turn.
#include "JoinLine.h"
#include "helpers/JoinLineClock.h"

#include <gtest/gtest.h>

#include <cstdint>

using engine::JoinLine;

namespace {

using join_test::kDone;
using join_test::Line;

// One player's place, taken. The joiner's end waits on the full server; a
// place comes free at m_fFree after its end. Within the wait the place is
// its own at its next answer; past it, it was let go before.
TEST(JoinLineEnd, AnEndOnAFullServerKeepsItsPlaceOneLineTime)
{
    struct Case {
        const char* m_sName;
        double m_fFree;   // seconds after its end
        uint32_t m_nEnd;  // its answer at m_fFree
    };
    const double fWait = engine::kFreePlaceWaitSeconds;
    // A slow joiner let go comes back after its refusal's way back, its
    // token and its connect, and runs its whole join again: the wait is at
    // least one line time.
    ASSERT_GE(fWait, engine::kLineTimeSeconds);
    const Case cases[] = {
        {"a place free 10 s after its end", 10.0, 0u},
        {"a place free just within the wait", fWait - 0.5, 0u},
        {"a place free past the wait", fWait + 0.5, JOINPROGRESS_REFUSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_sName);
        Line l(1);
        const ClientHandle hPlayer = l.Joiner(1);
        const ClientHandle hSlow = l.Joiner(2);
        ASSERT_NE(hSlow, 0u);
        EXPECT_EQ(l.End(hPlayer), 0u);
        EXPECT_EQ(l.End(hSlow), JOINPROGRESS_WAIT);
        // It answers every second while it waits.
        for (double fAt = 1.0; fAt < c.m_fFree - 0.25 && fAt < fWait; fAt += 1.0) {
            l.t = fAt;
            EXPECT_EQ(l.End(hSlow), JOINPROGRESS_WAIT) << "at " << l.t << " s";
        }
        l.t = c.m_fFree - 0.25;
        const uint32_t nBefore = l.End(hSlow);
        l.t = c.m_fFree;
        l.line.Leave(hPlayer, l.t);
        if (nBefore == JOINPROGRESS_REFUSED) {
            EXPECT_EQ(c.m_nEnd, JOINPROGRESS_REFUSED);
            EXPECT_TRUE(l.line.InLine(2, l.t));
            continue;
        }
        EXPECT_EQ(l.End(hSlow), c.m_nEnd);
        EXPECT_TRUE(l.line.IsPlayer(hSlow));
    }
}

// A full line of older turns leaves an end's address no room: the end is not
// let go (its turn would be lost without a word), it waits on, and its
// address finds room once the line does.
TEST(JoinLineEnd, AnEndWhoseAddressWouldFindNoRoomWaitsOn)
{
    Line l(1);
    const ClientHandle hPlayer = l.Player(1);
    // The line fills with older turns than any joiner let in later, their
    // refusals on their way to 40 s.
    const uint32_t nLine = static_cast<uint32_t>(engine::kPlaceLineAddresses);
    for (uint32_t i = 0; i < nLine; ++i) {
        EXPECT_EQ(l.Joiner(1000 + i), 0u);
        l.line.RefusalOnItsWay(1000 + i, 40.0);
    }
    // A player leaves: two joiners are let in with the youngest turns; the
    // first one's end takes the place once the line held it one line time.
    l.t = 0.5;
    l.line.Leave(hPlayer, l.t);
    const ClientHandle hFirst = l.Joiner(8);
    const ClientHandle hLate = l.Joiner(7);
    ASSERT_NE(hFirst, 0u);
    ASSERT_NE(hLate, 0u);
    uint32_t nFirst = JOINPROGRESS_WAIT;
    while (nFirst == JOINPROGRESS_WAIT && l.t < 30.0) {
        l.t += 0.5;
        nFirst = l.End(hFirst);
        l.line.Progress(hLate, join_test::kAnswered, l.t);
    }
    ASSERT_EQ(nFirst, 0u) << "at " << l.t << " s";
    const double fFull = l.t;
    EXPECT_EQ(l.End(hLate), JOINPROGRESS_WAIT);
    // Past its wait the end is not let go while the line holds no room.
    for (l.t = fFull + 1.0; l.t < 40.0; l.t += 1.0)
        EXPECT_EQ(l.End(hLate), JOINPROGRESS_WAIT) << "at " << l.t << " s";
    EXPECT_GT(l.t, fFull + engine::kFreePlaceWaitSeconds);
    EXPECT_FALSE(l.line.InLine(7, l.t));
    // The line's places lapse: it is let go with its turn, and holds it.
    l.t = 41.0;
    EXPECT_EQ(l.End(hLate), JOINPROGRESS_REFUSED);
    EXPECT_TRUE(l.line.InLine(7, l.t));
}

}  // namespace
