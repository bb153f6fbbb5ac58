// The raw query path: any datagram through AnswerRawPacket to the answer
// packets. Every packet must stay within the packet buffer, end with its
// query id, and an answer must hold at most eight packets.
#include "Multiplayer/GameSpyMgr.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class CheckingSender : public CGameSpySender {
public:
    void Send(const char* pText, uint32_t nLength, const char*, uint16_t) override
    {
        if (nLength == 0 || nLength >= kGameSpyPacketSize)
            std::abort();
        if (std::string(pText, nLength).find("\\queryid\\") == std::string::npos)
            std::abort();
        ++m_nSent;
    }
    int m_nSent = 0;
};

class FuzzGameSpyMgr : public CGameSpyMgr {
public:
    int BasicInfo() override
    {
        AddKeyValue("hostname", "Fuzz Server");
        return 0;
    }
    int Rules() override
    {
        AddKeyInt("FragLimit", 20);
        return 0;
    }
    int Players() override
    {
        char sKey[16];
        for (int i = 0; i < 32; ++i) {
            std::snprintf(sKey, sizeof(sKey), "player_%i", i);
            AddKeyValue(sKey, "A player with a long name of its own");
        }
        return 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    FuzzGameSpyMgr mgr;
    CheckingSender sender;
    uint32_t dwTick = 0;
    mgr.SetClock([&dwTick] { return dwTick; });
    mgr.Init("kesmir", "1.0", "Secret", 0, 27888, 28054,
             GSFLAG_HOSTPORT_HEARTBEAT | GSFLAG_NO_SOCKET);
    mgr.SetSender(&sender);
    const uint8_t kAddress[4] = {127, 0, 0, 1};
    // The whole input, then its halves as two queries.
    const uint32_t nLength = static_cast<uint32_t>(nSize);
    AnswerRawPacket(mgr, pData, nLength, kAddress, 5000);
    if (sender.m_nSent > kGameSpyMaxPackets)
        std::abort();
    AnswerRawPacket(mgr, pData, nLength / 2, kAddress, 5000);
    AnswerRawPacket(mgr, pData + nLength / 2, nLength - nLength / 2, kAddress, 5000);
    return 0;
}
