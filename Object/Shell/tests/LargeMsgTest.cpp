// Large messages: zlib one-shot buffers, sending in chunks at the edges of
// the plain and chunked forms, reassembly, and every chunk a receiver refuses.
#include "tests/EngineTestWorld.h"
#include "Shell/LargeMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Deterministic bytes that deflate cannot shrink.
std::vector<uint8_t> NoiseBytes(size_t n, uint32_t nSeed = 12345)
{
    std::vector<uint8_t> v(n);
    uint32_t x = nSeed;
    for (auto& b : v) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return v;
}

// nNoise incompressible bytes followed by zeros up to nTotal.
std::vector<uint8_t> MixedBytes(size_t nNoise, size_t nTotal)
{
    std::vector<uint8_t> v = NoiseBytes(nNoise);
    v.resize(nTotal, 0);
    return v;
}

uint32_t CompressedSize(const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out(CompressedBound(static_cast<uint32_t>(data.size())));
    return CompressBuffer(data.data(), static_cast<uint32_t>(data.size()), out.data(),
                          static_cast<uint32_t>(out.size()));
}

// A payload of nTotal bytes whose deflated form is exactly nCompressed
// bytes: the noise bytes cost about one compressed byte each, the zeros
// next to nothing, so the search starts a little below nCompressed.
std::vector<uint8_t> PayloadCompressingTo(uint32_t nCompressed, size_t nTotal)
{
    for (size_t nNoise = nCompressed > 80 ? nCompressed - 80 : 0; nNoise < nCompressed + 20;
         ++nNoise) {
        std::vector<uint8_t> v = MixedBytes(nNoise, nTotal);
        if (CompressedSize(v) == nCompressed)
            return v;
    }
    return {};
}

class LargeMsgTest : public engine_test::EngineWorld {
protected:
    void TearDown() override
    {
        m_State.Reset();
        EngineWorld::TearDown();
    }

    EngineServer& Server() { return m_Engine; }

    MessageHandle NewMessage(uint32_t nSize = kEngineMessageSize)
    {
        MessageHandle h = 0;
        EXPECT_EQ(Server().Utility()->NewMessage(&h, nSize), 0u);
        return h;
    }

    // A chunk message: the first-chunk header when asked, then n and the bytes.
    MessageHandle Chunk(bool bFirst, uint32_t nTotal, uint32_t nPlain, uint8_t nId, uint32_t n,
                        const uint8_t* pBytes, uint32_t nBytesPresent)
    {
        const MessageHandle h = NewMessage();
        if (bFirst) {
            Server().WriteDWord(h, nTotal);
            Server().WriteDWord(h, nPlain);
            Server().WriteByte(h, nId);
        }
        Server().WriteDWord(h, n);
        if (nBytesPresent != 0)
            Server().WriteData(h, pBytes, nBytesPresent);
        Server().ResetReadPos(h);
        return h;
    }

    LargeChunkResult Feed(MessageHandle h)
    {
        const LargeChunkResult r = ReadLargeChunk(&Server(), h, &m_State, &m_nId, &m_Plain);
        Server().ReleaseMessage(h);
        return r;
    }

    // Feeds every captured chunk message (id 41) to the receiver.
    LargeChunkResult FeedCaptured()
    {
        LargeChunkResult r = LargeChunkResult::Dropped;
        for (const engine::CapturedMessage& c : m_Engine.ClientMessages()) {
            if (c.m_nId != SMSG_LARGE_CHUNK)
                continue;
            const MessageHandle h = NewMessage();
            Server().WriteData(h, c.m_Data.data(), static_cast<uint32_t>(c.m_Data.size()));
            Server().ResetReadPos(h);
            r = Feed(h);
        }
        return r;
    }

    void ExpectReset()
    {
        EXPECT_EQ(m_State.m_pChunkBuffer, nullptr);
        EXPECT_EQ(m_State.m_nChunkTotal, 0u);
        EXPECT_EQ(m_State.m_nChunkReceived, 0u);
    }

    LargeChunkState m_State;
    uint8_t m_nId = 0;
    LargePlain m_Plain;
};

TEST(LargeMsgBuffers, CompressRoundTripAndRefusals)
{
    const std::vector<uint8_t> data = MixedBytes(100, 4000);
    std::vector<uint8_t> packed(CompressedBound(4000));
    const uint32_t n =
        CompressBuffer(data.data(), 4000, packed.data(), static_cast<uint32_t>(packed.size()));
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, 4000u);
    std::vector<uint8_t> back(4000);
    EXPECT_EQ(UncompressBuffer(packed.data(), n, back.data(), 4000), 4000u);
    EXPECT_EQ(back, data);

    // Too small a destination, a truncated stream and garbage fail with 0.
    EXPECT_EQ(CompressBuffer(data.data(), 4000, packed.data(), n - 1), 0u);
    EXPECT_EQ(UncompressBuffer(packed.data(), n - 1, back.data(), 4000), 0u);
    EXPECT_EQ(UncompressBuffer(packed.data(), n, back.data(), 3999), 0u);
    const std::vector<uint8_t> noise = NoiseBytes(64);
    EXPECT_EQ(UncompressBuffer(noise.data(), 64, back.data(), 4000), 0u);

    // Incompressible data grows, and zlib's bound always holds it.
    const std::vector<uint8_t> hard = NoiseBytes(5000);
    std::vector<uint8_t> out(CompressedBound(5000));
    const uint32_t nHard =
        CompressBuffer(hard.data(), 5000, out.data(), static_cast<uint32_t>(out.size()));
    EXPECT_GT(nHard, 5000u);
    EXPECT_EQ(CompressBuffer(hard.data(), 5000, out.data(), 5000), 0u);
}

TEST_F(LargeMsgTest, PlainUpTo1022BytesChunkedFrom1023)
{
    const std::vector<uint8_t> data = MixedBytes(50, 1023);

    ASSERT_TRUE(SendLargeMessage(&Server(), 7, 40, data.data(), 1022, 0x81));
    ASSERT_EQ(m_Engine.ClientMessages().size(), 1u);
    const engine::CapturedMessage& plain = m_Engine.ClientMessages()[0];
    EXPECT_EQ(plain.m_nId, 40u);
    EXPECT_EQ(plain.m_hClient, 7u);
    EXPECT_EQ(plain.m_dwFlags, 0x81u);
    EXPECT_EQ(plain.m_Data, std::vector<uint8_t>(data.begin(), data.begin() + 1022));

    m_Engine.ClearCaptures();
    ASSERT_TRUE(SendLargeMessage(&Server(), 7, 40, data.data(), 1023, 0x01));
    ASSERT_EQ(m_Engine.ClientMessages().size(), 1u);
    const engine::CapturedMessage& chunk = m_Engine.ClientMessages()[0];
    EXPECT_EQ(chunk.m_nId, SMSG_LARGE_CHUNK);
    EXPECT_EQ(chunk.m_dwFlags, 0x81u);
    // total, plain length and the carried id lead the first chunk.
    uint32_t nTotal = 0, nPlain = 0, n = 0;
    std::memcpy(&nTotal, chunk.m_Data.data(), 4);
    std::memcpy(&nPlain, chunk.m_Data.data() + 4, 4);
    std::memcpy(&n, chunk.m_Data.data() + 9, 4);
    EXPECT_EQ(nPlain, 1023u);
    EXPECT_EQ(chunk.m_Data[8], 40u);
    EXPECT_EQ(nTotal, n + kLargeHeaderBytes);
    EXPECT_EQ(chunk.m_Data.size(), 13u + n);

    EXPECT_EQ(FeedCaptured(), LargeChunkResult::Complete);
    EXPECT_EQ(m_nId, 40u);
    EXPECT_EQ(m_Plain.Bytes(), data);
    ExpectReset();
}

TEST_F(LargeMsgTest, ChunksOf640CompressedBytes)
{
    struct Case {
        uint32_t nCompressed;
        std::vector<uint32_t> chunkSizes;
    };
    const Case cases[] = {{640, {640}}, {641, {640, 1}}, {1281, {640, 640, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nCompressed);
        const std::vector<uint8_t> data = PayloadCompressingTo(c.nCompressed, 3000);
        ASSERT_FALSE(data.empty());
        m_Engine.ClearCaptures();
        ASSERT_TRUE(SendLargeMessage(&Server(), 0, 48, data.data(), 3000, 0));
        const auto& sent = m_Engine.ClientMessages();
        ASSERT_EQ(sent.size(), c.chunkSizes.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            const size_t nHeader = i == 0 ? 9 : 0;
            uint32_t n = 0;
            std::memcpy(&n, sent[i].m_Data.data() + nHeader, 4);
            EXPECT_EQ(n, c.chunkSizes[i]);
            EXPECT_EQ(sent[i].m_Data.size(), nHeader + 4 + n);
            EXPECT_LE(sent[i].m_Data.size(), kEngineMessageSize);
            EXPECT_EQ(sent[i].m_dwFlags, kLargeChunkFlag);
        }
        EXPECT_EQ(FeedCaptured(), LargeChunkResult::Complete);
        EXPECT_EQ(m_nId, 48u);
        EXPECT_EQ(m_Plain.Bytes(), data);
    }
}

TEST_F(LargeMsgTest, IncompressibleDataStillGoesOut)
{
    const std::vector<uint8_t> data = NoiseBytes(5000);
    ASSERT_TRUE(SendLargeMessage(&Server(), 3, 40, data.data(), 5000, 0));
    EXPECT_EQ(m_Engine.ClientMessages().size(), 8u);  // 5011 compressed bytes in 640-byte chunks
    EXPECT_EQ(FeedCaptured(), LargeChunkResult::Complete);
    EXPECT_EQ(m_Plain.Bytes(), data);
}

TEST_F(LargeMsgTest, SenderRefusesWhatEveryReceiverRefuses)
{
    const std::vector<uint8_t> tooLong = MixedBytes(10, kLargeMaxPlain + 1);
    EXPECT_FALSE(SendLargeMessage(&Server(), 0, 40, tooLong.data(), kLargeMaxPlain + 1, 0));
    const std::vector<uint8_t> tooBig =
        NoiseBytes(kLargeMaxTotal);  // deflates to more than the total cap
    EXPECT_FALSE(SendLargeMessage(&Server(), 0, 40, tooBig.data(), kLargeMaxTotal, 0));
    EXPECT_FALSE(SendLargeMessage(&Server(), 0, 40, nullptr, 2000, 0));
    EXPECT_TRUE(m_Engine.ClientMessages().empty());
}

TEST_F(LargeMsgTest, ReceiverHoldsUntilTheTotalArrives)
{
    const std::vector<uint8_t> data = MixedBytes(30, 2000);
    std::vector<uint8_t> packed(CompressedBound(2000));
    const uint32_t n =
        CompressBuffer(data.data(), 2000, packed.data(), static_cast<uint32_t>(packed.size()));
    ASSERT_GT(n, 2u);
    const uint32_t nFirst = n / 2;

    EXPECT_EQ(Feed(Chunk(true, n + 5, 2000, 4, nFirst, packed.data(), nFirst)),
              LargeChunkResult::Held);
    EXPECT_EQ(m_State.m_nChunkReceived, 5 + nFirst);
    EXPECT_EQ(Feed(Chunk(false, 0, 0, 0, n - nFirst, packed.data() + nFirst, n - nFirst)),
              LargeChunkResult::Complete);
    EXPECT_EQ(m_nId, 4u);
    EXPECT_EQ(m_Plain.Bytes(), data);
    ExpectReset();
}

TEST_F(LargeMsgTest, ReceiverDropsBadChunksAndRecovers)
{
    const std::vector<uint8_t> data = MixedBytes(30, 2000);
    std::vector<uint8_t> packed(CompressedBound(2000));
    const uint32_t n =
        CompressBuffer(data.data(), 2000, packed.data(), static_cast<uint32_t>(packed.size()));
    ASSERT_GT(n, 10u);
    const std::vector<uint8_t> big(700, 1);

    struct Case {
        const char* sWhat;
        uint32_t nTotal, nPlain;
        uint8_t nId;
        uint32_t nChunk, nPresent;
        const uint8_t* pBytes;
        LargeChunkResult result = LargeChunkResult::Dropped;
    };
    // A message past the caps that its sizes could be is refused for its
    // size (its receiver told its id); any other refusal is a drop.
    const Case cases[] = {
        {"total below 5", 4, 2000, 4, 0, 0, nullptr},
        {"total above the cap for that plain length", kLargeMaxTotal + 1, 2000, 4, 10, 10,
         packed.data()},
        {"total above the cap", kLargeMaxTotal + 1, 300000, 4, 10, 10, packed.data(),
         LargeChunkResult::TooLarge},
        {"plain length above the cap and what its bytes give", n + 5, kLargeMaxPlain + 1, 4, 10,
         10, packed.data()},
        {"plain length above the cap", kLargeMaxTotal, kLargeMaxPlain + 1, 4, 10, 10,
         packed.data(), LargeChunkResult::TooLarge},
        {"carries a chunk again", n + 5, 2000, CMSG_LARGE_CHUNK, 10, 10, packed.data()},
        {"chunk above 640 bytes", 2000, 2000, 4, 641, 641, big.data()},
        {"chunk beyond the total", 20, 2000, 4, 16, 16, big.data()},
        {"chunk bytes missing", n + 5, 2000, 4, 10, 5, packed.data()},
        {"damaged stream", 15, 2000, 4, 10, 10, big.data()},
        {"wrong plain length", n + 5, 1999, 4, n, n, packed.data()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        m_nId = 0;
        EXPECT_EQ(Feed(Chunk(true, c.nTotal, c.nPlain, c.nId, c.nChunk, c.pBytes, c.nPresent)),
                  c.result);
        EXPECT_EQ(m_nId, c.result == LargeChunkResult::TooLarge ? c.nId : uint8_t{0});
        ExpectReset();
    }

    // A continuation that overruns a held message drops it as well.
    EXPECT_EQ(Feed(Chunk(true, n + 5, 2000, 4, 5, packed.data(), 5)), LargeChunkResult::Held);
    EXPECT_EQ(Feed(Chunk(false, 0, 0, 0, n, packed.data(), n)), LargeChunkResult::Dropped);
    ExpectReset();

    // The record takes the next message normally.
    EXPECT_EQ(Feed(Chunk(true, n + 5, 2000, 4, n, packed.data(), n)), LargeChunkResult::Complete);
    EXPECT_EQ(m_Plain.Bytes(), data);
}

}  // namespace
