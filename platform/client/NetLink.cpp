// The client's end over the network (NetLink.h).
#include "NetLink.h"

#include <engine/ConnectToken.h>
#include <engine/NetworkSetup.h>
#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <initializer_list>

namespace testclient {

ServerPacket DecodeServerPacket(uint8_t nChannel, const uint8_t* pData, size_t nLength,
                                engine::WireMessage* pMessage, std::string* pWorld)
{
    engine::WireMessage msg;
    if (!engine::DecodeWirePacket(pData, nLength, &msg))
        return ServerPacket::Bad;
    switch (nChannel) {
    case engine::kChannelGuaranteed:
    case engine::kChannelOther:
        if (pMessage != nullptr)
            *pMessage = std::move(msg);
        return ServerPacket::Message;
    case engine::kChannelEngine:
        if (msg.m_nId == engine::ENGINEMSG_ECHO && msg.m_Data.size() <= engine::kEchoBytes) {
            if (pMessage != nullptr)
                *pMessage = std::move(msg);
            return ServerPacket::Echo;
        }
        if (msg.m_nId != engine::ENGINEMSG_WORLD)
            return ServerPacket::Bad;
        if (pWorld != nullptr)
            pWorld->assign(msg.m_Data.begin(), msg.m_Data.end());
        return ServerPacket::World;
    default: return ServerPacket::Bad;
    }
}

namespace {

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What the client says of the server's disconnect word (engine/Transport.h
// Refusal) with what happened: the reason, when the word names one.
std::string WithReason(const std::string& sWhat, uint32_t nWord)
{
    const std::string sWhy = engine::RefusalText(nWord);
    return sWhy.empty() ? sWhat : sWhat + ": " + sWhy;
}

// How many times the peer's guaranteed goodbye has gone (0: not yet).
uint32_t GoodbyeSends(const ENetPeer& peer)
{
    uint32_t nMost = 0;
    for (const ENetList* pList : {&peer.sentReliableCommands, &peer.outgoingCommands}) {
        for (ENetListIterator it = enet_list_begin(pList); it != enet_list_end(pList);
             it = enet_list_next(it)) {
            const auto* pCommand = reinterpret_cast<const ENetOutgoingCommand*>(it);
            if ((pCommand->command.header.command & ENET_PROTOCOL_COMMAND_MASK) ==
                ENET_PROTOCOL_COMMAND_DISCONNECT)
                nMost = std::max<uint32_t>(nMost, pCommand->sendAttempts);
        }
    }
    return nMost;
}

}  // namespace

NetLink::NetLink() = default;

NetLink::~NetLink()
{
    if (m_pPeer != nullptr)
        enet_peer_disconnect_now(m_pPeer, 0);
    if (m_pHost != nullptr)
        enet_host_destroy(m_pHost);
}

bool NetLink::Connect(const std::string& sHost, uint16_t nPort,
                      const std::vector<uint8_t>& enterData, double fSeconds, std::string* pError,
                      const std::function<void()>& whileWaiting)
{
    auto fail = [&](const std::string& sWhy) {
        if (pError != nullptr)
            *pError = sWhy;
        if (m_pPeer != nullptr)
            enet_peer_reset(m_pPeer);
        m_pPeer = nullptr;
        return false;
    };
    if (!engine::InitialiseNetwork())
        return fail("ENet cannot be set up");
    if (m_pHost == nullptr && !m_sLocalAddress.empty()) {
        ENetAddress local{};
        if (enet_address_set_host_ip(&local, m_sLocalAddress.c_str()) != 0)
            return fail("the local address '" + m_sLocalAddress + "' is not an address");
        local.port = 0;
        m_pHost = enet_host_create(&local, 1, engine::kNetChannels, 0, 0);
        if (m_pHost == nullptr)
            return fail("cannot send from " + m_sLocalAddress);
    }
    if (m_pHost == nullptr)
        m_pHost = enet_host_create(nullptr, 1, engine::kNetChannels, 0, 0);
    if (m_pHost == nullptr)
        return fail("no client socket");
    ENetAddress address{};
    if (enet_address_set_host(&address, sHost.c_str()) != 0)
        return fail(engine::UnresolvedAddressText(sHost));
    address.port = nPort;
    // The server's connect token first, asked for as long as the connect
    // itself may take (its answer comes one round trip after the request);
    // a plain ENet server gives none: then the connection is plain.
    uint32_t nToken = 0;
    const bool bToken =
        engine::AskConnectToken(m_pHost, address, fSeconds, whileWaiting, &nToken);
    m_pPeer = enet_host_connect(m_pHost, &address, engine::kNetChannels, nToken);
    if (m_pPeer == nullptr)
        return fail("no connection can be made");
    // The connect takes one more round trip.
    const double fEnd = Now() + fSeconds;
    ENetEvent ev;
    bool bConnected = false;
    while (!bConnected && Now() < fEnd) {
        if (whileWaiting)
            whileWaiting();
        const int r = enet_host_service(m_pHost, &ev, whileWaiting ? 1 : 10);
        if (r < 0)
            return fail("the connection failed");
        if (r > 0 && ev.type == ENET_EVENT_TYPE_CONNECT)
            bConnected = true;
        else if (r > 0 && ev.type == ENET_EVENT_TYPE_DISCONNECT)
            return fail(WithReason("the server refused the connection", ev.data));
        else if (r > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(ev.packet);
    }
    if (!bConnected) {
        const std::string sWithin = std::to_string(static_cast<int>(fSeconds)) + " s";
        return fail("not connected within " + sWithin +
                    (bToken ? " of its connect token"
                            : " (no connect token came within " + sWithin + ": connected plain)"));
    }
    m_Watch.Start(m_pPeer, m_nSilenceMs);
    engine::WireMessage enter;
    enter.m_nId = engine::ENGINEMSG_ENTER;
    enter.m_nFlags = static_cast<uint8_t>(engine::MSGFLAG_GUARANTEED);
    enter.m_Data = enterData;
    std::vector<uint8_t> wire;
    if (!engine::EncodeWireMessage(enter, &wire))
        return fail("the enter data is too long");
    enet_peer_send(m_pPeer, engine::kChannelEngine,
                   enet_packet_create(wire.data(), wire.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(m_pHost);
    m_sProblem.clear();
    return true;
}

void NetLink::Lost(const std::string& sWhy)
{
    if (m_pPeer != nullptr && m_sProblem.empty())
        m_sProblem = sWhy;
    if (m_pPeer != nullptr)
        enet_peer_disconnect_now(m_pPeer, 0);
    m_pPeer = nullptr;
}

void NetLink::Service(uint32_t nWaitMs)
{
    if (m_pHost == nullptr || m_pPeer == nullptr)
        return;
    ENetEvent ev;
    uint32_t nWait = nWaitMs;
    while (m_pPeer != nullptr) {
        m_Watch.Tend(m_pPeer);
        if (enet_host_service(m_pHost, &ev, nWait) <= 0)
            break;
        nWait = 0;
        if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
            if (m_sProblem.empty() && m_Watch.TimedOut())
                m_sProblem = "lost the server: the link timed out (" +
                             engine::LinkSilenceText(m_Watch.SilenceMs()) + ")";
            else if (m_sProblem.empty())
                m_sProblem = WithReason("disconnected by the server", ev.data);
            m_pPeer = nullptr;
            break;
        }
        if (ev.type != ENET_EVENT_TYPE_RECEIVE)
            continue;
        engine::WireMessage msg;
        std::string sWorld;
        const ServerPacket kind =
            DecodeServerPacket(ev.channelID, ev.packet->data, ev.packet->dataLength, &msg, &sWorld);
        enet_packet_destroy(ev.packet);
        if (kind == ServerPacket::Bad) {
            Lost("a malformed packet from the server");
        } else if (kind == ServerPacket::World) {
            m_Worlds.push_back(sWorld);
        } else if (kind == ServerPacket::Echo) {
            OnEcho(msg.m_Data);
        } else if (m_Arrived.size() >= engine::kLinkQueueLimit) {
            Lost("more messages than the client reads");
        } else {
            m_Arrived.push_back(std::move(msg));
            ++m_nArrivedCount;
        }
    }
}

void NetLink::Disconnect(double fSeconds, const std::function<void()>& whileWaiting)
{
    if (m_pHost == nullptr || m_pPeer == nullptr)
        return;
    // The goodbye follows what is still in flight for half the wait at most:
    // on a slow link that may not all be acknowledged within the wait, and a
    // goodbye that never leaves has the server hold the player for the
    // link's whole silence. Then it goes at once (what is still in flight
    // given up) and is sent again until acknowledged, kGoodbyeSends times
    // within the rest of the wait whatever the link's own wait (which is
    // longer than the whole wait on a slow link); should the wait run out
    // first, it goes once more as the link is dropped.
    enet_peer_disconnect_later(m_pPeer, 0);
    const double fStart = Now();
    const double fEnd = fStart + fSeconds;
    const auto nResendMs = static_cast<uint32_t>(
        std::max(1.0, fSeconds / 2 * 1000.0 / static_cast<double>(kGoodbyeSends)));
    bool bGoodbyeSent = false;
    ENetEvent ev;
    while (m_pPeer != nullptr && Now() < fEnd) {
        if (!bGoodbyeSent && Now() >= fStart + fSeconds / 2) {
            enet_peer_disconnect(m_pPeer, 0);
            bGoodbyeSent = true;
        }
        if (m_pPeer->state == ENET_PEER_STATE_DISCONNECTING)
            engine::HoldResendWaits(m_pPeer, nResendMs);
        if (whileWaiting)
            whileWaiting();
        const int r = enet_host_service(m_pHost, &ev, whileWaiting ? 1 : std::min(10u, nResendMs));
        if (r > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(ev.packet);
        else if (r > 0 && ev.type == ENET_EVENT_TYPE_DISCONNECT)
            m_pPeer = nullptr;
        else if (r < 0)
            break;
    }
    if (m_pPeer != nullptr && m_pPeer->state == ENET_PEER_STATE_DISCONNECTING) {
        // ENet's drop sends no goodbye of its own once the guaranteed one is
        // on its way: that one goes once more here, unsequenced, as ENet
        // would send it (the peer's id and session, its checksum), and as
        // many times more as the wait did not send it (a busy machine
        // serves the wait less often).
        const std::vector<uint8_t> bye =
            engine::EncodeDisconnect(m_pPeer->outgoingPeerID, m_pPeer->outgoingSessionID,
                                     m_pHost->checksum != nullptr, m_pPeer->connectID);
        ENetBuffer b;
        b.data = const_cast<uint8_t*>(bye.data());
        b.dataLength = bye.size();
        const uint32_t nSent = GoodbyeSends(*m_pPeer);
        for (uint32_t n = std::min(nSent, kGoodbyeSends); n <= kGoodbyeSends; ++n)
            enet_socket_send(m_pHost->socket, &m_pPeer->address, &b, 1);
    }
    if (m_pPeer != nullptr)
        enet_peer_disconnect_now(m_pPeer, 0);
    m_pPeer = nullptr;
}

bool NetLink::Send(uint8_t nId, const std::vector<uint8_t>& data, uint32_t dwFlags)
{
    if (m_pPeer == nullptr)
        return false;
    engine::WireMessage msg;
    msg.m_nId = nId;
    msg.m_nFlags = static_cast<uint8_t>(dwFlags);
    msg.m_Data = data;
    std::vector<uint8_t> wire;
    if (!engine::EncodeWireMessage(msg, &wire))
        return false;
    const bool bGuaranteed = msg.Guaranteed();
    ENetPacket* packet =
        enet_packet_create(wire.data(), wire.size(),
                           bGuaranteed ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
    if (packet == nullptr)
        return false;
    if (enet_peer_send(m_pPeer, bGuaranteed ? engine::kChannelGuaranteed : engine::kChannelOther,
                       packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

bool NetLink::SendEcho()
{
    if (m_pPeer == nullptr)
        return false;
    const uint32_t nToken = m_nNextEcho++;
    engine::WireMessage msg;
    msg.m_nId = engine::ENGINEMSG_ECHO;
    msg.m_nFlags = static_cast<uint8_t>(engine::MSGFLAG_GUARANTEED);
    for (int i = 0; i < 4; ++i)
        msg.m_Data.push_back(static_cast<uint8_t>(nToken >> (8 * i)));
    std::vector<uint8_t> wire;
    engine::EncodeWireMessage(msg, &wire);
    ENetPacket* packet = enet_packet_create(wire.data(), wire.size(), ENET_PACKET_FLAG_RELIABLE);
    if (packet == nullptr)
        return false;
    if (enet_peer_send(m_pPeer, engine::kChannelEngine, packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    m_EchoesOut.emplace_back(nToken, Now());
    return true;
}

void NetLink::OnEcho(const std::vector<uint8_t>& data)
{
    if (data.size() != 4)
        return;
    const uint32_t nToken = data[0] | data[1] << 8 | data[2] << 16 | uint32_t{data[3]} << 24;
    // Echoes come back in order (one reliable channel): older ones are lost.
    while (!m_EchoesOut.empty() && m_EchoesOut.front().first != nToken)
        m_EchoesOut.pop_front();
    if (m_EchoesOut.empty())
        return;
    m_EchoRoundTrips.push_back(
        static_cast<uint32_t>((Now() - m_EchoesOut.front().second) * 1000.0 + 0.5));
    m_EchoesOut.pop_front();
}

std::vector<uint32_t> NetLink::TakeEchoRoundTrips()
{
    std::vector<uint32_t> out;
    out.swap(m_EchoRoundTrips);
    return out;
}

uint32_t NetLink::OldestEchoWaitingMs() const
{
    return m_EchoesOut.empty()
               ? 0
               : static_cast<uint32_t>((Now() - m_EchoesOut.front().second) * 1000.0);
}

bool NetLink::Receive(engine::WireMessage* pOut)
{
    if (m_Arrived.empty())
        return false;
    if (pOut != nullptr)
        *pOut = std::move(m_Arrived.front());
    m_Arrived.pop_front();
    return true;
}

uint16_t NetLink::LocalPort() const
{
    ENetAddress local{};
    if (m_pHost == nullptr || enet_socket_get_address(m_pHost->socket, &local) != 0)
        return 0;
    return local.port;
}

uint32_t NetLink::RoundTripMs() const
{
    return m_pPeer != nullptr ? m_pPeer->roundTripTime : 0;
}

}  // namespace testclient
