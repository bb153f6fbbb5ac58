// The test client reads a join step only as far as its message goes: a
// text or list whose announced length passes the end of the message refuses
// the step (nothing kept, no answer), whatever the length says.
#include "ClientEnd.h"
#include "TestClient.h"

#include "Protocol/JoinProtocol.h"
#include "Protocol/MessageIds.h"
#include "Protocol/WireBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Fixture {
    testclient::OwnClockView view;
    std::shared_ptr<testclient::QueuedLink> link = std::make_shared<testclient::QueuedLink>();
    testclient::TestClient client{view, link, 1};

    void Deliver(const ByteWriter& w)
    {
        link->m_Queue.push_back({SMSG_JOIN, 0x80, w.Bytes()});
        client.Pump();
    }
};

TEST(JoinStepRead, AFieldPastTheEndOfTheMessageRefusesTheStep)
{
    struct Case {
        const char* name;
        uint8_t step;
        std::vector<uint8_t> payload;  // after the step code
        const char* problem;
    };
    auto bytes = [](auto fill) {
        ByteWriter w;
        fill(w);
        return w.Bytes();
    };
    const std::vector<Case> cases = {
        {"a talent text longer than the message", JOINSTEP_TALENT_DEF,
         bytes([](ByteWriter& w) {
             w.U16(0);
             w.U32(16384);
             w.Data("abc", 3);
         }),
         "join step TALENT_DEF refused: a text of 16384 bytes announced, 3 left"},
        {"a talent text of 4 GiB", JOINSTEP_TALENT_DEF,
         bytes([](ByteWriter& w) {
             w.U16(0);
             w.U32(0xFFFFFFFFu);
         }),
         "join step TALENT_DEF refused: a text of 4294967295 bytes announced, 0 left"},
        {"a refused name past the end", JOINSTEP_TALENT_NAMES,
         bytes([](ByteWriter& w) {
             w.U16(2);
             w.String("Fireball");
             w.U16(40);
         }),
         "join step TALENT_NAMES refused: its name list passes the end of the message"},
        {"a deck name past the end", JOINSTEP_DECK_NAMES,
         bytes([](ByteWriter& w) { w.U16(1); }),
         "join step DECK_NAMES refused: its name list passes the end of the message"},
        {"an upload name past the end", JOINSTEP_UPLOAD_TALENT,
         bytes([](ByteWriter& w) { w.U16(9); }),
         "join step UPLOAD_TALENT refused: its talent name passes the end of the message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ByteWriter w;
        w.U8(c.step);
        w.Data(c.payload.data(), c.payload.size());
        f.Deliver(w);
        ASSERT_EQ(f.client.m_Problems.size(), 1u);
        EXPECT_EQ(f.client.m_Problems[0], c.problem);
        EXPECT_TRUE(f.client.m_Defs.empty());
        EXPECT_TRUE(f.client.m_Refused.empty());
        EXPECT_TRUE(f.client.m_DeckNames.empty());
        EXPECT_TRUE(f.client.m_UploadRequests.empty());
        EXPECT_TRUE(f.link->m_Sent.empty()) << "the refused step was answered";
    }
}

TEST(JoinStepRead, AWholeTalentTextIsKeptAndAnswered)
{
    Fixture f;
    ByteWriter w;
    w.U8(JOINSTEP_TALENT_DEF);
    w.U16(7);
    w.U32(5);
    w.Data("[Ice]", 5);
    f.Deliver(w);
    EXPECT_TRUE(f.client.m_Problems.empty());
    ASSERT_EQ(f.client.m_Defs.size(), 1u);
    EXPECT_EQ(f.client.m_Defs[0].first, 7);
    EXPECT_EQ(f.client.m_Defs[0].second, "[Ice]");
    ASSERT_EQ(f.link->m_Sent.size(), 1u);
    EXPECT_EQ(f.link->m_Sent[0].m_nId, CMSG_JOIN);
}

// A block is read only into a buffer of the size given: a length that passes
// the buffer or the message copies nothing and marks the overrun.
TEST(JoinStepRead, ReaderFillsNoMoreThanItsBuffer)
{
    const uint8_t message[] = {1, 2, 3, 4, 5, 6};
    struct Case {
        size_t bufferSize, length;
        bool ok;
    };
    for (const Case& c : {Case{4, 4, true}, Case{4, 5, false}, Case{8, 7, false}, Case{0, 0, true}}) {
        SCOPED_TRACE(std::to_string(c.bufferSize) + " " + std::to_string(c.length));
        ByteReader in(message, sizeof message);
        uint8_t guard[12];
        std::fill(std::begin(guard), std::end(guard), 0xEE);
        EXPECT_EQ(in.Data(guard + 2, c.bufferSize, c.length), c.ok);
        EXPECT_EQ(in.Overran(), !c.ok);
        EXPECT_EQ(guard[0], 0xEE);
        EXPECT_EQ(guard[1], 0xEE);
        EXPECT_EQ(guard[2 + c.bufferSize], 0xEE) << "written past the buffer";
        if (c.ok && c.length > 0) {
            EXPECT_EQ(guard[2], 1);
        }
    }
}

}  // namespace

namespace {

// Over the network the world's name and the join's steps come on channels
// not ordered with each other: a HELLO owed before the name arrived waits
// for it, then carries the level check of that world's file. The client is
// set up as zclient and the load program set theirs.
TEST(JoinStepRead, AHelloOwedBeforeTheWorldsNameWaitsForIt)
{
    Fixture f;
    f.client.JoinOverNetwork("Net");
    ByteWriter accepted;
    accepted.U8(JOINSTEP_ACCEPTED);
    f.Deliver(accepted);
    EXPECT_TRUE(f.link->m_Sent.empty()) << "answered before the world's name came";
    f.client.WorldNameArrived();
    ASSERT_EQ(f.link->m_Sent.size(), 1u);
    EXPECT_EQ(f.link->m_Sent[0].m_nId, CMSG_JOIN);
    ASSERT_FALSE(f.link->m_Sent[0].m_Data.empty());
    EXPECT_EQ(f.link->m_Sent[0].m_Data[0], JOINREQ_HELLO);
    f.client.WorldNameArrived();
    EXPECT_EQ(f.link->m_Sent.size(), 1u) << "one HELLO only";
}

}  // namespace
