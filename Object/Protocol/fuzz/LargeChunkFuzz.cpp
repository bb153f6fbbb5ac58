// Fuzz target: large-message chunks. The first byte chooses the check:
//   even: the rest is a payload and the byte's upper bits its id; whatever
//         the sender cuts it into passes the receiver whole (a property);
//   odd:  the rest is a run of chunks as a client might send them (each a
//         word length and its bytes); the receiver takes or drops each and
//         never holds more than its announced total.
#include "Protocol/LargeMessage.h"
#include "Protocol/MessageIds.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize == 0)
        return 0;
    const uint8_t nMode = pData[0];
    const uint8_t* p = pData + 1;
    size_t n = nSize - 1;
    LargeChunkState state;
    uint8_t nId = 0;
    LargePlain plain;

    if ((nMode & 1) == 0) {
        // The carried id: anything but the chunk id of the direction.
        const uint8_t nCarried = static_cast<uint8_t>(nMode >> 1);
        if (nCarried == CMSG_LARGE_CHUNK)
            return 0;
        std::vector<std::vector<uint8_t>> chunks;
        if (!SplitLargeMessage(nCarried, p, static_cast<uint32_t>(n), &chunks))
            return 0;  // refused by the sender: nothing goes out
        for (size_t i = 0; i < chunks.size(); ++i) {
            const LargeChunkResult r =
                TakeLargeChunk(chunks[i].data(), static_cast<uint32_t>(chunks[i].size()),
                               CMSG_LARGE_CHUNK, &state, &nId, &plain);
            const bool bLast = i + 1 == chunks.size();
            if (r != (bLast ? LargeChunkResult::Complete : LargeChunkResult::Held))
                __builtin_trap();
        }
        if (nId != nCarried || plain.size() != n || (n > 0 && std::memcmp(plain.data(), p, n) != 0))
            __builtin_trap();
        return 0;
    }

    while (n >= 2) {
        size_t nChunk = static_cast<size_t>(p[0] | p[1] << 8) % 1100;
        p += 2;
        n -= 2;
        if (nChunk > n)
            nChunk = n;
        const LargeChunkResult r = TakeLargeChunk(p, static_cast<uint32_t>(nChunk),
                                                  CMSG_LARGE_CHUNK, &state, &nId, &plain);
        if (r == LargeChunkResult::Held &&
            (state.m_pChunkBuffer == nullptr || state.m_nChunkReceived > state.m_nChunkTotal ||
             state.m_nChunkTotal > kLargeMaxTotal))
            __builtin_trap();
        if (r == LargeChunkResult::Complete &&
            (nId == CMSG_LARGE_CHUNK || plain.size() > kLargeMaxPlain))
            __builtin_trap();
        p += nChunk;
        n -= nChunk;
    }
    state.Reset();
    return 0;
}
