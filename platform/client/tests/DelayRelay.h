#pragma once
// A slow link for the network tests: a relay on a socket of its own that
// holds each datagram of the host for a delay before it passes it on to the
// client (the client's go straight to the host), so its round trip is the
// delay. Told to, it loses the first datagrams holding a goodbye, as many of
// each side as told, or every datagram of the client (one that acknowledges
// nothing). It keeps the command byte of each goodbye of the client and
// counts the host's.
#include "NetDatagrams.h"
#include "NetLink.h"

#include <engine/Engine.h>

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace nettest {

struct DelayRelay {
    using Clock = std::chrono::steady_clock;

    DelayRelay(uint16_t nHostPort, double fDelay)
        : m_Socket(SocketFrom("127.0.0.1")),
          m_Delay(std::chrono::duration_cast<Clock::duration>(
              std::chrono::duration<double>(fDelay)))
    {
        enet_socket_get_address(m_Socket, &m_Self);
        enet_address_set_host_ip(&m_Host, "127.0.0.1");
        m_Host.port = nHostPort;
    }
    ~DelayRelay() { enet_socket_destroy(m_Socket); }
    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;

    // Connects the link through the relay, the server and the relay served
    // meanwhile -> false (its error added) when it did not connect in fWait.
    bool Connect(testclient::NetLink& link, engine::Engine& server, double fWait)
    {
        std::string error;
        const bool bConnected = link.Connect(
            "127.0.0.1", m_Self.port, testclient::EnterData("Slow"), fWait, &error, [&] {
                server.ServiceNetwork();
                Pump();
            });
        EXPECT_TRUE(bConnected) << error;
        return bConnected;
    }
    void Pump()
    {
        const Clock::time_point now = Clock::now();
        ReceiveEach(m_Socket, [&](const ENetAddress& from, const uint8_t* p, size_t n) {
            const int nGoodbye = GoodbyeIn(p, n);
            if (from.host == m_Host.host && from.port == m_Host.port) {
                if (nGoodbye >= 0 && m_nHostGoodbyes++ < m_nLoseHostGoodbyes)
                    return;
                m_Held.emplace_back(now + m_Delay, std::vector<uint8_t>(p, p + n));
                return;
            }
            m_Client = from;
            if (m_bDropClient)
                return;
            if (nGoodbye >= 0) {
                m_Goodbyes.push_back(static_cast<uint8_t>(nGoodbye));
                if (static_cast<int>(m_Goodbyes.size()) <= m_nLoseGoodbyes)
                    return;
            }
            Send(m_Host, p, n);
        });
        while (!m_Held.empty() && m_Held.front().first <= now) {
            Send(m_Client, m_Held.front().second.data(), m_Held.front().second.size());
            m_Held.pop_front();
        }
    }
    void Send(const ENetAddress& to, const uint8_t* pData, size_t nLength)
    {
        ENetBuffer out;
        out.data = const_cast<uint8_t*>(pData);
        out.dataLength = nLength;
        enet_socket_send(m_Socket, &to, &out, 1);
    }

    ENetSocket m_Socket;
    Clock::duration m_Delay;
    ENetAddress m_Self{}, m_Host{}, m_Client{};
    std::deque<std::pair<Clock::time_point, std::vector<uint8_t>>> m_Held;
    int m_nLoseGoodbyes = 0;      // the client's first goodbyes lost
    int m_nLoseHostGoodbyes = 0;  // the host's first goodbyes lost
    std::atomic<bool> m_bDropClient{false};
    std::vector<uint8_t> m_Goodbyes;  // the client's, lost ones too
    int m_nHostGoodbyes = 0;          // the host's, lost ones too
};

}  // namespace nettest
