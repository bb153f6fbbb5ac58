#pragma once
// The client's end over the network: an ENet client of one peer that speaks
// the engine's network form (engine/Transport.h): it asks for the server's
// connect token (engine/ConnectToken.h; hearing none, it connects plain),
// connects, sends its enter data as its first message on the engine's
// channel, then carries
// one message per packet, guaranteed ones on channel 0 (reliable), the
// others on channel 1 (unsequenced). The server's world names arrive on the
// engine's channel. A malformed packet from the server, or more messages
// than kLinkQueueLimit waiting to be read, ends the connection. The link has
// the limits of engine/NetworkSetup.h, as the server's end has; one that
// ends for its silence says it lost the server, one the server ended says
// "disconnected by the server" and the server's reason.
//
//     NetLink link;
//     if (!link.Connect("127.0.0.1", 27888, EnterData("Tester"), 5.0, &error)) ...
//     for (...) { link.Service(); client.Pump(); sleep; }
//     link.Disconnect(1.0);
#include "ClientEnd.h"

#include <engine/NetworkSetup.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

struct _ENetHost;
struct _ENetPeer;

namespace testclient {

// What one packet from the server holds.
enum class ServerPacket {
    Message,  // a message for the client (channel 0 or 1)
    World,    // the name of the world that started
    Echo,     // the server's echo of what the client sent (in the message's data)
    Bad,      // malformed: not one whole message, or not on its channel
};
ServerPacket DecodeServerPacket(uint8_t nChannel, const uint8_t* pData, size_t nLength,
                                engine::WireMessage* pMessage, std::string* pWorld);

// The goodbye goes kGoodbyeSends times within the second half of the wait
// Disconnect is given (or the whole wait when nothing was in flight), and
// once more as the link is dropped, with the sends the wait had no time for:
// at least kGoodbyeSends + 1 in all, so behind a link losing 15 % the server
// misses all of them about once in 13,000.
constexpr uint32_t kGoodbyeSends = 4;

class NetLink final : public LinkEnd {
public:
    NetLink();
    ~NetLink() override;
    NetLink(const NetLink&) = delete;
    NetLink& operator=(const NetLink&) = delete;

    // The local address the link sends from (dotted; "" the system's
    // choice), for a machine that runs many clients from addresses of its
    // own (127.0.0.N); before the first Connect.
    void SetLocalAddress(const std::string& sAddress) { m_sLocalAddress = sAddress; }
    // How long the link may wait for what it sent without an acknowledgement
    // of any of it before it ends ("lost the server: the link timed out
    // (...)"); before Connect (0: engine::kLinkSilenceMs, the link's own
    // limits).
    void SetSilenceMs(uint32_t nMilliseconds) { m_nSilenceMs = nMilliseconds; }
    // Connects to the host (dotted or a name) and port and sends the enter
    // data -> false with *pError when that fails (a server that refuses the
    // connect is named with its reason, when it gives one). It asks for the connect
    // token for up to fSeconds (connecting plain when none comes), and the
    // connect then has fSeconds more: a link whose round trip is below
    // fSeconds connects. While it waits it calls whileWaiting (a server in
    // the same thread serves its side there).
    bool Connect(const std::string& sHost, uint16_t nPort, const std::vector<uint8_t>& enterData,
                 double fSeconds, std::string* pError,
                 const std::function<void()>& whileWaiting = nullptr);
    // Sends what was queued and takes what arrived (waits up to nWaitMs for it).
    void Service(uint32_t nWaitMs = 0);
    // Says goodbye and waits up to fSeconds for the server to hear it
    // (calling whileWaiting meanwhile): after what is in flight, or at half
    // the wait without it; the goodbye leaves whatever the link, at least
    // kGoodbyeSends + 1 times (kGoodbyeSends).
    void Disconnect(double fSeconds, const std::function<void()>& whileWaiting = nullptr);

    bool Send(uint8_t nId, const std::vector<uint8_t>& data, uint32_t dwFlags) override;
    bool Receive(engine::WireMessage* pOut) override;
    bool Closed() const override { return m_pPeer == nullptr; }

    // The world names the server told, in order.
    const std::vector<std::string>& Worlds() const { return m_Worlds; }
    // Why the connection ended ("" while it lasts or when the client left).
    const std::string& Problem() const { return m_sProblem; }
    // The local port the link sends from (0 before its first Connect).
    uint16_t LocalPort() const;
    // The round trip in milliseconds, as ENet measures it.
    uint32_t RoundTripMs() const;
    // How many messages have arrived from the server so far.
    uint64_t MessagesArrived() const { return m_nArrivedCount; }
    // Sends an echo request (ENGINEMSG_ECHO) -> false when it cannot go.
    bool SendEcho();
    // The round trips of the echoes that came back since the last call, in
    // milliseconds.
    std::vector<uint32_t> TakeEchoRoundTrips();
    // How long the oldest echo not yet back has waited, in milliseconds (0: none).
    uint32_t OldestEchoWaitingMs() const;

private:
    void Lost(const std::string& sWhy);

    _ENetHost* m_pHost = nullptr;
    _ENetPeer* m_pPeer = nullptr;
    std::string m_sLocalAddress;
    uint32_t m_nSilenceMs = 0;
    engine::LinkWatch m_Watch;  // its link's limits, tended at every service
    std::deque<engine::WireMessage> m_Arrived;
    std::vector<std::string> m_Worlds;
    std::string m_sProblem;
    uint64_t m_nArrivedCount = 0;
    uint32_t m_nNextEcho = 0;
    std::deque<std::pair<uint32_t, double>> m_EchoesOut;  // token, when sent
    std::vector<uint32_t> m_EchoRoundTrips;
    void OnEcho(const std::vector<uint8_t>& data);
};

}  // namespace testclient
