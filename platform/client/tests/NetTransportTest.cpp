// The engine's network host and the client's network link on loopback:
// joining with enter data, the world names, leaving; guaranteed messages in
// order both ways; malformed packets dropping their sender while the server
// runs on; raw datagrams to the shell and answers from the game port; a
// client that does not read; the places one address holds, connections that
// do not complete, echo floods, the raw budget's share across addresses and
// the host's end; connect requests without their token, disconnects forged
// from a player's address and port, and a plain ENet server; the cool-down
// of connections that made no progress, slow links through a delaying
// relay, the links' limits through a relay that is cut (resends, the
// time-out named at both ends), and the random connect IDs. Clients send
// from loopback addresses of their own (127.0.0.N) where one address would
// hold too many places. Every host binds a free port (0), every wait is
// bounded.
#include "DelayRelay.h"
#include "NetDatagrams.h"
#include "NetHost.h"
#include "NetLink.h"

#include <engine/ConnectToken.h>
#include <engine/Engine.h>
#include <engine/ModuleApi.h>
#include <engine/NetworkSetup.h>

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using nettest::DelayRelay;
using nettest::GoodbyeIn;
using nettest::ReceiveEach;
using nettest::SocketFrom;
using testclient::NetLink;

// A shell of hooks only, recording what reaches it.
struct RecordingShell {
    void* m_pTable = nullptr;
    ServerShellHooks m_Hooks{};
    engine::Engine* m_pEngine = nullptr;
    std::vector<ClientHandle> m_Added, m_Removed;
    std::vector<std::vector<uint8_t>> m_EnterData;
    std::vector<std::pair<uint8_t, uint32_t>> m_Messages;  // id, first dword
    struct Raw {
        std::string m_sData;
        uint8_t m_Address[4];
        uint16_t m_nPort;
    };
    std::vector<Raw> m_Raw;
    std::string m_sAnswer;  // sent back to a raw packet's sender when set

    static RecordingShell& Of(CServerShellZr* p) { return *reinterpret_cast<RecordingShell*>(p); }
    CServerShellZr* AsShell() { return reinterpret_cast<CServerShellZr*>(this); }

    explicit RecordingShell(engine::Engine& eng)
        : m_pEngine(&eng)
    {
        m_Hooks.m_pfnOnAddClient = [](CServerShellZr* p, ClientHandle h) {
            Of(p).m_Added.push_back(h);
        };
        m_Hooks.m_pfnOnRemoveClient = [](CServerShellZr* p, ClientHandle h) {
            Of(p).m_Removed.push_back(h);
        };
        m_Hooks.m_pfnOnClientEnterWorld = [](CServerShellZr* p, ClientHandle, void* pData,
                                             uint32_t nLength) -> BaseClass* {
            const auto* b = static_cast<const uint8_t*>(pData);
            Of(p).m_EnterData.emplace_back(b, b + (b != nullptr ? nLength : 0));
            return nullptr;
        };
        m_Hooks.m_pfnOnClientMessage = [](CServerShellZr* p, ClientHandle, uint8_t nId,
                                          MessageHandle hRead) {
            RecordingShell& s = Of(p);
            s.m_Messages.emplace_back(nId, s.m_pEngine->ReadDWord(hRead));
        };
        m_Hooks.m_pfnOnRawPacket = [](CServerShellZr* p, const uint8_t* pData, uint32_t nLength,
                                      const uint8_t* pAddress4, uint16_t nPort) -> uint32_t {
            RecordingShell& s = Of(p);
            Raw r{std::string(reinterpret_cast<const char*>(pData), nLength), {}, nPort};
            std::copy(pAddress4, pAddress4 + 4, r.m_Address);
            s.m_Raw.push_back(r);
            if (!s.m_sAnswer.empty()) {
                char sAddress[32];
                std::snprintf(sAddress, sizeof sAddress, "%d.%d.%d.%d", pAddress4[0], pAddress4[1],
                              pAddress4[2], pAddress4[3]);
                s.m_pEngine->SendDatagram(
                    s.m_sAnswer.data(), static_cast<uint32_t>(s.m_sAnswer.size()), sAddress, nPort);
            }
            return 0;
        };
    }
};

struct BareClient;

class NetHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        eng.SetShell(shell.AsShell());
        std::string error;
        ASSERT_EQ(eng.StartNetHost("127.0.0.1", 0, 4, &error), 0u) << error;
        char sAddress[32] = {};
        eng.GetHostAddress(sAddress, sizeof sAddress, &port, 0);
        ASSERT_STREQ(sAddress, "127.0.0.1");
        ASSERT_NE(port, 0);
    }
    void TearDown() override
    {
        eng.StopNetHost();
        eng.SetShell(nullptr);
    }

    // Runs frames and serves the links until the condition holds -> false
    // after 3 s.
    bool Until(const std::function<bool()>& done, std::vector<NetLink*> links = {})
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end) {
            eng.RunFrame();
            for (NetLink* l : links)
                l->Service(2);
            if (links.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (done())
                return true;
        }
        return false;
    }

    bool Join(NetLink& link, const std::string& sName, const std::string& sFrom = "")
    {
        if (!sFrom.empty())
            link.SetLocalAddress(sFrom);
        std::string error;
        if (!link.Connect("127.0.0.1", port, testclient::EnterData(sName), 3.0, &error,
                          [&] { eng.ServiceNetwork(); })) {
            ADD_FAILURE() << error;
            return false;
        }
        const size_t n = shell.m_Added.size();
        return Until([&] { return shell.m_Added.size() > n; }, {&link});
    }

    // Joins as Join does and gives the module's word on the client's join
    // -> the client (0 with a failure added when it did not join).
    ClientHandle JoinMarked(NetLink& link, const std::string& sName, const std::string& sFrom,
                            uint32_t nMark)
    {
        if (!Join(link, sName, sFrom))
            return 0;
        const ClientHandle h = shell.m_Added.back();
        EXPECT_EQ(eng.NoteJoinProgress(h, nMark), 0u);
        return h;
    }

    // JoinMarked for n links, named sName and their index, from the
    // addresses sNet + nFirst, sNet + (nFirst + 1), ... -> their clients.
    std::vector<ClientHandle> JoinAllMarked(NetLink* pLinks, int n, const std::string& sName,
                                            const std::string& sNet, int nFirst, uint32_t nMark)
    {
        std::vector<ClientHandle> handles;
        for (int i = 0; i < n; ++i)
            handles.push_back(JoinMarked(pLinks[i], sName + std::to_string(i),
                                         sNet + std::to_string(nFirst + i), nMark));
        return handles;
    }

    // Connects from sFrom as sName and serves until the server disconnects
    // the link -> why it was disconnected ("" with a failure added when it
    // did not connect or stayed connected).
    std::string Refusal(NetLink& link, const std::string& sName, const std::string& sFrom)
    {
        link.SetLocalAddress(sFrom);
        std::string error;
        if (!link.Connect("127.0.0.1", port, testclient::EnterData(sName), 3.0, &error,
                          [&] { eng.ServiceNetwork(); })) {
            ADD_FAILURE() << error;
            return "";
        }
        if (!Until([&] { return link.Closed(); }, {&link})) {
            ADD_FAILURE() << sName << " is still connected";
            return "";
        }
        // The host hears its acknowledgement of the word.
        for (int i = 0; i < 20; ++i) {
            eng.ServiceNetwork();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return link.Problem();
    }

    void DeliverGuaranteed(ClientHandle h, uint8_t nId, uint32_t nValue)
    {
        MessageHandle hMsg = 0;
        ASSERT_EQ(eng.Utility()->NewMessage(&hMsg, 64), 0u);
        eng.WriteDWord(hMsg, nValue);
        eng.DeliverToClient(hMsg, nId, h, engine::MSGFLAG_GUARANTEED);
        eng.ReleaseMessage(hMsg);
    }

    bool EnterBare(BareClient& client, const std::string& sName);

    // Three players of the four allowed (sNet + 1 to 3), then an earlier and
    // a later joiner (sNet + 11, sNet + 12) -> their clients.
    std::pair<ClientHandle, ClientHandle> ThreePlayersAndTwoJoiners(NetLink* pPlayers,
                                                                    NetLink& earlier,
                                                                    NetLink& later,
                                                                    const std::string& sNet)
    {
        JoinAllMarked(pPlayers, 3, "P", sNet, 1, JOINPROGRESS_DONE);
        return {JoinMarked(earlier, "Earlier", sNet + "11", JOINPROGRESS_ANSWERED),
                JoinMarked(later, "Later", sNet + "12", JOINPROGRESS_ANSWERED)};
    }
    // The later joiner's exchange ends; the earlier one's takes the last
    // place; the later one waits its time and is let go.
    void LastPlaceGoesToTheEarlier(ClientHandle hEarlier, ClientHandle hLater)
    {
        EXPECT_EQ(eng.NoteJoinProgress(hLater, JOINPROGRESS_DONE), JOINPROGRESS_WAIT);
        EXPECT_EQ(eng.NoteJoinProgress(hEarlier, JOINPROGRESS_DONE), 0u);
        EXPECT_EQ(eng.NoteJoinProgress(hLater, JOINPROGRESS_DONE), JOINPROGRESS_WAIT);
        eng.AdvanceNetClock(engine::kFreePlaceWaitSeconds + 0.5);
        EXPECT_EQ(eng.NoteJoinProgress(hLater, JOINPROGRESS_DONE), JOINPROGRESS_REFUSED);
    }
    // The client leaves and the server removes it.
    void Leave(NetLink& link)
    {
        const size_t nRemoved = shell.m_Removed.size();
        link.Disconnect(1.0, [&] { eng.ServiceNetwork(); });
        EXPECT_TRUE(Until([&] { return shell.m_Removed.size() > nRemoved; }));
    }

    engine::Engine eng;
    RecordingShell shell{eng};
    uint16_t port = 0;
};

const char kWorld[] = "bounds -10 -10 -10 10 10 10\n";

TEST_F(NetHostTest, JoinsWithItsEnterDataHearsEachWorldAndLeaves)
{
    NetLink link;
    ASSERT_TRUE(Join(link, "Tester"));
    ASSERT_EQ(eng.LoadWorldText("arena", kWorld), 0u);
    ASSERT_TRUE(
        Until([&] { return !shell.m_EnterData.empty() && !link.Worlds().empty(); }, {&link}));
    EXPECT_EQ(shell.m_EnterData[0], testclient::EnterData("Tester"));
    EXPECT_EQ(shell.m_EnterData[0].size(), engine::kEnterDataBytes);
    ASSERT_EQ(eng.LoadWorldText("second", kWorld), 0u);
    ASSERT_TRUE(Until([&] { return link.Worlds().size() == 2; }, {&link}));
    EXPECT_EQ(link.Worlds(), (std::vector<std::string>{"arena", "second"}));

    // Latency: half the round trip, in seconds.
    float fLatency = -1.0f;
    EXPECT_EQ(eng.GetClientLatency(shell.m_Added[0], &fLatency), 0u);
    EXPECT_GT(fLatency, 0.0f);
    EXPECT_LT(fLatency, 1.0f);
    // The address it joined from, without the port; none for an unknown client.
    char sAddress[64] = "x";
    EXPECT_EQ(eng.GetClientAddress(shell.m_Added[0], sAddress, sizeof sAddress), 0u);
    EXPECT_STREQ(sAddress, "127.0.0.1");
    EXPECT_EQ(eng.GetClientAddress(shell.m_Added[0] + 100, sAddress, sizeof sAddress), 1u);
    EXPECT_STREQ(sAddress, "");

    link.Disconnect(1.0, [&] { eng.ServiceNetwork(); });
    ASSERT_TRUE(Until([&] { return !shell.m_Removed.empty(); }));
    EXPECT_EQ(shell.m_Removed[0], shell.m_Added[0]);
    EXPECT_EQ(eng.NextClient(0), 0u);
    EXPECT_TRUE(eng.ConsoleHas("left"));
}

TEST_F(NetHostTest, ASilentPeerIsTimedOutAndItsClientRemoved)
{
    eng.SetNetTimeout(0.5f);
    NetLink silent;
    ASSERT_TRUE(Join(silent, "Silent"));
    // It serves nothing from now on: no acknowledgements, no pings.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Until([&] { return !shell.m_Removed.empty(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(shell.m_Removed[0], shell.m_Added[0]);
    EXPECT_EQ(eng.NextClient(0), 0u);
    EXPECT_TRUE(eng.ConsoleHas("timed out: nothing it was sent was acknowledged for 0.5 s"));
}

TEST_F(NetHostTest, AnEchoComesBackAsTheServerReadsIt)
{
    NetLink link;
    ASSERT_TRUE(Join(link, "Echo"));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(link.SendEcho());
    std::vector<uint32_t> trips;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (trips.size() < 3 && std::chrono::steady_clock::now() < end) {
        link.Service(1);
        eng.ServiceNetwork();  // no frame runs
        const std::vector<uint32_t> more = link.TakeEchoRoundTrips();
        trips.insert(trips.end(), more.begin(), more.end());
    }
    EXPECT_EQ(trips.size(), 3u);
    EXPECT_EQ(link.OldestEchoWaitingMs(), 0u);
    EXPECT_TRUE(shell.m_Messages.empty());  // the shell never hears of it
}

TEST_F(NetHostTest, GuaranteedMessagesArriveInOrderBothWays)
{
    NetLink link;
    ASSERT_TRUE(Join(link, "Orderly"));
    const ClientHandle h = shell.m_Added[0];
    constexpr uint32_t kCount = 400;
    for (uint32_t i = 0; i < kCount; ++i) {
        DeliverGuaranteed(h, 50, i);
        ASSERT_TRUE(link.Send(60, {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0, 0},
                              engine::MSGFLAG_GUARANTEED));
        // Messages that may be lost travel beside them.
        link.Send(61, {0, 0, 0, 0}, 0);
    }
    std::vector<uint32_t> toClient;
    ASSERT_TRUE(Until(
        [&] {
            engine::WireMessage msg;
            while (link.Receive(&msg)) {
                if (msg.m_nId == 50 && msg.m_Data.size() == 4)
                    toClient.push_back(msg.m_Data[0] | msg.m_Data[1] << 8);
            }
            size_t nFromClient = 0;
            for (const auto& m : shell.m_Messages)
                nFromClient += m.first == 60 ? 1 : 0;
            return toClient.size() == kCount && nFromClient == kCount;
        },
        {&link}));
    std::vector<uint32_t> fromClient;
    for (const auto& m : shell.m_Messages) {
        if (m.first == 60)
            fromClient.push_back(m.second);
    }
    for (uint32_t i = 0; i < kCount; ++i) {
        ASSERT_EQ(toClient[i], i);
        ASSERT_EQ(fromClient[i], i);
    }
}

// An ENet host sending from the address ("": the system's choice) with
// room for nPeers connections.
ENetHost* ClientHost(const std::string& sFrom, size_t nPeers = 1)
{
    if (sFrom.empty())
        return enet_host_create(nullptr, nPeers, engine::kNetChannels, 0, 0);
    ENetAddress local{};
    enet_address_set_host_ip(&local, sFrom.c_str());
    return enet_host_create(&local, nPeers, engine::kNetChannels, 0, 0);
}

// A bare ENet client that sends one packet on a channel.
struct BareClient {
    explicit BareClient(const std::string& sFrom = "")
        : m_pHost(ClientHost(sFrom))
    {
    }
    ENetHost* m_pHost;
    ENetPeer* m_pPeer = nullptr;
    uint32_t m_nWord = 0;
    ~BareClient() { enet_host_destroy(m_pHost); }
    // Connects, serving the server meanwhile -> false when ENet's connect
    // did not complete within about 2 s.
    bool Connect(uint16_t nPort, engine::Engine& server)
    {
        ENetAddress a{};
        enet_address_set_host(&a, "127.0.0.1");
        a.port = nPort;
        m_pPeer = engine::ConnectWithToken(m_pHost, a, engine::kNetChannels,
                                           [&] { server.ServiceNetwork(); });
        ENetEvent ev;
        for (int i = 0; i < 2000 && m_pPeer != nullptr; ++i) {
            server.ServiceNetwork();
            if (enet_host_service(m_pHost, &ev, 1) > 0 && ev.type == ENET_EVENT_TYPE_CONNECT) {
                // Its acknowledgement completes the server's side of the
                // connect, also when the client serves nothing after it.
                enet_host_flush(m_pHost);
                return true;
            }
        }
        return false;
    }
    void Send(uint8_t nChannel, const std::vector<uint8_t>& bytes,
              uint32_t dwFlags = ENET_PACKET_FLAG_RELIABLE)
    {
        enet_peer_send(m_pPeer, nChannel, enet_packet_create(bytes.data(), bytes.size(), dwFlags));
        enet_host_flush(m_pHost);
    }
    // Serves once -> true when the server disconnected it (its word in
    // m_nWord).
    bool Dropped()
    {
        ENetEvent ev;
        while (enet_host_service(m_pHost, &ev, 1) > 0) {
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                m_nWord = ev.data;
                return true;
            }
            if (ev.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(ev.packet);
        }
        return false;
    }
};

std::vector<uint8_t> Wire(uint8_t nId, std::vector<uint8_t> payload)
{
    engine::WireMessage msg;
    msg.m_nId = nId;
    msg.m_nFlags = static_cast<uint8_t>(engine::MSGFLAG_GUARANTEED);
    msg.m_Data = std::move(payload);
    std::vector<uint8_t> out;
    engine::EncodeWireMessage(msg, &out);
    return out;
}

TEST_F(NetHostTest, AMalformedPacketDropsItsSenderAndTheServerRunsOn)
{
    NetLink good;
    ASSERT_TRUE(Join(good, "Good"));
    const std::vector<uint8_t> enter = Wire(engine::ENGINEMSG_ENTER, testclient::EnterData("Bad"));
    std::vector<uint8_t> shortWire = Wire(60, {1, 2, 3, 4});
    shortWire.pop_back();
    std::vector<uint8_t> longWire = Wire(60, {1, 2, 3, 4});
    longWire.push_back(9);
    struct Case {
        const char* m_sName;
        bool m_bEnterFirst;
        uint8_t m_nChannel;
        std::vector<uint8_t> m_Bytes;
    };
    const std::vector<Case> cases = {
        {"garbage first", false, engine::kChannelEngine, {'h', 'e', 'l', 'l', 'o'}},
        {"a game message before the enter data", false, engine::kChannelGuaranteed,
         Wire(60, {1, 2, 3, 4})},
        {"enter data of 10 bytes", false, engine::kChannelEngine,
         Wire(engine::ENGINEMSG_ENTER, std::vector<uint8_t>(10, 'x'))},
        {"a message cut short", true, engine::kChannelGuaranteed, shortWire},
        {"a message with bytes after it", true, engine::kChannelOther, longWire},
        {"a length above 1024", true, engine::kChannelGuaranteed, {60, 0x80, 0x01, 0x04, 0}},
        {"a second enter message", true, engine::kChannelEngine, enter},
        {"an echo of 9 bytes", true, engine::kChannelEngine,
         Wire(engine::ENGINEMSG_ECHO, std::vector<uint8_t>(9, 1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_sName);
        BareClient bad;
        ASSERT_TRUE(bad.Connect(port, eng));
        const size_t nAdded = shell.m_Added.size(), nRemoved = shell.m_Removed.size();
        if (c.m_bEnterFirst) {
            bad.Send(engine::kChannelEngine, enter);
            ASSERT_TRUE(Until([&] {
                bad.Dropped();
                return shell.m_Added.size() > nAdded;
            }));
        }
        bad.Send(c.m_nChannel, c.m_Bytes);
        EXPECT_TRUE(Until([&] { return bad.Dropped(); }, {&good}));
        EXPECT_EQ(shell.m_Removed.size(), nRemoved + (c.m_bEnterFirst ? 1 : 0));
        // The good client is still served.
        const size_t nMessages = shell.m_Messages.size();
        good.Send(60, {7, 0, 0, 0}, engine::MSGFLAG_GUARANTEED);
        EXPECT_TRUE(Until([&] { return shell.m_Messages.size() > nMessages; }, {&good}));
        EXPECT_FALSE(good.Closed());
    }
    EXPECT_TRUE(eng.ConsoleHas("dropped: a malformed packet"));
}

TEST_F(NetHostTest, RawDatagramsGoToTheShellAndAnswersLeaveFromTheGamePort)
{
    shell.m_sAnswer = "\\final\\";
    ENetSocket sock = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    ASSERT_NE(sock, ENET_SOCKET_NULL);
    ENetAddress mine{};
    enet_address_set_host(&mine, "127.0.0.1");
    ASSERT_EQ(enet_socket_bind(sock, &mine), 0);
    enet_socket_get_address(sock, &mine);
    enet_socket_set_option(sock, ENET_SOCKOPT_NONBLOCK, 1);
    ENetAddress host{};
    enet_address_set_host(&host, "127.0.0.1");
    host.port = port;
    auto send = [&](const std::string& s) {
        ENetBuffer b;
        b.data = const_cast<char*>(s.data());
        b.dataLength = s.size();
        enet_socket_send(sock, &host, &b, 1);
    };
    send("not a query");  // ENet's, and ENet ignores it
    send("\\status\\");
    std::string answer;
    ENetAddress from{};
    ASSERT_TRUE(Until([&] {
        char buffer[256];
        ENetBuffer b;
        b.data = buffer;
        b.dataLength = sizeof buffer;
        const int n = enet_socket_receive(sock, &from, &b, 1);
        if (n > 0)
            answer.assign(buffer, static_cast<size_t>(n));
        return !answer.empty();
    }));
    enet_socket_destroy(sock);
    ASSERT_EQ(shell.m_Raw.size(), 1u);
    EXPECT_EQ(shell.m_Raw[0].m_sData, "\\status\\");
    EXPECT_EQ(shell.m_Raw[0].m_nPort, mine.port);
    const uint8_t loopback[4] = {127, 0, 0, 1};
    EXPECT_TRUE(std::equal(loopback, loopback + 4, shell.m_Raw[0].m_Address));
    EXPECT_EQ(answer, "\\final\\");
    EXPECT_EQ(from.port, port);
    // A host name resolves; an address that does not is refused.
    EXPECT_EQ(eng.SendDatagram("x", 1, "localhost", mine.port), 0u);
    EXPECT_EQ(eng.SendDatagram("x", 1, "no.such.host.invalid", mine.port), 1u);
    EXPECT_TRUE(eng.Datagrams().empty());  // sent, not kept
}

// A client that neither reads nor acknowledges: ENet holds a bounded share
// for it, its link fills behind that, and it is dropped; the other client
// is served throughout.
TEST_F(NetHostTest, AClientThatAcknowledgesNothingFillsItsLinkAndIsDropped)
{
    NetLink slow, other;
    ASSERT_TRUE(Join(slow, "Slow"));
    ASSERT_TRUE(Join(other, "Other"));
    const ClientHandle hSlow = shell.m_Added[0];
    for (uint32_t i = 0; i < 3 * engine::kLinkQueueLimit; ++i) {
        if (const std::shared_ptr<engine::ClientLink> pLink = eng.GetClientLink(hSlow)) {
            EXPECT_LE(pLink->ToClient().Queued(), engine::kLinkQueueLimit);
        }
        DeliverGuaranteed(hSlow, 50, i);
        if (i % 512 == 0)
            eng.RunFrame();  // the slow client serves nothing meanwhile
    }
    eng.RunFrame();
    EXPECT_TRUE(eng.ConsoleHas("reads too little"));
    EXPECT_TRUE(eng.ConsoleHas("dropped: not acknowledging what it is sent"));
    ASSERT_EQ(shell.m_Removed.size(), 1u);
    EXPECT_EQ(shell.m_Removed[0], hSlow);
    // The other client is served as before.
    const size_t nMessages = shell.m_Messages.size();
    other.Send(60, {1, 0, 0, 0}, engine::MSGFLAG_GUARANTEED);
    EXPECT_TRUE(Until([&] { return shell.m_Messages.size() > nMessages; }, {&other}));
}

TEST_F(NetHostTest, ConnectionsWithoutEnterDataHoldNoPlayerPlaceAndAreDroppedInTime)
{
    eng.SetNetEnterDeadline(0.5f);
    // As many silent connections as the server has players.
    std::vector<std::unique_ptr<BareClient>> silent;
    for (int i = 0; i < 4; ++i) {
        silent.push_back(std::make_unique<BareClient>("127.0.0.2"));
        ASSERT_TRUE(silent.back()->Connect(port, eng));
    }
    // Every player's place is still free.
    NetLink players[4];
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Join(players[i], "Player" + std::to_string(i), "127.0.0.3"));
    // One more is refused once its enter data came.
    NetLink extra;
    Refusal(extra, "Extra", "127.0.0.4");
    EXPECT_TRUE(eng.ConsoleHas("dropped: the server is full"));
    EXPECT_EQ(shell.m_Added.size(), 4u);
    // The silent ones go once their time is up; the players stay.
    size_t nDropped = 0;
    EXPECT_TRUE(Until(
        [&] {
            for (auto& c : silent) {
                if (c != nullptr && c->Dropped()) {
                    c.reset();
                    ++nDropped;
                }
            }
            return nDropped == silent.size();
        },
        {&players[0], &players[1], &players[2], &players[3]}));
    EXPECT_TRUE(eng.ConsoleHas("dropped: no enter message in time"));
    EXPECT_TRUE(shell.m_Removed.empty());
    for (NetLink& p : players)
        EXPECT_FALSE(p.Closed());
}

TEST_F(NetHostTest, AFrameTakesEveryDatagramWaitingSoAFloodDoesNotHideAPlayersMessage)
{
    // The frame's reading budget is not what is tested: a busy machine must
    // not cut the burst short.
    eng.SetNetServiceBudget(5000);
    NetLink player;
    ASSERT_TRUE(Join(player, "Player"));
    ENetSocket sock = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    ASSERT_NE(sock, ENET_SOCKET_NULL);
    ENetAddress host{};
    enet_address_set_host(&host, "127.0.0.1");
    host.port = port;
    struct Case {
        const char* m_sName;
        std::string m_sDatagram;
    };
    const Case cases[] = {{"junk", std::string("\x01\x02junk!", 7)}, {"queries", "\\status\\"}};
    uint32_t nValue = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_sName);
        shell.m_Raw.clear();
        // Far more than one read of the socket takes, then the player's message.
        for (int i = 0; i < 2000; ++i) {
            ENetBuffer b;
            b.data = const_cast<char*>(c.m_sDatagram.data());
            b.dataLength = c.m_sDatagram.size();
            enet_socket_send(sock, &host, &b, 1);
        }
        const size_t nMessages = shell.m_Messages.size();
        ASSERT_TRUE(player.Send(60, {static_cast<uint8_t>(++nValue), 0, 0, 0},
                                engine::MSGFLAG_GUARANTEED));
        player.Service();
        const auto start = std::chrono::steady_clock::now();
        eng.RunFrame();
        const double fSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_EQ(shell.m_Messages.size(), nMessages + 1);
        EXPECT_EQ(shell.m_Messages.back(), std::make_pair(uint8_t{60}, nValue));
        // The shell hears a bounded share of the queries (64 from an address
        // at once, and 64 a second; the millisecond tick may count one more).
        EXPECT_LE(shell.m_Raw.size(), engine::kRawPerAddress * (1.0 + fSeconds) + 1);
    }
    enet_socket_destroy(sock);
}

// A bare client connects and sends its enter data -> true once the engine
// added its client.
bool NetHostTest::EnterBare(BareClient& client, const std::string& sName)
{
    if (!client.Connect(port, eng))
        return false;
    const size_t nAdded = shell.m_Added.size();
    client.Send(engine::kChannelEngine,
                Wire(engine::ENGINEMSG_ENTER, testclient::EnterData(sName)));
    return Until([&] {
        client.Dropped();
        return shell.m_Added.size() > nAdded;
    });
}

TEST_F(NetHostTest, APacketAboveTheLargestMessageIsRefusedAtItsFirstFragment)
{
    BareClient client;
    ASSERT_TRUE(EnterBare(client, "Large"));
    // The largest message arrives.
    std::vector<uint8_t> largest = Wire(60, std::vector<uint8_t>(engine::kWireMaxPayload, 0));
    largest[4] = 42;
    client.Send(engine::kChannelGuaranteed, largest);
    ASSERT_TRUE(Until([&] {
        client.Dropped();
        return !shell.m_Messages.empty();
    }));
    EXPECT_EQ(shell.m_Messages[0], std::make_pair(uint8_t{60}, 42u));
    // One of 64 KiB is never gathered: its fragments are refused, so it is
    // neither delivered nor acknowledged.
    client.Send(engine::kChannelGuaranteed, std::vector<uint8_t>(64 * 1024, 7));
    for (int i = 0; i < 50; ++i) {
        eng.RunFrame();
        EXPECT_FALSE(client.Dropped());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(eng.ConsoleHas("malformed"));
    EXPECT_EQ(shell.m_Messages.size(), 1u);
    EXPECT_FALSE(enet_list_empty(&client.m_pPeer->sentReliableCommands));
}

// One address holds at most a few places. A connection beyond them takes
// the place of the address's oldest connection that has not sent its enter
// data once that one had a moment beyond its connect for it (the one let go
// is told why); when each has sent it, or none had that moment, it is made
// and refused at once, told why. Other addresses connect meanwhile.
TEST_F(NetHostTest, OneAddressHoldsAFewPlacesAndItsConnectionsWithoutProgressGiveThemUp)
{
    // Clients that entered, as many as one address may hold.
    NetLink entered[engine::kPeersPerAddress];
    for (uint32_t i = 0; i < engine::kPeersPerAddress; ++i)
        ASSERT_TRUE(Join(entered[i], "Entered" + std::to_string(i), "127.0.0.9"));
    NetLink beyond;
    EXPECT_EQ(Refusal(beyond, "Beyond", "127.0.0.9"),
              "disconnected by the server: this address already holds the " +
                  std::to_string(engine::kPeersPerAddress) + " connections one address may hold");
    EXPECT_TRUE(eng.ConsoleHas("dropped: its address holds its 4 connections"));
    // Several beyond at the same moment (players behind one address starting
    // together) are each told why, though ENet makes only one connection
    // past the address's places at a time: the others' connects are sent
    // again and answered in turn.
    constexpr int kAtOnce = 4;
    NetLink atOnce[kAtOnce];
    std::string problems[kAtOnce];
    std::atomic<int> nDone{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kAtOnce; ++i) {
        threads.emplace_back([&, i] {
            NetLink& l = atOnce[i];
            l.SetLocalAddress("127.0.0.9");
            std::string sError;
            if (l.Connect("127.0.0.1", port, testclient::EnterData("AtOnce" + std::to_string(i)),
                          5.0, &sError)) {
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (!l.Closed() && std::chrono::steady_clock::now() < end)
                    l.Service(5);
                sError = l.Problem();
            }
            problems[i] = sError;
            ++nDone;
        });
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(12);
    while (nDone < kAtOnce && std::chrono::steady_clock::now() < end) {
        eng.RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < kAtOnce; ++i)
        EXPECT_NE(problems[i].find("this address already holds the " +
                                   std::to_string(engine::kPeersPerAddress) + " connections"),
                  std::string::npos)
            << "connect " << i << ": " << problems[i];
    // Connections without enter data: the one beyond takes the oldest's
    // place, once their enter data had a moment to come.
    std::vector<std::unique_ptr<BareClient>> same;
    for (uint32_t i = 0; i < engine::kPeersPerAddress; ++i) {
        same.push_back(std::make_unique<BareClient>("127.0.0.5"));
        ASSERT_TRUE(same.back()->Connect(port, eng)) << "connection " << i;
    }
    BareClient early("127.0.0.5");
    EXPECT_TRUE(early.Connect(port, eng));
    EXPECT_TRUE(Until([&] { return early.Dropped(); }));
    EXPECT_EQ(early.m_nWord, engine::RefusalWord(engine::Refusal::AddressHolds,
                                                 engine::kPeersPerAddress));
    eng.AdvanceNetClock(engine::kPlaceMomentSeconds + 0.1);
    BareClient newest("127.0.0.5");
    EXPECT_TRUE(newest.Connect(port, eng));
    EXPECT_TRUE(Until([&] { return same[0]->Dropped(); }));
    EXPECT_EQ(same[0]->m_nWord, engine::RefusalWord(engine::Refusal::PlaceTaken, 0));
    for (size_t i = 1; i < same.size(); ++i)
        EXPECT_FALSE(same[i]->Dropped()) << "connection " << i;
    EXPECT_TRUE(eng.ConsoleHas("dropped: its place went to a new connection"));
    BareClient other("127.0.0.6");
    EXPECT_TRUE(other.Connect(port, eng));
    for (NetLink& l : entered)
        EXPECT_FALSE(l.Closed());
}

// Connection requests that never complete ENet's connect fill every place
// (a few from each of many addresses): a joiner of an address of its own
// takes the place of one of them at once, and each gives its place back
// after kConnectSeconds, told so, so another joiner gets in.
TEST_F(NetHostTest, AConnectThatDoesNotCompleteGivesItsPlaceBack)
{
    // Four players: 4 + kSparePeers places, addresses of four requests each.
    std::vector<ENetHost*> requesters;
    for (uint32_t a = 0; a < (4 + engine::kSparePeers) / 4; ++a) {
        ENetHost* pHost = ClientHost("127.0.2." + std::to_string(1 + a), 4);
        ASSERT_NE(pHost, nullptr);
        ENetAddress server{};
        enet_address_set_host_ip(&server, "127.0.0.1");
        server.port = port;
        uint32_t nToken = 0;
        ASSERT_TRUE(engine::AskConnectToken(pHost, server, 1.0, [&] { eng.ServiceNetwork(); },
                                            &nToken));
        for (int i = 0; i < 4; ++i)
            ASSERT_NE(enet_host_connect(pHost, &server, engine::kNetChannels, nToken), nullptr);
        enet_host_flush(pHost);  // sent, and never served: no answer is acknowledged
        requesters.push_back(pHost);
    }
    NetLink early;
    EXPECT_TRUE(Join(early, "Early", "127.0.0.7"));
    // The server serves on; the requests go after kConnectSeconds.
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration<double>(engine::kConnectSeconds + 0.5);
    while (std::chrono::steady_clock::now() < end) {
        eng.ServiceNetwork();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(eng.ConsoleHas("given up: its connect did not complete"));
    NetLink joiner;
    EXPECT_TRUE(Join(joiner, "Joiner", "127.0.0.8"));
    // Given up together: the first is printed, the others summed.
    EXPECT_TRUE(Until(
        [&] { return eng.ConsoleHas("more connections given up in the last second"); }, {&joiner}));
    EXPECT_EQ(std::count_if(eng.ConsoleLines().begin(), eng.ConsoleLines().end(),
                            [](const std::string& s) {
                                return s.find("given up: its connect") != std::string::npos;
                            }),
              1);
    for (ENetHost* pHost : requesters)
        enet_host_destroy(pHost);
}

// An echo sent on the engine's channel, not acknowledged by ENet.
void SendEchoes(BareClient& client, int nCount, engine::Engine& server)
{
    const std::vector<uint8_t> echo = Wire(engine::ENGINEMSG_ECHO, {1, 2, 3, 4});
    for (int i = 0; i < nCount; ++i) {
        enet_peer_send(client.m_pPeer, engine::kChannelEngine,
                       enet_packet_create(echo.data(), echo.size(), ENET_PACKET_FLAG_UNSEQUENCED));
        if (i % 20 == 19) {
            enet_host_flush(client.m_pHost);
            server.ServiceNetwork();
        }
    }
    enet_host_flush(client.m_pHost);
}

// An entered client floods the echo and reads nothing: the server answers
// exactly as many as may wait in ENet for it (fewer than the rate's burst)
// and lets the rest go; the client stays connected.
TEST_F(NetHostTest, AnEchoFloodThatIsNeverReadGetsTheInFlightLimit)
{
    static_assert(engine::kEchoInFlight < engine::kEchoPerSecond,
                  "the in-flight limit, not the rate, decides here");
    BareClient flood("127.0.0.9");
    ASSERT_TRUE(EnterBare(flood, "Flood"));
    SendEchoes(flood, 200, eng);
    for (int i = 0; i < 50; ++i) {
        eng.ServiceNetwork();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Now it reads what the server holds for it; nothing more was answered.
    size_t nAnswers = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < end) {
        eng.ServiceNetwork();
        ENetEvent ev;
        while (enet_host_service(flood.m_pHost, &ev, 1) > 0) {
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                nAnswers += ev.channelID == engine::kChannelEngine ? 1 : 0;
                enet_packet_destroy(ev.packet);
            }
        }
    }
    EXPECT_EQ(nAnswers, engine::kEchoInFlight);
    EXPECT_EQ(flood.m_pPeer->state, ENET_PEER_STATE_CONNECTED);
}

// A client that reads sends echoes without pause: what comes back is at
// most the rate's burst and its rate over the time. It sends for 400 ms and
// at least 200 echoes (more than the burst); on a busy machine the 200 may
// take longer, which the rate's bound counts in.
TEST_F(NetHostTest, AReadingClientsEchoesAreAnsweredWithinBurstAndRate)
{
    NetLink reader;
    ASSERT_TRUE(Join(reader, "Reader", "127.0.0.10"));
    size_t nSent = 0, nTrips = 0;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const auto took = std::chrono::steady_clock::now() - start;
        if ((took >= std::chrono::milliseconds(400) && nSent >= 200) ||
            took >= std::chrono::seconds(30))
            break;
        for (int i = 0; i < 2; ++i)
            nSent += reader.SendEcho() ? 1 : 0;
        reader.Service(1);
        eng.ServiceNetwork();
        nTrips += reader.TakeEchoRoundTrips().size();
    }
    const double fSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(nSent, 200u);
    EXPECT_GE(nTrips, engine::kEchoInFlight);
    EXPECT_LE(nTrips,
              engine::kEchoPerSecond + static_cast<size_t>(engine::kEchoPerSecond * fSeconds) + 1)
        << "in " << fSeconds << " s";
}

// Twenty addresses flood the listing queries (more than the budget in
// all); a browser from another
// address that asks once in the same second is still answered.
TEST_F(NetHostTest, TheRawBudgetServesAnAddressNotYetAnsweredFirst)
{
    eng.SetNetServiceBudget(5000);  // the whole burst in one frame
    ENetAddress host{};
    enet_address_set_host_ip(&host, "127.0.0.1");
    host.port = port;
    const std::string sQuery = "\\status\\";
    ENetBuffer b;
    b.data = const_cast<char*>(sQuery.data());
    b.dataLength = sQuery.size();
    std::vector<ENetSocket> floods;
    for (int a = 0; a < 20; ++a)
        floods.push_back(SocketFrom("127.0.0." + std::to_string(30 + a)));
    for (int i = 0; i < 60; ++i)
        for (ENetSocket sock : floods)
            enet_socket_send(sock, &host, &b, 1);
    ENetSocket browser = SocketFrom("127.0.0.60");
    enet_socket_send(browser, &host, &b, 1);
    eng.RunFrame();
    size_t nBrowser = 0;
    for (const RecordingShell::Raw& r : shell.m_Raw)
        nBrowser += r.m_Address[3] == 60 ? 1 : 0;
    EXPECT_EQ(nBrowser, 1u);
    EXPECT_LE(shell.m_Raw.size(), size_t{engine::kRawPerSecond});
    for (ENetSocket sock : floods)
        enet_socket_destroy(sock);
    enet_socket_destroy(browser);
}

// A socket of its own that speaks raw datagrams to the host.
struct RawSocket {
    explicit RawSocket(const std::string& sFrom)
        : m_Socket(SocketFrom(sFrom))
    {
    }
    ~RawSocket() { enet_socket_destroy(m_Socket); }
    void Send(uint16_t nPort, const uint8_t* pData, size_t nLength)
    {
        ENetAddress host{};
        enet_address_set_host_ip(&host, "127.0.0.1");
        host.port = nPort;
        ENetBuffer b;
        b.data = const_cast<uint8_t*>(pData);
        b.dataLength = nLength;
        enet_socket_send(m_Socket, &host, &b, 1);
    }
    // Serves the host for a while -> what came back to the socket meanwhile.
    std::vector<std::vector<uint8_t>> Answers(engine::Engine& server, int nRounds = 50)
    {
        std::vector<std::vector<uint8_t>> out;
        for (int i = 0; i < nRounds; ++i) {
            server.ServiceNetwork();
            ReceiveEach(m_Socket, [&](const ENetAddress&, const uint8_t* p, size_t n) {
                out.emplace_back(p, p + n);
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return out;
    }
    ENetSocket m_Socket;
};

// A connect request makes a peer (and is answered) only with the token the
// host gave its sender's address and port; forged ones hold no place, so a
// joiner gets in beside them at once.
TEST_F(NetHostTest, AConnectRequestWithoutItsTokenMakesNoPeer)
{
    RawSocket asker("127.0.0.40");
    const auto request = engine::TokenRequest();
    asker.Send(port, request.data(), request.size() - 1);  // not whole: unanswered
    EXPECT_TRUE(asker.Answers(eng, 10).empty());
    asker.Send(port, request.data(), request.size());
    const auto answers = asker.Answers(eng, 10);
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_EQ(answers[0].size(), request.size());  // no larger than the request
    uint32_t nToken = 0;
    ASSERT_TRUE(engine::ReadTokenAnswer(answers[0].data(), answers[0].size(), &nToken));
    struct Case {
        const char* m_sWhat;
        uint32_t m_nData;
        bool m_bChecksum;
        bool m_bAnswered;
    };
    const Case cases[] = {
        {"plain ENet, no token", 0, false, false},
        {"no token", 0, true, false},
        {"a wrong token", nToken ^ 1u, true, false},
        {"the token without ENet's checksum", nToken, false, false},
        {"the token", nToken, true, true},
    };
    uint32_t nConnectId = 100;
    for (const Case& c : cases) {
        const std::vector<uint8_t> connect =
            engine::EncodeConnectRequest(++nConnectId, c.m_nData, c.m_bChecksum);
        asker.Send(port, connect.data(), connect.size());
        EXPECT_EQ(!asker.Answers(eng).empty(), c.m_bAnswered) << c.m_sWhat;
    }
    // The token of one address and port is nobody else's.
    RawSocket other("127.0.0.41");
    const std::vector<uint8_t> borrowed = engine::EncodeConnectRequest(200, nToken, true);
    other.Send(port, borrowed.data(), borrowed.size());
    EXPECT_TRUE(other.Answers(eng).empty());
    // Forged requests from as many addresses as the host has places take none.
    std::vector<std::unique_ptr<RawSocket>> forgers;
    for (int a = 0; a < 20; ++a) {
        forgers.push_back(std::make_unique<RawSocket>("127.0.1." + std::to_string(10 + a)));
        const std::vector<uint8_t> forged = engine::EncodeConnectRequest(300 + a, 0, true);
        forgers.back()->Send(port, forged.data(), forged.size());
    }
    eng.ServiceNetwork();
    NetLink joiner;
    joiner.SetLocalAddress("127.0.0.42");
    std::string error;
    EXPECT_TRUE(joiner.Connect("127.0.0.1", port, testclient::EnterData("Joiner"), 1.0, &error,
                               [&] { eng.ServiceNetwork(); }))
        << error;
}

// Disconnects sent from a player's own address and port, to every peer
// index and session, without the connection's connect ID for ENet's
// checksum, are dropped and the player stays; the one with it ends the
// connection (the forged form is ENet's own).
TEST_F(NetHostTest, AForgedDisconnectFromAPlayersAddressDoesNotRemoveIt)
{
    BareClient player("127.0.0.43");
    ASSERT_TRUE(EnterBare(player, "Player"));
    const ENetPeer& peer = *player.m_pPeer;
    ASSERT_NE(player.m_pHost->checksum, nullptr);  // the host asked for it
    auto send = [&](const std::vector<uint8_t>& datagram) {
        ENetAddress host{};
        enet_address_set_host_ip(&host, "127.0.0.1");
        host.port = port;
        ENetBuffer b;
        b.data = const_cast<uint8_t*>(datagram.data());
        b.dataLength = datagram.size();
        enet_socket_send(player.m_pHost->socket, &host, &b, 1);
    };
    struct Form {
        bool m_bChecksum;
        uint32_t m_nSeed;
    };
    const Form forms[] = {{false, 0}, {true, 0}, {true, peer.connectID + 1}};
    for (const Form& f : forms) {
        for (uint16_t nPeer = 0; nPeer < 32; ++nPeer)
            for (uint8_t nSession = 0; nSession < 4; ++nSession)
                send(engine::EncodeDisconnect(nPeer, nSession, f.m_bChecksum, f.m_nSeed));
        for (int i = 0; i < 20; ++i) {
            eng.RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_TRUE(shell.m_Removed.empty());
    EXPECT_FALSE(player.Dropped());
    // Its messages still arrive.
    player.Send(engine::kChannelGuaranteed, Wire(60, {7, 0, 0, 0}));
    ASSERT_TRUE(Until([&] {
        player.Dropped();
        return !shell.m_Messages.empty();
    }));
    // With the connect ID it is ENet's disconnect and ends the connection.
    send(engine::EncodeDisconnect(peer.outgoingPeerID, peer.outgoingSessionID, true,
                                  peer.connectID));
    EXPECT_TRUE(Until([&] { return !shell.m_Removed.empty(); }));
}

// A plain ENet server gives no token: the link connects plain after its
// short wait, and its enter data arrives.
TEST(NetLinkPlain, APlainEnetServerStillTakesTheClient)
{
    ASSERT_TRUE(engine::InitialiseNetwork());
    ENetAddress local{};
    enet_address_set_host_ip(&local, "127.0.0.1");
    ENetHost* pServer = enet_host_create(&local, 2, engine::kNetChannels, 0, 0);
    ASSERT_NE(pServer, nullptr);
    ENetAddress bound{};
    enet_socket_get_address(pServer->socket, &bound);
    std::vector<uint8_t> received;
    auto serve = [&] {
        ENetEvent ev;
        while (enet_host_service(pServer, &ev, 0) > 0) {
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                received.assign(ev.packet->data, ev.packet->data + ev.packet->dataLength);
                enet_packet_destroy(ev.packet);
            }
        }
    };
    NetLink link;
    std::string error;
    ASSERT_TRUE(
        link.Connect("127.0.0.1", bound.port, testclient::EnterData("Plain"), 3.0, &error, serve))
        << error;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (received.empty() && std::chrono::steady_clock::now() < end) {
        link.Service(1);
        serve();
    }
    EXPECT_EQ(received, Wire(engine::ENGINEMSG_ENTER, testclient::EnterData("Plain")));
    link.Disconnect(0.0);
    enet_host_destroy(pServer);
}

// A server that refuses a connect at once (ENet's disconnect to the
// connecting peer, before the connect completes) gives its reason in the
// disconnect's word: the link's error names it, and says only that the
// server refused when the word names no reason.
TEST(NetLinkRefused, ARefusedConnectNamesTheServersReason)
{
    ASSERT_TRUE(engine::InitialiseNetwork());
    struct Case {
        uint32_t m_nWord;
        const char* m_sError;
    };
    const Case cases[] = {
        {engine::RefusalWord(engine::Refusal::Full, 0),
         "the server refused the connection: the server is full"},
        {engine::RefusalWord(engine::Refusal::EndpointWaits, 29),
         "the server refused the connection: a connection from this address and port made no "
         "progress (it may try again in 29 s)"},
        {engine::RefusalWord(engine::Refusal::ServerEnding, 0),
         "the server refused the connection: the server is ending"},
        {0, "the server refused the connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_sError);
        ENetSocket server = SocketFrom("127.0.0.1");
        ENetAddress bound{};
        enet_socket_get_address(server, &bound);
        // It hears no token request (the link then connects plain) and
        // answers the connect request with the disconnect, to the link's
        // first peer.
        std::vector<uint8_t> refusal = engine::EncodeDisconnect(0, 0, false, 0);
        for (int i = 0; i < 4; ++i)
            refusal[refusal.size() - 1 - i] = static_cast<uint8_t>(c.m_nWord >> (8 * i));
        auto serve = [&] {
            ReceiveEach(server, [&](const ENetAddress& from, const uint8_t* p, size_t n) {
                uint32_t nData = 0;
                if (engine::ReadPeerless(p, n, false, &nData) != engine::PeerlessDatagram::Connect)
                    return;
                ENetBuffer b;
                b.data = refusal.data();
                b.dataLength = refusal.size();
                enet_socket_send(server, &from, &b, 1);
            });
        };
        NetLink link;
        std::string error;
        EXPECT_FALSE(link.Connect("127.0.0.1", bound.port, testclient::EnterData("Refused"), 1.5,
                                  &error, serve));
        EXPECT_EQ(error, c.m_sError);
        enet_socket_destroy(server);
    }
}

// Forged datagrams that are answered from many addresses: listing queries
// that ask for long answers (the shell hears each of them) and connect-token
// requests (answered by the host itself). The answers leave only within the
// bytes a second of their budget, and use it up but for the part kept for
// addresses not yet answered; a datagram the host sends of its own is not
// held.
TEST_F(NetHostTest, AnswersToRawDatagramsLeaveWithinTheirBudgetOfBytes)
{
    constexpr double kBucketTickSeconds = 0.001;
    eng.SetNetServiceBudget(5000);  // the whole burst in one frame
    const auto token = engine::TokenRequest();
    struct Case {
        const char* m_sWhat;
        std::string m_sDatagram;
        size_t m_nAnswerBytes;
        int m_nSenders, m_nEach;
        size_t m_nHeardByShell;
    };
    const Case cases[] = {
        {"listing queries", "\\status\\", 1399, 30, 20, 600},
        {"token requests", std::string(token.begin(), token.end()), engine::kTokenDatagramBytes, 40,
         100, 0},
    };
    shell.m_sAnswer = "\\" + std::string(1398, 'a');
    ENetAddress host{};
    enet_address_set_host_ip(&host, "127.0.0.1");
    host.port = port;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_sWhat);
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // the budget is full again
        shell.m_Raw.clear();
        const size_t nAnswerCost = c.m_nAnswerBytes + engine::kDatagramHeaderBytes;
        ENetBuffer datagram;
        datagram.data = const_cast<char*>(c.m_sDatagram.data());
        datagram.dataLength = c.m_sDatagram.size();
        std::vector<ENetSocket> senders;
        for (int a = 0; a < c.m_nSenders; ++a)
            senders.push_back(SocketFrom("127.0.1." + std::to_string(70 + a)));
        for (int i = 0; i < c.m_nEach; ++i)
            for (ENetSocket sock : senders)
                enet_socket_send(sock, &host, &datagram, 1);
        const auto start = std::chrono::steady_clock::now();
        eng.RunFrame();
        const double fSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(shell.m_Raw.size(), c.m_nHeardByShell);
        size_t nAnswers = 0;
        for (ENetSocket sock : senders) {
            ReceiveEach(sock, [&](const ENetAddress&, const uint8_t*, size_t n) {
                EXPECT_EQ(n, c.m_nAnswerBytes);
                ++nAnswers;
            });
            enet_socket_destroy(sock);
        }
        EXPECT_GE(nAnswers * nAnswerCost, engine::kRawAnswerBytesPerSecond -
                                              engine::kRawAnswerFirstReserve - nAnswerCost);
        // The budget refills by whole ticks of the millisecond clock: over
        // the frame it may count one tick more than the time measured here.
        EXPECT_LE(nAnswers * nAnswerCost,
                  engine::kRawAnswerBytesPerSecond * (1.0 + fSeconds + kBucketTickSeconds) +
                      nAnswerCost)
            << nAnswers << " answers in " << fSeconds << " s";
    }
    EXPECT_EQ(eng.SendDatagram(shell.m_sAnswer.data(),
                               static_cast<uint32_t>(shell.m_sAnswer.size()), "127.0.0.1", 9),
              0u);
}

// A client the engine removed (the module let it go) is going: what it
// still sends between the frame that removed it and the next is let go
// unread, with no console line of its own that would name it client 0 or
// give a reason of the engine's.
TEST_F(NetHostTest, WhatAClientLetGoStillSendsIsLetGoWithoutALineOfItsOwn)
{
    NetLink link;
    ASSERT_TRUE(Join(link, "Going"));
    EXPECT_EQ(eng.DisconnectClient(shell.m_Added.back()), 0u);
    eng.RunFrame();  // removed as the frame ends; its link is closed
    ASSERT_EQ(shell.m_Removed.size(), 1u);
    const size_t nLines = eng.ConsoleLines().size();
    for (uint8_t i = 0; i < 8; ++i)
        link.Send(60, {i, 0, 0, 0}, engine::MSGFLAG_GUARANTEED);
    link.Service();
    eng.ServeNetworkFor(0.2);  // between frames
    EXPECT_TRUE(Until([&] { return link.Closed(); }, {&link}));
    EXPECT_EQ(eng.ConsoleLines().size(), nLines)
        << eng.ConsoleLines().back();
    EXPECT_TRUE(shell.m_Messages.empty());
}

// A connection that made no progress (no enter data in time, or a join the
// shell let go as stalled) makes its own address and port wait the
// cool-down: the same link is refused at its connect and told why, while
// another program behind the same address joins at once, however many such
// connections that address had. A client let go for any other reason may
// come back at once.
TEST_F(NetHostTest, AConnectionThatMadeNoProgressMakesOnlyItsOwnPortWait)
{
    eng.SetNetEnterDeadline(0.3f);
    auto leave = [&](NetLink& link) {
        link.Disconnect(1.0, [&] { eng.ServiceNetwork(); });
        Until([&] { return eng.NextClient(0) == 0; });
    };
    // Connects again from the link's own address and port -> whether its
    // enter data was taken.
    auto enters = [&](NetLink& link) {
        const size_t nAdded = shell.m_Added.size();
        std::string error;
        EXPECT_TRUE(link.Connect("127.0.0.1", port, testclient::EnterData("Again"), 3.0, &error,
                                 [&] { eng.ServiceNetwork(); }))
            << error;
        Until([&] { return link.Closed() || shell.m_Added.size() > nAdded; }, {&link});
        return shell.m_Added.size() > nAdded;
    };
    struct Case {
        const char* m_sName;
        bool m_bStalled;
        void (*m_LetGo)(engine::Engine&, ClientHandle);
    };
    const Case cases[] = {
        {"a stalled join", true,
         [](engine::Engine& e, ClientHandle h) { EXPECT_EQ(e.DisconnectStalledClient(h), 0u); }},
        {"a client let go", false,
         [](engine::Engine& e, ClientHandle h) { EXPECT_EQ(e.DisconnectClient(h), 0u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_sName);
        NetLink first;
        ASSERT_TRUE(Join(first, "First", "127.0.0.41"));
        c.m_LetGo(eng, shell.m_Added.back());
        ASSERT_TRUE(Until([&] { return first.Closed(); }, {&first}));
        EXPECT_EQ(enters(first), !c.m_bStalled);
        if (c.m_bStalled) {
            EXPECT_EQ(first.Problem(),
                      "disconnected by the server: a connection from this address and port made "
                      "no progress (it may try again in 30 s)");
            EXPECT_TRUE(eng.ConsoleHas("dropped: its address and port wait 30 s after a "
                                       "connection that made no progress"));
        }
        // Another program behind the same address joins at its first try.
        NetLink neighbour;
        EXPECT_TRUE(Join(neighbour, "Neighbour", "127.0.0.41"));
        leave(neighbour);
        leave(first);
    }
    // Connections of one address without their enter data in time, again
    // and again, make none of its neighbours wait.
    for (int i = 0; i < 5; ++i) {
        BareClient silent("127.0.0.42");
        ASSERT_TRUE(silent.Connect(port, eng));
        ASSERT_TRUE(Until([&] { return silent.Dropped(); }));
        EXPECT_EQ(silent.m_nWord, engine::RefusalWord(engine::Refusal::EndpointWaits, 30));
    }
    NetLink beside;
    EXPECT_TRUE(Join(beside, "Beside", "127.0.0.42"));
    leave(beside);
    // The seconds told are kept: a refused try does not renew the wait.
    BareClient again("127.0.0.43");
    ASSERT_TRUE(again.Connect(port, eng));
    ASSERT_TRUE(Until([&] { return again.Dropped(); }));
    const struct {
        double m_fLater;
        uint32_t m_nSecondsTold;  // 0: it stays
    } tries[] = {{0.0, 30}, {20.0, 10}, {10.0, 0}};
    for (const auto& t : tries) {
        SCOPED_TRACE(t.m_fLater);
        eng.AdvanceNetClock(t.m_fLater);
        ASSERT_TRUE(again.Connect(port, eng));
        if (t.m_nSecondsTold == 0) {
            again.Send(engine::kChannelEngine,
                       Wire(engine::ENGINEMSG_ENTER, testclient::EnterData("Again")));
            const size_t nAdded = shell.m_Added.size();
            EXPECT_TRUE(Until([&] { return shell.m_Added.size() > nAdded || again.Dropped(); }));
            EXPECT_EQ(shell.m_Added.size(), nAdded + 1);
        } else {
            ASSERT_TRUE(Until([&] { return again.Dropped(); }));
            EXPECT_EQ(again.m_nWord,
                      engine::RefusalWord(engine::Refusal::EndpointWaits, t.m_nSecondsTold));
        }
    }
    EXPECT_EQ(eng.DisconnectStalledClient(shell.m_Added.back() + 100), 1u);
}

// Full joining places: a joiner whose join made no progress for
// kJoinIdleSeconds gives its joining place to the newcomer who waits and is
// let go as making no progress; a joiner that answered since, a player
// whose join finished and a client the module never marked keep theirs.
// With none idle, the next newcomer is refused.
TEST_F(NetHostTest, AJoinerWithoutProgressGivesItsJoiningPlaceToTheOneWhoWaits)
{
    // Four joining places beside the four players allowed.
    eng.SetNetSpareJoiners(0);
    struct Case {
        const char* m_sName;
        uint32_t m_nMark;  // 0: never marked
        bool m_bAnswersAgain;
        bool m_bGivesWay;
    };
    const Case cases[] = {
        {"an idle joiner", JOINPROGRESS_ANSWERED, false, true},
        {"a joiner that answered since", JOINPROGRESS_ANSWERED, true, false},
        {"a finished join", JOINPROGRESS_DONE, false, false},
        {"a client never marked", 0, false, false},
        {"a second joiner that answered since", JOINPROGRESS_ANSWERED, true, false},
        {"a third joiner that answered since", JOINPROGRESS_ANSWERED, true, false},
    };
    NetLink links[std::size(cases)];
    std::vector<ClientHandle> handles;
    for (size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_TRUE(Join(links[i], "P" + std::to_string(i), "127.0.0." + std::to_string(60 + i)));
        handles.push_back(shell.m_Added.back());
        if (cases[i].m_nMark != 0) {
            EXPECT_EQ(eng.NoteJoinProgress(handles[i], cases[i].m_nMark), 0u);
        }
    }
    // Beyond the most a link's time can add: a busy machine's loopback link
    // may still show ENet's first guess of its round trip.
    eng.AdvanceNetClock(kJoinIdleSeconds + 2 * engine::kConnectSeconds);
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].m_bAnswersAgain) {
            EXPECT_EQ(eng.NoteJoinProgress(handles[i], JOINPROGRESS_ANSWERED), 0u);
        }
    }
    NetLink newcomer;
    ASSERT_TRUE(Join(newcomer, "Newcomer", "127.0.0.70"));
    EXPECT_EQ(eng.NoteJoinProgress(shell.m_Added.back(), JOINPROGRESS_ANSWERED), 0u);
    std::vector<NetLink*> all{&newcomer};
    for (NetLink& l : links)
        all.push_back(&l);
    EXPECT_TRUE(Until([&] { return links[0].Closed(); }, all));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].m_sName);
        EXPECT_EQ(links[i].Closed(), cases[i].m_bGivesWay);
    }
    EXPECT_EQ(links[0].Problem(),
              "disconnected by the server: a connection from this address and port made no "
              "progress (it may try again in 30 s)");
    EXPECT_TRUE(eng.ConsoleHas("dropped: its join made no progress for 3 s beyond its link's "
                               "time while another joiner waited for a place"));
    EXPECT_EQ(eng.StalledClientsLetGo(), 1u);
    NetLink late;
    EXPECT_EQ(Refusal(late, "Late", "127.0.0.71"),
              "disconnected by the server: the server is full");
    EXPECT_TRUE(eng.ConsoleHas("dropped: the server is full: every joining place is taken"));
    EXPECT_EQ(eng.NoteJoinProgress(handles[0], JOINPROGRESS_ANSWERED), 1u);
}

// Full joining places go by address: a newcomer from an address that holds
// none takes the place of the youngest joiner of an address holding two or
// more (told why, with no wait), while joiners that keep answering and an
// address holding as few as the newcomer's keep theirs.
TEST_F(NetHostTest, FullJoiningPlacesGoByAddress)
{
    // Four joining places beside the four players allowed: three joiners of
    // one address and one of another take them.
    eng.SetNetSpareJoiners(0);
    const char* const sFrom[] = {"127.0.8.1", "127.0.8.1", "127.0.8.1", "127.0.8.2"};
    NetLink links[std::size(sFrom)];
    std::vector<NetLink*> all;
    for (size_t i = 0; i < std::size(sFrom); ++i) {
        ASSERT_TRUE(Join(links[i], "J" + std::to_string(i), sFrom[i]));
        EXPECT_EQ(eng.NoteJoinProgress(shell.m_Added.back(), JOINPROGRESS_ANSWERED), 0u);
        all.push_back(&links[i]);
    }
    // A newcomer of a third address: the youngest of the first address's
    // three gives way.
    NetLink third;
    ASSERT_TRUE(Join(third, "Third", "127.0.8.3"));
    EXPECT_EQ(eng.NoteJoinProgress(shell.m_Added.back(), JOINPROGRESS_ANSWERED), 0u);
    all.push_back(&third);
    EXPECT_TRUE(Until([&] { return links[2].Closed(); }, all));
    EXPECT_EQ(links[2].Problem(), "disconnected by the server: its joining place went to a "
                                  "joiner of an address that held fewer");
    EXPECT_FALSE(links[0].Closed() || links[1].Closed() || links[3].Closed() || third.Closed());
    EXPECT_EQ(eng.StalledClientsLetGo(), 0u);
    // The first address, holding two now, takes none back from addresses
    // holding one.
    NetLink again;
    EXPECT_EQ(Refusal(again, "Again", "127.0.8.1"),
              "disconnected by the server: the server is full");
    // A fourth address takes the place of the first address's younger one.
    NetLink fourth;
    ASSERT_TRUE(Join(fourth, "Fourth", "127.0.8.4"));
    EXPECT_EQ(eng.NoteJoinProgress(shell.m_Added.back(), JOINPROGRESS_ANSWERED), 0u);
    all.push_back(&fourth);
    EXPECT_TRUE(Until([&] { return links[1].Closed(); }, all));
    EXPECT_FALSE(links[0].Closed());
    // Now every address holds one: a fifth is refused.
    NetLink fifth;
    EXPECT_EQ(Refusal(fifth, "Fifth", "127.0.8.5"),
              "disconnected by the server: the server is full");
}

// A join holds no player's place; its end takes one. Beside two players
// of the four allowed, more joiners than places are taken; of two joins
// that end one after the other (in one frame) with one place left, the
// first takes it and the second is let go told the server is full. A
// newcomer then finds every player's place taken.
TEST_F(NetHostTest, TheLastPlayersPlaceGoesToOneJoinOnly)
{
    NetLink players[2], joiners[4];
    JoinAllMarked(players, 2, "P", "127.0.9.", 1, JOINPROGRESS_DONE);
    const std::vector<ClientHandle> handles =
        JoinAllMarked(joiners, 4, "J", "127.0.9.", 11, JOINPROGRESS_ANSWERED);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(eng.NoteJoinProgress(handles[0], JOINPROGRESS_DONE), 0u);
    EXPECT_EQ(eng.NoteJoinProgress(handles[1], JOINPROGRESS_DONE), 0u);
    // The third waits its time for a place to come free, then is refused.
    EXPECT_EQ(eng.NoteJoinProgress(handles[2], JOINPROGRESS_DONE), JOINPROGRESS_WAIT);
    eng.AdvanceNetClock(engine::kFreePlaceWaitSeconds + 0.5);
    EXPECT_EQ(eng.NoteJoinProgress(handles[2], JOINPROGRESS_DONE), JOINPROGRESS_REFUSED);
    // A player's word again changes nothing.
    EXPECT_EQ(eng.NoteJoinProgress(handles[1], JOINPROGRESS_DONE), 0u);
    std::vector<NetLink*> all{&joiners[0], &joiners[1], &joiners[2], &joiners[3]};
    EXPECT_TRUE(Until([&] { return joiners[2].Closed(); }, all));
    EXPECT_EQ(joiners[2].Problem(), "disconnected by the server: the server is full");
    EXPECT_TRUE(eng.ConsoleHas("dropped: the server is full: its join ended with every "
                               "player's place taken"));
    EXPECT_EQ(shell.m_Removed, std::vector<ClientHandle>{handles[2]});
    EXPECT_FALSE(joiners[0].Closed() || joiners[1].Closed() || joiners[3].Closed());
    NetLink late;
    EXPECT_EQ(Refusal(late, "Late", "127.0.9.30"),
              "disconnected by the server: the server is full");
    // A player whose join starts again (a join request after its join
    // ended) keeps its place: the last joiner still finds none.
    EXPECT_EQ(eng.NoteJoinProgress(handles[1], JOINPROGRESS_ANSWERED), 0u);
    EXPECT_EQ(eng.NoteJoinProgress(handles[3], JOINPROGRESS_DONE), JOINPROGRESS_WAIT);
    eng.AdvanceNetClock(engine::kFreePlaceWaitSeconds + 0.5);
    EXPECT_EQ(eng.NoteJoinProgress(handles[3], JOINPROGRESS_DONE), JOINPROGRESS_REFUSED);
}

// The free players' places go to the joiners by turn (here each takes its
// turn at its let-in): a join that ends while as many joiners of older turns
// as there are free places still run theirs waits, and is refused once they
// took every place;
// a joiner whose join failed and started again, or that left, gives its
// claim up, and an idle one holds none while idle.
TEST_F(NetHostTest, FreePlacesGoToTheJoinersByTurn)
{
    // Two players of the four allowed; joiners A, B, C, D let in in turn.
    NetLink players[2], joiners[8];
    JoinAllMarked(players, 2, "P", "127.0.9.", 51, JOINPROGRESS_DONE);
    std::vector<ClientHandle> h =
        JoinAllMarked(joiners, 4, "J", "127.0.9.", 61, JOINPROGRESS_ANSWERED);
    ASSERT_FALSE(HasFailure());
    auto letIn = [&](int i) {
        h.push_back(JoinMarked(joiners[i], "J" + std::to_string(i),
                               "127.0.9." + std::to_string(61 + i), JOINPROGRESS_ANSWERED));
        ASSERT_NE(h.back(), 0u);
    };
    // Two places, claimed by A and B: D and C wait, B takes one.
    EXPECT_EQ(eng.NoteJoinProgress(h[3], JOINPROGRESS_DONE), JOINPROGRESS_WAIT);
    EXPECT_EQ(eng.NoteJoinProgress(h[2], JOINPROGRESS_DONE), JOINPROGRESS_WAIT);
    EXPECT_EQ(eng.NoteJoinProgress(h[1], JOINPROGRESS_DONE), 0u);
    EXPECT_EQ(eng.NoteJoinProgress(h[2], JOINPROGRESS_DONE), JOINPROGRESS_WAIT);
    // A's join failed and starts again: the last place is C's now.
    EXPECT_EQ(eng.NoteJoinProgress(h[0], JOINPROGRESS_RESTARTED), 0u);
    EXPECT_EQ(eng.NoteJoinProgress(h[3], JOINPROGRESS_DONE), JOINPROGRESS_WAIT);
    EXPECT_EQ(eng.NoteJoinProgress(h[2], JOINPROGRESS_DONE), 0u);
    // None is left: those still waiting wait their time for one to come
    // free, and are let go told the server is full.
    EXPECT_EQ(eng.NoteJoinProgress(h[3], JOINPROGRESS_DONE), JOINPROGRESS_WAIT);
    EXPECT_EQ(eng.NoteJoinProgress(h[0], JOINPROGRESS_DONE), JOINPROGRESS_WAIT);
    eng.AdvanceNetClock(engine::kFreePlaceWaitSeconds + 0.5);
    EXPECT_EQ(eng.NoteJoinProgress(h[3], JOINPROGRESS_DONE), JOINPROGRESS_REFUSED);
    EXPECT_EQ(eng.NoteJoinProgress(h[0], JOINPROGRESS_DONE), JOINPROGRESS_REFUSED);
    std::vector<NetLink*> all;
    for (NetLink& l : joiners)
        all.push_back(&l);
    EXPECT_TRUE(Until([&] { return joiners[0].Closed() && joiners[3].Closed(); }, all));
    EXPECT_EQ(joiners[3].Problem(), "disconnected by the server: the server is full");
    // A player leaves; of E and F let in after it, F's end waits for E's
    // until E leaves too.
    const size_t nRemoved = shell.m_Removed.size();
    players[0].Disconnect(1.0, [&] { eng.ServiceNetwork(); });
    ASSERT_TRUE(Until([&] { return shell.m_Removed.size() > nRemoved; }, all));
    eng.AdvanceNetClock(60.0);  // the refused addresses stopped trying
    letIn(4);
    letIn(5);
    EXPECT_EQ(eng.NoteJoinProgress(h[5], JOINPROGRESS_DONE), JOINPROGRESS_WAIT);
    const size_t nGone = shell.m_Removed.size();
    joiners[4].Disconnect(1.0, [&] { eng.ServiceNetwork(); });
    ASSERT_TRUE(Until([&] { return shell.m_Removed.size() > nGone; }, all));
    EXPECT_EQ(eng.NoteJoinProgress(h[5], JOINPROGRESS_DONE), 0u);
    // The last player leaves; of G and H, H's end waits for G's until G is
    // idle (beyond the most a link's time can add).
    const size_t nLeft = shell.m_Removed.size();
    players[1].Disconnect(1.0, [&] { eng.ServiceNetwork(); });
    ASSERT_TRUE(Until([&] { return shell.m_Removed.size() > nLeft; }, all));
    letIn(6);
    letIn(7);
    EXPECT_EQ(eng.NoteJoinProgress(h[7], JOINPROGRESS_DONE), JOINPROGRESS_WAIT);
    eng.AdvanceNetClock(kJoinIdleSeconds + 2 * engine::kConnectSeconds);
    EXPECT_EQ(eng.NoteJoinProgress(h[7], JOINPROGRESS_DONE), 0u);
}

// An earlier joiner's claim on a free place ends kJoinClaimSeconds of the
// time a place stands free after its turn (here its let-in, a place free
// all along), however slowly its join goes on within the rules (marked as
// making progress every second, as a joiner whose answers are on their way
// or that answers keep-alives): a joiner let in after it whose exchange
// ended waits at its end until then and takes the place; the earlier one
// may still end its join and take a place that is free.
TEST_F(NetHostTest, AnEarlierJoinersClaimEndsAnHonestJoinsTimeOfAFreePlaceAfterItsTurn)
{
    NetLink players[3], earlier, later;
    const std::vector<ClientHandle> hPlayers =
        JoinAllMarked(players, 3, "P", "127.0.9.", 71, JOINPROGRESS_DONE);
    const ClientHandle hEarlier =
        JoinMarked(earlier, "Earlier", "127.0.9.81", JOINPROGRESS_ANSWERED);
    ASSERT_FALSE(HasFailure());
    // The later one comes a while after: it is held back at most until the
    // earlier one's claim ends, within kJoinClaimSeconds of its own let-in.
    const int nLaterAfter = 40;
    for (int i = 0; i < nLaterAfter; ++i) {
        eng.AdvanceNetClock(1.0);
        EXPECT_EQ(eng.NoteJoinProgress(hEarlier, JOINPROGRESS_ANSWERED), 0u);
    }
    const ClientHandle hLater = JoinMarked(later, "Later", "127.0.9.82", JOINPROGRESS_ANSWERED);
    ASSERT_NE(hLater, 0u);
    // Each second: the earlier one makes progress, the later one asks. The
    // tests' own time (a few seconds on a busy machine) is left a margin.
    const int nClaim = static_cast<int>(engine::kJoinClaimSeconds);
    for (int t = nLaterAfter; t < nClaim - 5; ++t) {
        eng.AdvanceNetClock(1.0);
        EXPECT_EQ(eng.NoteJoinProgress(hEarlier, JOINPROGRESS_ANSWERED), 0u);
        ASSERT_EQ(eng.NoteJoinProgress(hLater, JOINPROGRESS_DONE), JOINPROGRESS_WAIT)
            << t << " s after the earlier one's let-in";
    }
    eng.AdvanceNetClock(6.0);
    EXPECT_EQ(eng.NoteJoinProgress(hEarlier, JOINPROGRESS_ANSWERED), 0u);
    EXPECT_EQ(eng.NoteJoinProgress(hLater, JOINPROGRESS_DONE), 0u);
    // A player is let go: the earlier one's join ends and takes that place.
    EXPECT_EQ(eng.DisconnectClient(hPlayers[0]), 0u);
    eng.RunFrame();  // the engine lets it go at the frame
    eng.ServiceNetwork();
    EXPECT_EQ(eng.NoteJoinProgress(hEarlier, JOINPROGRESS_DONE), 0u);
    EXPECT_FALSE(earlier.Closed() || later.Closed());
}

// A joiner whose join ends with every player's place taken keeps its turn
// for kFreePlaceWaitSeconds: a place freed in that time is its own before
// any joiner let in after it, also once its claim's time has passed; then,
// with none freed, it is let go told the server is full.
TEST_F(NetHostTest, AFinishedJoinerKeepsItsTurnForAPlaceAboutToComeFree)
{
    NetLink players[3], joiners[3];
    JoinAllMarked(players, 3, "P", "127.0.9.", 91, JOINPROGRESS_DONE);
    const std::vector<ClientHandle> h =
        JoinAllMarked(joiners, 3, "J", "127.0.9.", 101, JOINPROGRESS_ANSWERED);
    ASSERT_FALSE(HasFailure());
    // Their claims' time passes, their joins going on.
    eng.AdvanceNetClock(engine::kJoinClaimSeconds + 1.0);
    for (ClientHandle hJoiner : h)
        EXPECT_EQ(eng.NoteJoinProgress(hJoiner, JOINPROGRESS_ANSWERED), 0u);
    // B's join ends first and takes the last place; A's and C's end on a
    // full server and wait.
    EXPECT_EQ(eng.NoteJoinProgress(h[1], JOINPROGRESS_DONE), 0u);
    EXPECT_EQ(eng.NoteJoinProgress(h[0], JOINPROGRESS_DONE), JOINPROGRESS_WAIT);
    EXPECT_EQ(eng.NoteJoinProgress(h[2], JOINPROGRESS_DONE), JOINPROGRESS_WAIT);
    // B is let go at once: the place is A's, though C asks first.
    EXPECT_EQ(eng.DisconnectClient(h[1]), 0u);
    eng.RunFrame();  // the engine lets it go at the frame
    eng.ServiceNetwork();
    EXPECT_EQ(eng.NoteJoinProgress(h[2], JOINPROGRESS_DONE), JOINPROGRESS_WAIT);
    EXPECT_EQ(eng.NoteJoinProgress(h[0], JOINPROGRESS_DONE), 0u);
    // C waits its time for another place, and then is let go.
    EXPECT_EQ(eng.NoteJoinProgress(h[2], JOINPROGRESS_DONE), JOINPROGRESS_WAIT);
    eng.AdvanceNetClock(engine::kFreePlaceWaitSeconds + 0.5);
    EXPECT_EQ(eng.NoteJoinProgress(h[2], JOINPROGRESS_DONE), JOINPROGRESS_REFUSED);
    std::vector<NetLink*> all{&joiners[0], &joiners[1], &joiners[2]};
    EXPECT_TRUE(Until([&] { return joiners[2].Closed(); }, all));
    EXPECT_EQ(joiners[2].Problem(), "disconnected by the server: the server is full");
    EXPECT_TRUE(eng.ConsoleHas("dropped: the server is full: its join ended with every "
                               "player's place taken, and none came free within 17 s"));
    EXPECT_FALSE(joiners[0].Closed());
}

// A joiner let go at its end because the last place went to one let in
// before it keeps its turn: coming back within its place in the line it is
// served before every joiner let in after its first let-in, though they
// were let in before its new let-in; a player that leaves has used its turn
// and comes back last.
TEST_F(NetHostTest, ARefusedJoinerKeepsItsTurnWhenItComesBack)
{
    NetLink players[3], earlier, later, second;
    const auto [hEarlier, hLater] = ThreePlayersAndTwoJoiners(players, earlier, later, "127.0.15.");
    const ClientHandle hSecond = JoinMarked(second, "Second", "127.0.15.13", JOINPROGRESS_ANSWERED);
    ASSERT_FALSE(HasFailure());
    // The second one's exchange still runs while the later one is let go.
    LastPlaceGoesToTheEarlier(hEarlier, hLater);
    ASSERT_TRUE(Until([&] { return later.Closed(); }, {&earlier, &later, &second}));
    Leave(earlier);
    // The tries in turn once the place is free: the later one's, then the
    // earlier one's, a new turn.
    const std::pair<const char*, const char*> tries[] = {{"Later", "127.0.15.12"},
                                                         {"Earlier", "127.0.15.11"}};
    std::deque<NetLink> links;
    std::map<std::string, ClientHandle> back;
    for (const auto& [sName, sFrom] : tries) {
        back[sName] = JoinMarked(links.emplace_back(), sName, sFrom, JOINPROGRESS_ANSWERED);
        ASSERT_NE(back[sName], 0u) << sName;
    }
    // The ends: the place is the later one's, whoever ends first.
    EXPECT_EQ(eng.NoteJoinProgress(back["Earlier"], JOINPROGRESS_DONE), JOINPROGRESS_WAIT);
    EXPECT_EQ(eng.NoteJoinProgress(hSecond, JOINPROGRESS_DONE), JOINPROGRESS_WAIT);
    EXPECT_EQ(eng.NoteJoinProgress(back["Later"], JOINPROGRESS_DONE), 0u);
}

// A joiner let go at its end with every player's place still taken comes
// back, first in the line, into a joining place while they stay taken: its
// join runs again and its end waits for the place that comes free; an
// address that never ended a join is still refused.
TEST_F(NetHostTest, ARefusedJoinerRunsItsJoinAgainWhileThePlacesStayTaken)
{
    NetLink players[3], earlier, later, again, other;
    const auto [hEarlier, hLater] = ThreePlayersAndTwoJoiners(players, earlier, later, "127.0.16.");
    ASSERT_FALSE(HasFailure());
    LastPlaceGoesToTheEarlier(hEarlier, hLater);
    ASSERT_TRUE(Until([&] { return later.Closed(); }, {&later}));
    const ClientHandle hAgain = JoinMarked(again, "Later", "127.0.16.12", JOINPROGRESS_ANSWERED);
    ASSERT_NE(hAgain, 0u);
    EXPECT_EQ(Refusal(other, "Other", "127.0.16.20"),
              "disconnected by the server: the server is full");
    EXPECT_EQ(eng.NoteJoinProgress(hAgain, JOINPROGRESS_DONE), JOINPROGRESS_WAIT);
    Leave(earlier);
    EXPECT_EQ(eng.NoteJoinProgress(hAgain, JOINPROGRESS_DONE), 0u);
}

// A joiner let go at its end keeps its place in the line from when its
// refusal was heard (its disconnect acknowledged), not only from the
// server's word: one whose link takes longer than the line's time to hear
// it still takes the place before an address that tries after it.
TEST_F(NetHostTest, ARefusalsPlaceInTheLineCountsFromWhenItWasHeard)
{
    NetLink players[3], earlier, later;
    const auto [hEarlier, hLater] = ThreePlayersAndTwoJoiners(players, earlier, later, "127.0.17.");
    ASSERT_FALSE(HasFailure());
    LastPlaceGoesToTheEarlier(hEarlier, hLater);
    eng.RunFrame();  // the engine lets it go at the frame; its link hears nothing yet
    eng.ServiceNetwork();
    ASSERT_FALSE(later.Closed());
    // Longer than the line keeps an address after its try.
    eng.AdvanceNetClock(engine::kPlaceLineSeconds + 3 * engine::kConnectSeconds + 1.0);
    ASSERT_TRUE(Until([&] { return later.Closed(); }, {&later}));
    EXPECT_EQ(later.Problem(), "disconnected by the server: the server is full");
    Leave(earlier);
    NetLink other, again;
    const ClientHandle hOther = JoinMarked(other, "Other", "127.0.17.20", JOINPROGRESS_ANSWERED);
    ASSERT_NE(hOther, 0u);
    EXPECT_EQ(eng.NoteJoinProgress(hOther, JOINPROGRESS_DONE), JOINPROGRESS_WAIT);
    const ClientHandle hAgain = JoinMarked(again, "Later", "127.0.17.12", JOINPROGRESS_ANSWERED);
    ASSERT_NE(hAgain, 0u);
    EXPECT_EQ(eng.NoteJoinProgress(hAgain, JOINPROGRESS_DONE), 0u);
}

// With every joining place taken, a join still running kJoinClaimSeconds
// after its let-in (answering, never idle) gives its place to an address
// refused for want of one, the join let in longest ago first, and is told
// why; a younger join keeps its place. The address let in so has the turn
// of its first refusal, and its claim over the joiners let in after it
// counts from there.
TEST_F(NetHostTest, AJoinPastAnHonestJoinsTimeGivesItsJoiningPlaceUp)
{
    // Four joining places beside the four players allowed; three players.
    eng.SetNetSpareJoiners(0);
    NetLink players[3], joiners[4];
    JoinAllMarked(players, 3, "P", "127.0.18.", 1, JOINPROGRESS_DONE);
    std::vector<ClientHandle> alive;
    std::deque<NetLink> links;
    int t = 0;  // seconds since the first joiner's let-in
    auto second = [&] {
        eng.AdvanceNetClock(1.0);
        ++t;
        for (ClientHandle h : alive)
            eng.NoteJoinProgress(h, JOINPROGRESS_ANSWERED);
    };
    for (int i = 0; i < 4; ++i) {
        alive.push_back(JoinMarked(joiners[i], "J" + std::to_string(i),
                                   "127.0.18." + std::to_string(11 + i), JOINPROGRESS_ANSWERED));
        ASSERT_NE(alive.back(), 0u);
        while (t < 10 * (i + 1))
            second();
    }
    // A newcomer tries every 4 s: refused until the first joiner's join has
    // run its time.
    const int nClaim = static_cast<int>(engine::kJoinClaimSeconds);
    ClientHandle hEarly = 0;
    while (hEarly == 0) {
        NetLink& link = links.emplace_back();
        if (t < nClaim) {
            ASSERT_EQ(Refusal(link, "Early", "127.0.18.20"),
                      "disconnected by the server: the server is full")
                << t << " s";
        } else {
            hEarly = JoinMarked(link, "Early", "127.0.18.20", JOINPROGRESS_ANSWERED);
            ASSERT_NE(hEarly, 0u) << t << " s";
            alive.push_back(hEarly);
        }
        for (int i = 0; i < 4; ++i)
            second();
    }
    std::vector<NetLink*> all{&joiners[0], &joiners[1], &joiners[2], &joiners[3]};
    ASSERT_TRUE(Until([&] { return joiners[0].Closed(); }, all));
    EXPECT_EQ(joiners[0].Problem(),
              "disconnected by the server: its join ran past 120 s, an honest join's time, "
              "while a newcomer waited for a joining place");
    EXPECT_TRUE(eng.ConsoleHas("its join ran past an honest join's time (120 s from its "
                               "let-in) while another address waited for a joining place"));
    EXPECT_FALSE(joiners[1].Closed() || joiners[2].Closed() || joiners[3].Closed());
    // The next joins past their time let a later newcomer in; the early
    // one's claim (from its first refusal, 40 s in) is over when the later
    // one's exchange ends, so the free place is the later one's.
    while (t < 10 + nClaim + 1)
        second();
    NetLink later;
    const ClientHandle hLater = JoinMarked(later, "Later", "127.0.18.21", JOINPROGRESS_ANSWERED);
    ASSERT_NE(hLater, 0u);
    while (t < 40 + nClaim + 1)
        second();
    EXPECT_EQ(eng.NoteJoinProgress(hLater, JOINPROGRESS_DONE), 0u);
}

// A client the module lets go because its joins kept failing, each
// answered, is told so in its disconnect; a plain let-go says nothing.
TEST_F(NetHostTest, AClientLetGoForItsFailedJoinsIsToldWhy)
{
    NetLink failing, plain;
    ASSERT_TRUE(Join(failing, "Failing", "127.0.9.41"));
    const ClientHandle hFailing = shell.m_Added.back();
    ASSERT_TRUE(Join(plain, "Plain", "127.0.9.42"));
    const ClientHandle hPlain = shell.m_Added.back();
    EXPECT_EQ(eng.NoteJoinProgress(hFailing, JOINPROGRESS_FAILED | 3u << 8), 0u);
    EXPECT_EQ(eng.DisconnectClient(hFailing), 0u);
    EXPECT_EQ(eng.DisconnectClient(hPlain), 0u);
    std::vector<NetLink*> all{&failing, &plain};
    EXPECT_TRUE(Until([&] { return failing.Closed() && plain.Closed(); }, all));
    EXPECT_EQ(failing.Problem(), "disconnected by the server: its join failed 3 times in a row");
    EXPECT_EQ(plain.Problem().find("failed"), std::string::npos) << plain.Problem();
}

// A place that comes free on a full server goes to the address refused
// longest ago, as long as it comes: an address refused after it is let in,
// and its join's end waits for the earlier one's; an address that stopped
// trying holds the place only through its line time (5 s after its last
// try over a fast link).
TEST_F(NetHostTest, AFreedPlaceGoesToTheAddressThatWaitedLongest)
{
    NetLink players[4];
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Join(players[i], "Player" + std::to_string(i), "127.0.0." + std::to_string(70 + i)));
    // One try from the address -> its client, marked joining (0: it was
    // refused for a full server).
    std::deque<NetLink> tries;
    auto joins = [&](const std::string& sFrom) -> ClientHandle {
        NetLink& link = tries.emplace_back();
        link.SetLocalAddress(sFrom);
        std::string error;
        EXPECT_TRUE(link.Connect("127.0.0.1", port, testclient::EnterData("Try"), 3.0, &error,
                                 [&] { eng.ServiceNetwork(); }))
            << error;
        const size_t nAdded = shell.m_Added.size();
        Until([&] { return link.Closed() || shell.m_Added.size() > nAdded; }, {&link});
        if (link.Closed()) {
            EXPECT_EQ(link.Problem(), "disconnected by the server: the server is full");
            return 0;
        }
        const ClientHandle h = shell.m_Added.back();
        EXPECT_EQ(eng.NoteJoinProgress(h, JOINPROGRESS_ANSWERED), 0u);
        return h;
    };
    auto leave = [&](NetLink& link) {
        const size_t nRemoved = shell.m_Removed.size();
        link.Disconnect(1.0, [&] { eng.ServiceNetwork(); });
        EXPECT_TRUE(Until([&] { return shell.m_Removed.size() > nRemoved; }));
    };
    EXPECT_EQ(joins("127.0.0.80"), 0u);
    EXPECT_EQ(joins("127.0.0.81"), 0u);
    leave(players[0]);
    const ClientHandle h81 = joins("127.0.0.81");
    ASSERT_NE(h81, 0u);
    EXPECT_EQ(eng.NoteJoinProgress(h81, JOINPROGRESS_DONE), JOINPROGRESS_WAIT);
    const ClientHandle h80 = joins("127.0.0.80");
    ASSERT_NE(h80, 0u);
    EXPECT_EQ(eng.NoteJoinProgress(h80, JOINPROGRESS_DONE), 0u);
    leave(tries[2]);
    // 127.0.0.82, refused on the full server, stops trying: it holds the next
    // place 5 s after its last try (a try over a fast link adds next to
    // nothing), so 127.0.0.83, let in 3.5 s on, takes it only after those
    // seconds.
    EXPECT_EQ(joins("127.0.0.82"), 0u);
    leave(players[1]);
    eng.AdvanceNetClock(3.5);
    const ClientHandle h83 = joins("127.0.0.83");
    ASSERT_NE(h83, 0u);
    EXPECT_EQ(eng.NoteJoinProgress(h83, JOINPROGRESS_DONE), JOINPROGRESS_WAIT);
    eng.AdvanceNetClock(3.0);
    EXPECT_EQ(eng.NoteJoinProgress(h83, JOINPROGRESS_DONE), 0u);
}

// The joining places are the players allowed and 32 more: beside a server
// of four players' places, 36 joiners of as many addresses each take one,
// and the 37th is refused.
TEST_F(NetHostTest, TheJoiningPlacesAreThePlayersAnd32More)
{
    constexpr int kJoiningPlaces = 4 + 32;
    std::deque<NetLink> joiners;
    for (int i = 0; i < kJoiningPlaces; ++i) {
        ASSERT_TRUE(Join(joiners.emplace_back(), "J" + std::to_string(i),
                         "127.0.12." + std::to_string(1 + i)));
        EXPECT_EQ(eng.NoteJoinProgress(shell.m_Added.back(), JOINPROGRESS_ANSWERED), 0u);
    }
    NetLink beyond;
    EXPECT_EQ(Refusal(beyond, "Beyond", "127.0.12.100"),
              "disconnected by the server: the server is full");
    EXPECT_TRUE(eng.ConsoleHas("dropped: the server is full: every joining place is taken"));
    for (const NetLink& l : joiners)
        EXPECT_FALSE(l.Closed());
}

// Full joining places go by address for idle joiners too: the address that
// holds the most gives its place up, its idle joiner first; an idle joiner
// is never let go for a newcomer whose address holds as many joiners as
// its own or more.
TEST_F(NetHostTest, AnIdleJoinerGivesWayOnlyToAnAddressHoldingFewer)
{
    // Four joining places beside the four players allowed.
    eng.SetNetSpareJoiners(0);
    NetLink alone, older, younger, other;
    std::vector<NetLink*> all{&alone, &older, &younger, &other};
    std::vector<ClientHandle> handles;
    const std::pair<NetLink*, const char*> joiners[] = {
        {&alone, "127.0.14.1"}, {&older, "127.0.14.2"}, {&younger, "127.0.14.2"},
        {&other, "127.0.14.3"}};
    for (const auto& [pLink, sFrom] : joiners) {
        ASSERT_TRUE(Join(*pLink, "J", sFrom));
        handles.push_back(shell.m_Added.back());
        EXPECT_EQ(eng.NoteJoinProgress(handles.back(), JOINPROGRESS_ANSWERED), 0u);
    }
    // The lone joiner and the older of the two go idle; the others answer.
    eng.AdvanceNetClock(kJoinIdleSeconds + 2 * engine::kConnectSeconds);
    EXPECT_EQ(eng.NoteJoinProgress(handles[2], JOINPROGRESS_ANSWERED), 0u);
    EXPECT_EQ(eng.NoteJoinProgress(handles[3], JOINPROGRESS_ANSWERED), 0u);
    // A newcomer of the address holding two: no address holds more.
    NetLink same;
    EXPECT_EQ(Refusal(same, "Same", "127.0.14.2"),
              "disconnected by the server: the server is full");
    EXPECT_FALSE(alone.Closed());
    // It stops trying (its place in the line lapses); the two keep answering.
    eng.AdvanceNetClock(engine::kPlaceLineSeconds + 1.0);
    EXPECT_EQ(eng.NoteJoinProgress(handles[2], JOINPROGRESS_ANSWERED), 0u);
    EXPECT_EQ(eng.NoteJoinProgress(handles[3], JOINPROGRESS_ANSWERED), 0u);
    // A newcomer of a new address: the address holding two gives its idle one.
    NetLink first;
    ASSERT_TRUE(Join(first, "First", "127.0.14.4"));
    EXPECT_EQ(eng.NoteJoinProgress(shell.m_Added.back(), JOINPROGRESS_ANSWERED), 0u);
    all.push_back(&first);
    EXPECT_TRUE(Until([&] { return older.Closed(); }, all));
    EXPECT_EQ(older.Problem(),
              "disconnected by the server: a connection from this address and port made no "
              "progress (it may try again in 30 s)");
    EXPECT_FALSE(alone.Closed() || younger.Closed() || other.Closed());
    // Each address holds one now: the lone idle one gives way to an address
    // holding none.
    NetLink second;
    ASSERT_TRUE(Join(second, "Second", "127.0.14.5"));
    EXPECT_EQ(eng.NoteJoinProgress(shell.m_Added.back(), JOINPROGRESS_ANSWERED), 0u);
    all.push_back(&second);
    EXPECT_TRUE(Until([&] { return alone.Closed(); }, all));
    EXPECT_FALSE(younger.Closed() || other.Closed() || first.Closed());
    EXPECT_EQ(eng.StalledClientsLetGo(), 2u);
}

// A client the module lets go as making no progress is told why: its
// address and port wait.
TEST_F(NetHostTest, AStalledClientIsToldWhyItIsLetGo)
{
    NetLink link;
    ASSERT_TRUE(Join(link, "J", "127.0.15.1"));
    const ClientHandle h = shell.m_Added.back();
    EXPECT_EQ(eng.NoteJoinProgress(h, JOINPROGRESS_ANSWERED), 0u);
    EXPECT_EQ(eng.DisconnectStalledClient(h), 0u);
    EXPECT_TRUE(Until([&] { return link.Closed(); }, {&link}));
    EXPECT_EQ(link.Problem(),
              "disconnected by the server: a connection from this address and port made no "
              "progress (it may try again in 30 s)");
}

// A message of the largest payload, guaranteed, to the client.
void DeliverLargest(engine::Engine& eng, ClientHandle h)
{
    MessageHandle hMsg = 0;
    ASSERT_EQ(eng.Utility()->NewMessage(&hMsg, engine::kWireMaxPayload), 0u);
    for (size_t i = 0; i < engine::kWireMaxPayload / 4; ++i)
        eng.WriteDWord(hMsg, static_cast<uint32_t>(i));
    eng.DeliverToClient(hMsg, 50, h, engine::MSGFLAG_GUARANTEED);
    eng.ReleaseMessage(hMsg);
}

// A client that acknowledges nothing: messages leave its link only while
// what ENet holds for it stays below its share of bytes.
TEST_F(NetHostTest, ENetHoldsABoundedShareOfBytesForAClientThatAcknowledgesNothing)
{
    BareClient slow("127.0.0.44");
    ASSERT_TRUE(EnterBare(slow, "Slow"));
    const ClientHandle h = shell.m_Added.back();
    constexpr size_t kCount = 600;  // far more than the share, far fewer than the link holds
    for (size_t i = 0; i < kCount; ++i)
        DeliverLargest(eng, h);
    for (int i = 0; i < 3; ++i)
        eng.RunFrame();  // the client serves nothing meanwhile
    const std::shared_ptr<engine::ClientLink> pLink = eng.GetClientLink(h);
    ASSERT_NE(pLink, nullptr);
    const size_t nLeft = kCount - pLink->ToClient().Queued();
    const size_t nWire = engine::kWireHeaderBytes + engine::kWireMaxPayload;
    // Each costs its bytes and ENet's records of it (less than 512 bytes).
    EXPECT_LE(nLeft * nWire, engine::kPeerHeldBytes + nWire) << nLeft;
    EXPECT_GE(nLeft * (nWire + 512), engine::kPeerHeldBytes) << nLeft;
    EXPECT_TRUE(shell.m_Removed.empty());
}

// A client leaves out one guaranteed message, so all it sends after it
// waits in the server's ENet for that one: the server takes them only up to
// its bound and acknowledges no more.
TEST_F(NetHostTest, WhatWaitsForAMissingMessageIsBounded)
{
    BareClient gap("127.0.0.45");
    ASSERT_TRUE(EnterBare(gap, "Gap"));
    ++gap.m_pPeer->channels[engine::kChannelGuaranteed].outgoingReliableSequenceNumber;
    static size_t s_nAcknowledged;
    s_nAcknowledged = 0;
    constexpr size_t kCount = 600, kBytes = 1000;
    const std::vector<uint8_t> bytes(kBytes, 7);
    for (size_t i = 0; i < kCount; ++i) {
        ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
        p->freeCallback = [](ENetPacket*) { ++s_nAcknowledged; };  // once acknowledged
        enet_peer_send(gap.m_pPeer, engine::kChannelGuaranteed, p);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (s_nAcknowledged < kCount && std::chrono::steady_clock::now() < end) {
        eng.ServiceNetwork();
        ENetEvent ev;
        while (enet_host_service(gap.m_pHost, &ev, 1) > 0) {
            if (ev.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(ev.packet);
        }
    }
    EXPECT_GE(s_nAcknowledged * kBytes, engine::kPeerWaitingBytes);
    EXPECT_LE(s_nAcknowledged * kBytes, engine::kPeerWaitingBytes + kBytes);
    EXPECT_TRUE(shell.m_Messages.empty());
}

// A relay between a client and the host on one socket of its own, which
// loses the next datagrams of the host when told, or, while cut, every
// datagram both ways (each side's lost ones timed).
struct LossyRelay {
    using Clock = std::chrono::steady_clock;
    explicit LossyRelay(uint16_t nHostPort)
        : m_Socket(SocketFrom("127.0.0.1"))
    {
        enet_socket_get_address(m_Socket, &m_Self);
        enet_address_set_host_ip(&m_Host, "127.0.0.1");
        m_Host.port = nHostPort;
    }
    ~LossyRelay() { enet_socket_destroy(m_Socket); }
    void Pump()
    {
        ReceiveEach(m_Socket, [&](const ENetAddress& from, const uint8_t* p, size_t n) {
            const bool bFromHost = from.host == m_Host.host && from.port == m_Host.port;
            if (!bFromHost)
                m_Client = from;
            if (m_bCut) {
                (bFromHost ? m_LostFromHost : m_LostFromClient).push_back(Clock::now());
                return;
            }
            if (bFromHost && m_nLoseFromHost > 0) {
                --m_nLoseFromHost;
                return;
            }
            ENetBuffer out;
            out.data = const_cast<uint8_t*>(p);
            out.dataLength = n;
            enet_socket_send(m_Socket, bFromHost ? &m_Client : &m_Host, &out, 1);
        });
    }
    void Cut()
    {
        m_bCut = true;
        m_Cut = Clock::now();
    }
    // The longest time one side sent nothing while the link was cut (from
    // the cut to its first datagram, between two, from its last to now).
    static Clock::duration LongestQuiet(const std::vector<Clock::time_point>& sent,
                                        Clock::time_point from)
    {
        Clock::duration longest{};
        for (const Clock::time_point t : sent) {
            longest = std::max(longest, t - from);
            from = t;
        }
        return std::max(longest, Clock::now() - from);
    }
    ENetSocket m_Socket;
    ENetAddress m_Self{}, m_Host{}, m_Client{};
    std::atomic<int> m_nLoseFromHost{0};
    bool m_bCut = false;
    Clock::time_point m_Cut{};
    std::vector<Clock::time_point> m_LostFromHost, m_LostFromClient;
};

// The host's end tells its peers the server is ending and serves the socket
// until they acknowledged: a client whose first word of the end was lost
// still hears it.
TEST_F(NetHostTest, TheEndWaitsForItsPeersSoALostDisconnectIsSentAgain)
{
    LossyRelay relay(port);
    std::atomic<bool> bStop{false}, bJoined{false}, bToldOfTheEnd{false};
    std::atomic<uint32_t> nWord{0};
    // The client and the relay are served by a thread of their own, as the
    // host's end serves the socket in this one.
    std::thread client([&] {
        ENetHost* pHost = ClientHost("");
        // The token is asked through the relay too: the host hears the
        // relay's address and port.
        ENetPeer* pPeer = engine::ConnectWithToken(pHost, relay.m_Self, engine::kNetChannels,
                                                   [&] { relay.Pump(); });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!bStop && pPeer != nullptr && std::chrono::steady_clock::now() < end) {
            relay.Pump();
            ENetEvent ev;
            while (enet_host_service(pHost, &ev, 1) > 0) {
                if (ev.type == ENET_EVENT_TYPE_CONNECT) {
                    const std::vector<uint8_t> enter =
                        Wire(engine::ENGINEMSG_ENTER, testclient::EnterData("Told"));
                    enet_peer_send(
                        pPeer, engine::kChannelEngine,
                        enet_packet_create(enter.data(), enter.size(), ENET_PACKET_FLAG_RELIABLE));
                    bJoined = true;
                } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                    enet_packet_destroy(ev.packet);
                } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                    nWord = ev.data;
                    bToldOfTheEnd = true;
                }
            }
        }
        enet_host_destroy(pHost);
    });
    if (!Until([&] { return !shell.m_Added.empty(); })) {
        bStop = true;
        client.join();
        FAIL() << "the client did not enter through the relay";
    }
    // Messages acknowledged teach the host the short round trip of loopback.
    for (uint32_t i = 0; i < 40; ++i) {
        DeliverGuaranteed(shell.m_Added[0], 50, i);
        eng.RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // all of it delivered
    relay.m_nLoseFromHost = 1;
    eng.StopNetHost();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!bToldOfTheEnd && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    bStop = true;
    client.join();
    EXPECT_TRUE(bJoined);
    EXPECT_EQ(relay.m_nLoseFromHost, 0);
    EXPECT_TRUE(bToldOfTheEnd);
    EXPECT_EQ(nWord, engine::RefusalWord(engine::Refusal::ServerEnding, 0));
}

// Through links whose round trip is 1 s and 3 s a client gets its connect
// token (it asks for as long as its connect may take), connects with it
// (the host waits for the connect as long as that round trip needs) and
// enters.
TEST_F(NetHostTest, AClientOnASlowLinkGetsItsTokenConnectsAndEnters)
{
    for (const double fDelay : {1.0, 3.0}) {
        SCOPED_TRACE(fDelay);
        DelayRelay relay(port, fDelay);
        auto serve = [&] {
            eng.ServiceNetwork();
            relay.Pump();
        };
        NetLink link;
        const size_t nAdded = shell.m_Added.size();
        std::string error;
        ASSERT_TRUE(link.Connect("127.0.0.1", relay.m_Self.port, testclient::EnterData("Slow"),
                                 fDelay + 1.0, &error, serve))
            << error;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (shell.m_Added.size() == nAdded && std::chrono::steady_clock::now() < end) {
            serve();
            link.Service(1);
        }
        EXPECT_EQ(shell.m_Added.size(), nAdded + 1);
        EXPECT_FALSE(link.Closed()) << link.Problem();
        link.Disconnect(0.0);
    }
    EXPECT_FALSE(eng.ConsoleHas("given up"));
}

// A client leaves over a link whose round trip is 1 s, a guaranteed message
// of its own not yet acknowledged: its goodbye leaves within its wait all
// the same, and the server says it left (not "timed out" 30 s later). The
// relay loses the first goodbye: that one, at half the wait, is guaranteed
// (sent again until acknowledged), and the one at the end of the wait,
// which the link's drop sends once more, is the one the server hears.
TEST_F(NetHostTest, AGoodbyeLeavesOverASlowLinkThoughAMessageWaits)
{
    DelayRelay relay(port, 1.0);
    relay.m_nLoseGoodbyes = 1;
    auto serve = [&] {
        eng.ServiceNetwork();
        relay.Pump();
    };
    NetLink link;
    ASSERT_TRUE(relay.Connect(link, eng, 2.0));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (shell.m_Added.empty() && std::chrono::steady_clock::now() < end) {
        serve();
        link.Service(1);
    }
    ASSERT_EQ(shell.m_Added.size(), 1u);
    ASSERT_TRUE(link.Send(60, {1, 0, 0, 0}, engine::MSGFLAG_GUARANTEED));
    link.Service(0);
    link.Disconnect(0.6, serve);  // the message's acknowledgement comes after 1 s
    EXPECT_TRUE(Until([&] {
        relay.Pump();
        return !shell.m_Removed.empty();
    }));
    EXPECT_TRUE(eng.ConsoleHas(" left"));
    EXPECT_FALSE(eng.ConsoleHas("timed out"));
    ASSERT_GE(relay.m_Goodbyes.size(), 2u);
    EXPECT_NE(relay.m_Goodbyes[0] & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE, 0);
}

// The links' limits, through a relay that is cut: a link that hears nothing
// for a while stays, each end sending its guaranteed message again at least
// every 2 s (no doubled wait of many seconds), so both arrive soon after
// the link is whole again; one that hears nothing for its whole silence
// ends, and both ends name it a time-out.
class NetLinkLimits : public NetHostTest {
protected:
    bool Enter(LossyRelay& relay, NetLink& link)
    {
        std::string error;
        if (!link.Connect("127.0.0.1", relay.m_Self.port, testclient::EnterData("Far"), 3.0, &error,
                          [&] {
                              eng.ServiceNetwork();
                              relay.Pump();
                          })) {
            ADD_FAILURE() << error;
            return false;
        }
        return Serve(relay, link, 3.0, [&] { return !shell.m_Added.empty(); });
    }
    // Runs frames and serves the relay and the link until done() holds ->
    // false after fSeconds.
    bool Serve(LossyRelay& relay, NetLink& link, double fSeconds, const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(fSeconds));
        while (std::chrono::steady_clock::now() < end) {
            eng.RunFrame();
            relay.Pump();
            link.Service(1);
            if (done())
                return true;
        }
        return false;
    }
};

TEST_F(NetLinkLimits, ALinkCutForLongerThanENetsOwnTimeOutStaysAndResendsEveryTwoSeconds)
{
    LossyRelay relay(port);
    NetLink link;
    ASSERT_TRUE(Enter(relay, link));
    const ClientHandle h = shell.m_Added[0];
    relay.Cut();
    DeliverGuaranteed(h, 50, 7);
    ASSERT_TRUE(link.Send(60, {8, 0, 0, 0}, engine::MSGFLAG_GUARANTEED));
    // 12 s: ENet alone would have ended the link after 5 s, and its waits,
    // doubled at each resend, would have reached 4 s or more.
    Serve(relay, link, 12.0, [&] { return link.Closed(); });
    ASSERT_FALSE(link.Closed()) << link.Problem();
    EXPECT_LT(LossyRelay::LongestQuiet(relay.m_LostFromHost, relay.m_Cut),
              std::chrono::milliseconds(3500));
    EXPECT_LT(LossyRelay::LongestQuiet(relay.m_LostFromClient, relay.m_Cut),
              std::chrono::milliseconds(3500));
    relay.m_bCut = false;
    bool bToClient = false;
    EXPECT_TRUE(Serve(relay, link, 6.0, [&] {
        engine::WireMessage msg;
        while (link.Receive(&msg))
            bToClient = bToClient || msg.m_nId == 50;
        return bToClient && !shell.m_Messages.empty();
    }));
    EXPECT_TRUE(bToClient);
    ASSERT_EQ(shell.m_Messages.size(), 1u);
    EXPECT_EQ(shell.m_Messages[0], std::make_pair(uint8_t{60}, uint32_t{8}));
    EXPECT_TRUE(shell.m_Removed.empty());
    EXPECT_FALSE(link.Closed()) << link.Problem();
}

TEST_F(NetLinkLimits, ALinkSilentForItsWholeLimitIsNamedATimeOutAtBothEnds)
{
    eng.SetNetTimeout(1.0f);
    LossyRelay relay(port);
    NetLink link;
    link.SetSilenceMs(1000);
    ASSERT_TRUE(Enter(relay, link));
    relay.Cut();
    DeliverGuaranteed(shell.m_Added[0], 50, 1);
    ASSERT_TRUE(Serve(relay, link, 6.0, [&] { return link.Closed() && !shell.m_Removed.empty(); }));
    EXPECT_EQ(link.Problem(),
              "lost the server: the link timed out (nothing it was sent was acknowledged for 1 s)");
    EXPECT_TRUE(eng.ConsoleHas("timed out: nothing it was sent was acknowledged for 1 s"));
    EXPECT_FALSE(eng.ConsoleHas(" left"));
}

// A client's connect ID, which keys ENet's checksum of every packet of its
// connection, is drawn from the system's random source, not counted from
// the seed ENet makes of the host's place in memory and the time.
TEST_F(NetHostTest, AClientsConnectIdComesFromTheSystemsRandomSource)
{
    ENetHost* pHost = ClientHost("127.0.0.50");
    ASSERT_NE(pHost, nullptr);
    const uint32_t nEnetSeed = pHost->randomSeed;
    ENetAddress server{};
    enet_address_set_host_ip(&server, "127.0.0.1");
    server.port = port;
    const ENetPeer* pPeer = engine::ConnectWithToken(pHost, server, engine::kNetChannels,
                                                     [&] { eng.ServiceNetwork(); });
    ASSERT_NE(pPeer, nullptr);
    EXPECT_NE(pPeer->connectID, nEnetSeed + 1);  // ENet's own: the seed counted up
    enet_host_destroy(pHost);
}

// ENet hosts from one address each, their connections completed and
// served: the places a test fills.
struct ConnectedHosts {
    ~ConnectedHosts()
    {
        for (ENetHost* p : m_Hosts)
            enet_host_destroy(p);
    }
    // nConnections from sFrom, connected with their tokens -> false when
    // they did not connect within 10 s.
    bool Add(const std::string& sFrom, size_t nConnections, uint16_t nPort, engine::Engine& server)
    {
        ENetHost* pHost = ClientHost(sFrom, nConnections);
        if (pHost == nullptr)
            return false;
        m_Hosts.push_back(pHost);
        ENetAddress a{};
        enet_address_set_host_ip(&a, "127.0.0.1");
        a.port = nPort;
        uint32_t nToken = 0;
        if (!engine::AskConnectToken(pHost, a, 1.0, [&] { server.ServiceNetwork(); }, &nToken))
            return false;
        for (size_t i = 0; i < nConnections; ++i)
            enet_host_connect(pHost, &a, engine::kNetChannels, nToken);
        size_t nConnected = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (nConnected < nConnections && std::chrono::steady_clock::now() < end) {
            server.ServiceNetwork();
            ENetEvent ev;
            while (enet_host_service(pHost, &ev, 1) > 0)
                nConnected += ev.type == ENET_EVENT_TYPE_CONNECT ? 1 : 0;
        }
        enet_host_flush(pHost);
        return nConnected == nConnections;
    }
    // Serves every host once -> the addresses (their last part) of the
    // connections disconnected meanwhile, with the server's words.
    std::vector<std::pair<std::string, uint32_t>> Serve()
    {
        std::vector<std::pair<std::string, uint32_t>> dropped;
        for (ENetHost* pHost : m_Hosts) {
            ENetEvent ev;
            while (enet_host_service(pHost, &ev, 0) > 0) {
                if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                    char sHost[32] = {};
                    enet_address_get_host_ip(&pHost->address, sHost, sizeof sHost);
                    dropped.emplace_back(sHost, ev.data);
                } else if (ev.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(ev.packet);
            }
        }
        return dropped;
    }
    std::vector<ENetHost*> m_Hosts;
};

// A connect that finds the whole table taken takes the place of the oldest
// connection without enter data of the address holding the most places,
// never of an address holding one (older though they are), and the one let
// go is told why: churn falls on the addresses that churn.
TEST_F(NetHostTest, AFullTablesPlaceComesFromTheAddressHoldingTheMost)
{
    // The hosts are served only now and then: neither their enter data
    // nor their acknowledgements are what is tested.
    eng.SetNetEnterDeadline(60.0f);
    eng.SetNetTimeout(60.0f);
    ConnectedHosts hosts;
    // Four players: 4 + kSparePeers places; four addresses of one place
    // first, then addresses of four.
    for (int a = 0; a < 4; ++a)
        ASSERT_TRUE(hosts.Add("127.0.3." + std::to_string(1 + a), 1, port, eng));
    for (uint32_t a = 0; a < engine::kSparePeers / 4; ++a)
        ASSERT_TRUE(hosts.Add("127.0.4." + std::to_string(1 + a), 4, port, eng)) << a;
    EXPECT_TRUE(hosts.Serve().empty());
    eng.AdvanceNetClock(engine::kPlaceMomentSeconds + 0.1);
    BareClient newcomer("127.0.5.1");
    ASSERT_TRUE(newcomer.Connect(port, eng));
    std::vector<std::pair<std::string, uint32_t>> dropped;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (dropped.empty() && std::chrono::steady_clock::now() < end) {
        eng.ServiceNetwork();
        dropped = hosts.Serve();
    }
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].first, "127.0.4.1");
    EXPECT_EQ(dropped[0].second, engine::RefusalWord(engine::Refusal::PlaceTaken, 0));
    EXPECT_FALSE(newcomer.Dropped());
}

// With the joining places taken a joiner is idle once it answered no step
// for kJoinIdleSeconds beyond its link's time for a step and its answer
// (each way a round trip and a resend's wait, at most twice
// kConnectSeconds): a joiner behind a 2-s link keeps its place that long,
// then gives it to the one who waits.
TEST_F(NetHostTest, AJoinersIdleTimeCountsItsLinksRoundTrip)
{
    eng.SetNetSpareJoiners(0);
    NetLink joiners[3];
    std::vector<ClientHandle> handles;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Join(joiners[i], "P" + std::to_string(i), "127.0.6." + std::to_string(1 + i)));
        handles.push_back(shell.m_Added.back());
    }
    // The three answer now and then; they are never idle.
    auto answer = [&] {
        for (ClientHandle h : handles)
            EXPECT_EQ(eng.NoteJoinProgress(h, JOINPROGRESS_ANSWERED), 0u);
    };
    answer();
    DelayRelay relay(port, 2.0);
    NetLink slow;
    ASSERT_TRUE(relay.Connect(slow, eng, 4.0));
    ClientLinkState linkState;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((shell.m_Added.size() < 4 || linkState.m_nRoundTripMs < 1500) &&
           std::chrono::steady_clock::now() < end) {
        eng.ServiceNetwork();
        relay.Pump();
        slow.Service(1);
        for (NetLink& p : joiners)
            p.Service(0);
        if (shell.m_Added.size() == 4)
            eng.GetClientLinkState(shell.m_Added.back(), &linkState);
    }
    ASSERT_GE(linkState.m_nRoundTripMs, 1500u);
    EXPECT_EQ(eng.NoteJoinProgress(shell.m_Added.back(), JOINPROGRESS_ANSWERED), 0u);
    eng.AdvanceNetClock(kJoinIdleSeconds + 0.5);
    answer();
    NetLink early;
    EXPECT_EQ(Refusal(early, "Early", "127.0.6.9"),
              "disconnected by the server: the server is full");
    EXPECT_FALSE(slow.Closed());
    eng.AdvanceNetClock(2 * engine::kConnectSeconds);
    answer();
    NetLink later;
    EXPECT_TRUE(Join(later, "Later", "127.0.6.9"));
    EXPECT_TRUE(eng.ConsoleHas("its join made no progress for 3 s beyond its link's time"));
}

// An address refused for a full server keeps its place in the line through
// its next try: one behind a 1-s link, whose next try takes three of its
// round trips (the refusal's way back, its token, its connect), keeps it
// beyond kPlaceLineSeconds, so a fast address refused after it, let in
// once the place comes free, does not win it.
TEST_F(NetHostTest, ASlowLinksPlaceInTheLineLastsThroughItsNextTry)
{
    NetLink players[4];
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Join(players[i], "P" + std::to_string(i), "127.0.7." + std::to_string(1 + i)));
    DelayRelay relay(port, 1.0);
    // One try through the relay -> whether it joined.
    std::deque<NetLink> tries;
    auto slowJoins = [&] {
        NetLink& l = tries.emplace_back();
        relay.Connect(l, eng, 3.0);
        const size_t nAdded = shell.m_Added.size();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!l.Closed() && shell.m_Added.size() == nAdded &&
               std::chrono::steady_clock::now() < end) {
            eng.ServiceNetwork();
            relay.Pump();
            l.Service(1);
            for (NetLink& p : players)
                p.Service(0);
        }
        return shell.m_Added.size() > nAdded;
    };
    EXPECT_FALSE(slowJoins());
    NetLink fast;
    EXPECT_EQ(Refusal(fast, "Fast", "127.0.7.9"),
              "disconnected by the server: the server is full");
    const size_t nRemoved = shell.m_Removed.size();
    players[0].Disconnect(1.0, [&] { eng.ServiceNetwork(); });
    ASSERT_TRUE(Until([&] { return shell.m_Removed.size() > nRemoved; }));
    // With the three round trips of the next try, beyond kPlaceLineSeconds:
    // the fast one, let in, waits at its end for the slow one.
    eng.AdvanceNetClock(engine::kPlaceLineSeconds - 2.5);
    NetLink fastAgain;
    const ClientHandle hFast = JoinMarked(fastAgain, "Fast", "127.0.7.9", JOINPROGRESS_ANSWERED);
    ASSERT_NE(hFast, 0u);
    EXPECT_EQ(eng.NoteJoinProgress(hFast, JOINPROGRESS_DONE), JOINPROGRESS_WAIT);
    ASSERT_TRUE(slowJoins()) << tries.back().Problem();
    EXPECT_EQ(eng.NoteJoinProgress(shell.m_Added.back(), JOINPROGRESS_ANSWERED), 0u);
    EXPECT_EQ(eng.NoteJoinProgress(shell.m_Added.back(), JOINPROGRESS_DONE), 0u);
    EXPECT_EQ(eng.NoteJoinProgress(hFast, JOINPROGRESS_DONE), JOINPROGRESS_WAIT);
}

// A client the engine lets go hears why as soon as what it was sent has
// been acknowledged, though ENet sends each link a word of its own every
// second while connections come and go (a bandwidth limit): behind a 1-s
// link, with a connection made every 0.2 s beside it, it hears its refusal
// after what was delivered before it, not once the connections stop.
TEST_F(NetHostTest, ALetGoClientHearsWhyWhileConnectionsComeAndGo)
{
    DelayRelay relay(port, 1.0);
    NetLink slow;
    ASSERT_TRUE(relay.Connect(slow, eng, 5.0));
    ASSERT_TRUE(Until(
        [&] {
            relay.Pump();
            return !shell.m_Added.empty();
        },
        {&slow}));
    const ClientHandle hSlow = shell.m_Added.back();
    DeliverGuaranteed(hSlow, 61, 7);
    EXPECT_EQ(eng.DisconnectClient(hSlow), 0u);
    // Connections from another address, each gone before the next, for at
    // most 20 s (the refusal takes two of the link's round trips).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto next = std::chrono::steady_clock::now();
    int nConnections = 0;
    while (!slow.Closed() && std::chrono::steady_clock::now() < end) {
        eng.RunFrame();
        relay.Pump();
        slow.Service(1);
        if (std::chrono::steady_clock::now() < next)
            continue;
        next += std::chrono::milliseconds(200);
        NetLink churn;
        churn.SetLocalAddress("127.0.19.1");
        std::string error;
        nConnections += churn.Connect("127.0.0.1", port, testclient::EnterData("Churn"), 1.0,
                                      &error, [&] { eng.ServiceNetwork(); });
    }
    EXPECT_TRUE(slow.Closed()) << nConnections << " connections beside it";
    engine::WireMessage msg;
    ASSERT_TRUE(slow.Receive(&msg));
    EXPECT_EQ(msg.m_nId, 61);
}

// Four addresses flood the connect-token requests far beyond the answers'
// budget; an address that asks once amid the flood gets its token.
TEST_F(NetHostTest, ATokenFloodOfAFewAddressesLeavesAnotherItsToken)
{
    eng.SetNetServiceBudget(5000);
    const auto request = engine::TokenRequest();
    std::vector<std::unique_ptr<RawSocket>> floods;
    for (int a = 0; a < 4; ++a)
        floods.push_back(std::make_unique<RawSocket>("127.0.8." + std::to_string(1 + a)));
    auto flood = [&](int nEach) {
        for (int i = 0; i < nEach; ++i)
            for (auto& f : floods)
                f->Send(port, request.data(), request.size());
    };
    // About three times the budget's bytes, served as they come.
    const int nRounds = static_cast<int>(3 * engine::kRawAnswerBytesPerSecond /
                                         (engine::kTokenDatagramBytes +
                                          engine::kDatagramHeaderBytes) /
                                         (4 * 25));
    for (int r = 0; r < nRounds; ++r) {
        flood(25);
        eng.ServiceNetwork();
    }
    RawSocket asker("127.0.8.9");
    flood(10);
    asker.Send(port, request.data(), request.size());
    flood(10);
    const auto answers = asker.Answers(eng);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].size(), engine::kTokenDatagramBytes);
}

// Token requests that fill a receive buffer take no room of the players'
// datagrams: a connect sent once behind far more of them than the buffer
// holds (its client never sends it again) is still read and answered.
TEST_F(NetHostTest, AConnectSentOnceBehindATokenFloodIsAnswered)
{
    eng.SetNetServiceBudget(5000);
    ENetHost* pClient = ClientHost("127.0.8.20");
    ASSERT_NE(pClient, nullptr);
    ENetAddress server{};
    enet_address_set_host_ip(&server, "127.0.0.1");
    server.port = port;
    ASSERT_NE(engine::ConnectWithToken(pClient, server, engine::kNetChannels,
                                       [&] { eng.ServiceNetwork(); }),
              nullptr);
    RawSocket flood("127.0.8.21");
    const auto request = engine::TokenRequest();
    for (int i = 0; i < 100000; ++i)
        flood.Send(port, request.data(), request.size());
    ReceiveEach(pClient->socket, [](const ENetAddress&, const uint8_t*, size_t) {});
    enet_host_flush(pClient);  // the connect request, once
    bool bAnswered = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!bAnswered && std::chrono::steady_clock::now() < end) {
        eng.ServiceNetwork();
        ReceiveEach(pClient->socket, [&](const ENetAddress&, const uint8_t* p, size_t n) {
            uint32_t nToken = 0;
            bAnswered = bAnswered || !engine::ReadTokenAnswer(p, n, &nToken);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(bAnswered);
    enet_host_destroy(pClient);
}

TEST(NetHost, ABoundPortIsRefusedAndNoHostKeepsDatagrams)
{
    engine::Engine first, second;
    ASSERT_EQ(first.StartNetHost("127.0.0.1", 0, 2), 0u);
    uint16_t nPort = 0;
    char sAddress[32];
    first.GetHostAddress(sAddress, sizeof sAddress, &nPort, 0);
    std::string error;
    EXPECT_EQ(second.StartNetHost("127.0.0.1", nPort, 2, &error), 1u);
    EXPECT_NE(error.find("cannot bind"), std::string::npos) << error;
    EXPECT_NE(error.find("Address already in use"), std::string::npos)
        << error;  // the system's reason
    EXPECT_FALSE(second.HasNetHost());
    EXPECT_EQ(second.SendDatagram("\\x", 2, "127.0.0.1", 27900), 0u);
    ASSERT_EQ(second.Datagrams().size(), 1u);
    EXPECT_EQ(second.Datagrams()[0].m_sData, "\\x");
}

}  // namespace
