// The joining places that the claims' ends pass on, on the join line's own
// clock (JoinLine): a place given up because its joiner's claim ended goes
// on to the youngest turn the claims held back, through every joiner that
// took it on the way, so a crowd of older turns does not keep it; and a
// claim that ends the instant a place comes still counts for that place.
#include "JoinLine.h"
#include "helpers/JoinLineClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using engine::JoinLine;

namespace {

using join_test::kFrame;
using join_test::Line;

constexpr uint32_t kCrawler = 100;
constexpr uint32_t kOlder = 7;
constexpr uint32_t kYounger = 8;
constexpr uint32_t kNewcomer = 50;
constexpr uint32_t kCrowd = 20;
constexpr uint32_t kHonest = 30;

// One player's place and one joining place. A player holds the place until
// 1 s; the crawler and the older address take their turns before, refused
// for a full server, and the younger address 10 s after the place came
// free, refused for the taken joining place: its claim ends 10 s after
// theirs. A newcomer holds the joining place 19 s (the older address hears
// its refusal late and keeps its place), then the crawler takes it by its
// turn and crawls on. The older and the younger address try every 4 s.
TEST(JoinLinePassOn, APlaceAClaimsEndPassedOnGoesOnToTheYoungestTurn)
{
    Line l(1, 0);
    const ClientHandle hPlayer = l.Player(1);
    JoinLine::Refused why = JoinLine::Refused::No;
    for (const uint32_t nHost : {kCrawler, kOlder}) {
        EXPECT_EQ(l.Joiner(nHost, &why), 0u);
        EXPECT_EQ(why, JoinLine::Refused::Full);
    }
    l.t = 1.0;
    l.line.Leave(hPlayer, l.t);
    const ClientHandle hNew = l.Joiner(kNewcomer);
    ASSERT_NE(hNew, 0u);
    l.line.RefusalOnItsWay(kCrawler, l.t + 20.0);
    l.line.RefusalOnItsWay(kOlder, l.t + 20.0);
    l.Pass(10.0, {hNew});
    EXPECT_EQ(l.Joiner(kYounger, &why), 0u);
    EXPECT_EQ(why, JoinLine::Refused::JoiningPlacesTaken);
    l.Pass(9.0, {hNew}, {kYounger});
    l.line.Leave(hNew, l.t);
    const ClientHandle hCrawler = l.Joiner(kCrawler);
    ASSERT_NE(hCrawler, 0u);
    for (const uint32_t nHost : {kOlder, kYounger}) {
        EXPECT_EQ(l.Joiner(nHost, &why), 0u);
        EXPECT_EQ(why, JoinLine::Refused::JoiningPlacesTaken);
    }

    // Each step: the clock (seconds after the place came free) at which the
    // address tries, and whether it is let in. Between the steps every
    // joiner answers and the addresses still out try every 4 s.
    struct Step {
        const char* m_sName;
        double m_fAt;
        uint32_t m_nHost;
        bool m_bLetIn;
    };
    const double fClaim = engine::kJoinClaimSeconds;
    const Step steps[] = {
        // The crawler's claim ended, the younger turn's holds: the older
        // turn, the youngest whose claim ended, takes the crawler's place.
        {"the older turn takes the crawler's place", fClaim + 2.0, kOlder, true},
        // The younger turn's claim ended too: the place goes on to it from
        // the older turn's joiner, who took it past its own claim.
        {"the younger turn takes it on", fClaim + 10.5, kYounger, true},
        // It never goes back to an older turn.
        {"the older turn does not take it back", fClaim + 14.0, kOlder, false},
        {"nor the crawler", fClaim + 15.0, kCrawler, false},
    };
    std::map<uint32_t, ClientHandle> joiners{{kCrawler, hCrawler}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.m_sName);
        while (l.t + 1.0 < 1.0 + s.m_fAt) {
            l.t += 1.0;
            for (const auto& [nHost, h] : joiners)
                if (h != 0)
                    l.line.Progress(h, join_test::kAnswered, l.t);
            if (static_cast<int>(l.t) % 4 != 0)
                continue;
            for (const uint32_t nHost : {kOlder, kYounger}) {
                if (joiners[nHost] == 0) {
                    EXPECT_EQ(l.Joiner(nHost), 0u) << nHost << " let in at " << l.t << " s";
                }
            }
        }
        l.t = 1.0 + s.m_fAt;
        const JoinLine::Admission a = l.line.Try(s.m_nHost, l.t, 0.1);
        EXPECT_EQ(a.m_Refused == JoinLine::Refused::No, s.m_bLetIn) << "at " << l.t << " s";
        if (a.m_Refused != JoinLine::Refused::No)
            continue;
        EXPECT_EQ(a.m_GivesWay, JoinLine::GivesWay::ClaimEnded);
        // The one that gives way keeps its turn in the line.
        for (auto& [nHost, h] : joiners) {
            if (h == a.m_Giver) {
                l.line.Leave(h, l.t);
                h = 0;
                EXPECT_TRUE(l.line.InLine(nHost, l.t)) << nHost;
            }
        }
        const ClientHandle h = l.next++;
        l.line.Enter(h, s.m_nHost, l.t, 0.1, a);
        l.line.Progress(h, join_test::kAnswered, l.t);
        joiners[s.m_nHost] = h;
    }
}

// The tries of one frame beside a crawler: the crowd's address every frame
// from its first try, the honest one at its first try and then every second,
// half a second into each.
struct Triers {
    double m_fCrowdFrom;
    double m_fHonestFrom;
    int m_nHonestTries = 0;

    // -> the address let in (0: none).
    uint32_t Try(Line& l)
    {
        if (l.t >= m_fCrowdFrom - 1e-9 && l.Joiner(kCrowd) != 0)
            return kCrowd;
        const double fHonestTry =
            m_nHonestTries == 0 ? m_fHonestFrom : 0.5 + std::floor(m_fHonestFrom) + m_nHonestTries;
        if (l.t < fHonestTry - 1e-9)
            return 0;
        ++m_nHonestTries;
        JoinLine::Refused why = JoinLine::Refused::No;
        if (l.Joiner(kHonest, &why) != 0)
            return kHonest;
        EXPECT_EQ(why, JoinLine::Refused::JoiningPlacesTaken) << "at " << l.t << " s";
        return 0;
    }
};

// One joining place. A crawler takes it at 0 s and answers every frame: its
// join runs past an honest join's time at 120 s, the instant the claim of a
// turn taken at 0 s ends. The honest address is refused for the taken place
// at its first try and tries every second, half a second into each; the
// crowd's address tries every frame from its first try. The place goes by
// the line's order as it stood at 120 s.
TEST(JoinLinePassOn, AClaimEndingTheInstantThePlaceComesStillCountsForIt)
{
    struct Case {
        const char* m_sName;
        double m_fHonestFrom;  // its first try
        double m_fCrowdFrom;
        uint32_t m_nLetIn;  // the address let in first
        double m_fBy;       // by then
    };
    const Case cases[] = {
        // Its turn came the instant the crawler was let in: its claim held
        // through all the time the place was taken.
        {"its turn the crawler's instant", 0.0, 100.0, kHonest, 120.5},
        {"its turn a frame later", kFrame, 100.0, kHonest, 120.5},
        // The crowd's turn, of the same instant, is older.
        {"the crowd's turn older, the same instant", 0.0, 0.0, kCrowd, 120.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_sName);
        Line l(1, 0);
        ClientHandle hCrawler = 0;
        uint32_t nLetIn = 0;
        Triers triers{c.m_fCrowdFrom, c.m_fHonestFrom};
        for (int nFrame = 0; nLetIn == 0 && nFrame * kFrame < 200.0; ++nFrame) {
            l.t = nFrame * kFrame;
            if (nFrame == 0) {
                hCrawler = l.Joiner(kCrawler);
                ASSERT_NE(hCrawler, 0u);
            }
            l.line.Progress(hCrawler, join_test::kAnswered, l.t);
            nLetIn = triers.Try(l);
        }
        EXPECT_EQ(nLetIn, c.m_nLetIn) << "at " << l.t << " s";
        EXPECT_GE(l.t, engine::kJoinClaimSeconds - 1e-6);
        EXPECT_LE(l.t, c.m_fBy + 1e-6);
    }
}

// Two joining places, a player's place free throughout. A crawler takes one
// at 0 s and answers every frame: its join runs past an honest join's time
// at 120 s. A joiner holds the other from 0 s to 0.15 s; an address refused
// at 0 s takes it at 0.2 s by its older turn and leaves at 120.2 s, before
// its own join runs past that time. The honest address is refused at
// 0.05 s (its claim ends at 120.05 s) and tries every second, half a second
// into each; the crowd's address tries every frame from its first try. The
// place that comes free at 120.2 s goes by the line's order as it stood
// when the crawler's join ran past that time.
TEST(JoinLinePassOn, AFreePlaceBesideAJoinPastAnHonestJoinsTimeGoesByTheOrderThen)
{
    constexpr uint32_t kLeaver = 40;
    struct Case {
        const char* m_sName;
        double m_fCrowdFrom;
        uint32_t m_nLetIn;  // the address let in first
        double m_fAt;       // then
    };
    const Case cases[] = {
        {"the honest turn older", 100.0, kHonest, 120.5},
        {"the crowd's turn older", 0.0, kCrowd, 120.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_sName);
        Line l(1, 1);
        const ClientHandle hCrawler = l.Joiner(kCrawler);
        ClientHandle hFirst = l.Joiner(kNewcomer);
        ASSERT_NE(hCrawler, 0u);
        ASSERT_NE(hFirst, 0u);
        EXPECT_EQ(l.Joiner(kLeaver), 0u);
        ClientHandle hLeaver = 0;
        uint32_t nLetIn = 0;
        Triers triers{c.m_fCrowdFrom, kFrame};
        for (int nFrame = 0; nLetIn == 0 && nFrame * kFrame < 200.0; ++nFrame) {
            l.t = nFrame * kFrame;
            l.line.Progress(hCrawler, join_test::kAnswered, l.t);
            if (nFrame == 3) {
                l.line.Leave(hFirst, l.t);
            } else if (nFrame == 4) {
                hLeaver = l.Joiner(kLeaver);
                ASSERT_NE(hLeaver, 0u);
            } else if (hLeaver != 0 && l.t >= 120.2 - 1e-9) {
                l.line.Leave(hLeaver, l.t);
                hLeaver = 0;
            }
            if (nFrame < 3)
                l.line.Progress(hFirst, join_test::kAnswered, l.t);
            if (hLeaver != 0)
                l.line.Progress(hLeaver, join_test::kAnswered, l.t);
            nLetIn = triers.Try(l);
        }
        EXPECT_EQ(nLetIn, c.m_nLetIn) << "at " << l.t << " s";
        EXPECT_NEAR(l.t, c.m_fAt, 1e-6);
    }
}

}  // namespace
