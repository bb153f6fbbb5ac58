// The module (Shell/LargeMsg) and the test client (platform/client) share the
// large-message form of Protocol/LargeMessage.h: at its edges both ends cut
// and join messages alike.
#include "Protocol/JoinProtocol.h"
#include "Protocol/LargeMessage.h"
#include "Protocol/MessageIds.h"
#include "Protocol/WireBytes.h"
#include "Shell/LargeMsg.h"
#include "tests/AllocationCounter.h"

#include <TestClient.h>
#include <engine/Engine.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// A JOINSTEP_TALENT_DEF payload whose text is nNoise bytes that do not
// compress followed by zero bytes, nLength bytes in all.
std::vector<uint8_t> DefPayload(uint32_t nLength, uint32_t nNoise)
{
    ByteWriter w;
    w.U8(JOINSTEP_TALENT_DEF);
    w.U16(7);
    const uint32_t nText = nLength - 7;
    w.U32(nText);
    uint32_t x = 12345;
    for (uint32_t i = 0; i < nText; ++i) {
        x = x * 1103515245u + 12345u;
        w.U8(i < nNoise ? static_cast<uint8_t>(x >> 16) : 0);
    }
    return w.Bytes();
}

uint32_t PackedSize(const std::vector<uint8_t>& v)
{
    std::vector<uint8_t> out(CompressedBound(static_cast<uint32_t>(v.size())));
    return CompressBuffer(v.data(), static_cast<uint32_t>(v.size()), out.data(),
                          static_cast<uint32_t>(out.size()));
}

// A large payload whose deflated form is exactly nPacked bytes.
std::vector<uint8_t> PayloadPackingTo(uint32_t nPacked)
{
    // The packed size grows with the noise by a byte a byte, some fifty
    // bytes above it.
    for (uint32_t nNoise = nPacked - 120; nNoise < nPacked; ++nNoise) {
        std::vector<uint8_t> v = DefPayload(1100, nNoise);
        if (PackedSize(v) == nPacked)
            return v;
    }
    return {};
}

std::string TextOf(const std::vector<uint8_t>& payload)
{
    return std::string(payload.begin() + 7, payload.end());
}

TEST(LargeMessageEdges, ServerToClient)
{
    const struct Case {
        const char* sWhat;
        std::vector<uint8_t> payload;
        size_t nChunks;  // 0: one plain SMSG_JOIN
    } cases[] = {
        {"1022 bytes go plain", DefPayload(1022, 1022), 0},
        {"1023 bytes go in chunks", DefPayload(1023, 1023), 2},
        {"640 packed bytes are one chunk", PayloadPackingTo(640), 1},
        {"641 packed bytes are two chunks", PayloadPackingTo(641), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        ASSERT_FALSE(c.payload.empty()) << "no payload of that packed size";
        engine::Engine eng;
        const ClientHandle h = eng.AddClient();
        testclient::TestClient client(eng, h);
        client.m_bAnswer = false;
        ASSERT_TRUE(SendLargeMessage(&eng, h, SMSG_JOIN, c.payload.data(),
                                     static_cast<uint32_t>(c.payload.size()), 0x81));
        size_t nChunks = 0, nPlain = 0;
        for (const engine::CapturedMessage& m : eng.ClientMessages()) {
            nChunks += m.m_nId == SMSG_LARGE_CHUNK ? 1 : 0;
            nPlain += m.m_nId == SMSG_JOIN ? 1 : 0;
            if (m.m_nId == SMSG_LARGE_CHUNK) {
                EXPECT_EQ(m.m_dwFlags, 0x81u | kLargeChunkFlag);
            }
        }
        EXPECT_EQ(nChunks, c.nChunks);
        EXPECT_EQ(nPlain, c.nChunks == 0 ? 1u : 0u);
        client.Pump();
        EXPECT_TRUE(client.m_Problems.empty());
        ASSERT_EQ(client.m_Defs.size(), 1u);
        EXPECT_EQ(client.m_Defs[0].first, 7);
        EXPECT_EQ(client.m_Defs[0].second, TextOf(c.payload));
    }
}

TEST(LargeMessageEdges, ClientToServer)
{
    for (uint32_t nLength : {1022u, 1023u, 5000u}) {
        SCOPED_TRACE(nLength);
        engine::Engine eng;
        const ClientHandle h = eng.AddClient();
        testclient::TestClient client(eng, h);
        const std::vector<uint8_t> payload = DefPayload(nLength, nLength / 2);
        client.SendMessage(CMSG_JOIN, payload);

        // What the server takes from the link, joined by the module's reader.
        const std::shared_ptr<engine::ClientLink> link = eng.GetClientLink(h);
        engine::WireMessage msg;
        LargeChunkState state;
        std::vector<uint8_t> joined;
        LargePlain plain;
        uint8_t nId = 0;
        bool bChunked = false;
        while (link->Take(&msg)) {
            bChunked = bChunked || msg.m_nId == CMSG_LARGE_CHUNK;
            if (msg.m_nId != CMSG_LARGE_CHUNK) {
                nId = msg.m_nId;
                joined = msg.m_Data;
                continue;
            }
            MessageHandle hMsg = 0;
            eng.Utility()->NewMessage(&hMsg, kEngineMessageSize);
            eng.WriteData(hMsg, msg.m_Data.data(), static_cast<uint32_t>(msg.m_Data.size()));
            eng.ResetReadPos(hMsg);
            const LargeChunkResult r = ReadLargeChunk(&eng, hMsg, &state, &nId, &plain);
            eng.ReleaseMessage(hMsg);
            EXPECT_NE(r, LargeChunkResult::Dropped);
            if (r == LargeChunkResult::Complete)
                joined = plain.Bytes();
        }
        EXPECT_EQ(bChunked, IsLargePayload(nLength));
        EXPECT_EQ(nId, CMSG_JOIN);
        EXPECT_EQ(joined, payload);
        state.Reset();
    }
}

TEST(LargeMessageEdges, BothEndsRefuseWhatExceedsTheLimits)
{
    const std::vector<uint8_t> tooLong(kLargeMaxPlain + 1, 'x');
    engine::Engine eng;
    const ClientHandle h = eng.AddClient();
    EXPECT_FALSE(SendLargeMessage(&eng, h, SMSG_JOIN, tooLong.data(),
                                  static_cast<uint32_t>(tooLong.size()), 0x81));
    EXPECT_TRUE(eng.ClientMessages().empty());
    testclient::TestClient client(eng, h);
    client.SendMessage(CMSG_JOIN, tooLong);
    EXPECT_FALSE(client.m_Problems.empty());
    EXPECT_EQ(eng.GetClientLink(h)->FromClient().Queued(), 0u);

    // A first chunk that announces more than a receiver takes is dropped by
    // the client as by the server.
    ByteWriter w;
    w.U32(kLargeMaxTotal + 1);
    w.U32(10);
    w.U8(SMSG_JOIN);
    w.U32(0);
    LargeChunkState state;
    EXPECT_EQ(
        TakeLargeChunk(w.Bytes().data(), w.Length(), SMSG_LARGE_CHUNK, &state, nullptr, nullptr),
        LargeChunkResult::Dropped);
    ASSERT_TRUE(eng.GetClientLink(h)->Post(SMSG_LARGE_CHUNK, w.Bytes(), 0x81));
    client.Pump();
    EXPECT_EQ(client.m_Problems.back(), "a large message was dropped");
}

// The receiver's gate sees each message's carried id and plain length once,
// at its first chunk: a message it refuses holds nothing and costs no
// allocation; one it takes is inflated into a buffer of exactly its length.
TEST(LargeMessageEdges, TheGateDecidesAtTheFirstChunkBeforeAnythingIsHeld)
{
    std::vector<uint8_t> data(3000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 31 + i / 7);
    std::vector<std::vector<uint8_t>> chunks;
    ASSERT_TRUE(SplitLargeMessage(CMSG_CHAT, data.data(), 3000, &chunks));
    ASSERT_GE(chunks.size(), 2u);
    for (const uint32_t nRoom : {2999u, 3000u}) {
        SCOPED_TRACE(nRoom);
        std::vector<std::pair<uint8_t, uint32_t>> asked;
        asked.reserve(4);  // the gate's notes cost no allocation in the count
        const LargeMessageGate gate = [&](uint8_t nCarried, uint32_t nPlain) {
            asked.emplace_back(nCarried, nPlain);
            return nPlain <= nRoom;
        };
        LargeChunkState state;
        LargePlain plain;
        uint8_t nId = 0;
        uint64_t nAllocations = 0;
        LargeChunkResult r;
        {
            AllocationCount count;
            r = TakeLargeChunk(chunks[0].data(), static_cast<uint32_t>(chunks[0].size()),
                               CMSG_LARGE_CHUNK, &state, &nId, &plain, nullptr, gate);
            nAllocations = count.Allocations();
        }
        const bool bTaken = nRoom >= 3000;
        EXPECT_EQ(r, bTaken ? LargeChunkResult::Held : LargeChunkResult::Dropped);
        EXPECT_EQ(nAllocations, bTaken ? 1u : 0u);
        EXPECT_EQ(state.m_pChunkBuffer != nullptr, bTaken);
        for (size_t i = 1; bTaken && i < chunks.size(); ++i)
            r = TakeLargeChunk(chunks[i].data(), static_cast<uint32_t>(chunks[i].size()),
                               CMSG_LARGE_CHUNK, &state, &nId, &plain, nullptr, gate);
        if (bTaken) {
            EXPECT_EQ(r, LargeChunkResult::Complete);
            EXPECT_EQ(nId, CMSG_CHAT);
            EXPECT_EQ(plain.Bytes(), data);
        }
        // Asked once, at the first chunk.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], std::make_pair(CMSG_CHAT, 3000u));
        state.Reset();
    }
}

// A first chunk whose plain length its compressed bytes could not inflate to
// is refused as it arrives, before anything is allocated: 13 bytes cannot
// make the receiver hold a megabyte. The largest length they can give is
// taken.
TEST(LargeMessageEdges, PlainLengthBeyondWhatTheCompressedBytesGiveIsRefusedFirst)
{
    auto first = [](uint32_t nCompressed, uint32_t nPlain, uint32_t nPresent) {
        ByteWriter w;
        w.U32(nCompressed + kLargeHeaderBytes);
        w.U32(nPlain);
        w.U8(JOINREQ_UPLOAD);
        w.U32(nPresent);
        for (uint32_t i = 0; i < nPresent; ++i)
            w.U8(0);
        return w.Bytes();
    };
    const struct Case {
        const char* sWhat;
        uint32_t nCompressed, nPlain, nPresent;
        LargeChunkResult result;
        uint64_t nAllocations;
    } cases[] = {
        {"no compressed bytes, a megabyte announced", 0, kLargeMaxPlain, 0,
         LargeChunkResult::Dropped, 0},
        {"no compressed bytes, one plain byte", 0, 1, 0, LargeChunkResult::Dropped, 0},
        {"ten compressed bytes, a megabyte announced", 10, kLargeMaxPlain, 4,
         LargeChunkResult::Dropped, 0},
        {"one byte past the most ten bytes give", 10, 10 * kLargeMaxExpansion + 1, 4,
         LargeChunkResult::Dropped, 0},
        {"the most ten bytes give is held", 10, 10 * kLargeMaxExpansion, 4, LargeChunkResult::Held,
         1},
        // Deflate never makes more of a plain length than its bound: the
        // receiver holds no more than that for a short message.
        {"compressed bytes past deflate's bound for the plain length", CompressedBound(100) + 1,
         100, 4, LargeChunkResult::Dropped, 0},
        {"compressed bytes at that bound", CompressedBound(100), 100, 4, LargeChunkResult::Held, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        const std::vector<uint8_t> chunk = first(c.nCompressed, c.nPlain, c.nPresent);
        LargeChunkState state;
        uint8_t nId = 0;
        LargePlain plain;
        uint64_t nAllocations = 0;
        LargeChunkResult r;
        {
            AllocationCount count;
            r = TakeLargeChunk(chunk.data(), static_cast<uint32_t>(chunk.size()), CMSG_LARGE_CHUNK,
                               &state, &nId, &plain);
            nAllocations = count.Allocations();
        }
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(nAllocations, c.nAllocations);
        EXPECT_TRUE(plain.empty());
        EXPECT_EQ(plain.data(), nullptr);
        state.Reset();
    }
}

}  // namespace
