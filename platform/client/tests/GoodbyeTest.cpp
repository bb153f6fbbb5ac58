// A link's last words: a client's goodbye and the host's end. Through a
// relay that holds the host's datagrams for a link's delay and loses the
// first datagrams holding a goodbye, a client that leaves is named as one
// that left (not timed out 30 s later), and at the host's end every client
// hears that the server is ending, its word sent again at the link's pace
// until acknowledged or sent kEndSends times, within kEndSeconds. Every host
// binds a free port (0), every wait is bounded.
#include "NetDatagrams.h"
#include "NetHost.h"
#include "NetLink.h"

#include <engine/Engine.h>
#include <engine/ModuleApi.h>
#include <engine/Transport.h>

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using testclient::NetLink;

Clock::duration Span(double fSeconds)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(fSeconds));
}

// A relay between one client and the host on a socket of its own. The
// host's datagrams reach the client m_Delay late (the client's go at once):
// a link whose round trip is the delay. It loses the first datagrams holding
// a goodbye, as many of each side as told, and, once told, every datagram of
// the client (one that acknowledges nothing). It counts each side's
// goodbyes.
struct GoodbyeRelay {
    GoodbyeRelay(uint16_t nHostPort, double fDelay)
        : m_Socket(nettest::SocketFrom("127.0.0.1")),
          m_Delay(Span(fDelay))
    {
        enet_socket_get_address(m_Socket, &m_Self);
        enet_address_set_host_ip(&m_Host, "127.0.0.1");
        m_Host.port = nHostPort;
    }
    ~GoodbyeRelay() { enet_socket_destroy(m_Socket); }
    GoodbyeRelay(const GoodbyeRelay&) = delete;
    GoodbyeRelay& operator=(const GoodbyeRelay&) = delete;

    void Pump()
    {
        const Clock::time_point now = Clock::now();
        nettest::ReceiveEach(m_Socket, [&](const ENetAddress& from, const uint8_t* p, size_t n) {
            const bool bFromHost = from.host == m_Host.host && from.port == m_Host.port;
            const bool bGoodbye = nettest::GoodbyeIn(p, n) >= 0;
            if (bFromHost) {
                if (bGoodbye && m_nHostGoodbyes++ < m_nLoseHostGoodbyes)
                    return;
                m_Held.emplace_back(now + m_Delay, std::vector<uint8_t>(p, p + n));
                return;
            }
            m_Client = from;
            if (m_bDropClient || (bGoodbye && m_nClientGoodbyes++ < m_nLoseClientGoodbyes))
                return;
            Send(m_Host, p, n);
        });
        while (!m_Held.empty() && m_Held.front().first <= now) {
            Send(m_Client, m_Held.front().second.data(), m_Held.front().second.size());
            m_Held.pop_front();
        }
    }
    void Send(const ENetAddress& to, const uint8_t* pData, size_t nLength)
    {
        ENetBuffer out;
        out.data = const_cast<uint8_t*>(pData);
        out.dataLength = nLength;
        enet_socket_send(m_Socket, &to, &out, 1);
    }

    ENetSocket m_Socket;
    Clock::duration m_Delay;
    ENetAddress m_Self{}, m_Host{}, m_Client{};
    std::deque<std::pair<Clock::time_point, std::vector<uint8_t>>> m_Held;
    int m_nLoseHostGoodbyes = 0;
    int m_nLoseClientGoodbyes = 0;
    std::atomic<bool> m_bDropClient{false};
    int m_nHostGoodbyes = 0;
    int m_nClientGoodbyes = 0;
};

// A shell that records the clients added and removed.
struct AddingShell {
    void* m_pTable = nullptr;
    ServerShellHooks m_Hooks{};
    std::vector<ClientHandle> m_Added, m_Removed;

    AddingShell()
    {
        m_Hooks.m_pfnOnAddClient = [](CServerShellZr* p, ClientHandle h) {
            reinterpret_cast<AddingShell*>(p)->m_Added.push_back(h);
        };
        m_Hooks.m_pfnOnRemoveClient = [](CServerShellZr* p, ClientHandle h) {
            reinterpret_cast<AddingShell*>(p)->m_Removed.push_back(h);
        };
    }
    CServerShellZr* AsShell() { return reinterpret_cast<CServerShellZr*>(this); }
};

class GoodbyeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        eng.SetShell(shell.AsShell());
        std::string error;
        ASSERT_EQ(eng.StartNetHost("127.0.0.1", 0, 4, &error), 0u) << error;
        char sAddress[32] = {};
        eng.GetHostAddress(sAddress, sizeof sAddress, &port, 0);
        ASSERT_NE(port, 0);
    }
    void TearDown() override
    {
        eng.StopNetHost();
        eng.SetShell(nullptr);
    }

    // The link connects through the relay and its client is added; the host
    // and the relay are served meanwhile -> false when not within 5 s.
    bool Enter(NetLink& link, GoodbyeRelay& relay)
    {
        const size_t nAdded = shell.m_Added.size();
        std::string error;
        if (!link.Connect("127.0.0.1", relay.m_Self.port, testclient::EnterData("Leaver"), 3.0,
                          &error, [&] {
                              eng.ServiceNetwork();
                              relay.Pump();
                          })) {
            ADD_FAILURE() << error;
            return false;
        }
        const Clock::time_point end = Clock::now() + std::chrono::seconds(5);
        while (shell.m_Added.size() == nAdded && Clock::now() < end) {
            eng.RunFrame();
            relay.Pump();
            link.Service(1);
        }
        return shell.m_Added.size() > nAdded;
    }

    engine::Engine eng;
    AddingShell shell;
    uint16_t port = 0;
};

// A client leaves with the goodbye waits of joinlab's loop (0.1 s) and of
// zclient (1 s) over links whose round trip is longer than the wait's
// first half, so ENet's own wait would send the goodbye once before the
// link's drop sends it once more. The relay loses its first three copies:
// the goodbye goes again within the wait, the server hears it and says the
// client left, and nobody waits for the link's 30-s silence.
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
        GoodbyeRelay relay(port, c.m_fDelay);
        relay.m_nLoseClientGoodbyes = 3;
        NetLink link;
        if (!Enter(link, relay))
            continue;
        const size_t nRemoved = shell.m_Removed.size();
        link.Disconnect(c.m_fWait, [&] {
            eng.ServiceNetwork();
            relay.Pump();
        });
        // Its copies on their way are taken: the server hears the goodbye at
        // once, not at the link's silence.
        const Clock::time_point end = Clock::now() + std::chrono::seconds(2);
        while (shell.m_Removed.size() == nRemoved && Clock::now() < end) {
            eng.ServiceNetwork();
            relay.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(shell.m_Removed.size(), nRemoved + 1);
        EXPECT_GE(relay.m_nClientGoodbyes, 4);
    }
    EXPECT_TRUE(eng.ConsoleHas(") left"));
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
    std::vector<std::unique_ptr<GoodbyeRelay>> relays;
    std::vector<std::unique_ptr<NetLink>> links;
    for (const Case& c : cases) {
        relays.push_back(std::make_unique<GoodbyeRelay>(port, c.m_fDelay));
        relays.back()->m_nLoseHostGoodbyes = c.m_nLost;
        links.push_back(std::make_unique<NetLink>());
        ASSERT_TRUE(Enter(*links.back(), *relays.back()));
    }
    // The clients and their relays are served by a thread of their own, as
    // the host's end serves the socket in this one, until each link ended
    // (what the host sent last is on its way through the slowest link).
    std::thread clients([&] {
        auto allEnded = [&] {
            for (const auto& link : links)
                if (!link->Closed())
                    return false;
            return true;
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
    GoodbyeRelay relay(port, 0.0);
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
    EXPECT_LT(took, Span(engine::kEndSeconds + 2.0));
}

}  // namespace
