// The words by which the host lets a connection go: each is sent again when
// lost, through a relay that loses the first datagram holding it (a refusal
// at the enter data, at the connect, a connection without enter data, a
// connect given up), and a word never acknowledged frees its place within
// its bound. Every host binds a free port (0), every wait is bounded.
#include "LetGo.h"
#include "NetDatagrams.h"
#include "NetHost.h"
#include "NetLink.h"

#include <engine/ConnectToken.h>
#include <engine/Engine.h>
#include <engine/ModuleApi.h>
#include <engine/NetworkSetup.h>
#include <engine/Transport.h>

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A relay between one client and the host on a socket of its own. It loses
// the next m_nLoseGoodbyes datagrams of the host that hold a disconnect,
// and, once told, every datagram of the client after its connect request.
struct WordRelay {
    explicit WordRelay(uint16_t nHostPort)
        : m_Socket(nettest::SocketFrom("127.0.0.1"))
    {
        enet_socket_get_address(m_Socket, &m_Self);
        enet_address_set_host_ip(&m_Host, "127.0.0.1");
        m_Host.port = nHostPort;
    }
    ~WordRelay() { enet_socket_destroy(m_Socket); }
    WordRelay(const WordRelay&) = delete;
    WordRelay& operator=(const WordRelay&) = delete;

    void Pump()
    {
        nettest::ReceiveEach(m_Socket, [&](const ENetAddress& from, const uint8_t* p, size_t n) {
            const bool bFromHost = from.host == m_Host.host && from.port == m_Host.port;
            if (!bFromHost)
                m_Client = from;
            if (bFromHost && nettest::GoodbyeIn(p, n) >= 0) {
                ++m_nGoodbyes;
                if (m_nLoseGoodbyes > 0) {
                    --m_nLoseGoodbyes;
                    return;
                }
            }
            if (!bFromHost && !engine::IsTokenRequest(p, n)) {
                if (m_bHoldClient && m_bConnectPassed)
                    return;
                m_bConnectPassed = true;
            }
            ENetBuffer out;
            out.data = const_cast<uint8_t*>(p);
            out.dataLength = n;
            enet_socket_send(m_Socket, bFromHost ? &m_Client : &m_Host, &out, 1);
        });
    }

    ENetSocket m_Socket;
    ENetAddress m_Self{}, m_Host{}, m_Client{};
    int m_nLoseGoodbyes = 0;
    int m_nGoodbyes = 0;
    bool m_bHoldClient = false;
    bool m_bConnectPassed = false;
};

// A shell that records the clients added.
struct AddingShell {
    void* m_pTable = nullptr;
    ServerShellHooks m_Hooks{};
    std::vector<ClientHandle> m_Added;

    AddingShell()
    {
        m_Hooks.m_pfnOnAddClient = [](CServerShellZr* p, ClientHandle h) {
            reinterpret_cast<AddingShell*>(p)->m_Added.push_back(h);
        };
    }
    CServerShellZr* AsShell() { return reinterpret_cast<CServerShellZr*>(this); }
};

// A host of one player's place.
class LetGoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        eng.SetShell(shell.AsShell());
        std::string error;
        ASSERT_EQ(eng.StartNetHost("127.0.0.1", 0, 1, &error), 0u) << error;
        char sAddress[32] = {};
        eng.GetHostAddress(sAddress, sizeof sAddress, &port, 0);
        ASSERT_NE(port, 0);
    }
    void TearDown() override
    {
        eng.StopNetHost();
        eng.SetShell(nullptr);
    }

    // The one player's place taken by a client from 127.0.0.2.
    void TakeThePlayersPlace()
    {
        player.SetLocalAddress("127.0.0.2");
        std::string error;
        ASSERT_TRUE(player.Connect("127.0.0.1", port, testclient::EnterData("Player"), 3.0,
                                   &error, [&] { eng.ServiceNetwork(); }))
            << error;
        const auto end = Clock::now() + std::chrono::seconds(3);
        while (shell.m_Added.empty() && Clock::now() < end) {
            eng.RunFrame();
            player.Service(2);
        }
        ASSERT_EQ(shell.m_Added.size(), 1u);
        ASSERT_EQ(eng.NoteJoinProgress(shell.m_Added[0], JOINPROGRESS_DONE), 0u);
    }

    // A bare client through the relay: it connects, sends its enter data
    // when bEnter, and once connected a moment calls afterConnect (once);
    // serves the host, the relay and itself until the host lets it go ->
    // the disconnect's word; kNone when none came within 6 s.
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    uint32_t HearWord(WordRelay& relay, bool bEnter, const std::function<void()>& afterConnect)
    {
        ENetHost* pClient = enet_host_create(nullptr, 1, engine::kNetChannels, 0, 0);
        if (pClient == nullptr)
            return kNone;
        auto serve = [&] {
            relay.Pump();
            eng.RunFrame();
        };
        ENetPeer* pPeer = engine::ConnectWithToken(pClient, relay.m_Self, engine::kNetChannels,
                                                   serve);
        uint32_t nWord = kNone;
        Clock::time_point connected{};
        bool bAfter = false;
        const auto end = Clock::now() + std::chrono::seconds(6);
        while (pPeer != nullptr && nWord == kNone && Clock::now() < end) {
            serve();
            ENetEvent ev;
            while (nWord == kNone && enet_host_service(pClient, &ev, 1) > 0) {
                if (ev.type == ENET_EVENT_TYPE_CONNECT) {
                    connected = Clock::now();
                    if (bEnter)
                        SendEnterData(pPeer);
                } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                    enet_packet_destroy(ev.packet);
                } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                    nWord = ev.data;
                }
            }
            if (!bAfter && connected != Clock::time_point{} &&
                Clock::now() - connected > std::chrono::milliseconds(200)) {
                bAfter = true;
                if (afterConnect)
                    afterConnect();
            }
        }
        // Its acknowledgement leaves before the host goes.
        enet_host_flush(pClient);
        enet_host_destroy(pClient);
        return nWord;
    }

    static void SendEnterData(ENetPeer* pPeer)
    {
        engine::WireMessage msg;
        msg.m_nId = engine::ENGINEMSG_ENTER;
        msg.m_nFlags = static_cast<uint8_t>(engine::MSGFLAG_GUARANTEED);
        msg.m_Data = testclient::EnterData("Bare");
        std::vector<uint8_t> wire;
        engine::EncodeWireMessage(msg, &wire);
        enet_peer_send(pPeer, engine::kChannelEngine,
                       enet_packet_create(wire.data(), wire.size(), ENET_PACKET_FLAG_RELIABLE));
    }

    engine::Engine eng;
    AddingShell shell;
    testclient::NetLink player;
    uint16_t port = 0;
};

// Each word by which the host lets a connection go reaches it though the
// first datagram holding it is lost: the server full at the enter data, no
// enter data in time, its address and port waiting at the connect (after
// that), and a connect given up (its acknowledgements lost), which is told
// why.
TEST_F(LetGoTest, EveryWordLettingAConnectionGoIsSentAgainWhenLost)
{
    TakeThePlayersPlace();
    ASSERT_FALSE(HasFailure());
    const uint32_t nStalled = static_cast<uint32_t>(engine::kStalledCoolDownSeconds);
    WordRelay waits(port);  // its address and port wait after the second case
    struct Case {
        const char* m_sName;
        WordRelay* m_pRelay;
        bool m_bEnter;
        bool m_bHoldClient;
        double m_fAdvance;  // the host's clock moved on once connected
        engine::Refusal m_Reason;
        uint32_t m_nFigure;  // kNone: any figure above 0
    };
    WordRelay full(port), given(port);
    const Case cases[] = {
        {"the server is full at the enter data", &full, true, false, 0.0, engine::Refusal::Full,
         0},
        {"no enter data in time", &waits, false, false, engine::kEnterSeconds + 0.5,
         engine::Refusal::EndpointWaits, nStalled},
        {"its address and port wait at the connect", &waits, true, false, 0.0,
         engine::Refusal::EndpointWaits, kNone},
        {"its connect given up", &given, false, true, engine::kConnectSeconds + 0.5,
         engine::Refusal::ConnectGivenUp, static_cast<uint32_t>(engine::kConnectSeconds)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_sName);
        WordRelay& relay = *c.m_pRelay;
        relay.m_nLoseGoodbyes = 1;
        relay.m_nGoodbyes = 0;
        relay.m_bHoldClient = c.m_bHoldClient;
        relay.m_bConnectPassed = false;
        const uint32_t nWord = HearWord(relay, c.m_bEnter, [&] {
            if (c.m_fAdvance > 0.0)
                eng.AdvanceNetClock(c.m_fAdvance);
        });
        if (nWord == kNone) {
            ADD_FAILURE() << "no word reached the client";
            continue;
        }
        EXPECT_EQ(nWord & 0xFF, static_cast<uint32_t>(c.m_Reason));
        if (c.m_nFigure == kNone)
            EXPECT_GT(nWord >> 8, 0u);
        else
            EXPECT_EQ(nWord >> 8, c.m_nFigure);
        EXPECT_EQ(relay.m_nLoseGoodbyes, 0);
        EXPECT_GE(relay.m_nGoodbyes, 2);
    }
    EXPECT_TRUE(eng.ConsoleHas("given up: its connect did not complete within 4 s"));
}

// The client end names the word of a connect given up.
TEST(LetGoText, AConnectGivenUpIsToldWhy)
{
    EXPECT_EQ(engine::RefusalText(engine::RefusalWord(engine::Refusal::ConnectGivenUp, 4)),
              "its connect did not complete within 4 s");
}

// ENet hosts of their own: a server of a few slots and clients that connect
// plain.
struct WordHosts {
    WordHosts()
    {
        ENetAddress a{};
        enet_address_set_host_ip(&a, "127.0.0.1");
        a.port = 0;
        m_pServer = enet_host_create(&a, 4, engine::kNetChannels, 0, 0);
        enet_socket_get_address(m_pServer->socket, &m_Address);
        m_LetGo.Reset(m_pServer->peerCount);
    }
    ~WordHosts()
    {
        for (ENetHost* p : m_Clients)
            enet_host_destroy(p);
        enet_host_destroy(m_pServer);
    }
    WordHosts(const WordHosts&) = delete;
    WordHosts& operator=(const WordHosts&) = delete;

    // A client from the address, connected -> the server's peer of it (null
    // when it did not connect within 2 s).
    ENetPeer* Connect(const std::string& sFrom)
    {
        ENetAddress local{};
        enet_address_set_host_ip(&local, sFrom.c_str());
        ENetHost* pClient = enet_host_create(&local, 1, engine::kNetChannels, 0, 0);
        m_Clients.push_back(pClient);
        enet_host_connect(pClient, &m_Address, engine::kNetChannels, 0);
        ENetPeer* pServed = nullptr;
        bool bClient = false;
        const auto end = Clock::now() + std::chrono::seconds(2);
        while ((pServed == nullptr || !bClient) && Clock::now() < end) {
            ENetEvent ev;
            if (enet_host_service(m_pServer, &ev, 1) > 0 && ev.type == ENET_EVENT_TYPE_CONNECT)
                pServed = ev.peer;
            if (enet_host_service(pClient, &ev, 1) > 0 && ev.type == ENET_EVENT_TYPE_CONNECT)
                bClient = true;
        }
        enet_host_flush(pClient);
        return bClient ? pServed : nullptr;
    }
    // Serves the server (and the clients when bClients) for the time ->
    // what its let-go words ended in.
    std::vector<engine::WordHeard> Serve(double fSeconds, bool bClients)
    {
        std::vector<engine::WordHeard> heard;
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(fSeconds));
        while (Clock::now() < end) {
            m_LetGo.Tend(*m_pServer, Clock::now(), &heard);
            ENetEvent ev;
            while (enet_host_service(m_pServer, &ev, 1) > 0) {
                engine::WordHeard h;
                if (ev.type == ENET_EVENT_TYPE_DISCONNECT &&
                    m_LetGo.Ended(static_cast<size_t>(ev.peer - m_pServer->peers), Clock::now(),
                                  &h))
                    heard.push_back(h);
            }
            for (ENetHost* p : m_Clients) {
                if (!bClients)
                    continue;
                while (enet_host_service(p, &ev, 0) > 0) {
                    if (ev.type == ENET_EVENT_TYPE_DISCONNECT)
                        m_ClientWords.push_back(ev.data);
                }
            }
        }
        return heard;
    }
    ENetHost* m_pServer = nullptr;
    ENetAddress m_Address{};
    std::vector<ENetHost*> m_Clients;
    std::vector<uint32_t> m_ClientWords;
    engine::LetGo m_LetGo;
};

// A word the peer acknowledges ends as heard and frees its place; one never
// acknowledged keeps its place (a word on its way to its address) until
// its bound, then frees it, given up; a place of a word on its way is given
// up for a connect, of the address named only when one is.
TEST(LetGo, AWordEndsHeardOrGivenUpAtItsBoundOrForAConnect)
{
    ASSERT_TRUE(engine::InitialiseNetwork());
    WordHosts hosts;
    ASSERT_NE(hosts.m_pServer, nullptr);
    const uint32_t nFull = engine::RefusalWord(engine::Refusal::Full, 0);
    ENetPeer* pHeard = hosts.Connect("127.0.0.2");
    ASSERT_NE(pHeard, nullptr);
    hosts.m_LetGo.Send(*hosts.m_pServer, *pHeard, nFull, Clock::now());
    auto heard = hosts.Serve(0.5, true);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].m_bAcknowledged);
    EXPECT_EQ(heard[0].m_nWord, nFull);
    EXPECT_EQ(hosts.m_ClientWords, std::vector<uint32_t>{nFull});
    EXPECT_EQ(pHeard->state, ENET_PEER_STATE_DISCONNECTED);

    // Three clients that stop serving: their words are never acknowledged.
    ENetPeer* pSilent = hosts.Connect("127.0.0.3");
    ENetPeer* pOther = hosts.Connect("127.0.0.4");
    ENetPeer* pThird = hosts.Connect("127.0.0.5");
    ASSERT_TRUE(pSilent != nullptr && pOther != nullptr && pThird != nullptr);
    const uint32_t nHost3 = pSilent->address.host;
    const uint32_t nHost5 = pThird->address.host;
    const auto sent = Clock::now();
    hosts.m_LetGo.Send(*hosts.m_pServer, *pSilent, nFull, sent);
    hosts.m_LetGo.Send(*hosts.m_pServer, *pOther, nFull, sent + std::chrono::milliseconds(1));
    hosts.m_LetGo.Send(*hosts.m_pServer, *pThird, nFull, sent + std::chrono::milliseconds(2));
    EXPECT_TRUE(hosts.Serve(0.3, false).empty());
    EXPECT_TRUE(hosts.m_LetGo.OnItsWay(nHost3));
    EXPECT_EQ(pSilent->state, ENET_PEER_STATE_DISCONNECTING);

    engine::WordHeard h;
    ASSERT_TRUE(hosts.m_LetGo.GiveUpOldest(*hosts.m_pServer, &nHost5, Clock::now(), &h));
    EXPECT_EQ(h.m_nHost, nHost5);
    EXPECT_FALSE(h.m_bAcknowledged);
    EXPECT_EQ(pThird->state, ENET_PEER_STATE_DISCONNECTED);
    EXPECT_FALSE(hosts.m_LetGo.GiveUpOldest(*hosts.m_pServer, &nHost5, Clock::now(), &h));
    ASSERT_TRUE(hosts.m_LetGo.GiveUpOldest(*hosts.m_pServer, nullptr, Clock::now(), &h));
    EXPECT_EQ(h.m_nHost, nHost3);  // the oldest
    EXPECT_EQ(pSilent->state, ENET_PEER_STATE_DISCONNECTED);

    // The last one's bound.
    const auto bound = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(engine::kLetGoSeconds));
    std::vector<engine::WordHeard> ended;
    hosts.m_LetGo.Tend(*hosts.m_pServer, sent + bound - std::chrono::milliseconds(10), &ended);
    EXPECT_TRUE(ended.empty());
    EXPECT_EQ(pOther->state, ENET_PEER_STATE_DISCONNECTING);
    hosts.m_LetGo.Tend(*hosts.m_pServer, sent + bound + std::chrono::milliseconds(10), &ended);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_FALSE(ended[0].m_bAcknowledged);
    EXPECT_EQ(pOther->state, ENET_PEER_STATE_DISCONNECTED);
}

}  // namespace
