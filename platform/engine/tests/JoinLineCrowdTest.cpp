// A crowd trying every frame beside an honest joiner trying every second or
// slower, on the join line's own clock (JoinLine): a joining place that
// comes free, or is given up by a join past an honest join's time, goes to
// the address the line's order names, not to the fastest trier, and waits
// at most one line time for an address that does not come.
#include "JoinLine.h"
#include "helpers/JoinLineClock.h"

#include <gtest/gtest.h>

#include <string>

using engine::JoinLine;

namespace {

using join_test::kAnswered;
using join_test::kFrame;
using join_test::Line;

constexpr uint32_t kCrawler = 10;
constexpr uint32_t kCrowd = 20;
constexpr uint32_t kHonest = 30;

// One joining place. A joiner holds it from 0 s to 3 s, and a crawler
// answering every frame, refused at 0.02 s (the oldest turn), takes it at
// 3 s. The crowd's address tries every frame from m_fCrowdFrom, the honest
// one every 1 or 3 s from m_fHonestFrom; both claims hold to about 130 s. The
// crawler's place comes free at m_fFree: it leaves, its join runs past an
// honest join's time (123 s), or it goes silent and is idle soon after.
TEST(JoinLineCrowd, AJoiningPlaceThatComesFreeGoesByTheLinesOrderNotToTheFastestTrier)
{
    struct Case {
        const char* m_sName;
        double m_fCrowdFrom;
        double m_fHonestFrom;
        double m_fFree;
        bool m_bOverruns;
        double m_fHonestUntil;  // its last try
        uint32_t m_nLetIn;      // the address let in first
        bool m_bSilent = false;  // the crawler goes silent at m_fFree instead
    };
    const double fLine = engine::kLineTimeSeconds;
    const Case cases[] = {
        // The older turn goes first, whatever its pace.
        {"overran, the honest turn older", 10.05, 10.0, 123.0, true, 400.0, kHonest},
        {"left, the honest turn older", 10.05, 10.0, 60.0, false, 400.0, kHonest},
        {"left, the crowd's turn older", 9.5, 10.0, 60.0, false, 400.0, kCrowd},
        // The honest one stops at 118 s: the place waits for it through its
        // place in the line, no longer.
        {"overran, it does not come", 10.05, 10.0, 123.0, true, 118.0, kCrowd},
        // An idle crawler's place goes by the line's order too.
        {"idle, the honest turn older", 10.05, 10.0, 60.0, false, 400.0, kHonest, true},
    };
    for (const Case& c : cases) {
        for (const double fGap : {1.0, 3.0}) {
            SCOPED_TRACE(std::string(c.m_sName) + ", the honest one trying every " +
                         std::to_string(fGap) + " s");
            Line l(1, 0);
            const ClientHandle hFirst = l.Joiner(1);
            l.t = 0.02;
            EXPECT_EQ(l.Joiner(kCrawler), 0u);
            ClientHandle hCrawler = 0;
            const int nCrowdFrom = static_cast<int>(c.m_fCrowdFrom / kFrame + 0.5);
            const int nHonestFrom = static_cast<int>(c.m_fHonestFrom / kFrame + 0.5);
            const int nGap = static_cast<int>(fGap / kFrame + 0.5);
            uint32_t nLetIn = 0;
            double fHonestTried = 0.0;
            for (int nFrame = 1; nLetIn == 0 && nFrame * kFrame < 300.0; ++nFrame) {
                l.t = nFrame * kFrame;
                if (nFrame == 60) {
                    l.line.Leave(hFirst, l.t);
                    hCrawler = l.Joiner(kCrawler);
                    ASSERT_NE(hCrawler, 0u);
                }
                if (hCrawler != 0 && !c.m_bOverruns && !c.m_bSilent && l.t >= c.m_fFree) {
                    l.line.Leave(hCrawler, l.t);
                    hCrawler = 0;
                }
                if (hCrawler != 0 && !(c.m_bSilent && l.t >= c.m_fFree))
                    l.line.Progress(hCrawler, kAnswered, l.t);
                if (nFrame < 60)
                    l.line.Progress(hFirst, kAnswered, l.t);
                if (nFrame >= nCrowdFrom && l.Joiner(kCrowd) != 0)
                    nLetIn = kCrowd;
                if (nLetIn == 0 && nFrame >= nHonestFrom && (nFrame - nHonestFrom) % nGap == 0 &&
                    l.t <= c.m_fHonestUntil) {
                    fHonestTried = l.t;
                    if (l.Joiner(kHonest) != 0)
                        nLetIn = kHonest;
                }
            }
            EXPECT_EQ(nLetIn, c.m_nLetIn) << "at " << l.t << " s";
            EXPECT_GE(l.t, c.m_fFree - kFrame / 2);
            if (c.m_fHonestUntil < c.m_fFree) {
                // Its place in the line lapsed, no later than one line time
                // after its last try.
                EXPECT_GT(l.t, fHonestTried + engine::kPlaceLineSeconds);
                EXPECT_LE(l.t, fHonestTried + fLine);
            }
        }
    }
}

// A joiner let in by its claim whose claim ended gives its joining place to
// the youngest turn in the line whose claim ended only if that turn is
// younger: a joiner of a younger turn held that address back from nothing.
// One joining place; the place stands free 5 s, then a player fills it
// from 5 s to 8 s. The two addresses take their turns at 6 s and 7 s,
// refused for a full server. The honest one is let in at 10 s by its claim,
// the other (its refusal heard late) tries every 2 s from 28 s, past one
// line time into that join. Both claims end at 128 s, before the join runs
// past an honest join's time at 130 s.
TEST(JoinLineCrowd, AClaimThatEndedGivesItsJoiningPlaceOnlyToAYoungerTurn)
{
    struct Case {
        const char* m_sName;
        bool m_bCrowdFirst;   // the other address took its turn first
        bool m_bHonestKeeps;  // the honest joiner's place at 129 s
    };
    const Case cases[] = {
        {"the other turn older", true, true},
        {"the other turn younger", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_sName);
        Line l(1, 0);
        l.t = 5.0;
        const ClientHandle hPlayer = l.Player(1);
        JoinLine::Refused why = JoinLine::Refused::No;
        l.t = 6.0;
        EXPECT_EQ(l.Try(c.m_bCrowdFirst ? kCrowd : kHonest, 0.1, &why), 0u);
        EXPECT_EQ(why, JoinLine::Refused::Full);
        l.t = 7.0;
        EXPECT_EQ(l.Try(c.m_bCrowdFirst ? kHonest : kCrowd, 0.1, &why), 0u);
        EXPECT_EQ(why, JoinLine::Refused::Full);
        l.line.RefusalOnItsWay(kCrowd, 28.0);
        l.t = 8.0;
        l.line.Leave(hPlayer, l.t);
        l.t = 10.0;
        const ClientHandle hHonest = l.Joiner(kHonest);
        ASSERT_NE(hHonest, 0u);
        ClientHandle hCrowd = 0;
        for (l.t = 11.0; l.t <= 129.0 && hCrowd == 0; l.t += 1.0) {
            l.line.Progress(hHonest, kAnswered, l.t);
            if (static_cast<int>(l.t) % 2 != 0 || l.t < 28.0)
                continue;
            hCrowd = l.Joiner(kCrowd, &why);
            if (hCrowd == 0) {
                EXPECT_EQ(why, JoinLine::Refused::JoiningPlacesTaken) << "at " << l.t << " s";
            }
        }
        EXPECT_EQ(hCrowd == 0, c.m_bHonestKeeps) << "at " << l.t << " s";
        EXPECT_EQ(l.line.Turn(hHonest) != 0, c.m_bHonestKeeps);
    }
}

// One joining place. A crawler takes it at 0 s and answers every frame: its
// join runs past an honest join's time at 120 s. A joiner behind a slow link
// (4 s to connect) is refused for the taken place at 2.9 s and tries every
// 9.5 s: at 116.9 s, then 126.4 s. Its claim ends at 122.9 s, and its place
// in the line holds 17 s from its try. A crowd of a new address tries every
// frame from 120.05 s.
TEST(JoinLineCrowd, APlaceGivenUpPastAnHonestJoinsTimeGoesByTheOrderAsItStoodWhenItCame)
{
    struct Case {
        const char* m_sName;
        double m_fHonestUntil;  // its last try
        uint32_t m_nLetIn;      // the address let in first
        double m_fFrom;         // not before
        double m_fBy;           // and by then
    };
    const Case cases[] = {
        // Its claim held when the place came: the place waits for its next
        // try, though its claim ended at 122.9 s.
        {"it comes", 300.0, kHonest, 126.4, 126.45},
        // It stops: the place waits through its place in the line (to
        // 133.9 s), no longer.
        {"it does not come", 120.0, kCrowd, 133.9, 134.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_sName);
        Line l(1, 0);
        const ClientHandle hCrawler = l.Joiner(kCrawler);
        ASSERT_NE(hCrawler, 0u);
        uint32_t nLetIn = 0;
        double fLetIn = 0.0;
        int nHonestTries = 0;
        for (int nFrame = 1; nLetIn == 0 && nFrame * kFrame < 200.0; ++nFrame) {
            l.t = nFrame * kFrame;
            l.line.Progress(hCrawler, kAnswered, l.t);
            const double fHonestTry = 2.9 + 9.5 * nHonestTries;
            if (l.t >= fHonestTry - 1e-9 && fHonestTry <= c.m_fHonestUntil) {
                ++nHonestTries;
                JoinLine::Refused why = JoinLine::Refused::No;
                if (l.Try(kHonest, 4.0, &why) != 0) {
                    nLetIn = kHonest;
                    fLetIn = l.t;
                    break;
                }
                EXPECT_EQ(why, JoinLine::Refused::JoiningPlacesTaken) << "at " << l.t;
            }
            if (l.t >= 120.05 - 1e-9 && l.Try(kCrowd) != 0) {
                nLetIn = kCrowd;
                fLetIn = l.t;
            }
        }
        EXPECT_EQ(nLetIn, c.m_nLetIn) << "let in at " << fLetIn;
        EXPECT_GE(fLetIn, c.m_fFrom - 1e-6);
        EXPECT_LE(fLetIn, c.m_fBy + 1e-6);
    }
}

}  // namespace
