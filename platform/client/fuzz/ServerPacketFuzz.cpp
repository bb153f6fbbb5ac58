// Fuzz target of the client end's decoding of a packet from the server:
// the first byte picks the channel, the rest is the packet. Any bytes give
// a message, a world name, an echo or "bad" without a crash; a message holds at most
// kWireMaxPayload bytes and encodes back to exactly the packet. The first
// four bytes also serve as the word of a disconnect (a refusal's reason),
// which any value names in a short text or not at all.
#include "NetLink.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize == 0)
        return 0;
    engine::WireMessage msg;
    std::string sWorld;
    const testclient::ServerPacket kind =
        testclient::DecodeServerPacket(pData[0], pData + 1, nSize - 1, &msg, &sWorld);
    if (kind == testclient::ServerPacket::Message) {
        std::vector<uint8_t> wire;
        if (msg.m_Data.size() > engine::kWireMaxPayload || !engine::EncodeWireMessage(msg, &wire) ||
            wire != std::vector<uint8_t>(pData + 1, pData + nSize))
            std::abort();
    }
    if (kind == testclient::ServerPacket::World && sWorld.size() > engine::kWireMaxPayload)
        std::abort();
    if (kind == testclient::ServerPacket::Echo && msg.m_Data.size() > engine::kEchoBytes)
        std::abort();
    uint32_t nWord = 0;
    for (size_t i = 0; i < 4 && i < nSize; ++i)
        nWord |= uint32_t{pData[i]} << (8 * i);
    if (engine::RefusalText(nWord).size() > 128)
        std::abort();
    return 0;
}
