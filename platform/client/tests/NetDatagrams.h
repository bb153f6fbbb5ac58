#pragma once
// Raw datagrams for the network tests: a socket of a loopback address of its
// own, what waits on it, and the ENet disconnect a datagram holds.
#include <enet/enet.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace nettest {

// Hands each datagram waiting on the socket to f(from, bytes, length), until
// none waits.
template <class F>
inline void ReceiveEach(ENetSocket sock, F&& f)
{
    uint8_t buffer[4096];
    ENetBuffer b;
    b.data = buffer;
    b.dataLength = sizeof buffer;
    ENetAddress from{};
    int n;
    while ((n = enet_socket_receive(sock, &from, &b, 1)) > 0)
        f(from, buffer, static_cast<size_t>(n));
}

// A UDP socket bound to the address, not blocking.
inline ENetSocket SocketFrom(const std::string& sFrom)
{
    ENetSocket sock = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    ENetAddress local{};
    enet_address_set_host_ip(&local, sFrom.c_str());
    enet_socket_bind(sock, &local);
    enet_socket_set_option(sock, ENET_SOCKOPT_NONBLOCK, 1);
    return sock;
}

// Hands each command of a datagram of a peer with ENet's checksum on to
// f(command), until f returns true -> true when it did.
template <class F>
inline bool AnyCommand(const uint8_t* p, size_t n, F&& f)
{
    if (n < 2 || (p[0] & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED >> 8) != 0)
        return false;
    size_t at = (p[0] & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME >> 8) ? 4 : 2;
    at += sizeof(uint32_t);  // the checksum
    while (at + sizeof(ENetProtocolCommandHeader) <= n) {
        ENetProtocol command{};
        std::memcpy(&command, p + at, std::min(sizeof command, n - at));
        const size_t nSize = enet_protocol_command_size(command.header.command);
        if (nSize == 0 || at + nSize > n)
            return false;
        at += nSize;
        if (f(command))
            return true;
        switch (command.header.command & ENET_PROTOCOL_COMMAND_MASK) {
        case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
            at += ENET_NET_TO_HOST_16(command.sendReliable.dataLength);
            break;
        case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
            at += ENET_NET_TO_HOST_16(command.sendUnreliable.dataLength);
            break;
        case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
            at += ENET_NET_TO_HOST_16(command.sendUnsequenced.dataLength);
            break;
        case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
        case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT:
            at += ENET_NET_TO_HOST_16(command.sendFragment.dataLength);
            break;
        default: break;
        }
    }
    return false;
}

// The command byte (number and flags) of the first ENet disconnect in a
// datagram of a peer with ENet's checksum on, -1 when it holds none.
inline int GoodbyeIn(const uint8_t* p, size_t n)
{
    int nGoodbye = -1;
    AnyCommand(p, n, [&](const ENetProtocol& command) {
        const int nKind = command.header.command & ENET_PROTOCOL_COMMAND_MASK;
        if (nKind != ENET_PROTOCOL_COMMAND_DISCONNECT)
            return false;
        nGoodbye = command.header.command;
        return true;
    });
    return nGoodbye;
}

// Whether a datagram of a peer with ENet's checksum on holds a packet (not
// only ENet's own commands).
inline bool PacketIn(const uint8_t* p, size_t n)
{
    return AnyCommand(p, n, [](const ENetProtocol& command) {
        switch (command.header.command & ENET_PROTOCOL_COMMAND_MASK) {
        case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
        case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
        case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
        case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
        case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT: return true;
        default: return false;
        }
    });
}

}  // namespace nettest
