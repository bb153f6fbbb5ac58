// Fuzz target of the test client's reading of what a server sends (zclient's
// end of a network game): the first byte is the message id, the rest its
// payload, handed to a client out of process. Any bytes are read without a
// crash and without reading past the message.
#include "ClientEnd.h"
#include "TestClient.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace {

class OneMessageLink final : public testclient::LinkEnd {
public:
    bool Send(uint8_t, const std::vector<uint8_t>&, uint32_t) override { return true; }
    bool Receive(engine::WireMessage* pOut) override
    {
        if (m_Queue.empty())
            return false;
        *pOut = m_Queue.front();
        m_Queue.pop_front();
        return true;
    }
    bool Closed() const override { return false; }
    std::deque<engine::WireMessage> m_Queue;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize == 0)
        return 0;
    testclient::OwnClockView view;
    auto link = std::make_shared<OneMessageLink>();
    link->m_Queue.push_back({pData[0], 0x80, std::vector<uint8_t>(pData + 1, pData + nSize)});
    testclient::TestClient client(view, link, 1);
    client.m_bMultiplayer = true;
    client.Pump();
    return 0;
}
