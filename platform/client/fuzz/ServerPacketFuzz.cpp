// Fuzz target of the client end's decoding of a packet from the server:
// the first byte picks the channel, the rest is the packet. Any bytes give
// a message, a world name, an echo or "bad" without a crash; a message holds at most
// kWireMaxPayload bytes and encodes back to exactly the packet.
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
    return 0;
}
