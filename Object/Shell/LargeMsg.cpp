#include "Shell/LargeMsg.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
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

namespace {

// A fresh 1024-byte message, or 0.
MessageHandle NewEngineMessage(EngineServer* pServer)
{
    MessageHandle hMsg = 0;
    if (pServer->Utility() == nullptr ||
        pServer->Utility()->NewMessage(&hMsg, kEngineMessageSize) != 0)
        return 0;
    return hMsg;
}

void PutDWord(uint8_t* p, uint32_t n)
{
    p[0] = static_cast<uint8_t>(n);
    p[1] = static_cast<uint8_t>(n >> 8);
    p[2] = static_cast<uint8_t>(n >> 16);
    p[3] = static_cast<uint8_t>(n >> 24);
}

uint32_t GetDWord(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

bool SendLargeMessage(EngineServer* pServer, ClientHandle hClient, uint8_t nId, const void* pData,
                      uint32_t nLength, uint32_t dwFlags)
{
    if (pServer == nullptr || (pData == nullptr && nLength != 0))
        return false;

    if (nLength + 1 < kEngineMessageSize) {
        const MessageHandle hMsg = NewEngineMessage(pServer);
        if (hMsg == 0)
            return false;
        bool bSent = pServer->WriteData(hMsg, pData, nLength) == 0;
        bSent = bSent && pServer->DeliverToClient(hMsg, nId, hClient, dwFlags) == 0;
        pServer->ReleaseMessage(hMsg);
        return bSent;
    }
    if (nLength > kLargeMaxPlain)
        return false;

    // zlib's bound for the length: incompressible data grows a little and
    // must still go out.
    const uint32_t nCapacity = CompressedBound(nLength);
    uint8_t* pCompressed = new (std::nothrow) uint8_t[nCapacity];
    if (pCompressed == nullptr)
        return false;
    const uint32_t nCompressed = CompressBuffer(pData, nLength, pCompressed, nCapacity);
    if (nCompressed == 0 || nCompressed + kLargeHeaderBytes > kLargeMaxTotal) {
        delete[] pCompressed;
        return false;
    }

    bool bSent = true;
    for (uint32_t nPos = 0; nPos < nCompressed && bSent; nPos += kLargeChunkBytes) {
        const MessageHandle hMsg = NewEngineMessage(pServer);
        if (hMsg == 0) {
            bSent = false;
            break;
        }
        if (nPos == 0) {
            bSent = pServer->WriteDWord(hMsg, nCompressed + kLargeHeaderBytes) == 0 &&
                    pServer->WriteDWord(hMsg, nLength) == 0 && pServer->WriteByte(hMsg, nId) == 0;
        }
        const uint32_t n = std::min(kLargeChunkBytes, nCompressed - nPos);
        bSent = bSent && pServer->WriteDWord(hMsg, n) == 0 &&
                pServer->WriteData(hMsg, pCompressed + nPos, n) == 0;
        bSent = bSent && pServer->DeliverToClient(hMsg, SMSG_LARGE_CHUNK, hClient,
                                                  dwFlags | kLargeChunkFlag) == 0;
        pServer->ReleaseMessage(hMsg);
    }
    delete[] pCompressed;
    return bSent;
}

void LargeChunkState::Reset()
{
    delete[] m_pChunkBuffer;
    m_pChunkBuffer = nullptr;
    m_nChunkTotal = 0;
    m_nChunkReceived = 0;
}

LargeChunkResult ReadLargeChunk(EngineServer* pServer, MessageHandle hRead, LargeChunkState* pState,
                                uint8_t* pId, std::vector<uint8_t>* pPlain)
{
    if (pServer == nullptr || pState == nullptr)
        return LargeChunkResult::Dropped;
    auto drop = [pState] {
        pState->Reset();
        return LargeChunkResult::Dropped;
    };

    if (pState->m_pChunkBuffer == nullptr) {
        // A first chunk: the header must fit the message and announce sane sizes.
        if (pServer->GetMessageBytesLeft(hRead) < 4 + kLargeHeaderBytes)
            return drop();
        const uint32_t nTotal = pServer->ReadDWord(hRead);
        const uint32_t nPlain = pServer->ReadDWord(hRead);
        const uint8_t nCarried = pServer->ReadByte(hRead);
        if (nTotal < kLargeHeaderBytes || nTotal > kLargeMaxTotal || nPlain > kLargeMaxPlain ||
            nCarried == CMSG_LARGE_CHUNK) {
            return drop();
        }
        pState->m_pChunkBuffer = new (std::nothrow) uint8_t[nTotal];
        if (pState->m_pChunkBuffer == nullptr)
            return drop();
        pState->m_nChunkTotal = nTotal;
        PutDWord(pState->m_pChunkBuffer, nPlain);
        pState->m_pChunkBuffer[4] = nCarried;
        pState->m_nChunkReceived = kLargeHeaderBytes;
    }

    if (pServer->GetMessageBytesLeft(hRead) < 4)
        return drop();
    const uint32_t n = pServer->ReadDWord(hRead);
    if (n > kLargeChunkBytes || n > pState->m_nChunkTotal - pState->m_nChunkReceived ||
        pServer->GetMessageBytesLeft(hRead) < n) {
        return drop();
    }
    if (n != 0 &&
        pServer->ReadData(hRead, pState->m_pChunkBuffer + pState->m_nChunkReceived, n) != n)
        return drop();
    pState->m_nChunkReceived += n;
    if (pState->m_nChunkReceived < pState->m_nChunkTotal)
        return LargeChunkResult::Held;

    // Complete: inflate, then free the buffer before anyone sees the result.
    const uint32_t nPlain = GetDWord(pState->m_pChunkBuffer);
    const uint8_t nCarried = pState->m_pChunkBuffer[4];
    bool bOk = nPlain != 0 && pPlain != nullptr;
    if (bOk) {
        pPlain->assign(nPlain, 0);
        bOk = UncompressBuffer(pState->m_pChunkBuffer + kLargeHeaderBytes,
                               pState->m_nChunkTotal - kLargeHeaderBytes, pPlain->data(),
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
