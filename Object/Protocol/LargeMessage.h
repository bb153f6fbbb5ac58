#pragma once
// Large messages between the server and its clients.
//
// An engine message holds at most 1024 bytes. A payload whose length + 1
// reaches that size is deflated with zlib and cut into a run of chunk
// messages (SMSG_LARGE_CHUNK from the server, CMSG_LARGE_CHUNK from a
// client), one layout both ways, little-endian:
//
//   first chunk only:  dword total        compressed length + 5
//                      dword plain length the uncompressed length
//                      byte  id           id of the carried message
//   every chunk:       dword n            compressed bytes in this chunk (<= 640)
//                      n bytes
//
// The receiver holds `total` bytes: the plain length (4 bytes), the id
// (1 byte), then the compressed bytes in chunk order. Both ends apply the
// limits below.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

constexpr uint32_t kEngineMessageSize = 1024;    // capacity of one engine message
constexpr uint32_t kLargeChunkBytes = 640;       // compressed bytes per chunk, at most
constexpr uint32_t kLargeHeaderBytes = 5;        // plain length + id, ahead of the compressed bytes
constexpr uint32_t kLargeMaxTotal = 256 * 1024;  // largest total a receiver accepts
constexpr uint32_t kLargeMaxPlain = 1024 * 1024;  // largest uncompressed length accepted
constexpr uint32_t kLargeChunkFlag = 0x80;        // delivery flag every chunk carries
// The most plain bytes one compressed byte can stand for: deflate codes a
// run of 258 bytes in no fewer than 2 bits, so a zlib stream inflates at
// most 1032-fold. A first chunk that announces more plain bytes than its
// announced compressed bytes could give is refused before anything is held.
constexpr uint32_t kLargeMaxExpansion = 1032;

// True when a payload of nLength bytes goes as a chunk run, not as one message.
constexpr bool IsLargePayload(uint32_t nLength)
{
    return nLength + 1 >= kEngineMessageSize;
}

// One-shot deflate at the default level -> compressed length, or 0 when the
// result does not fit the destination or zlib fails.
uint32_t CompressBuffer(const void* pSource, uint32_t nSourceLength, void* pDest,
                        uint32_t nDestCapacity);
// One-shot inflate -> bytes produced, or 0 when the stream is damaged,
// incomplete, or does not fit the destination.
uint32_t UncompressBuffer(const void* pSource, uint32_t nSourceLength, void* pDest,
                          uint32_t nDestCapacity);
// The destination size that always holds the deflated form of nLength bytes.
uint32_t CompressedBound(uint32_t nLength);

// The chunk payloads that carry a large payload with id nId, in order. False
// (no chunks) when the payload is empty or exceeds kLargeMaxPlain, when its deflated form
// exceeds kLargeMaxTotal or when zlib fails.
bool SplitLargeMessage(uint8_t nId, const void* pData, uint32_t nLength,
                       std::vector<std::vector<uint8_t>>* pChunks);

// The reassembly state of one sender: the buffer of `total` bytes and how
// many of them arrived.
struct LargeChunkState {
    uint8_t* m_pChunkBuffer = nullptr;
    uint32_t m_nChunkTotal = 0;
    uint32_t m_nChunkReceived = 0;

    // Frees the buffer and zeroes the counts.
    void Reset();
};

// The plain bytes of a completed large message: a buffer of exactly the
// announced length, written by inflation and never zeroed first.
class LargePlain {
public:
    const uint8_t* data() const { return m_pBytes.get(); }
    uint32_t size() const { return m_nLength; }
    bool empty() const { return m_nLength == 0; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + m_nLength; }
    // A copy of the bytes.
    std::vector<uint8_t> Bytes() const { return {begin(), end()}; }
    // A buffer of nLength bytes whose contents are undefined -> false (and
    // empty) when it cannot be had.
    bool Allocate(uint32_t nLength);
    void clear();
    uint8_t* Writable() { return m_pBytes.get(); }

private:
    std::unique_ptr<uint8_t[]> m_pBytes;
    uint32_t m_nLength = 0;
};

// Whether a receiver takes a message carrying the id with that many plain
// bytes from its sender now, asked once per message at its first chunk
// (before anything is held). Empty: every message within the limits above.
using LargeMessageGate = std::function<bool(uint8_t nCarried, uint32_t nPlain)>;

enum class LargeChunkResult {
    Held,      // the chunk was taken; more are expected
    Complete,  // the message is whole: *pId and *pPlain hold it
    Dropped,   // the chunk (and everything held) was refused; the state is reset
    TooLarge,  // a first chunk announced more than kLargeMaxTotal or kLargeMaxPlain
               // bytes: refused as Dropped is, with its carried id in *pId
};

// Takes one chunk payload of nLength bytes. A first chunk must announce
// a total of at least 5, a carried id other than
// nChunkId (the chunk id of its direction), a plain length the announced
// compressed bytes (total - 5) can inflate to (at most kLargeMaxExpansion
// times as many), and no more compressed bytes than deflate makes of that
// plain length at most (CompressedBound); then a total of at most
// kLargeMaxTotal and a plain length of at most kLargeMaxPlain (else
// TooLarge), and one the gate takes; every
// chunk must have n <= kLargeChunkBytes bytes, all of them present, and fit
// the announced total. Anything else drops the message. When the last byte
// arrives the compressed bytes are inflated into *pPlain (a buffer of the
// announced length, which inflation must fill exactly) and the buffer of
// compressed bytes is freed before the call returns, whatever the outcome.
// *pUsed (may be null) gets the bytes read.
LargeChunkResult TakeLargeChunk(const uint8_t* pData, uint32_t nLength, uint8_t nChunkId,
                                LargeChunkState* pState, uint8_t* pId, LargePlain* pPlain,
                                uint32_t* pUsed = nullptr, const LargeMessageGate& gate = {});
