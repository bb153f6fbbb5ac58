// The join's rules: who takes a joining place that comes free while an
// honest joiner waits for one beside a crowd of crawlers.
#include "helpers/JoinLineClock.h"

#include <gtest/gtest.h>

namespace {

using engine::JoinLine;
using join_test::Line;

// Two joining places held by crawlers from 0 s; an honest joiner tries every
// second from 1 s. At 120 s a newcomer takes the first crawler's place (its
// join ran past an honest join's time). The crawler's address comes back:
// it holds its old turn, its claim ended, and the honest joiner (whose claim
// ended too, but whose turn is younger) goes before it for the second
// crawler's place. With a new turn of its own the crawler's address would
// go before it, and a crowd of crawlers would take every such place again.
TEST(JoinLinePlaces, AnOverranJoinersAddressKeepsItsTurn)
{
    Line l(1, 1);
    const ClientHandle crawler1 = l.Joiner(10);
    const ClientHandle crawler2 = l.Joiner(11);
    ASSERT_NE(crawler1, 0u);
    ASSERT_NE(crawler2, 0u);
    l.Pass(1.0, {crawler1, crawler2});
    JoinLine::Refused why = JoinLine::Refused::No;
    EXPECT_EQ(l.Joiner(1, &why), 0u);
    EXPECT_EQ(why, JoinLine::Refused::JoiningPlacesTaken);
    l.Pass(118.0, {crawler1, crawler2}, {1});
    l.Pass(1.0, {crawler2});
    ASSERT_DOUBLE_EQ(l.t, 120.0);
    const ClientHandle newcomer = l.Joiner(20);
    EXPECT_NE(newcomer, 0u) << "a newcomer takes the overran join's place";
    EXPECT_EQ(l.line.Turn(crawler1), 0u) << "the crawler was let go";
    struct Step {
        double fAt;
        uint32_t nHost;
        bool bLetIn;
    };
    const Step steps[] = {
        {120.0, 10, false},  // the honest joiner's claim holds
        {122.0, 10, false},  // both claims ended: the younger turn goes first
        {122.0, 1, true},
    };
    for (const Step& s : steps) {
        l.t = s.fAt;
        l.line.Progress(crawler2, join_test::kAnswered, l.t);
        l.line.Progress(newcomer, join_test::kAnswered, l.t);
        EXPECT_EQ(l.Joiner(s.nHost) != 0, s.bLetIn) << s.nHost << " at " << s.fAt;
    }
}

}  // namespace
