// The words that end a connection, on their one path: the words of an
// address's full places sent again when lost, the engine's let-go of a
// joiner as one of them (holding no place of its address, within the same
// bound), the resend waits held to 2 s, a word sent at once, the slots
// shared by address when every slot is held, and what a user sees of a
// connect given up. Every host binds a free port (0), every wait is
// bounded.
#include "LetGoFixture.h"

#include <engine/EngineServer.h>

namespace letgotest {
namespace {

using EndingWords = LetGoTest;

// One address may hold one connection here: the words of its full places
// reach a client though the first datagram holding each is lost. A client
// without enter data past its moment loses its place to a new connection of
// its address; a client whose address's place holds a joiner is refused.
TEST_F(EndingWords, TheWordsOfAnAddressesPlacesAreSentAgainWhenLost)
{
    eng.SetNetPeersPerAddress(1);
    testclient::NetLink holder;
    struct Case {
        const char* m_sName;
        std::function<void()> m_Before, m_AfterConnect;
        engine::Refusal m_Reason;
        uint32_t m_nFigure;
    };
    const Case cases[] = {
        {"its place went to a new connection", nullptr,
         [&] {
             eng.AdvanceNetClock(engine::kPlaceMomentSeconds + 0.5);
             EXPECT_TRUE(ConnectBare("127.0.0.1", true));
         },
         engine::Refusal::PlaceTaken, 0},
        {"its address holds its connections",
         [&] {
             // A joiner takes the place (the connection before gives it).
             eng.AdvanceNetClock(engine::kPlaceMomentSeconds + 0.5);
             EXPECT_EQ(Try(holder, "127.0.0.1"), "");
         },
         nullptr, engine::Refusal::AddressHolds, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_sName);
        if (c.m_Before)
            c.m_Before();
        WordRelay relay(port);  // from 127.0.0.1
        relay.m_nLoseGoodbyes = 1;
        const uint32_t nWord = HearWord(relay, false, c.m_AfterConnect);
        EXPECT_EQ(nWord, engine::RefusalWord(c.m_Reason, c.m_nFigure));
        EXPECT_EQ(relay.m_nLoseGoodbyes, 0);
        EXPECT_GE(relay.m_nGoodbyes, 2);
    }
}

// A joiner the engine lets go goes the way of every word: while its word is
// on its way (lost again and again) its address holds no place for it, so
// a newcomer of that address, which may hold one connection, is let in; the
// word is sent again until heard. It leaves once what the joiner was sent
// is acknowledged, and at half its bound when that never is.
TEST_F(EndingWords, AJoinerTheEngineLetsGoHearsWhyAndHoldsNoPlaceMeanwhile)
{
    eng.SetNetPeersPerAddress(1);
    struct Case {
        const char* m_sName;
        std::function<void(ClientHandle)> m_LetGo;
        bool m_bUnheardMessage;  // a message of the engine it never acknowledges
        uint32_t m_nWord;
    };
    const Case cases[] = {
        {"its join failed 3 times",
         [&](ClientHandle h) {
             EXPECT_EQ(eng.NoteJoinProgress(h, JOINPROGRESS_FAILED | 3u << 8), 0u);
             eng.DisconnectClient(h);
         },
         false, engine::RefusalWord(engine::Refusal::JoinsFailed, 3)},
        {"it made no progress", [&](ClientHandle h) { eng.DisconnectStalledClient(h); }, false,
         engine::RefusalWord(engine::Refusal::EndpointWaits,
                             static_cast<uint32_t>(engine::kStalledCoolDownSeconds))},
        {"its join failed, what it was sent never acknowledged",
         [&](ClientHandle h) {
             EXPECT_EQ(eng.NoteJoinProgress(h, JOINPROGRESS_FAILED | 3u << 8), 0u);
             eng.DisconnectClient(h);
         },
         true, engine::RefusalWord(engine::Refusal::JoinsFailed, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_sName);
        WordRelay relay(port);  // from 127.0.0.1
        RelayClient joiner(true);
        ASSERT_TRUE(Start(joiner, relay));
        const size_t nAdded = shell.m_Added.size();
        ASSERT_TRUE(ServeUntil(relay, joiner, [&] { return shell.m_Added.size() > nAdded; }));
        const ClientHandle h = shell.m_Added.back();
        relay.m_nLoseGoodbyes = 1000;
        if (c.m_bUnheardMessage) {
            relay.m_bLosePackets = true;
            MessageHandle hMsg = 0;
            ASSERT_EQ(eng.Utility()->NewMessage(&hMsg, 64), 0u);
            eng.WriteDWord(hMsg, 7);
            eng.DeliverToClient(hMsg, 50, h, engine::MSGFLAG_GUARANTEED);
            eng.ReleaseMessage(hMsg);
            ServeUntil(
                relay, joiner, [&] { return relay.m_nPacketsLost > 0; }, 2.0);
        }
        c.m_LetGo(h);
        ServeUntil(
            relay, joiner, [&] { return relay.m_nGoodbyes > 0; }, 0.5);
        if (c.m_bUnheardMessage) {
            // It waits for the message, at most half its bound.
            EXPECT_EQ(relay.m_nGoodbyes, 0);
            eng.AdvanceNetClock(engine::kLetGoSeconds / 2);
            ServeUntil(
                relay, joiner, [&] { return relay.m_nGoodbyes > 0; }, 2.0);
        }
        EXPECT_GT(relay.m_nGoodbyes, 0);
        testclient::NetLink newcomer;
        EXPECT_EQ(Try(newcomer, "127.0.0.1"), "");
        relay.m_nLoseGoodbyes = 0;
        relay.m_bLosePackets = false;
        ASSERT_TRUE(ServeUntil(relay, joiner, [&] { return joiner.m_nWord != kNone; }));
        EXPECT_EQ(joiner.m_nWord, c.m_nWord);
        EXPECT_GE(relay.m_nGoodbyes, 2);
        // The next case starts with every client gone.
        newcomer.Disconnect(0.5, [&] { eng.ServiceNetwork(); });
        const auto gone = Clock::now() + std::chrono::seconds(3);
        while (shell.m_Removed.size() < shell.m_Added.size() && Clock::now() < gone)
            Serve(relay);
        ASSERT_EQ(shell.m_Removed.size(), shell.m_Added.size());
    }
}

// What a user (zclient, through its link) is told of a connect the server
// gave up: "disconnected by the server" when its own side completed the
// connect (its acknowledgement lost), "the server refused the connection"
// when it had not (the server's answer lost), each with the reason.
TEST_F(EndingWords, AConnectGivenUpIsToldWhy)
{
    const std::string sWhy = "its connect did not complete within " +
                             std::to_string(static_cast<int>(engine::kConnectSeconds)) + " s";
    for (const bool bAnswerLost : {false, true}) {
        SCOPED_TRACE(bAnswerLost ? "the server's answer lost" : "its acknowledgement lost");
        WordRelay relay(port);
        relay.m_bHoldClient = !bAnswerLost;
        relay.m_bLoseAnswers = bAnswerLost;
        // The host's connect time runs out once it has seen the connect.
        int nServed = 0;
        auto runOut = [&] {
            if (nServed >= 0 && relay.m_bConnectPassed && ++nServed > 20) {
                nServed = -1;
                eng.AdvanceNetClock(engine::kConnectSeconds + 0.5);
            }
        };
        testclient::NetLink link;
        std::string error;
        const bool bConnected =
            link.Connect("127.0.0.1", relay.m_Self.port, testclient::EnterData("Late"), 3.0,
                         &error, [&] {
                             Serve(relay);
                             runOut();
                         });
        if (bAnswerLost) {
            EXPECT_FALSE(bConnected);
            EXPECT_EQ(error, "the server refused the connection: " + sWhy);
            continue;
        }
        ASSERT_TRUE(bConnected) << error;
        const auto end = Clock::now() + std::chrono::seconds(3);
        while (!link.Closed() && Clock::now() < end) {
            Serve(relay);
            runOut();
            link.Service(1);
        }
        EXPECT_TRUE(link.Closed());
        EXPECT_EQ(link.Problem(), "disconnected by the server: " + sWhy);
    }
}

// Every slot of the host held by connections of a few addresses, 4 each
// (connects that never complete, or connections without enter data), beside
// a joiner's word on its way, the only slot its address holds: a connect of
// an address of its own takes a slot and a place of theirs and joins, and
// the joiner's word stays on its way until heard.
TEST_F(EndingWords, EverySlotHeldByAFewAddressesLeavesAConnectAndAWordTheirs)
{
    struct Case {
        const char* m_sName;
        bool m_bComplete;  // the few addresses' connects complete
        bool m_bWord;      // a joiner's word on its way
    };
    const Case cases[] = {
        {"connects that never complete", false, false},
        {"connects that never complete, a joiner's word", false, true},
        {"connections without enter data, a joiner's word", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_sName);
        WordRelay relay(port);  // the joiner, from 127.0.0.1
        RelayClient joiner(false);
        size_t nHeld = 0;
        if (c.m_bWord) {
            // Let go for no enter data: its word lost until the end.
            relay.m_nLoseGoodbyes = 1000;
            ASSERT_TRUE(Start(joiner, relay));
            // Connected, and its acknowledgement heard.
            ASSERT_TRUE(ServeUntil(relay, joiner, [&] {
                return joiner.m_Connected != Clock::time_point{} &&
                       Clock::now() - joiner.m_Connected > std::chrono::milliseconds(100);
            }));
            eng.AdvanceNetClock(engine::kEnterSeconds + 0.5);
            ASSERT_TRUE(ServeUntil(relay, joiner, [&] { return relay.m_nGoodbyes > 0; }));
            nHeld = 1;
        }
        // The others: 4 connections from each address, until every slot of
        // the host (its places and the one more) is held.
        const size_t nSlots = engine::kSparePeers + 2;
        for (size_t i = 0; nHeld < nSlots; ++i, ++nHeld) {
            const std::string sFrom = "127.0.10." + std::to_string(i / engine::kPeersPerAddress + 1);
            ASSERT_TRUE(ConnectBare(sFrom, c.m_bComplete)) << sFrom;
        }
        if (c.m_bComplete)
            eng.AdvanceNetClock(engine::kPlaceMomentSeconds + 0.5);
        testclient::NetLink newcomer;
        EXPECT_EQ(Try(newcomer, "127.0.0.7"), "");
        if (c.m_bWord) {
            // What was sent meanwhile is lost too; then its word is heard.
            relay.Pump();
            relay.m_nLoseGoodbyes = 0;
            EXPECT_TRUE(ServeUntil(relay, joiner, [&] { return joiner.m_nWord != kNone; }));
            EXPECT_EQ(joiner.m_nWord & 0xFF, static_cast<uint32_t>(engine::Refusal::EndpointWaits));
        }
        // The next case on a host of its own.
        newcomer.Disconnect(0.2, [&] { eng.ServiceNetwork(); });
        ForgetBareClients();
        eng.StopNetHost();
        std::string error;
        ASSERT_EQ(eng.StartNetHost("127.0.0.1", 0, 1, &error), 0u) << error;
        char sAddress[32] = {};
        eng.GetHostAddress(sAddress, sizeof sAddress, &port, 0);
    }
}

// A word leaves at once, before the host is served again.
TEST(LetGoWord, LeavesAtOnce)
{
    ASSERT_TRUE(engine::InitialiseNetwork());
    WordHosts hosts;
    ASSERT_NE(hosts.m_pServer, nullptr);
    ENetPeer* pPeer = hosts.Connect("127.0.0.2");
    ASSERT_NE(pPeer, nullptr);
    const uint32_t nFull = engine::RefusalWord(engine::Refusal::Full, 0);
    hosts.m_LetGo.Send(*hosts.m_pServer, *pPeer, nFull, Clock::now());
    ENetHost* pClient = hosts.m_Clients.back();
    ENetEvent ev;
    const auto end = Clock::now() + std::chrono::seconds(2);
    uint32_t nHeard = 0;
    while (nHeard == 0 && Clock::now() < end) {
        if (enet_host_service(pClient, &ev, 10) > 0 && ev.type == ENET_EVENT_TYPE_DISCONNECT)
            nHeard = ev.data;
    }
    EXPECT_EQ(nHeard, nFull);
}

// A word on its way is sent again at most kResendWaitMostMs apart (the
// link's first wait is shorter), whatever ENet's doubled waits say: a word
// sent, and one kept until what was sent before it is acknowledged (that
// is sent again so too).
TEST(LetGoWord, ResendWaitsHeldToTheMost)
{
    ASSERT_TRUE(engine::InitialiseNetwork());
    for (const bool bLater : {false, true}) {
        SCOPED_TRACE(bLater ? "a word kept for what was sent before it" : "a word sent");
        WordHosts hosts;
        ASSERT_NE(hosts.m_pServer, nullptr);
        ENetPeer* pPeer = hosts.Connect("127.0.0.2");
        ASSERT_NE(pPeer, nullptr);
        const uint32_t nWord = engine::RefusalWord(engine::Refusal::JoinsFailed, 3);
        if (bLater) {
            const uint8_t data[4] = {1, 2, 3, 4};
            enet_peer_send(pPeer, engine::kChannelGuaranteed,
                           enet_packet_create(data, sizeof data, ENET_PACKET_FLAG_RELIABLE));
            enet_host_flush(hosts.m_pServer);
            hosts.m_LetGo.Later(*hosts.m_pServer, *pPeer, nWord, Clock::now());
        } else {
            hosts.m_LetGo.Send(*hosts.m_pServer, *pPeer, nWord, Clock::now());
        }
        ASSERT_FALSE(enet_list_empty(&pPeer->sentReliableCommands));
        // Waits doubled again and again, on a link of a short first wait.
        pPeer->roundTripTime = 50;
        pPeer->roundTripTimeVariance = 0;
        for (ENetListIterator it = enet_list_begin(&pPeer->sentReliableCommands);
             it != enet_list_end(&pPeer->sentReliableCommands); it = enet_list_next(it))
            reinterpret_cast<ENetOutgoingCommand*>(it)->roundTripTimeout = 16000;
        std::vector<engine::WordHeard> heard;
        hosts.m_LetGo.Tend(*hosts.m_pServer, Clock::now(), &heard);
        EXPECT_TRUE(heard.empty());
        for (ENetListIterator it = enet_list_begin(&pPeer->sentReliableCommands);
             it != enet_list_end(&pPeer->sentReliableCommands); it = enet_list_next(it)) {
            const auto* pCommand = reinterpret_cast<const ENetOutgoingCommand*>(it);
            EXPECT_EQ(pCommand->roundTripTimeout, engine::kResendWaitMostMs);
        }
    }
}

// A joiner's word kept until what it was sent is acknowledged counts its
// bound from the let-go, not from when it left; one that never left goes
// once, alone, when its bound passed.
TEST(LetGoWord, AKeptWordsBoundCountsFromTheLetGo)
{
    ASSERT_TRUE(engine::InitialiseNetwork());
    WordHosts hosts;
    ASSERT_NE(hosts.m_pServer, nullptr);
    ENetPeer* pSent = hosts.Connect("127.0.0.2");
    ENetPeer* pKept = hosts.Connect("127.0.0.3");
    ASSERT_TRUE(pSent != nullptr && pKept != nullptr);
    const uint32_t nWord = engine::RefusalWord(engine::Refusal::JoinsFailed, 3);
    const auto letGo = Clock::now();
    hosts.m_LetGo.Later(*hosts.m_pServer, *pSent, nWord, letGo);
    hosts.m_LetGo.Later(*hosts.m_pServer, *pKept, nWord, letGo);
    EXPECT_TRUE(hosts.m_LetGo.Waiting(static_cast<size_t>(pKept - hosts.m_pServer->peers)));
    hosts.m_LetGo.Send(*hosts.m_pServer, *pSent, nWord, letGo + std::chrono::seconds(4));
    EXPECT_FALSE(hosts.m_LetGo.Waiting(static_cast<size_t>(pSent - hosts.m_pServer->peers)));
    const auto bound = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(engine::kLetGoSeconds));
    std::vector<engine::WordHeard> ended;
    hosts.m_LetGo.Tend(*hosts.m_pServer, letGo + bound - std::chrono::milliseconds(10), &ended);
    EXPECT_TRUE(ended.empty());
    hosts.m_LetGo.Tend(*hosts.m_pServer, letGo + bound + std::chrono::milliseconds(10), &ended);
    EXPECT_EQ(ended.size(), 2u);
    EXPECT_EQ(pSent->state, ENET_PEER_STATE_DISCONNECTED);
    EXPECT_EQ(pKept->state, ENET_PEER_STATE_DISCONNECTED);
    // Both clients heard their words (the kept one's sent once).
    hosts.Serve(0.3, true);
    EXPECT_EQ(hosts.m_ClientWords, (std::vector<uint32_t>{nWord, nWord}));
}

}  // namespace
}  // namespace letgotest
