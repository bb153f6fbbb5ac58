// The client transport: the wire form of one message and the two queues of
// a client's link (rules in engine/Transport.h).
#include "engine/Transport.h"

#include <algorithm>
#include <utility>

namespace engine {

bool EncodeWireMessage(const WireMessage& msg, std::vector<uint8_t>* pOut)
{
    if (pOut == nullptr || msg.m_Data.size() > kWireMaxPayload)
        return false;
    const uint16_t n = static_cast<uint16_t>(msg.m_Data.size());
    pOut->push_back(msg.m_nId);
    pOut->push_back(msg.m_nFlags);
    pOut->push_back(static_cast<uint8_t>(n));
    pOut->push_back(static_cast<uint8_t>(n >> 8));
    pOut->insert(pOut->end(), msg.m_Data.begin(), msg.m_Data.end());
    return true;
}

WireResult DecodeWireMessage(const uint8_t* pData, size_t nLength, WireMessage* pOut, size_t* pUsed)
{
    if (pUsed != nullptr)
        *pUsed = 0;
    if (pData == nullptr || nLength < kWireHeaderBytes)
        return WireResult::NeedMore;
    const uint32_t n = static_cast<uint32_t>(pData[2] | pData[3] << 8);
    if (n > kWireMaxPayload)
        return WireResult::Bad;
    if (nLength < kWireHeaderBytes + n)
        return WireResult::NeedMore;
    if (pOut != nullptr) {
        pOut->m_nId = pData[0];
        pOut->m_nFlags = pData[1];
        pOut->m_Data.assign(pData + kWireHeaderBytes, pData + kWireHeaderBytes + n);
    }
    if (pUsed != nullptr)
        *pUsed = kWireHeaderBytes + n;
    return WireResult::Ok;
}

bool DecodeWirePacket(const uint8_t* pData, size_t nLength, WireMessage* pOut)
{
    size_t used = 0;
    return DecodeWireMessage(pData, nLength, pOut, &used) == WireResult::Ok && used == nLength;
}

// ---- LinkChannel ----------------------------------------------------------------

uint32_t RefusalWord(Refusal reason, uint32_t nSeconds)
{
    return static_cast<uint32_t>(reason) | std::min<uint32_t>(nSeconds, 0xFFFFFFu) << 8;
}

std::string RefusalText(uint32_t nWord)
{
    const uint32_t nFigure = nWord >> 8;
    switch (static_cast<Refusal>(nWord & 0xFF)) {
    case Refusal::Full:
        // The figure: the addresses its line holds, none of which made room.
        if (nFigure != 0)
            return "the server is full, and its line holds the " + std::to_string(nFigure) +
                   " addresses of older turns it may hold: this address holds no turn";
        return "the server is full";
    case Refusal::EndpointWaits:
        return "a connection from this address and port made no progress (it may try again in " +
               std::to_string(nFigure) + " s)";
    case Refusal::AddressHolds:
        return "this address already holds the " + std::to_string(nFigure) +
               " connections one address may hold";
    case Refusal::PlaceTaken:
        return "its place went to a new connection: no enter data had come from it";
    case Refusal::ServerEnding: return "the server is ending";
    case Refusal::JoiningShared:
        return "its joining place went to a joiner of an address that held fewer";
    case Refusal::JoinsFailed:
        return "its join failed " + std::to_string(nFigure) + " times in a row";
    case Refusal::JoinOverran:
        return "its join ran past " + std::to_string(nFigure) +
               " s, an honest join's time, while a newcomer waited for a joining place";
    case Refusal::ConnectGivenUp:
        return "its connect did not complete within " + std::to_string(nFigure) + " s";
    case Refusal::None: break;
    }
    return "";
}

bool LinkChannel::Send(uint8_t nId, const uint8_t* pData, uint32_t nLength, uint32_t dwFlags)
{
    if (nLength > kWireMaxPayload || (pData == nullptr && nLength > 0))
        return false;
    const bool bGuaranteed = (dwFlags & MSGFLAG_GUARANTEED) != 0;
    if (Queued() >= kLinkQueueLimit && (!bGuaranteed || !LoseOneNotGuaranteed())) {
        // A message that may be lost is; a guaranteed one breaks the order.
        if (bGuaranteed)
            m_bOverflowed = true;
        return false;
    }
    WireMessage msg;
    msg.m_nId = nId;
    msg.m_nFlags = static_cast<uint8_t>(dwFlags);
    msg.m_Data.assign(pData, pData + nLength);
    Packet p;
    EncodeWireMessage(msg, &p.m_Wire);
    if (msg.Guaranteed()) {
        p.m_nSeq = m_nNextSendSeq++;
        m_Unacked.push_back(std::move(p));
    } else {
        m_Fresh.push_back(std::move(p));
    }
    return true;
}

bool LinkChannel::LoseOneNotGuaranteed()
{
    if (!m_Fresh.empty()) {
        m_Fresh.pop_front();
        return true;
    }
    const auto it = std::find_if(m_Arrived.begin(), m_Arrived.end(),
                                 [](const WireMessage& m) { return !m.Guaranteed(); });
    if (it == m_Arrived.end())
        return false;
    m_Arrived.erase(it);
    return true;
}

bool LinkChannel::Receive(WireMessage* pOut)
{
    if (m_Arrived.empty())
        return false;
    if (pOut != nullptr)
        *pOut = std::move(m_Arrived.front());
    m_Arrived.pop_front();
    return true;
}

size_t LinkChannel::Queued() const
{
    return m_Fresh.size() + m_Unacked.size() + m_Early.size() + m_Arrived.size();
}

void LinkChannel::SetFaults(const LinkFaults& faults)
{
    m_Faults = faults;
    m_nRandom = faults.m_nSeed;
}

float LinkChannel::Draw()
{
    m_nRandom = m_nRandom * 1664525u + 1013904223u;
    return static_cast<float>(m_nRandom >> 8) / static_cast<float>(1u << 24);
}

void LinkChannel::Transfer()
{
    // What goes out now: every guaranteed packet not yet acknowledged (again,
    // when it was lost before) and the fresh ones, in the order sent.
    std::vector<const Packet*> wire;
    for (const Packet& p : m_Unacked)
        wire.push_back(&p);
    for (const Packet& p : m_Fresh)
        wire.push_back(&p);
    const bool bFaults =
        m_Faults.m_fDrop > 0.0f || m_Faults.m_fDuplicate > 0.0f || m_Faults.m_fReorder > 0.0f;
    if (bFaults) {
        std::vector<const Packet*> out;
        for (const Packet* p : wire) {
            if (Draw() < m_Faults.m_fDrop)
                continue;
            out.push_back(p);
            // Guaranteed packets come twice when a resend crosses its ack.
            if (p->m_nSeq != 0 && Draw() < m_Faults.m_fDuplicate)
                out.push_back(p);
        }
        for (size_t i = 0; i + 1 < out.size(); ++i) {
            if (Draw() < m_Faults.m_fReorder)
                std::swap(out[i], out[i + 1]);
        }
        wire = std::move(out);
    }
    for (const Packet* p : wire)
        Arrive(*p);
    m_Fresh.clear();
    // The receiver acknowledges every guaranteed packet up to the first gap.
    while (!m_Unacked.empty() && m_Unacked.front().m_nSeq < m_nNextArriveSeq)
        m_Unacked.pop_front();
}

void LinkChannel::Arrive(const Packet& p)
{
    WireMessage msg;
    size_t used = 0;
    if (DecodeWireMessage(p.m_Wire.data(), p.m_Wire.size(), &msg, &used) != WireResult::Ok)
        return;
    if (p.m_nSeq == 0) {
        m_Arrived.push_back(std::move(msg));
        return;
    }
    if (p.m_nSeq < m_nNextArriveSeq || m_Early.count(p.m_nSeq) != 0)
        return;  // a copy of one that already arrived
    if (p.m_nSeq > m_nNextArriveSeq) {
        m_Early.emplace(p.m_nSeq, std::move(msg));
        return;
    }
    m_Arrived.push_back(std::move(msg));
    ++m_nNextArriveSeq;
    for (auto it = m_Early.find(m_nNextArriveSeq); it != m_Early.end();
         it = m_Early.find(m_nNextArriveSeq)) {
        m_Arrived.push_back(std::move(it->second));
        m_Early.erase(it);
        ++m_nNextArriveSeq;
    }
}

}  // namespace engine
