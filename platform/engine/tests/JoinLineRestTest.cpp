// A joining place given up by a join past an honest join's time, beside a
// slow link whose claim ends between the place's coming and its next try, on
// the join line's own clock (JoinLine): the place goes by the line's order as
// it stood when it came, not to a crowd that tries every frame meanwhile.
#include "JoinLine.h"
#include "helpers/JoinLineClock.h"

#include <gtest/gtest.h>

#include <string>

using engine::JoinLine;

namespace {

using join_test::kAnswered;
using join_test::Line;

constexpr double kFrame = 0.05;
constexpr uint32_t kCrawler = 10;
constexpr uint32_t kCrowd = 20;
constexpr uint32_t kHonest = 30;

// One joining place. A crawler takes it at 0 s and answers every frame: its
// join runs past an honest join's time at 120 s. A joiner behind a slow link
// (4 s to connect) is refused for the taken place at 2.9 s and tries every
// 9.5 s: at 116.9 s, then 126.4 s. Its claim ends at 122.9 s, and its place
// in the line holds 17 s from its try. A crowd of a new address tries every
// frame from 120.05 s.
TEST(JoinLineRest, APlaceGivenUpPastAnHonestJoinsTimeGoesByTheOrderAsItStoodWhenItCame)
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
