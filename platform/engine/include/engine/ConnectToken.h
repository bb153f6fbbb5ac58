#pragma once
// The connect token: before ENet makes a connection for a request, the
// request must show that its sender hears the server's answers, so a sender
// that forges its address holds no connection place.
//
// The exchange, two raw datagrams on the game port, big-endian:
//   request, client -> server (10 bytes): FF FF 'T' 'O' 'K' '?' 00 00 00 00
//   answer,  server -> client (10 bytes): FF FF 'T' 'O' 'K' '!' token(4)
// Neither is ENet's (ENet sends the peer id "none", 0xFFF, only with session
// 0 and never compressed, while FF FF is that id with session 3 and the
// compressed flag; a plain ENet host drops it) nor a listing query (those
// start with '\'). The answer is no larger than the request, and only a
// whole request is answered, so the server is no amplifier.
//
// The token is a keyed hash (SipHash-2-4 with a key the server draws from
// the system's random source at its start and never shows) of the client's
// address, its port and the current period of kTokenPeriodSeconds; the
// server takes the token of this period and of the one before. The client
// carries it in the data word of its ENet connect request (the data argument
// of enet_host_connect); the server reads every datagram for no peer before
// ENet does and drops it unless it is a connect request with a valid token,
// so a forged one makes no peer and gets no answer.
//
// The answer also says the server checks ENet's packet checksum
// (enet_crc32, which ENet seeds with the connection's connect ID, a random
// word of the client's): a packet forged without that word, such as a
// disconnect sent from a player's address and port, is dropped. A client
// that hears the answer turns the checksum on and connects with the token;
// one that hears none within its wait (asking again every kTokenAskSeconds;
// the client's link waits as long as its connect may take, so a slow link's
// answer still comes in time) takes the server for a plain ENet host and
// connects plain (no checksum, data 0). The server's answers leave within
// the budget of its answers to raw datagrams (a sender may be forged).
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct _ENetHost;
struct _ENetPeer;
struct _ENetAddress;

namespace engine {

constexpr size_t kTokenDatagramBytes = 10;
// A token holds for this period and the next.
constexpr uint32_t kTokenPeriodSeconds = 10;
// How long the bare helpers below wait for the answer by default (the load
// program's and the tests' clients on loopback), and how often a client
// asks meanwhile.
constexpr double kTokenWaitSeconds = 1.0;
constexpr double kTokenAskSeconds = 0.2;

std::array<uint8_t, kTokenDatagramBytes> TokenRequest();
bool IsTokenRequest(const uint8_t* pData, size_t nLength);
std::array<uint8_t, kTokenDatagramBytes> TokenAnswer(uint32_t nToken);
// A token answer -> true with its token.
bool ReadTokenAnswer(const uint8_t* pData, size_t nLength, uint32_t* pToken);

// Fills the bytes from the system's random source -> false when it has none.
bool SystemRandom(void* pOut, size_t nBytes);

// The server's key and the tokens it makes.
class TokenKey {
public:
    // Draws the key from the system's random source -> false when it cannot.
    bool Generate();
    void Set(uint64_t nKey0, uint64_t nKey1)
    {
        m_nKey0 = nKey0;
        m_nKey1 = nKey1;
    }
    // The token of an address (in network order, as ENet keeps it), a port
    // and a period.
    uint32_t Token(uint32_t nHost, uint16_t nPort, uint64_t nPeriod) const;
    // Whether the token is that of the period or the one before.
    bool Valid(uint32_t nHost, uint16_t nPort, uint64_t nPeriod, uint32_t nToken) const;

private:
    uint64_t m_nKey0 = 0, m_nKey1 = 0;
};

// What an ENet datagram for no peer (the peer id 0xFFF in its header) is.
enum class PeerlessDatagram {
    ForAPeer,  // not for no peer: ENet's own checks take it
    Connect,   // a whole connect request (its data word read)
    Other,     // anything else for no peer, which ENet would drop anyway
};
PeerlessDatagram ReadPeerless(const uint8_t* pData, size_t nLength, bool bChecksum,
                              uint32_t* pConnectData);

// ENet's connect request as its client sends it (header with a sent time,
// the connect command; the checksum seeded with 0 when bChecksum), and ENet's
// disconnect to a peer index and session (checksum seeded with nSeed), as
// the load program and the tests forge them.
std::vector<uint8_t> EncodeConnectRequest(uint32_t nConnectId, uint32_t nData, bool bChecksum);
std::vector<uint8_t> EncodeDisconnect(uint16_t nPeer, uint8_t nSession, bool bChecksum,
                                      uint32_t nSeed);

// Asks the server for a token from a socket of one's own (ENet's socket, an
// int on this system), calling whileWaiting meanwhile, for at most
// fWaitSeconds -> true with *pToken; what else arrives there meanwhile is
// read and let go.
bool AskToken(int nSocket, const _ENetAddress& server, double fWaitSeconds,
              const std::function<void()>& whileWaiting, uint32_t* pToken);

// The client's side. Seeds the host's random generator (its connect IDs)
// from the system's, asks the server for a token from the host's own socket
// (reading that socket itself, so the host should have no other connection
// then) as AskToken does. Heard:
// turns the host's checksum on and *pData is the token -> true; not heard:
// the checksum off and *pData 0 -> false.
bool AskConnectToken(_ENetHost* pHost, const _ENetAddress& server, double fWaitSeconds,
                     const std::function<void()>& whileWaiting, uint32_t* pData);
// Asks, then starts ENet's connect with what it heard -> the peer (null when
// the host has no free one).
_ENetPeer* ConnectWithToken(_ENetHost* pHost, const _ENetAddress& server, size_t nChannels,
                            const std::function<void()>& whileWaiting = nullptr,
                            double fWaitSeconds = kTokenWaitSeconds);

}  // namespace engine
