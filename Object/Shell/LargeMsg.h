#pragma once
// Large messages between the server and its clients.
//
// The engine's messages hold at most 1024 bytes. A longer payload is
// deflated with zlib and cut into a run of chunk messages (id 41 from the
// server, id 23 from a client), one layout both ways, little-endian:
//
//   first chunk only:  dword total        compressed length + 5
//                      dword plain length the uncompressed length
//                      byte  id           id of the carried message
//   every chunk:       dword n            compressed bytes in this chunk (<= 640)
//                      n bytes
//
// The receiver holds `total` bytes: the plain length (4 bytes), the id
// (1 byte), then the compressed bytes in chunk order.
#include <engine/EngineServer.h>

#include "Shell/ClientMsgs.h"

#include <cstdint>
#include <vector>

constexpr uint32_t kEngineMessageSize = 1024;    // capacity of one engine message
constexpr uint32_t kLargeChunkBytes = 640;       // compressed bytes per chunk, at most
constexpr uint32_t kLargeHeaderBytes = 5;        // plain length + id, ahead of the compressed bytes
constexpr uint32_t kLargeMaxTotal = 256 * 1024;  // largest total a receiver accepts
constexpr uint32_t kLargeMaxPlain = 1024 * 1024;  // largest uncompressed length accepted
constexpr uint32_t kLargeChunkFlag = 0x80;        // delivery flag every chunk carries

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

// Sends a payload to one client (0 = all) with the given id: as one plain
// message while length + 1 stays below 1024 bytes, otherwise deflated in
// chunks of kLargeChunkBytes with id SMSG_LARGE_CHUNK and the delivery flags
// with kLargeChunkFlag set. False when nothing or not everything went out
// (chunks already delivered stay delivered), or when the payload exceeds the
// limits every receiver applies (kLargeMaxPlain, kLargeMaxTotal).
bool SendLargeMessage(EngineServer* pServer, ClientHandle hClient, uint8_t nId, const void* pData,
                      uint32_t nLength, uint32_t dwFlags);

// The reassembly state of one sender: the buffer of `total` bytes and how
// many of them arrived.
struct LargeChunkState {
    uint8_t* m_pChunkBuffer = nullptr;
    uint32_t m_nChunkTotal = 0;
    uint32_t m_nChunkReceived = 0;

    // Frees the buffer and zeroes the counts.
    void Reset();
};

enum class LargeChunkResult {
    Held,      // the chunk was taken; more are expected
    Complete,  // the message is whole: *pId and *pPlain hold it
    Dropped,   // the chunk (and everything held) was refused; the state is reset
};

// Takes one chunk message (read from its current position). A first chunk
// must announce 5 <= total <= kLargeMaxTotal, a plain length of at most
// kLargeMaxPlain and a carried id other than CMSG_LARGE_CHUNK; every chunk
// must have n <= kLargeChunkBytes bytes, all of them present in the message,
// and fit the announced total. Anything else drops the message. When the
// last byte arrives the compressed bytes are inflated into *pPlain (which
// must then hold exactly the announced length) and the buffer is freed
// before the call returns, whatever the outcome.
LargeChunkResult ReadLargeChunk(EngineServer* pServer, MessageHandle hRead, LargeChunkState* pState,
                                uint8_t* pId, std::vector<uint8_t>* pPlain);
