// A link's watch (engine/NetworkSetup.h) over two ENet hosts on loopback,
// the ENet clock moved by hand so that a link's 30 s pass in moments: the
// figures the docs state (a resend at least every 2 s, a link ended 30 s
// after its last acknowledgement), datagrams of a gone far side sent to the
// server again from its address and port, which restart nothing, and a
// disconnect with the far side's reason, which is no time-out however long
// a send of this side waited.
#include "engine/NetworkSetup.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

// The figures the docs and the players' links rest on.
constexpr uint32_t kDocsResendMs = 2000;
constexpr uint32_t kDocsSilenceMs = 30000;

// ENet's clock, every host's of the process, moved on.
void Advance(uint32_t nMs)
{
    enet_time_set(enet_time_get() + nMs);
}

bool Holds(const uint8_t* pData, size_t nLength, const std::string& sMark)
{
    return std::search(pData, pData + nLength, sMark.begin(), sMark.end()) != pData + nLength;
}

// One end: a host of one peer and the watch over its link.
struct End {
    ENetHost* m_pHost = nullptr;
    ENetPeer* m_pPeer = nullptr;
    engine::LinkWatch m_Watch;
    bool m_bEnded = false;     // its disconnect event came
    bool m_bTimedOut = false;  // and the watch named it a time-out
    uint32_t m_nEndWord = 0;   // the disconnect's data
    uint32_t m_nEndedAt = 0;   // ENet's time at the event

    // Tends the link and serves the host once, taking every event.
    void Serve()
    {
        if (m_pPeer != nullptr)
            m_Watch.Tend(m_pPeer);
        ENetEvent ev;
        while (enet_host_service(m_pHost, &ev, 0) > 0) {
            if (ev.type == ENET_EVENT_TYPE_CONNECT) {
                m_pPeer = ev.peer;
                m_Watch.Start(m_pPeer);
            } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(ev.packet);
            } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                m_bEnded = true;
                m_bTimedOut = m_Watch.TimedOut();
                m_nEndWord = ev.data;
                m_nEndedAt = enet_time_get();
                m_pPeer = nullptr;
            }
        }
    }
    void Send(const std::string& sData)
    {
        ASSERT_NE(m_pPeer, nullptr);
        enet_peer_send(m_pPeer, 0,
                       enet_packet_create(sData.data(), sData.size(), ENET_PACKET_FLAG_RELIABLE));
    }
};

// The server's end and the client's; what the server's host received from
// the client (the last 30 datagrams), and datagrams of the client that the
// server's host loses (those holding a mark).
class LinkPair {
public:
    LinkPair()
    {
        s_pSelf = this;
        ENetAddress local{};
        enet_address_set_host_ip(&local, "127.0.0.1");
        m_Server.m_pHost = enet_host_create(&local, 1, 2, 0, 0);
        m_Client.m_pHost = enet_host_create(&local, 1, 2, 0, 0);
        if (m_Server.m_pHost == nullptr || m_Client.m_pHost == nullptr)
            return;
        enet_socket_get_address(m_Server.m_pHost->socket, &m_ServerAddress);
        m_ServerAddress.host = local.host;
        m_Server.m_pHost->intercept = [](ENetHost* pHost, ENetEvent*) -> int {
            const uint8_t* p = pHost->receivedData;
            const size_t n = pHost->receivedDataLength;
            if (!s_pSelf->m_sLose.empty() && Holds(p, n, s_pSelf->m_sLose))
                return 1;  // lost on the way
            s_pSelf->m_Received.emplace_back(p, p + n);
            if (s_pSelf->m_Received.size() > 30)
                s_pSelf->m_Received.pop_front();
            return 0;
        };
        m_Client.m_pPeer = enet_host_connect(m_Client.m_pHost, &m_ServerAddress, 2, 0);
        // The connect, in real time (a few milliseconds on loopback).
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (
            (m_Server.m_pPeer == nullptr || m_Client.m_pPeer->state != ENET_PEER_STATE_CONNECTED) &&
            std::chrono::steady_clock::now() < end) {
            ENetEvent ev;
            if (enet_host_service(m_Client.m_pHost, &ev, 1) > 0 &&
                ev.type == ENET_EVENT_TYPE_CONNECT)
                m_Client.m_Watch.Start(m_Client.m_pPeer);
            m_Server.Serve();
        }
    }
    ~LinkPair()
    {
        if (m_Server.m_pHost != nullptr)
            enet_host_destroy(m_Server.m_pHost);
        if (m_Client.m_pHost != nullptr)
            enet_host_destroy(m_Client.m_pHost);
        s_pSelf = nullptr;
    }
    bool Connected() const
    {
        return m_Server.m_pPeer != nullptr && m_Client.m_pPeer != nullptr &&
               m_Client.m_pPeer->state == ENET_PEER_STATE_CONNECTED;
    }
    // Serves both ends for nMs of ENet's clock in steps of nStepMs, calling
    // each(step) before each step.
    void Live(uint32_t nMs, uint32_t nStepMs, const std::function<void(uint32_t)>& each = nullptr)
    {
        for (uint32_t i = 0; i * nStepMs < nMs; ++i) {
            if (each)
                each(i);
            Advance(nStepMs);
            m_Server.Serve();
            m_Client.Serve();
            m_Server.Serve();
        }
    }
    // What the server received from the client sent to it again, unchanged,
    // from the client's address and port.
    void Replay()
    {
        for (const std::vector<uint8_t>& d : m_Received) {
            ENetBuffer b;
            b.data = const_cast<uint8_t*>(d.data());
            b.dataLength = d.size();
            enet_socket_send(m_Client.m_pHost->socket, &m_ServerAddress, &b, 1);
        }
    }

    End m_Server, m_Client;
    ENetAddress m_ServerAddress{};
    std::deque<std::vector<uint8_t>> m_Received;
    std::string m_sLose;

private:
    static LinkPair* s_pSelf;  // the intercept's (ENet's callback takes no context)
};
LinkPair* LinkPair::s_pSelf = nullptr;

class LinkWatchTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(engine::InitialiseNetwork()); }
};

// A client gone without a goodbye (it serves nothing more): the server's
// end of its link ends, named a time-out, 30 s after the last
// acknowledgement it heard (or a ping's wait more when it sent nothing),
// whether the server sends it packets or only pings, and however often its
// last datagrams are sent again from its address and port: ENet takes their
// acknowledgements for news, but they acknowledge nothing the link waits for.
// Replayed every 0.2 s, more often than ENet's ping interval, they keep ENet
// from ever pinging a server that sends nothing: only the watch's own ping
// is then waited for.
TEST_F(LinkWatchTest,
       AGoneClientsLinkEndsThirtySecondsAfterItsLastAcknowledgementWhateverIsReplayed)
{
    struct Case {
        const char* m_sName;
        bool m_bServerSends;  // a guaranteed packet every 100 ms, or nothing
        uint32_t m_nReplaySteps;  // the client's last 30 datagrams again every n
                                  // steps of 100 ms (0: never)
    };
    const Case cases[] = {
        {"packets", true, 0},
        {"pings", false, 0},
        {"packets, replayed", true, 10},
        {"pings, replayed", false, 10},
        {"pings, replayed faster than ENet pings", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_sName);
        LinkPair pair;
        ASSERT_TRUE(pair.Connected());
        // 3 s of a live link, both sides sending.
        pair.Live(3000, 100, [&](uint32_t) {
            if (c.m_bServerSends)
                pair.m_Server.Send("news");
            pair.m_Client.Send("input");
        });
        ASSERT_FALSE(pair.m_Server.m_bEnded || pair.m_Client.m_bEnded);
        // The client is gone: the server alone from now on.
        const uint32_t nGone = enet_time_get();
        for (uint32_t i = 0; i < 400 && !pair.m_Server.m_bEnded; ++i) {
            if (c.m_bServerSends)
                pair.m_Server.Send("news");
            if (c.m_nReplaySteps > 0 && i % c.m_nReplaySteps == 0)
                pair.Replay();
            Advance(100);
            pair.m_Server.Serve();
        }
        EXPECT_TRUE(pair.m_Server.m_bEnded) << "still linked 40 s after the client went";
        if (!pair.m_Server.m_bEnded)
            continue;
        EXPECT_TRUE(pair.m_Server.m_bTimedOut);
        const uint32_t nAfter = pair.m_Server.m_nEndedAt - nGone;
        EXPECT_GE(nAfter, kDocsSilenceMs);
        EXPECT_LE(nAfter, kDocsSilenceMs + 1500);
    }
}

// A guaranteed packet the client does not acknowledge is sent again after
// waits that double from the link's first wait up to 2 s, then every 2 s.
TEST_F(LinkWatchTest, AnUnacknowledgedPacketIsSentAgainEveryTwoSeconds)
{
    LinkPair pair;
    ASSERT_TRUE(pair.Connected());
    pair.Live(1000, 50);
    // The client reads its socket itself from now on: nothing is acknowledged.
    pair.m_Server.Send("resend-mark");
    std::vector<uint32_t> sends;
    for (uint32_t i = 0; i < 320; ++i) {  // 16 s
        Advance(50);
        pair.m_Server.Serve();
        uint8_t buffer[2048];
        ENetBuffer b;
        b.data = buffer;
        b.dataLength = sizeof buffer;
        ENetAddress from{};
        int n;
        while ((n = enet_socket_receive(pair.m_Client.m_pHost->socket, &from, &b, 1)) > 0) {
            if (Holds(buffer, static_cast<size_t>(n), "resend-mark"))
                sends.push_back(enet_time_get());
        }
    }
    ASSERT_FALSE(pair.m_Server.m_bEnded);
    ASSERT_GE(sends.size(), 6u);
    uint32_t nLongest = 0;
    for (size_t i = 1; i < sends.size(); ++i)
        nLongest = std::max(nLongest, sends[i] - sends[i - 1]);
    // Its waits: doubled up to the cap; the later ones all at it.
    EXPECT_GE(nLongest, kDocsResendMs);
    EXPECT_LE(nLongest, kDocsResendMs + 200);
    EXPECT_GE(sends.back() - sends[sends.size() - 2], kDocsResendMs);
}

// The server disconnects the client with its reason while a packet of the
// client has waited 20 s for an acknowledgement (more than half the
// silence, less than all of it): the client's end is no time-out.
TEST_F(LinkWatchTest, TheFarSidesDisconnectIsNoTimeOutThoughASendWaitedLong)
{
    LinkPair pair;
    ASSERT_TRUE(pair.Connected());
    pair.Live(1000, 100);
    pair.m_sLose = "lost-mark";
    pair.m_Client.Send("lost-mark");
    pair.Live(20000, 100);
    ASSERT_FALSE(pair.m_Server.m_bEnded || pair.m_Client.m_bEnded);
    enet_peer_disconnect(pair.m_Server.m_pPeer, 77);
    pair.Live(2000, 100);
    ASSERT_TRUE(pair.m_Client.m_bEnded);
    EXPECT_EQ(pair.m_Client.m_nEndWord, 77u);
    EXPECT_FALSE(pair.m_Client.m_bTimedOut);
}

}  // namespace
