#include "Protocol/LargeMessage.h"

#include "Protocol/WireBytes.h"

#include <zlib.h>

#include <algorithm>
#include <new>

uint32_t CompressBuffer(const void* pSource, uint32_t nSourceLength, void* pDest,
                        uint32_t nDestCapacity)
{
    if ((pSource == nullptr && nSourceLength != 0) || pDest == nullptr || nDestCapacity == 0)
        return 0;

    z_stream stream{};  // zalloc/zfree null: the standard allocator
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK)
        return 0;
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(pSource));
    stream.avail_in = nSourceLength;
    stream.next_out = static_cast<Bytef*>(pDest);
    stream.avail_out = nDestCapacity;
    const int result = deflate(&stream, Z_FINISH);
    const uint32_t nOut = static_cast<uint32_t>(stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END ? nOut : 0;
}

uint32_t UncompressBuffer(const void* pSource, uint32_t nSourceLength, void* pDest,
                          uint32_t nDestCapacity)
{
    if (pSource == nullptr || nSourceLength == 0 || pDest == nullptr || nDestCapacity == 0)
        return 0;

    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return 0;
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(pSource));
    stream.avail_in = nSourceLength;
    stream.next_out = static_cast<Bytef*>(pDest);
    stream.avail_out = nDestCapacity;
    const int result = inflate(&stream, Z_FINISH);
    const uint32_t nOut = static_cast<uint32_t>(stream.total_out);
    inflateEnd(&stream);
    return result == Z_STREAM_END ? nOut : 0;
}

uint32_t CompressedBound(uint32_t nLength)
{
    return static_cast<uint32_t>(compressBound(nLength));
}

bool SplitLargeMessage(uint8_t nId, const void* pData, uint32_t nLength,
                       std::vector<std::vector<uint8_t>>* pChunks)
{
    if (pChunks == nullptr || (pData == nullptr && nLength != 0))
        return false;
    pChunks->clear();
    // Receivers drop a run that carries nothing (an empty payload goes as
    // one plain message), and one past their plain limit.
    if (nLength == 0 || nLength > kLargeMaxPlain)
        return false;

    // zlib's bound for the length: incompressible data grows a little and
    // must still go out.
    std::vector<uint8_t> packed(CompressedBound(nLength));
    const uint32_t nPacked =
        CompressBuffer(pData, nLength, packed.data(), static_cast<uint32_t>(packed.size()));
    if (nPacked == 0 || nPacked + kLargeHeaderBytes > kLargeMaxTotal)
        return false;

    for (uint32_t nPos = 0; nPos < nPacked; nPos += kLargeChunkBytes) {
        ByteWriter w;
        if (nPos == 0) {
            w.U32(nPacked + kLargeHeaderBytes);
            w.U32(nLength);
            w.U8(nId);
        }
        const uint32_t n = std::min(kLargeChunkBytes, nPacked - nPos);
        w.U32(n);
        w.Data(packed.data() + nPos, n);
        pChunks->push_back(w.Bytes());
    }
    return true;
}

bool LargePlain::Allocate(uint32_t nLength)
{
    clear();
    // Default-initialised: inflation writes every byte, so none is zeroed first.
    m_pBytes.reset(new (std::nothrow) uint8_t[nLength == 0 ? 1 : nLength]);
    if (m_pBytes == nullptr)
        return false;
    m_nLength = nLength;
    return true;
}

void LargePlain::clear()
{
    m_pBytes.reset();
    m_nLength = 0;
}

void LargeChunkState::Reset()
{
    delete[] m_pChunkBuffer;
    m_pChunkBuffer = nullptr;
    m_nChunkTotal = 0;
    m_nChunkReceived = 0;
}

namespace {

void PutDWord(uint8_t* p, uint32_t n)
{
    p[0] = static_cast<uint8_t>(n);
    p[1] = static_cast<uint8_t>(n >> 8);
    p[2] = static_cast<uint8_t>(n >> 16);
    p[3] = static_cast<uint8_t>(n >> 24);
}

}  // namespace

LargeChunkResult TakeLargeChunk(const uint8_t* pData, uint32_t nLength, uint8_t nChunkId,
                                LargeChunkState* pState, uint8_t* pId, LargePlain* pPlain,
                                uint32_t* pUsed, const LargeMessageGate& gate)
{
    if (pUsed != nullptr)
        *pUsed = 0;
    if (pState == nullptr || (pData == nullptr && nLength != 0))
        return LargeChunkResult::Dropped;
    auto drop = [pState] {
        pState->Reset();
        return LargeChunkResult::Dropped;
    };
    ByteReader in(pData, nLength);

    if (pState->m_pChunkBuffer == nullptr) {
        // A first chunk: the header must be there and announce sane sizes.
        if (in.Left() < 4 + kLargeHeaderBytes)
            return drop();
        const uint32_t nTotal = in.U32();
        const uint32_t nPlain = in.U32();
        const uint8_t nCarried = in.U8();
        if (nTotal < kLargeHeaderBytes || nCarried == nChunkId)
            return drop();
        // The plain length must be one the announced compressed bytes can
        // give, or a few bytes could make the receiver hold a megabyte.
        if (static_cast<uint64_t>(nPlain) >
            static_cast<uint64_t>(nTotal - kLargeHeaderBytes) * kLargeMaxExpansion) {
            return drop();
        }
        // Nor may it announce more compressed bytes than deflate makes of
        // that plain length.
        if (static_cast<uint64_t>(nTotal - kLargeHeaderBytes) >
            static_cast<uint64_t>(compressBound(nPlain)))
            return drop();
        // A sound message past the limits is refused for its size, and its
        // receiver told which message it was.
        if (nTotal > kLargeMaxTotal || nPlain > kLargeMaxPlain) {
            pState->Reset();
            if (pId != nullptr)
                *pId = nCarried;
            return LargeChunkResult::TooLarge;
        }
        // Nor is a message taken that the receiver does not take now.
        if (gate && !gate(nCarried, nPlain))
            return drop();
        pState->m_pChunkBuffer = new (std::nothrow) uint8_t[nTotal];
        if (pState->m_pChunkBuffer == nullptr)
            return drop();
        pState->m_nChunkTotal = nTotal;
        PutDWord(pState->m_pChunkBuffer, nPlain);
        pState->m_pChunkBuffer[4] = nCarried;
        pState->m_nChunkReceived = kLargeHeaderBytes;
    }

    if (in.Left() < 4)
        return drop();
    const uint32_t n = in.U32();
    if (n > kLargeChunkBytes || n > pState->m_nChunkTotal - pState->m_nChunkReceived ||
        in.Left() < n) {
        return drop();
    }
    in.Data(pState->m_pChunkBuffer + pState->m_nChunkReceived,
            pState->m_nChunkTotal - pState->m_nChunkReceived, n);
    if (pUsed != nullptr)
        *pUsed = nLength - static_cast<uint32_t>(in.Left());
    pState->m_nChunkReceived += n;
    if (pState->m_nChunkReceived < pState->m_nChunkTotal)
        return LargeChunkResult::Held;

    // Complete: inflate, then free the buffer before anyone sees the result.
    ByteReader header(pState->m_pChunkBuffer, kLargeHeaderBytes);
    const uint32_t nPlain = header.U32();
    const uint8_t nCarried = header.U8();
    bool bOk = nPlain != 0 && pPlain != nullptr && pPlain->Allocate(nPlain);
    if (bOk) {
        bOk = UncompressBuffer(pState->m_pChunkBuffer + kLargeHeaderBytes,
                               pState->m_nChunkTotal - kLargeHeaderBytes, pPlain->Writable(),
                               nPlain) == nPlain;
    }
    pState->Reset();
    if (!bOk) {
        if (pPlain != nullptr)
            pPlain->clear();
        return LargeChunkResult::Dropped;
    }
    if (pId != nullptr)
        *pId = nCarried;
    return LargeChunkResult::Complete;
}
