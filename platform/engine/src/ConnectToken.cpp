// The connect token (engine/ConnectToken.h).
#include "engine/ConnectToken.h"

#include "engine/Transport.h"

#include <enet/enet.h>

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace engine {

namespace {

constexpr uint8_t kMagic[] = {0xFF, 0xFF, 'T', 'O', 'K'};
constexpr size_t kMagicBytes = sizeof(kMagic);
constexpr uint8_t kAsk = '?';
constexpr uint8_t kAnswer = '!';

// ENet's connect command: its header (4 bytes) and fields; the data word is
// its last.
constexpr size_t kCommandHeaderBytes = 4;
constexpr size_t kConnectBytes = 48;
constexpr size_t kConnectDataAt = 44;
static_assert(sizeof(ENetProtocolConnect) == kConnectBytes);
static_assert(offsetof(ENetProtocolConnect, data) == kConnectDataAt);
static_assert(sizeof(ENetProtocolDisconnect) == 8);

uint32_t Big32(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void PutBig16(std::vector<uint8_t>* pOut, uint16_t n)
{
    pOut->push_back(static_cast<uint8_t>(n >> 8));
    pOut->push_back(static_cast<uint8_t>(n));
}

void PutBig32(std::vector<uint8_t>* pOut, uint32_t n)
{
    PutBig16(pOut, static_cast<uint16_t>(n >> 16));
    PutBig16(pOut, static_cast<uint16_t>(n));
}

// Writes ENet's checksum into its place (nAt, after the header's first
// words): the crc32 of the datagram with the seed in that place, as ENet
// checks it.
void Checksum(std::vector<uint8_t>* pDatagram, size_t nAt, uint32_t nSeed)
{
    std::memcpy(pDatagram->data() + nAt, &nSeed, sizeof(nSeed));
    ENetBuffer b;
    b.data = pDatagram->data();
    b.dataLength = pDatagram->size();
    const uint32_t nSum = enet_crc32(&b, 1);
    std::memcpy(pDatagram->data() + nAt, &nSum, sizeof(nSum));
}

// SipHash-2-4 of 16 bytes.
uint64_t Rotate(uint64_t x, int b)
{
    return (x << b) | (x >> (64 - b));
}

uint64_t SipHash(uint64_t k0, uint64_t k1, uint64_t m0, uint64_t m1)
{
    uint64_t v0 = k0 ^ 0x736f6d6570736575ull, v1 = k1 ^ 0x646f72616e646f6dull,
             v2 = k0 ^ 0x6c7967656e657261ull, v3 = k1 ^ 0x7465646279746573ull;
    auto round = [&] {
        v0 += v1;
        v1 = Rotate(v1, 13);
        v1 ^= v0;
        v0 = Rotate(v0, 32);
        v2 += v3;
        v3 = Rotate(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = Rotate(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = Rotate(v1, 17);
        v1 ^= v2;
        v2 = Rotate(v2, 32);
    };
    auto word = [&](uint64_t m) {
        v3 ^= m;
        round();
        round();
        v0 ^= m;
    };
    word(m0);
    word(m1);
    word(uint64_t{16} << 56);  // the length in the last word, no bytes left
    v2 ^= 0xFF;
    round();
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::array<uint8_t, kTokenDatagramBytes> TokenRequest()
{
    std::array<uint8_t, kTokenDatagramBytes> out{};
    std::copy(std::begin(kMagic), std::end(kMagic), out.begin());
    out[kMagicBytes] = kAsk;
    return out;
}

bool IsTokenRequest(const uint8_t* pData, size_t nLength)
{
    const auto request = TokenRequest();
    return pData != nullptr && nLength == kTokenDatagramBytes &&
           std::equal(request.begin(), request.end(), pData);
}

std::array<uint8_t, kTokenDatagramBytes> TokenAnswer(uint32_t nToken)
{
    std::array<uint8_t, kTokenDatagramBytes> out{};
    std::copy(std::begin(kMagic), std::end(kMagic), out.begin());
    out[kMagicBytes] = kAnswer;
    for (int i = 0; i < 4; ++i)
        out[kMagicBytes + 1 + i] = static_cast<uint8_t>(nToken >> (24 - 8 * i));
    return out;
}

bool ReadTokenAnswer(const uint8_t* pData, size_t nLength, uint32_t* pToken)
{
    if (pData == nullptr || nLength != kTokenDatagramBytes ||
        !std::equal(std::begin(kMagic), std::end(kMagic), pData) || pData[kMagicBytes] != kAnswer)
        return false;
    if (pToken != nullptr)
        *pToken = Big32(pData + kMagicBytes + 1);
    return true;
}

bool SystemRandom(void* pOut, size_t nBytes)
{
    auto* p = static_cast<uint8_t*>(pOut);
    while (nBytes > 0) {
        const ssize_t n = getrandom(p, nBytes, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        nBytes -= static_cast<size_t>(n);
    }
    return true;
}

bool TokenKey::Generate()
{
    uint64_t key[2];
    if (!SystemRandom(key, sizeof(key)))
        return false;
    Set(key[0], key[1]);
    return true;
}

uint32_t TokenKey::Token(uint32_t nHost, uint16_t nPort, uint64_t nPeriod) const
{
    return static_cast<uint32_t>(
        SipHash(m_nKey0, m_nKey1, uint64_t{nHost} << 16 | nPort, nPeriod));
}

bool TokenKey::Valid(uint32_t nHost, uint16_t nPort, uint64_t nPeriod, uint32_t nToken) const
{
    return Token(nHost, nPort, nPeriod) == nToken ||
           (nPeriod > 0 && Token(nHost, nPort, nPeriod - 1) == nToken);
}

PeerlessDatagram ReadPeerless(const uint8_t* pData, size_t nLength, bool bChecksum,
                              uint32_t* pConnectData)
{
    if (pData == nullptr || nLength < 2)
        return PeerlessDatagram::ForAPeer;  // ENet reads nothing from it
    const uint32_t nWord = uint32_t{pData[0]} << 8 | pData[1];
    const uint32_t nPeer =
        nWord & ~uint32_t{ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK};
    if (nPeer != ENET_PROTOCOL_MAXIMUM_PEER_ID)
        return PeerlessDatagram::ForAPeer;
    if ((nWord & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) != 0)
        return PeerlessDatagram::Other;
    const size_t nHeader =
        2 + ((nWord & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0 ? 2 : 0) + (bChecksum ? 4 : 0);
    if (nLength < nHeader + kConnectBytes ||
        (pData[nHeader] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT)
        return PeerlessDatagram::Other;
    if (pConnectData != nullptr)
        *pConnectData = Big32(pData + nHeader + kConnectDataAt);
    return PeerlessDatagram::Connect;
}

std::vector<uint8_t> EncodeConnectRequest(uint32_t nConnectId, uint32_t nData, bool bChecksum)
{
    std::vector<uint8_t> out;
    PutBig16(&out, static_cast<uint16_t>(uint32_t{ENET_PROTOCOL_MAXIMUM_PEER_ID} |
                                         uint32_t{ENET_PROTOCOL_HEADER_FLAG_SENT_TIME}));
    PutBig16(&out, 0);  // sent time
    const size_t nChecksumAt = out.size();
    if (bChecksum)
        PutBig32(&out, 0);
    out.push_back(static_cast<uint8_t>(uint32_t{ENET_PROTOCOL_COMMAND_CONNECT} |
                                       uint32_t{ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE}));
    out.push_back(0xFF);  // channel
    PutBig16(&out, 1);    // reliable sequence number
    PutBig16(&out, 0);    // outgoing peer id
    out.push_back(0xFF);  // incoming session
    out.push_back(0xFF);  // outgoing session
    PutBig32(&out, ENET_HOST_DEFAULT_MTU);
    PutBig32(&out, ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE);
    PutBig32(&out, kNetChannels);
    PutBig32(&out, 0);  // incoming bandwidth
    PutBig32(&out, 0);  // outgoing bandwidth
    PutBig32(&out, ENET_PEER_PACKET_THROTTLE_INTERVAL);
    PutBig32(&out, ENET_PEER_PACKET_THROTTLE_ACCELERATION);
    PutBig32(&out, ENET_PEER_PACKET_THROTTLE_DECELERATION);
    PutBig32(&out, nConnectId);
    PutBig32(&out, nData);
    if (bChecksum)
        Checksum(&out, nChecksumAt, 0);
    return out;
}

std::vector<uint8_t> EncodeDisconnect(uint16_t nPeer, uint8_t nSession, bool bChecksum,
                                      uint32_t nSeed)
{
    std::vector<uint8_t> out;
    PutBig16(&out, static_cast<uint16_t>(
                       (nPeer & ENET_PROTOCOL_MAXIMUM_PEER_ID) |
                       (uint32_t{nSession} << ENET_PROTOCOL_HEADER_SESSION_SHIFT &
                        ENET_PROTOCOL_HEADER_SESSION_MASK)));
    const size_t nChecksumAt = out.size();
    if (bChecksum)
        PutBig32(&out, 0);
    // Unsequenced, not acknowledged: ENet lets the peer go at once.
    out.push_back(static_cast<uint8_t>(uint32_t{ENET_PROTOCOL_COMMAND_DISCONNECT} |
                                       uint32_t{ENET_PROTOCOL_COMMAND_FLAG_UNSEQUENCED}));
    out.push_back(0xFF);  // channel
    PutBig16(&out, 0);    // reliable sequence number
    PutBig32(&out, 0);    // data
    if (bChecksum)
        Checksum(&out, nChecksumAt, nSeed);
    return out;
}

static_assert(std::is_same_v<ENetSocket, int>);

bool AskToken(int nSocket, const ENetAddress& server, double fWaitSeconds,
              const std::function<void()>& whileWaiting, uint32_t* pToken)
{
    const auto request = TokenRequest();
    const double fEnd = Now() + std::max(0.0, fWaitSeconds);
    double fNextAsk = Now();
    for (double fNow = Now(); fNow < fEnd; fNow = Now()) {
        if (fNow >= fNextAsk) {
            ENetBuffer b;
            b.data = const_cast<uint8_t*>(request.data());
            b.dataLength = request.size();
            enet_socket_send(nSocket, &server, &b, 1);
            fNextAsk = fNow + kTokenAskSeconds;
        }
        if (whileWaiting)
            whileWaiting();
        const double fUntil = std::min(fEnd, fNextAsk);
        const auto nWaitMs = static_cast<enet_uint32>(
            std::clamp((fUntil - Now()) * 1000.0, 0.0, whileWaiting ? 1.0 : 10.0));
        enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
        if (enet_socket_wait(nSocket, &condition, nWaitMs) != 0)
            return false;
        if ((condition & ENET_SOCKET_WAIT_RECEIVE) == 0)
            continue;
        for (int i = 0; i < 64; ++i) {
            uint8_t datagram[64];
            ENetBuffer b;
            b.data = datagram;
            b.dataLength = sizeof(datagram);
            ENetAddress from{};
            const int n = enet_socket_receive(nSocket, &from, &b, 1);
            if (n == 0)
                break;
            if (n > 0 && from.host == server.host && from.port == server.port &&
                ReadTokenAnswer(datagram, static_cast<size_t>(n), pToken))
                return true;
        }
    }
    return false;
}

bool AskConnectToken(ENetHost* pHost, const ENetAddress& server, double fWaitSeconds,
                     const std::function<void()>& whileWaiting, uint32_t* pData)
{
    *pData = 0;
    pHost->checksum = nullptr;
    // ENet's connect IDs count up from this seed: unguessable from outside.
    SystemRandom(&pHost->randomSeed, sizeof(pHost->randomSeed));
    uint32_t nToken = 0;
    if (!AskToken(pHost->socket, server, fWaitSeconds, whileWaiting, &nToken))
        return false;
    pHost->checksum = enet_crc32;
    *pData = nToken;
    return true;
}

ENetPeer* ConnectWithToken(ENetHost* pHost, const ENetAddress& server, size_t nChannels,
                           const std::function<void()>& whileWaiting, double fWaitSeconds)
{
    uint32_t nData = 0;
    AskConnectToken(pHost, server, fWaitSeconds, whileWaiting, &nData);
    return enet_host_connect(pHost, &server, nChannels, nData);
}

}  // namespace engine
