#pragma once
// The engine's network host: an ENet host on the game port whose peers
// become clients (engine/Transport.h has the channels and the wire form).
//
// A peer that connects is no client yet: its first message must be
// ENGINEMSG_ENTER on the engine's channel with kEnterDataBytes of enter
// data; the engine then adds the client (ConnectClient), which enters the
// world when a level runs. From then on each packet of channel 0 or 1 is one
// message into the client's link, and what the module delivers to the client
// leaves from its link as one packet each. A malformed packet disconnects
// its sender; a disconnect or ENet's time-out removes the client, and a
// client the engine removed is disconnected once its last messages left.
//
// Queue limits: a client's link holds at most kLinkQueueLimit messages each
// way; messages leave the link only while fewer than kLinkQueueLimit of the
// client's packets wait in ENet, so a client that does not read fills its
// link and loses messages there (DeliverToClient says so), and a client
// that sends guaranteed messages faster than the server takes them is
// disconnected.
//
// Raw datagrams that reach the game port and start with '\' (queries of the
// server listings) are not ENet's: they go to the shell's OnRawPacket.
// SendDatagram sends from the host's own socket, so answers leave from the
// game port.
#include "engine/Engine.h"

#include <enet/enet.h>

#include <memory>
#include <string>
#include <vector>

namespace engine {

class NetHost {
public:
    NetHost(Engine& eng, Engine::State& state);
    ~NetHost();
    NetHost(const NetHost&) = delete;
    NetHost& operator=(const NetHost&) = delete;

    // Binds the address ("127.0.0.1", or a host name) and port (0: any free
    // one) for at most nPeers connections -> false with *pError.
    bool Start(const std::string& sBind, uint16_t nPort, uint32_t nPeers, std::string* pError);
    // The address and the port the socket is bound to.
    const std::string& Address() const { return m_sAddress; }
    uint16_t Port() const { return m_nPort; }

    // Sends what the links hold, then takes what arrived: connections,
    // messages, disconnects, raw datagrams; refreshes the latencies and
    // tells the clients of a new world.
    void Service();
    // Sends what the links hold now.
    void Flush();
    void SetTimeout(uint32_t nMilliseconds) { m_nTimeoutMs = nMilliseconds; }
    // One datagram from the host's socket to the address (dotted or a host
    // name) -> 0; 1 when it cannot be resolved or sent.
    uint32_t SendDatagram(const char* pData, uint32_t nLength, const char* sAddress,
                          uint16_t nPort);

private:
    struct Peer;
    static int Intercept(ENetHost* pHost, ENetEvent* pEvent);
    static void PacketFreed(ENetPacket* pPacket);
    void OnConnect(ENetPeer* pPeer);
    void OnReceive(ENetPeer* pPeer, uint8_t nChannel, const uint8_t* pData, size_t nLength);
    void OnDisconnect(ENetPeer* pPeer);
    void Drop(Peer& peer, const char* sWhy);
    void SendToPeer(Peer& peer, uint8_t nChannel, const WireMessage& msg);
    void SendWorldName(Peer& peer);
    std::string Describe(const Peer& peer) const;

    Engine& m_Engine;
    Engine::State& m_State;
    ENetHost* m_pHost = nullptr;
    std::vector<std::unique_ptr<Peer>> m_Peers;  // one per ENet peer slot
    std::string m_sAddress;
    uint16_t m_nPort = 0;
    uint32_t m_nWorldSerial = 0;  // the world whose name the clients were told
    uint32_t m_nTimeoutMs = 0;    // 0: ENet's own
};

}  // namespace engine
