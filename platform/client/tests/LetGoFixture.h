#pragma once
// What the tests of the words that end a connection share: a relay that
// loses the host's words, a shell that records its clients, a host of one
// player's place with bare clients of their own addresses, and ENet hosts
// of their own for LetGo alone. Every host binds a free port (0), every
// wait is bounded.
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

namespace letgotest {

using Clock = std::chrono::steady_clock;

// A relay between one client and the host on a socket of its own. It loses
// the next m_nLoseGoodbyes datagrams of the host that hold a disconnect,
// and, once told, every datagram of the client after its connect request,
// every datagram of the host holding a packet (counted), or every datagram
// of the host after the connect request but its words.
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
            if (bFromHost && m_bLoseAnswers && m_bConnectPassed && nettest::GoodbyeIn(p, n) < 0)
                return;
            if (bFromHost && m_bLosePackets && nettest::PacketIn(p, n)) {
                ++m_nPacketsLost;
                return;
            }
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
    bool m_bLosePackets = false;
    int m_nPacketsLost = 0;
    bool m_bLoseAnswers = false;  // every datagram of the host but its words, after the connect request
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
        ForgetBareClients();
        eng.StopNetHost();
        eng.SetShell(nullptr);
    }

    // A bare client from the address that connects with its token. When
    // bComplete it is served until its connect completes (its
    // acknowledgement sent), else only its connect request leaves (the
    // host's answer is never acknowledged); it is never served again ->
    // false when it made no peer, or did not connect within 2 s.
    bool ConnectBare(const std::string& sFrom, bool bComplete)
    {
        ENetAddress local{};
        enet_address_set_host_ip(&local, sFrom.c_str());
        ENetHost* pHost = enet_host_create(&local, 1, engine::kNetChannels, 0, 0);
        if (pHost == nullptr)
            return false;
        m_Bare.push_back(pHost);
        ENetAddress server{};
        enet_address_set_host_ip(&server, "127.0.0.1");
        server.port = port;
        if (engine::ConnectWithToken(pHost, server, engine::kNetChannels,
                                     [&] { eng.ServiceNetwork(); }) == nullptr)
            return false;
        enet_host_flush(pHost);
        bool bConnected = !bComplete;
        const auto end = Clock::now() + std::chrono::seconds(2);
        while (!bConnected && Clock::now() < end) {
            eng.ServiceNetwork();
            ENetEvent ev;
            bConnected = enet_host_service(pHost, &ev, 1) > 0 && ev.type == ENET_EVENT_TYPE_CONNECT;
        }
        enet_host_flush(pHost);
        eng.ServiceNetwork();
        return bConnected;
    }
    void ForgetBareClients()
    {
        for (ENetHost* p : m_Bare)
            enet_host_destroy(p);
        m_Bare.clear();
    }

    // The one player's place taken by a client from 127.0.0.2.
    void TakeThePlayersPlace()
    {
        player.SetLocalAddress("127.0.0.2");
        std::string error;
        ASSERT_TRUE(player.Connect("127.0.0.1", port, testclient::EnterData("Player"), 3.0, &error,
                                   [&] { eng.ServiceNetwork(); }))
            << error;
        const auto end = Clock::now() + std::chrono::seconds(3);
        while (shell.m_Added.empty() && Clock::now() < end) {
            eng.RunFrame();
            player.Service(2);
        }
        ASSERT_EQ(shell.m_Added.size(), 1u);
        ASSERT_EQ(eng.NoteJoinProgress(shell.m_Added[0], JOINPROGRESS_DONE), 0u);
    }

    // A bare client through a relay: it connects and sends its enter data
    // when m_bEnter; the host's word once it came (kNone: none yet).
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    struct RelayClient {
        explicit RelayClient(bool bEnter)
            : m_pHost(enet_host_create(nullptr, 1, engine::kNetChannels, 0, 0)),
              m_bEnter(bEnter)
        {
        }
        ~RelayClient()
        {
            if (m_pHost != nullptr) {
                // Its acknowledgement leaves before the host goes.
                enet_host_flush(m_pHost);
                enet_host_destroy(m_pHost);
            }
        }
        RelayClient(const RelayClient&) = delete;
        RelayClient& operator=(const RelayClient&) = delete;
        ENetHost* m_pHost;
        ENetPeer* m_pPeer = nullptr;
        bool m_bEnter;
        uint32_t m_nWord = kNone;
        Clock::time_point m_Connected{};
    };
    // Connects the client through the relay -> false when it has no peer.
    bool Start(RelayClient& client, WordRelay& relay)
    {
        if (client.m_pHost == nullptr)
            return false;
        client.m_pPeer = engine::ConnectWithToken(client.m_pHost, relay.m_Self,
                                                  engine::kNetChannels, [&] { Serve(relay); });
        return client.m_pPeer != nullptr;
    }
    // One round: the relay, a frame of the host, the client's events.
    void Serve(WordRelay& relay, RelayClient* pClient = nullptr)
    {
        relay.Pump();
        eng.RunFrame();
        if (pClient == nullptr)
            return;
        ENetEvent ev;
        while (pClient->m_nWord == kNone && enet_host_service(pClient->m_pHost, &ev, 1) > 0) {
            if (ev.type == ENET_EVENT_TYPE_CONNECT) {
                pClient->m_Connected = Clock::now();
                if (pClient->m_bEnter)
                    SendEnterData(pClient->m_pPeer);
            } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(ev.packet);
            } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                pClient->m_nWord = ev.data;
            }
        }
    }
    // Serves until done() holds -> false after fSeconds.
    bool ServeUntil(WordRelay& relay, RelayClient& client, const std::function<bool()>& done,
                    double fSeconds = 6.0)
    {
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(fSeconds));
        while (!done() && Clock::now() < end)
            Serve(relay, &client);
        return done();
    }
    // A client through the relay that, once connected a moment, calls
    // afterConnect (once) -> the host's word; kNone when none came in 6 s.
    uint32_t HearWord(WordRelay& relay, bool bEnter, const std::function<void()>& afterConnect)
    {
        RelayClient client(bEnter);
        if (!Start(client, relay))
            return kNone;
        const bool bConnected = ServeUntil(relay, client, [&] {
            return client.m_nWord != kNone ||
                   (client.m_Connected != Clock::time_point{} &&
                    Clock::now() - client.m_Connected > std::chrono::milliseconds(200));
        });
        if (bConnected && afterConnect)
            afterConnect();
        ServeUntil(relay, client, [&] { return client.m_nWord != kNone; });
        return client.m_nWord;
    }

    // A client from the address tries to join -> "" once the host added it,
    // else why it was let go ("no answer" when neither came within 3 s).
    std::string Try(testclient::NetLink& link, const std::string& sFrom)
    {
        link.SetLocalAddress(sFrom);
        std::string error;
        if (!link.Connect("127.0.0.1", port, testclient::EnterData("Try"), 3.0, &error,
                          [&] { eng.ServiceNetwork(); }))
            return error;
        const size_t nAdded = shell.m_Added.size();
        const auto end = Clock::now() + std::chrono::seconds(3);
        while (shell.m_Added.size() == nAdded && !link.Closed() && Clock::now() < end) {
            eng.RunFrame();
            link.Service(2);
        }
        if (shell.m_Added.size() > nAdded)
            return "";
        // The host hears its acknowledgement of the word.
        for (int i = 0; i < 20; ++i) {
            eng.ServiceNetwork();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return link.Closed() ? link.Problem() : "no answer";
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
    std::vector<ENetHost*> m_Bare;  // the bare clients
};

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

}  // namespace letgotest
