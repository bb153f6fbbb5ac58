// The words by which the host lets a connection go: each is sent again when
// lost, through a relay that loses the first datagram holding it (a refusal
// at the enter data, at the connect, a connection without enter data, a
// connect given up), and a word never acknowledged frees its place within
// its bound; a joiner that acknowledges none of the engine's messages counts
// as idle whatever the module marks. Every host binds a free port (0),
// every wait is bounded.
#include "LetGoFixture.h"

namespace letgotest {
namespace {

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
        {"the server is full at the enter data", &full, true, false, 0.0, engine::Refusal::Full, 0},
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

// An address refused for a full server keeps its place in the line while
// its word is on its way, and from when the word could be heard on (it was
// lost again and again meanwhile): a newcomer that comes past the line's
// time after the refused try is let in and its join's end waits behind it,
// and the address, back past that time from its try but within it from its
// word, takes the place.
TEST_F(LetGoTest, ARefusalsPlaceInTheLineCountsFromWhenItsWordCouldBeHeard)
{
    TakeThePlayersPlace();
    ASSERT_FALSE(HasFailure());
    WordRelay relay(port);  // from 127.0.0.1
    relay.m_nLoseGoodbyes = 1000;
    RelayClient refused(true);
    ASSERT_TRUE(Start(refused, relay));
    ASSERT_TRUE(ServeUntil(relay, refused, [&] { return relay.m_nGoodbyes > 0; }));
    // The player leaves: a place is free.
    player.Disconnect(1.0, [&] { eng.ServiceNetwork(); });
    ASSERT_TRUE(ServeUntil(relay, refused, [&] { return !shell.m_Removed.empty(); }));
    eng.AdvanceNetClock(engine::kPlaceLineSeconds + 1.0);
    testclient::NetLink newcomer;
    ASSERT_EQ(Try(newcomer, "127.0.0.3"), "");
    const ClientHandle hNewcomer = shell.m_Added.back();
    EXPECT_EQ(eng.NoteJoinProgress(hNewcomer, JOINPROGRESS_ANSWERED), 0u);
    EXPECT_EQ(eng.NoteJoinProgress(hNewcomer, JOINPROGRESS_DONE), JOINPROGRESS_WAIT);
    EXPECT_EQ(refused.m_nWord, kNone);
    relay.m_nLoseGoodbyes = 0;
    ASSERT_TRUE(ServeUntil(relay, refused, [&] { return refused.m_nWord != kNone; }));
    EXPECT_EQ(refused.m_nWord, engine::RefusalWord(engine::Refusal::Full, 0));
    ServeUntil(
        relay, refused, [] { return false; }, 0.05);  // its acknowledgement heard
    eng.AdvanceNetClock(engine::kPlaceLineSeconds - 1.0);
    testclient::NetLink back;
    ASSERT_EQ(Try(back, "127.0.0.1"), "");
    const ClientHandle hBack = shell.m_Added.back();
    EXPECT_EQ(eng.NoteJoinProgress(hBack, JOINPROGRESS_ANSWERED), 0u);
    EXPECT_EQ(eng.NoteJoinProgress(hBack, JOINPROGRESS_DONE), 0u);
}

// Connections let go whose words are never acknowledged hold ENet's slots
// of their address, as many as ENet makes for one address: a joiner from
// that address still gets in (the oldest word gives its slot up).
TEST_F(LetGoTest, WordsNeverAcknowledgedKeepNoConnectionOut)
{
    ENetAddress server{};
    enet_address_set_host_ip(&server, "127.0.0.1");
    server.port = port;
    std::vector<ENetHost*> silent;
    for (uint32_t i = 0; i <= engine::kPeersPerAddress; ++i) {
        ENetAddress local{};
        enet_address_set_host_ip(&local, "127.0.0.9");
        ENetHost* pHost = enet_host_create(&local, 1, engine::kNetChannels, 0, 0);
        ASSERT_NE(pHost, nullptr);
        silent.push_back(pHost);
        ENetPeer* pPeer = engine::ConnectWithToken(pHost, server, engine::kNetChannels,
                                                   [&] { eng.ServiceNetwork(); });
        ASSERT_NE(pPeer, nullptr);
        bool bConnected = false;
        const auto end = Clock::now() + std::chrono::seconds(2);
        while (!bConnected && Clock::now() < end) {
            eng.ServiceNetwork();
            ENetEvent ev;
            bConnected = enet_host_service(pHost, &ev, 1) > 0 && ev.type == ENET_EVENT_TYPE_CONNECT;
        }
        ASSERT_TRUE(bConnected) << i;
        enet_host_flush(pHost);  // its acknowledgement; never served again
    }
    // The last was refused at its connect; the others now for no enter data.
    eng.AdvanceNetClock(engine::kEnterSeconds + 0.5);
    for (int i = 0; i < 20; ++i) {
        eng.RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(eng.ConsoleHas("dropped: no enter message in time"));
    testclient::NetLink joiner;
    EXPECT_EQ(Try(joiner, "127.0.0.9"), "");
    for (ENetHost* p : silent)
        enet_host_destroy(p);
}

// A joiner the module marks as making progress (its answer on its way)
// while none of the engine's messages to it is acknowledged (a relay loses
// each datagram holding one; ENet's own commands pass), sent again and
// again, counts as idle once its idle time passed: it gives its joining
// place to a newcomer. One that acknowledges them keeps its place.
TEST_F(LetGoTest, AJoinerThatHearsNothingOfItsJoinCountsAsIdle)
{
    eng.SetNetSpareJoiners(0);  // one joining place
    for (const bool bHears : {false, true}) {
        SCOPED_TRACE(bHears ? "it acknowledges" : "it acknowledges nothing of the engine's");
        WordRelay relay(port);
        testclient::NetLink joiner;
        std::string error;
        ASSERT_TRUE(joiner.Connect("127.0.0.1", relay.m_Self.port, testclient::EnterData("J"), 3.0,
                                   &error, [&] { Serve(relay); }))
            << error;
        const size_t nAdded = shell.m_Added.size();
        const auto added = Clock::now() + std::chrono::seconds(3);
        while (shell.m_Added.size() == nAdded && Clock::now() < added) {
            Serve(relay);
            joiner.Service(1);
        }
        ASSERT_GT(shell.m_Added.size(), nAdded);
        const ClientHandle h = shell.m_Added.back();
        ASSERT_EQ(eng.NoteJoinProgress(h, JOINPROGRESS_ANSWERED), 0u);
        relay.m_bLosePackets = !bHears;
        MessageHandle hMsg = 0;
        ASSERT_EQ(eng.Utility()->NewMessage(&hMsg, 64), 0u);
        eng.WriteDWord(hMsg, 7);
        eng.DeliverToClient(hMsg, 50, h, engine::MSGFLAG_GUARANTEED);
        eng.ReleaseMessage(hMsg);
        // The module marks it at every frame while the message is sent again
        // (five times, or a second when it is acknowledged).
        const auto end = Clock::now() + std::chrono::seconds(bHears ? 1 : 10);
        while (relay.m_nPacketsLost < static_cast<int>(engine::kUnheardSends) &&
               Clock::now() < end) {
            Serve(relay);
            joiner.Service(1);
            EXPECT_EQ(eng.NoteJoinProgress(h, JOINPROGRESS_ANSWERED), 0u);
        }
        eng.AdvanceNetClock(kJoinIdleSeconds + 2 * engine::kConnectSeconds + 0.5);
        EXPECT_EQ(eng.NoteJoinProgress(h, JOINPROGRESS_ANSWERED), 0u);
        testclient::NetLink newcomer;
        EXPECT_EQ(Try(newcomer, "127.0.0.6"),
                  bHears ? "disconnected by the server: the server is full" : "");
        // The next round starts with every client gone.
        joiner.Disconnect(0.2, [&] { Serve(relay); });
        newcomer.Disconnect(0.2, [&] { eng.ServiceNetwork(); });
        const auto gone = Clock::now() + std::chrono::seconds(3);
        while (shell.m_Removed.size() < shell.m_Added.size() && Clock::now() < gone)
            Serve(relay);
    }
}


// A word the peer acknowledges ends as heard and frees its place; one never
// acknowledged keeps its place (a word on its way to its address) until
// its bound, then frees it, given up; a place of a word on its way is given
// up for a connect: the address's oldest, or the slot named.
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
    ASSERT_TRUE(hosts.m_LetGo.GiveUpOldest(*hosts.m_pServer, nHost5, Clock::now(), &h));
    EXPECT_EQ(h.m_nHost, nHost5);
    EXPECT_FALSE(h.m_bAcknowledged);
    EXPECT_EQ(pThird->state, ENET_PEER_STATE_DISCONNECTED);
    EXPECT_FALSE(hosts.m_LetGo.GiveUpOldest(*hosts.m_pServer, nHost5, Clock::now(), &h));
    const size_t nSilent = static_cast<size_t>(pSilent - hosts.m_pServer->peers);
    ASSERT_TRUE(hosts.m_LetGo.GiveUp(*hosts.m_pServer, nSilent, Clock::now(), &h));
    EXPECT_EQ(h.m_nHost, nHost3);
    EXPECT_EQ(h.m_nSlot, nSilent);
    EXPECT_EQ(pSilent->state, ENET_PEER_STATE_DISCONNECTED);
    EXPECT_FALSE(hosts.m_LetGo.GiveUp(*hosts.m_pServer, nSilent, Clock::now(), &h));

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
}  // namespace letgotest
