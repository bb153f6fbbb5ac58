// A link's last words: a client's goodbye and the host's end. Through a
// relay that holds the host's datagrams for a link's delay and loses the
// first datagrams holding a goodbye, a client that leaves is named as one
// that left (not timed out 30 s later), and at the host's end every client
// hears that the server is ending, its word sent again at the link's pace
// until acknowledged or sent kEndSends times, within kEndSeconds. The
// clients are counted on the host's console. Every host binds a free port
// (0), every wait is bounded.
#include "DelayRelay.h"
#include "NetHost.h"
#include "NetLink.h"

#include <engine/Engine.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using nettest::DelayRelay;
using testclient::NetLink;

class GoodbyeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_EQ(eng.StartNetHost("127.0.0.1", 0, 4, &error), 0u) << error;
        char sAddress[32] = {};
        eng.GetHostAddress(sAddress, sizeof sAddress, &port, 0);
        ASSERT_NE(port, 0);
    }
    void TearDown() override { eng.StopNetHost(); }

    // The console's lines that hold the text.
    size_t Lines(const std::string& sText) const
    {
        const auto& lines = eng.ConsoleLines();
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& s) {
            return s.find(sText) != std::string::npos;
        }));
    }
    // Serves the host and the relay (and the link) until the console holds
    // n lines with the text -> false when not within fSeconds.
    bool ServeUntilLines(DelayRelay& relay, NetLink* pLink, const std::string& sText, size_t n,
                         double fSeconds)
    {
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(
                                                         static_cast<int>(fSeconds * 1000.0));
        while (Lines(sText) < n && Clock::now() < end) {
            eng.RunFrame();
            relay.Pump();
            if (pLink != nullptr)
                pLink->Service(1);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return Lines(sText) >= n;
    }
    // The link connects through the relay and the host takes its client
    // -> false when not within 5 s.
    bool Enter(NetLink& link, DelayRelay& relay)
    {
        const size_t nJoined = Lines(" joined from ");
        return relay.Connect(link, eng, 3.0) &&
               ServeUntilLines(relay, &link, " joined from ", nJoined + 1, 5.0);
    }

    engine::Engine eng;
    uint16_t port = 0;
};

// A client leaves with the goodbye waits of joinlab's loop (0.1 s) and of
// zclient (1 s) over links whose round trip is longer than the wait's
// first half, so ENet's own wait would send the goodbye once before the
// link's drop sends it once more. The relay loses its first three copies:
// the goodbye goes again within the wait, the server hears it at once and
// says the client left, and nobody waits for the link's 30-s silence.
TEST_F(GoodbyeTest, AClientsGoodbyeReachesTheServerThoughItsFirstCopiesAreLost)
{
    struct Case {
        double m_fDelay;  // the link's round trip
        double m_fWait;   // the goodbye's wait
    };
    const Case cases[] = {{0.2, 0.1}, {0.5, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("a " + std::to_string(c.m_fDelay) + "-s link, a wait of " +
                     std::to_string(c.m_fWait) + " s");
        DelayRelay relay(port, c.m_fDelay);
        relay.m_nLoseGoodbyes = 3;
        NetLink link;
        if (!Enter(link, relay))
            continue;
        const size_t nLeft = Lines(") left");
        link.Disconnect(c.m_fWait, [&] {
            eng.ServiceNetwork();
            relay.Pump();
        });
        EXPECT_TRUE(ServeUntilLines(relay, nullptr, ") left", nLeft + 1, 2.0));
        EXPECT_GE(relay.m_Goodbyes.size(), 4u);
    }
    EXPECT_FALSE(eng.ConsoleHas("timed out"));
}

// The host's end over links whose round trip is 0 to 0.5 s, the first
// copies of the end's word lost: each client hears that the server is
// ending, however far its link's pace takes the word beyond half a second,
// and the end is over once it was acknowledged.
TEST_F(GoodbyeTest, AtTheEndEachClientHearsTheServerIsEndingThoughItsFirstWordsAreLost)
{
    struct Case {
        double m_fDelay;  // the link's round trip
        int m_nLost;      // the host's first words lost
    };
    const Case cases[] = {{0.0, static_cast<int>(engine::kEndSends) - 1}, {0.2, 3}, {0.5, 2}};
    std::vector<std::unique_ptr<DelayRelay>> relays;
    std::vector<std::unique_ptr<NetLink>> links;
    for (const Case& c : cases) {
        relays.push_back(std::make_unique<DelayRelay>(port, c.m_fDelay));
        relays.back()->m_nLoseHostGoodbyes = c.m_nLost;
        links.push_back(std::make_unique<NetLink>());
        ASSERT_TRUE(Enter(*links.back(), *relays.back()));
    }
    // The clients and their relays are served by a thread of their own, as
    // the host's end serves the socket in this one, until each link ended
    // (what the host sent last is on its way through the slowest link).
    std::thread clients([&] {
        auto allEnded = [&] {
            return std::all_of(links.begin(), links.end(),
                               [](const auto& link) { return link->Closed(); });
        };
        const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
        while (!allEnded() && Clock::now() < end) {
            for (size_t i = 0; i < links.size(); ++i) {
                relays[i]->Pump();
                links[i]->Service(0);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    eng.StopNetHost();
    clients.join();
    for (size_t i = 0; i < links.size(); ++i) {
        SCOPED_TRACE("a " + std::to_string(cases[i].m_fDelay) + "-s link");
        EXPECT_EQ(links[i]->Problem(), "disconnected by the server: the server is ending");
        EXPECT_GT(relays[i]->m_nHostGoodbyes, cases[i].m_nLost);
    }
}

// A client that acknowledges nothing at the host's end (gone without a
// word) is sent the end's word kEndSends times, no more, and the end waits
// no longer for it than its bound.
TEST_F(GoodbyeTest, TheEndSendsItsWordToAClientThatNeverAcknowledgesASetNumberOfTimes)
{
    DelayRelay relay(port, 0.0);
    NetLink link;
    ASSERT_TRUE(Enter(link, relay));
    relay.m_bDropClient = true;
    std::atomic<bool> bStop{false};
    std::thread pump([&] {
        const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
        while (!bStop && Clock::now() < end) {
            relay.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const Clock::time_point start = Clock::now();
    eng.StopNetHost();
    const Clock::duration took = Clock::now() - start;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the last one read
    bStop = true;
    pump.join();
    EXPECT_EQ(relay.m_nHostGoodbyes, static_cast<int>(engine::kEndSends));
    // The bound, with room for a busy machine.
    EXPECT_LT(took, std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(engine::kEndSeconds + 2.0)));
}

}  // namespace
