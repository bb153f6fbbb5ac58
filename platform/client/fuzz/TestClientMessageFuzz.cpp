// Fuzz target of the test client's reading of what a server sends (zclient's
// end of a network game): the first byte is the message id, the rest its
// payload, handed to a client out of process. Any bytes are read without a
// crash and without reading past the message.
#include "ClientEnd.h"
#include "TestClient.h"

#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize == 0)
        return 0;
    testclient::OwnClockView view;
    auto link = std::make_shared<testclient::QueuedLink>();
    link->m_Queue.push_back({pData[0], 0x80, std::vector<uint8_t>(pData + 1, pData + nSize)});
    testclient::TestClient client(view, link, 1);
    client.m_bMultiplayer = true;
    client.Pump();
    return 0;
}
