// How long a free player's place stands empty while a join's end waits for
// the turns ahead of it (JoinLine), on a clock of its own: the addresses in
// the line hold it one line time at most, whether they stay away or come and
// find every joining place taken; joiners of older turns hold it by their
// claims.
#include "JoinLine.h"
#include "helpers/JoinLineClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::JoinLine;

namespace {

using join_test::Line;

// One line time: the next try of the slowest link the line counts.
constexpr double kLine = engine::kLineTimeSeconds;

// A joiner of a later turn waits at its end with the place free; the older
// turn ahead of it stands in the line and, trying each second, finds the one
// joining place held by that joiner, whose turn gave a joining place up once
// and keeps this one. The end waits for it one line time, then takes the
// place; an older turn that stays away loses its place in the line sooner.
TEST(JoinLineEmpty, TheLineHoldsAFreePlaceOneLineTimeFromAnEndThatWaits)
{
    struct Case {
        const char* m_sName;
        bool m_bAheadTries;  // the older turn tries again each second
        double m_fAfter;     // the end is asked again this long after it first waited
        uint32_t m_nAnswer;
    };
    const Case cases[] = {
        {"ahead tries, within one line time", true, kLine - 1.0, JOINPROGRESS_WAIT},
        {"ahead tries, past one line time", true, kLine + 1.0, 0},
        {"ahead stays away, past its place in the line", false, 7.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_sName);
        // One player's place and one joining place.
        Line l(1, 0);
        const ClientHandle hPlayer = l.Player(1);
        // Two addresses of older turns, then the joiner, refused in turn.
        for (uint32_t nHost : {100u, 101u, 7u})
            EXPECT_EQ(l.Try(nHost), 0u);
        l.line.Leave(hPlayer, l.t);
        // The joiner takes the joining place and gives it to the oldest turn
        // (its own turn kept); that one goes silent, and the joiner takes
        // the place of the idle one.
        ASSERT_NE(l.Joiner(7), 0u);
        ASSERT_NE(l.Joiner(100), 0u);
        EXPECT_EQ(l.Try(7), 0u);
        l.Pass(kJoinIdleSeconds + 1.0);
        const ClientHandle hJoiner = l.Joiner(7);
        ASSERT_NE(hJoiner, 0u);
        // The older turn finds the joining place taken; the joiner's end
        // waits behind it.
        JoinLine::Refused why = JoinLine::Refused::No;
        EXPECT_EQ(l.Joiner(101, &why), 0u);
        EXPECT_EQ(why, JoinLine::Refused::JoiningPlacesTaken);
        EXPECT_EQ(l.End(hJoiner), JOINPROGRESS_WAIT);
        const std::vector<uint32_t> trying =
            c.m_bAheadTries ? std::vector<uint32_t>{101} : std::vector<uint32_t>{};
        l.Pass(c.m_fAfter, {hJoiner}, trying);
        EXPECT_EQ(l.End(hJoiner), c.m_nAnswer);
    }
}

// The line's time at an end does not shorten a joiner's claim: a joiner of
// an older turn whose join runs within its claim holds the free place past
// one line time; a silent one holds it only until it is idle.
TEST(JoinLineEmpty, AnOlderJoinerHoldsTheFreePlaceWhileItAnswers)
{
    struct Case {
        const char* m_sName;
        bool m_bOlderAnswers;
        uint32_t m_nAnswer;  // the later joiner's end, past one line time
    };
    const Case cases[] = {
        {"the older joiner answers", true, JOINPROGRESS_WAIT},
        {"the older joiner is silent", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_sName);
        Line l(1);
        const ClientHandle hPlayer = l.Player(1);
        for (uint32_t nHost : {101u, 7u})
            EXPECT_EQ(l.Try(nHost), 0u);
        l.line.Leave(hPlayer, l.t);
        const ClientHandle hOlder = l.Joiner(101);
        const ClientHandle hJoiner = l.Joiner(7);
        ASSERT_NE(hOlder, 0u);
        ASSERT_NE(hJoiner, 0u);
        EXPECT_EQ(l.End(hJoiner), JOINPROGRESS_WAIT);
        std::vector<ClientHandle> answering{hJoiner};
        if (c.m_bOlderAnswers)
            answering.push_back(hOlder);
        l.Pass(kLine + 1.0, answering);
        EXPECT_EQ(l.End(hJoiner), c.m_nAnswer);
    }
}

}  // namespace
