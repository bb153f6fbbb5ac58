// Fuzz target of what the network host reads before ENet does: the token
// request, the token answer and a datagram for no peer. The first byte
// says whether the checksum is on (its low bit); the rest is the datagram.
// A request or an answer is exactly its size, and a connect request is read
// only when the datagram holds the whole command.
#include "engine/ConnectToken.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize == 0)
        return 0;
    const bool bChecksum = (pData[0] & 1) != 0;
    const uint8_t* p = pData + 1;
    const size_t n = nSize - 1;
    uint32_t nToken = 0;
    if ((engine::IsTokenRequest(p, n) || engine::ReadTokenAnswer(p, n, &nToken)) &&
        n != engine::kTokenDatagramBytes)
        std::abort();
    uint32_t nData = 0;
    const engine::PeerlessDatagram kind = engine::ReadPeerless(p, n, bChecksum, &nData);
    // The shortest whole connect request: the peer word, the checksum, the command.
    if (kind == engine::PeerlessDatagram::Connect && n < 2 + (bChecksum ? 4u : 0u) + 48)
        std::abort();
    return 0;
}
