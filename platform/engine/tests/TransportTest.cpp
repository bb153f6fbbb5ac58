// Client links: the wire form, delivery flags under a link that loses,
// duplicates and reorders, bounded queues; the engine's side (deliveries
// into links, the bounded recorder) and its one clock and frame pacing; the
// connect token and the reading of a connect request for it.
#include "engine/ConnectToken.h"
#include "engine/Engine.h"
#include "engine/FramePacer.h"
#include "engine/Transport.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using engine::ClientLink;
using engine::LinkFaults;
using engine::WireMessage;

TEST(Wire, OneMessageRoundTripsAndBadLengthsAreRefused)
{
    WireMessage msg;
    msg.m_nId = 41;
    msg.m_nFlags = 0x81;
    msg.m_Data = {1, 2, 3};
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(engine::EncodeWireMessage(msg, &bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{41, 0x81, 3, 0, 1, 2, 3}));

    WireMessage back;
    size_t used = 0;
    EXPECT_EQ(engine::DecodeWireMessage(bytes.data(), bytes.size(), &back, &used),
              engine::WireResult::Ok);
    EXPECT_EQ(used, bytes.size());
    EXPECT_EQ(back.m_nId, 41);
    EXPECT_EQ(back.m_nFlags, 0x81);
    EXPECT_EQ(back.m_Data, msg.m_Data);
    EXPECT_EQ(engine::DecodeWireMessage(bytes.data(), bytes.size() - 1, &back, &used),
              engine::WireResult::NeedMore);
    const uint8_t tooLong[] = {1, 0, 0x01, 0x04};  // 1025 bytes announced
    EXPECT_EQ(engine::DecodeWireMessage(tooLong, sizeof(tooLong), &back, &used),
              engine::WireResult::Bad);
    msg.m_Data.assign(engine::kWireMaxPayload + 1, 0);
    EXPECT_FALSE(engine::EncodeWireMessage(msg, &bytes));
}

// Messages 0..n-1 (the number in the payload) through a faulty link with the
// flags; the client reads after every few sends -> the numbers it got.
std::vector<uint32_t> Carry(uint32_t dwFlags, const LinkFaults& faults, uint32_t n)
{
    ClientLink link;
    link.SetFaults(faults, faults);
    std::vector<uint32_t> got;
    WireMessage msg;
    auto read = [&] {
        while (link.Receive(&msg))
            got.push_back(msg.m_Data[0] | msg.m_Data[1] << 8);
    };
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_TRUE(link.Post(7, {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)}, dwFlags));
        if (i % 3 == 2)
            read();
    }
    for (int i = 0; i < 50; ++i)  // resends until everything owed arrived
        read();
    return got;
}

// A token holds for its address, port and period and the period after;
// the exchange's datagrams read back only whole.
TEST(ConnectToken, HoldsForItsAddressPortAndTwoPeriods)
{
    engine::TokenKey key;
    key.Set(0x0123456789ABCDEFull, 0xFEDCBA9876543210ull);
    const uint32_t nToken = key.Token(0x0100007F, 5000, 100);
    EXPECT_TRUE(key.Valid(0x0100007F, 5000, 100, nToken));
    EXPECT_TRUE(key.Valid(0x0100007F, 5000, 101, nToken));
    EXPECT_FALSE(key.Valid(0x0100007F, 5000, 102, nToken));
    EXPECT_FALSE(key.Valid(0x0100007F, 5001, 100, nToken));
    EXPECT_FALSE(key.Valid(0x0200007F, 5000, 100, nToken));
    engine::TokenKey other;
    other.Set(1, 2);
    EXPECT_FALSE(other.Valid(0x0100007F, 5000, 100, nToken));

    const auto answer = engine::TokenAnswer(nToken);
    uint32_t nRead = 0;
    EXPECT_TRUE(engine::ReadTokenAnswer(answer.data(), answer.size(), &nRead));
    EXPECT_EQ(nRead, nToken);
    EXPECT_FALSE(engine::ReadTokenAnswer(answer.data(), answer.size() - 1, &nRead));
    const auto request = engine::TokenRequest();
    EXPECT_TRUE(engine::IsTokenRequest(request.data(), request.size()));
    EXPECT_FALSE(engine::IsTokenRequest(answer.data(), answer.size()));
    EXPECT_FALSE(engine::ReadTokenAnswer(request.data(), request.size(), &nRead));
    // Neither is a connect request to ENet.
    EXPECT_EQ(engine::ReadPeerless(request.data(), request.size(), true, nullptr),
              engine::PeerlessDatagram::Other);
}

TEST(ConnectToken, AConnectRequestsDataWordIsReadOnlyFromAWholeRequest)
{
    struct Case {
        std::vector<uint8_t> m_Datagram;
        bool m_bChecksum;
        engine::PeerlessDatagram m_Kind;
    };
    const std::vector<uint8_t> plain = engine::EncodeConnectRequest(7, 0xCAFEF00D, false);
    const std::vector<uint8_t> summed = engine::EncodeConnectRequest(7, 0xCAFEF00D, true);
    std::vector<uint8_t> compressed = summed;
    compressed[0] |= 0x40;
    const Case cases[] = {
        {summed, true, engine::PeerlessDatagram::Connect},
        {plain, false, engine::PeerlessDatagram::Connect},
        {plain, true, engine::PeerlessDatagram::Other},  // four bytes short
        {std::vector<uint8_t>(summed.begin(), summed.end() - 1), true,
         engine::PeerlessDatagram::Other},
        {compressed, true, engine::PeerlessDatagram::Other},
        {engine::EncodeDisconnect(3, 1, true, 9), true, engine::PeerlessDatagram::ForAPeer},
        {{0x0F}, true, engine::PeerlessDatagram::ForAPeer},
    };
    for (const Case& c : cases) {
        uint32_t nData = 0;
        EXPECT_EQ(
            engine::ReadPeerless(c.m_Datagram.data(), c.m_Datagram.size(), c.m_bChecksum, &nData),
            c.m_Kind)
            << c.m_Datagram.size() << " bytes";
        if (c.m_Kind == engine::PeerlessDatagram::Connect) {
            EXPECT_EQ(nData, 0xCAFEF00Du);
        }
    }
}

TEST(Link, DeliveryFlagsUnderLossDuplicatesAndReordering)
{
    const LinkFaults faulty{7, 0.3f, 0.2f, 0.5f};
    const struct Case {
        uint32_t dwFlags;
        bool bGuaranteed;
    } cases[] = {{0x80, true}, {0x81, true}, {0x00, false}, {0x01, false}};
    std::vector<uint32_t> all(300);
    for (uint32_t i = 0; i < all.size(); ++i)
        all[i] = i;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dwFlags);
        const std::vector<uint32_t> got = Carry(c.dwFlags, faulty, 300);
        if (c.bGuaranteed) {
            EXPECT_EQ(got, all);  // each once, in order
            continue;
        }
        // Some are lost; none comes twice or from nowhere.
        EXPECT_LT(got.size(), all.size());
        EXPECT_GT(got.size(), 0u);
        EXPECT_EQ(std::set<uint32_t>(got.begin(), got.end()).size(), got.size());
        for (uint32_t v : got)
            EXPECT_LT(v, 300u);
        // A sound link loses nothing of either kind.
        EXPECT_EQ(Carry(c.dwFlags, LinkFaults{}, 300), all);
    }
}

TEST(Link, AReaderConsumesAndAQueueThatIsNotReadStopsAtItsLimit)
{
    ClientLink link;
    WireMessage msg;
    EXPECT_TRUE(link.Post(1, {9}, engine::MSGFLAG_GUARANTEED));
    EXPECT_TRUE(link.Receive(&msg));
    EXPECT_FALSE(link.Receive(&msg));  // read once, gone
    EXPECT_EQ(link.ToClient().Queued(), 0u);

    for (size_t i = 0; i < engine::kLinkQueueLimit; ++i)
        ASSERT_TRUE(link.Post(1, {1}, engine::MSGFLAG_GUARANTEED));
    EXPECT_FALSE(link.ToClient().Overflowed());
    EXPECT_FALSE(link.Post(1, {1}, engine::MSGFLAG_GUARANTEED));
    EXPECT_TRUE(link.ToClient().Overflowed());
    EXPECT_EQ(link.ToClient().Queued(), engine::kLinkQueueLimit);
    // The other direction is not affected; a closed link takes nothing more.
    EXPECT_TRUE(link.Send(2, {1}));
    link.Close();
    EXPECT_FALSE(link.Send(2, {1}));
}

// A full link loses what may be lost: messages that are not guaranteed
// never mark it overflowed, and a guaranteed one takes the place of the
// oldest of them; only a guaranteed message without a place does.
TEST(Link, OnlyAGuaranteedMessageWithoutAPlaceOverflowsALink)
{
    constexpr uint32_t kOther = 0;
    constexpr uint32_t kSure = engine::MSGFLAG_GUARANTEED;
    const struct Case {
        const char* sWhat;
        uint32_t dwFill;  // what fills the link
        bool bRead;       // the client end read once meanwhile (moves what was sent)
        uint32_t dwNext;
        bool bQueued, bOverflowed;
    } cases[] = {
        {"effects past a full link of effects", kOther, false, kOther, false, false},
        {"effects past a full link of effects, some read", kOther, true, kOther, false, false},
        {"a guaranteed message into a link full of effects", kOther, false, kSure, true, false},
        {"one into a link full of effects that arrived", kOther, true, kSure, true, false},
        {"an effect past a full link of guaranteed messages", kSure, false, kOther, false, false},
        {"a guaranteed message past them", kSure, false, kSure, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        ClientLink link;
        for (size_t i = 0; i < engine::kLinkQueueLimit; ++i) {
            ASSERT_TRUE(link.Post(1, {static_cast<uint8_t>(i)}, c.dwFill));
            if (c.bRead && i == engine::kLinkQueueLimit / 2) {
                WireMessage first;
                ASSERT_TRUE(link.Receive(&first));
            }
        }
        while (link.ToClient().Queued() < engine::kLinkQueueLimit)
            ASSERT_TRUE(link.Post(1, {0}, c.dwFill));
        EXPECT_EQ(link.Post(2, {7}, c.dwNext), c.bQueued);
        EXPECT_EQ(link.ToClient().Overflowed(), c.bOverflowed);
        EXPECT_LE(link.ToClient().Queued(), engine::kLinkQueueLimit);
        // A message that was queued arrives.
        WireMessage msg;
        bool bArrived = false;
        while (link.Receive(&msg))
            bArrived = bArrived || msg.m_nId == 2;
        EXPECT_EQ(bArrived, c.bQueued);
    }
}

// One frame takes a bounded share of what one client sent; the rest waits
// for the next frame, in order, and other clients are served meanwhile.
TEST(EngineLinks, AFrameTakesABoundedShareOfOneClientsMessages)
{
    engine::Engine eng;
    const ClientHandle a = eng.AddClient(), b = eng.AddClient();
    const size_t nSent = 2 * engine::kClientMessagesPerFrame + 5;
    for (size_t i = 0; i < nSent; ++i)
        ASSERT_TRUE(eng.GetClientLink(a)->Send(60, {static_cast<uint8_t>(i)}));
    ASSERT_TRUE(eng.GetClientLink(b)->Send(61, {1}));
    EXPECT_EQ(eng.ReceiveClientMessages(), engine::kClientMessagesPerFrame + 1);
    EXPECT_EQ(eng.ReceiveClientMessages(), engine::kClientMessagesPerFrame);
    EXPECT_EQ(eng.ReceiveClientMessages(), 5u);
    EXPECT_EQ(eng.ReceiveClientMessages(), 0u);
}

TEST(EngineLinks, DeliveriesGoIntoLinksAndTheRecorderIsBoundedAndApart)
{
    engine::Engine eng;
    const ClientHandle a = eng.AddClient(), b = eng.AddClient();
    eng.SetCaptureLimit(2);
    for (uint8_t i = 0; i < 3; ++i) {
        const MessageHandle m = eng.BeginClientMessage(i == 2 ? b : 0, 50 + i);
        eng.WriteByte(m, i);
        eng.FinishMessage(m);
    }
    ASSERT_EQ(eng.ClientMessages().size(), 2u);  // the last two
    EXPECT_EQ(eng.ClientMessages().front().m_nId, 51u);
    // A full effect record keeps its size; its count goes on, so a reader
    // still finds the newest among them (and a clear lowers no count).
    for (uint8_t i = 0; i < 5; ++i) {
        const MessageHandle m = eng.BeginPointEffectMessage(Vector{0.0f, 0.0f, 0.0f});
        eng.WriteByte(m, i);
        eng.FinishMessage(m);
    }
    ASSERT_EQ(eng.EffectMessages().size(), 2u);
    EXPECT_EQ(eng.EffectMessagesRecorded(), 5u);
    EXPECT_EQ(eng.EffectMessages().back().m_Data.at(0), 4u);
    eng.ClearCaptures();
    EXPECT_EQ(eng.EffectMessagesRecorded(), 5u);

    // Clearing the recorder took nothing from the clients.
    WireMessage msg;
    std::vector<uint8_t> toA, toB;
    while (eng.GetClientLink(a)->Receive(&msg))
        toA.push_back(msg.m_nId);
    while (eng.GetClientLink(b)->Receive(&msg))
        toB.push_back(msg.m_nId);
    EXPECT_EQ(toA, (std::vector<uint8_t>{50, 51}));
    EXPECT_EQ(toB, (std::vector<uint8_t>{50, 51, 52}));

    // A removed client's link is closed; nothing reaches it.
    const std::shared_ptr<ClientLink> link = eng.GetClientLink(a);
    eng.RemoveClient(a);
    EXPECT_TRUE(link->Closed());
    EXPECT_EQ(eng.GetClientLink(a), nullptr);
}

TEST(Clock, TheTickMovesWithFramesOnlyAndOutlivesWorlds)
{
    engine::Engine eng;
    EXPECT_EQ(eng.GetMillisecondTick(), 0u);
    eng.RunFrames(300);  // 0.05 s each
    EXPECT_EQ(eng.GetMillisecondTick(), 15000u);
    EXPECT_NEAR(eng.GetClockSeconds(), 15.0, 1e-5);
    ASSERT_EQ(eng.LoadWorldText("clock", "bounds -10 -10 -10 10 10 10\n"), 0u);
    EXPECT_EQ(eng.GetGameTime(), 0.0f);  // game time starts again with the world ...
    eng.SetFrameTime(1.0f / 60.0f);
    eng.RunFrames(60);
    EXPECT_EQ(eng.GetMillisecondTick(), 16000u);  // ... the clock does not
    eng.EndWorld();
}

// Pacing with a pretend clock: each frame's work takes some time, and the
// pacer asks to sleep out the rest of the frame's length.
TEST(FramePacer, EachFrameWaitsOutTheRestOfItsLength)
{
    double now = 100.0;
    std::vector<double> sleeps;
    engine::FramePacer pacer(
        0.05, [&] { return now; },
        [&](double s) {
            sleeps.push_back(s);
            now += s;
        });
    const double work[] = {0.01, 0.03, 0.0, 0.08, 0.02};
    for (double w : work) {
        pacer.BeginFrame();
        now += w;
        pacer.EndFrame();
    }
    // The fourth frame ran late: no sleep, and the next one is not hurried.
    ASSERT_EQ(sleeps.size(), 4u);
    EXPECT_NEAR(sleeps[0], 0.04, 1e-9);
    EXPECT_NEAR(sleeps[1], 0.02, 1e-9);
    EXPECT_NEAR(sleeps[2], 0.05, 1e-9);
    EXPECT_NEAR(sleeps[3], 0.03, 1e-9);
}

}  // namespace
