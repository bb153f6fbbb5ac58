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

// The command byte (number and flags) of the first ENet disconnect in a
// datagram of a peer with ENet's checksum on, -1 when it holds none.
inline int GoodbyeIn(const uint8_t* p, size_t n)
{
    if (n < 2 || (p[0] & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED >> 8) != 0)
        return -1;
    size_t at = (p[0] & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME >> 8) ? 4 : 2;
    at += sizeof(uint32_t);  // the checksum
    while (at + sizeof(ENetProtocolCommandHeader) <= n) {
        ENetProtocol command{};
        std::memcpy(&command, p + at, std::min(sizeof command, n - at));
        const uint8_t nCommand = command.header.command;
        const size_t nSize = enet_protocol_command_size(nCommand);
        if (nSize == 0 || at + nSize > n)
            return -1;
        at += nSize;
        switch (nCommand & ENET_PROTOCOL_COMMAND_MASK) {
        case ENET_PROTOCOL_COMMAND_DISCONNECT: return nCommand;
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
    return -1;
}

}  // namespace nettest
