// The engine's network host (NetHost.h) and the engine's calls that start
// and serve it.
#include "NetHost.h"

#include "EngineCore.h"
#include "engine/ConnectToken.h"
#include "engine/NetworkSetup.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <linux/filter.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace engine {

// ENet is set up once per process and never torn down (hosts may come and go).
bool InitialiseNetwork()
{
    static const bool bOk = enet_initialize() == 0;
    return bOk;
}

std::string UnresolvedAddressText(const std::string& sAddress)
{
    // ENet serves IPv4 only: an IPv6 address is named as such (numeric, no
    // look-up).
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* pFound = nullptr;
    const bool bIPv6 = getaddrinfo(sAddress.c_str(), nullptr, &hints, &pFound) == 0;
    if (pFound != nullptr)
        freeaddrinfo(pFound);
    return "the address '" + sAddress +
           (bIPv6 ? "' is an IPv6 address: only IPv4 is served"
                  : "' cannot be resolved to an IPv4 address (only IPv4 is served)");
}

// Every player and every joining place holds a connection, and one more
// takes the connects that find none: all within what ENet's host can make.
static_assert(size_t{kMostNetPlayers} + kSpareJoiners + 1 <= ENET_PROTOCOL_MAXIMUM_PEER_ID,
              "kMostNetPlayers: the players, the joining places and the refusals' place "
              "must fit ENet's host");

namespace {

// The host being served: raw datagrams arrive through a callback without
// a pointer of its own.
thread_local NetHost* t_pServing = nullptr;

std::string HostText(const ENetAddress& address)
{
    char sHost[64] = {};
    if (enet_address_get_host_ip(&address, sHost, sizeof(sHost)) != 0)
        return "?";
    return sHost;
}

std::string AddressText(const ENetAddress& address)
{
    return HostText(address) + ":" + std::to_string(address.port);
}

// The steady clock in milliseconds, as the rate buckets count it (wrapping).
uint32_t NowMs()
{
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

template <class Duration>
std::chrono::steady_clock::duration Span(Duration d)
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(d);
}

std::chrono::steady_clock::duration Seconds(double f)
{
    return Span(std::chrono::duration<double>(f));
}

// What one packet ENet holds for a peer costs: its bytes and ENet's records.
constexpr size_t kPacketRecordBytes = sizeof(ENetPacket) + sizeof(ENetOutgoingCommand);
size_t HeldBytes(size_t nDataLength)
{
    return nDataLength + kPacketRecordBytes;
}

// A UDP socket bound to the address and port (0: any free one), not
// blocking; bShared lets the host's other socket share the port -> the
// socket, -1 with errno.
int BindPortSocket(const ENetAddress& address, bool bShared)
{
    const int nSocket = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (nSocket < 0)
        return -1;
    const int nOne = 1;
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(address.port);
    sin.sin_addr.s_addr = address.host;
    if ((bShared && setsockopt(nSocket, SOL_SOCKET, SO_REUSEPORT, &nOne, sizeof nOne) != 0) ||
        bind(nSocket, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0) {
        const int nError = errno;
        close(nSocket);
        errno = nError;
        return -1;
    }
    return nSocket;
}

// The port of a bound socket (0 when it cannot be read).
uint16_t BoundPort(int nSocket)
{
    sockaddr_in sin{};
    socklen_t nLength = sizeof sin;
    if (getsockname(nSocket, reinterpret_cast<sockaddr*>(&sin), &nLength) != 0)
        return 0;
    return ntohs(sin.sin_port);
}

// The kernel's choice between the two sockets of the port, made before a
// datagram takes room in either's receive buffer: connect-token requests
// (FF FF 'T' 'O' 'K' '?') and listing queries ('\') go to the screening
// socket (the second, 1), everything else (ENet's datagrams) to ENet's (0).
// A datagram too short to be read so is ENet's.
bool SteerTokensAndQueries(int nSocket)
{
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 0),                  // its first byte
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, '\\', 5, 0),        // a query
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, 0),                  // FF FF 'T' 'O'
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0xFFFF544Fu, 0, 2),
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 4),                  // 'K' '?'
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x4B3Fu, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, 0),
        BPF_STMT(BPF_RET | BPF_K, 1),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    return setsockopt(nSocket, SOL_SOCKET, SO_ATTACH_REUSEPORT_CBPF, &program,
                      sizeof program) == 0;
}

// Whether a slot's connection is past ENet's connect request and not yet
// completed (the host's side: the answer sent, its acknowledgement awaited,
// or the connect event not yet dispatched).
bool ConnectPending(const ENetPeer& peer)
{
    return peer.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT ||
           peer.state == ENET_PEER_STATE_CONNECTION_PENDING ||
           peer.state == ENET_PEER_STATE_CONNECTION_SUCCEEDED;
}

}  // namespace

struct NetHost::Peer {
    ENetPeer* m_pPeer = nullptr;
    ClientHandle m_hClient = 0;  // 0 until its enter data came
    std::shared_ptr<ClientLink> m_pLink;
    size_t m_nInFlight = 0;       // its packets ENet holds
    size_t m_nHeldBytes = 0;      // what they cost (HeldBytes)
    crt::RateBucket m_Echo{kEchoPerSecond, kEchoPerSecond};  // its echo answers
    uint32_t m_nWorldSerial = 0;  // the world whose name it was told
    bool m_bClosing = false;      // disconnecting: nothing more is taken from it
    // Of its packets ENet holds, the guaranteed ones, and since when they
    // waited with none acknowledged (the host's clock, whose owner this is).
    size_t m_nGuaranteedInFlight = 0;
    std::chrono::steady_clock::time_point m_UnheardSince{};
    const NetHost* m_pOwner = nullptr;
    std::string m_sFrom;
    uint32_t m_nNumber = 0;  // its client's number, from its enter data on
    std::chrono::steady_clock::time_point m_Connected{};  // when it connected (the host's clock)
    // Its connect's round trip: from the request seen to the connect
    // completed (0 when it completed within one service), at most
    // kConnectSeconds.
    std::chrono::steady_clock::duration m_ConnectTime{};
    // Its join ended on a full server and it is let go: its refusal's
    // acknowledgement tells the join line the word was heard.
    bool m_bRefusedAtEnd = false;
    // The refusal's word it is told when the engine lets it go (0: none).
    uint32_t m_nLetGoWord = 0;
    // Its link's limits, tended at every service.
    LinkWatch m_Watch;
};

NetHost::NetHost(Engine& eng, Engine::State& state)
    : m_Engine(eng),
      m_State(state)
{
}

NetHost::~NetHost()
{
    if (m_nScreenSocket >= 0)
        close(m_nScreenSocket);
    if (m_pHost == nullptr)
        return;
    TellPeersAndWait(kShutdownSeconds);
    enet_host_destroy(m_pHost);
}

void NetHost::TellPeersAndWait(double fSeconds)
{
    // ENet's disconnect drops what is still queued for the peer and asks it
    // to acknowledge; a connection not yet completed is told and let go.
    for (size_t i = 0; i < m_pHost->peerCount; ++i) {
        ENetPeer* p = &m_pHost->peers[i];
        p->data = nullptr;
        if (p->state != ENET_PEER_STATE_DISCONNECTED && p->state != ENET_PEER_STATE_ZOMBIE)
            enet_peer_disconnect(p, RefusalWord(Refusal::ServerEnding, 0));
    }
    auto waiting = [this] {
        for (size_t i = 0; i < m_pHost->peerCount; ++i) {
            const ENetPeerState state = m_pHost->peers[i].state;
            if (state != ENET_PEER_STATE_DISCONNECTED && state != ENET_PEER_STATE_ZOMBIE)
                return true;
        }
        return false;
    };
    const Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(std::max(0.0, fSeconds)));
    ENetEvent ev;
    while (waiting() && Clock::now() < end) {
        // Nothing reaches the engine any more: packets are let go, raw
        // datagrams are ENet's junk.
        const int r = enet_host_service(m_pHost, &ev, 10);
        if (r < 0)
            break;
        if (r > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(ev.packet);
    }
    enet_host_flush(m_pHost);
}

bool NetHost::Start(const std::string& sBind, uint16_t nPort, uint32_t nPeers, std::string* pError)
{
    auto fail = [&](const std::string& sWhy) {
        if (pError != nullptr)
            *pError = sWhy;
        return false;
    };
    if (!InitialiseNetwork())
        return fail("ENet cannot be set up");
    if (nPeers == 0 || nPeers > kMostNetPlayers)
        return fail("the number of players must be 1 to " + std::to_string(kMostNetPlayers) +
                    " (ENet's host makes at most " +
                    std::to_string(ENET_PROTOCOL_MAXIMUM_PEER_ID) +
                    " connections: the players, " + std::to_string(kSpareJoiners) +
                    " joining places and the refusals' one)");
    ENetAddress address{};
    if (enet_address_set_host(&address, sBind.c_str()) != 0)
        return fail(UnresolvedAddressText(sBind));
    address.port = nPort;
    // Room for the players and as many again waiting for their enter data,
    // and the one place more (below) within what ENet's host can make.
    const size_t nSlots = std::min<size_t>(
        ENET_PROTOCOL_MAXIMUM_PEER_ID - 1, size_t{nPeers} + std::max(nPeers, kSparePeers));
    auto bindFailed = [&] {
        // The system's reason ("Address already in use").
        const int nError = errno;
        return fail("cannot bind " + sBind + ":" + std::to_string(nPort) +
                    (nError != 0 ? std::string(": ") + std::strerror(nError) : std::string()));
    };
    // The port is ENet's socket's and the screening socket's: the kernel
    // steers the token requests and listing queries to the screening one, so
    // a flood of them fills only that one's receive buffer and never takes
    // the room of the players' datagrams. A plain bind first: a port another
    // program holds is refused as it is, and port 0 becomes a free one.
    errno = 0;
    const int nProbe = BindPortSocket(address, false);
    if (nProbe < 0)
        return bindFailed();
    address.port = BoundPort(nProbe);
    close(nProbe);
    const int nEnetSocket = BindPortSocket(address, true);
    if (nEnetSocket < 0)
        return bindFailed();
    m_nScreenSocket = BindPortSocket(address, true);
    if (m_nScreenSocket < 0 || !SteerTokensAndQueries(nEnetSocket)) {
        // Without the kernel's steering ENet's socket takes everything, and
        // the host screens it there.
        m_State.console.PrintF("net: token requests and queries share the players' socket: %s",
                               std::strerror(errno));
        if (m_nScreenSocket >= 0)
            close(m_nScreenSocket);
        m_nScreenSocket = -1;
    }
    // One slot more: a connect that finds every place taken is made there
    // and told the server is full. ENet serves the socket bound above.
    m_pHost = enet_host_create(nullptr, nSlots + 1, kNetChannels, 0, 0);
    if (m_pHost == nullptr) {
        close(nEnetSocket);
        return fail("ENet cannot make its host");
    }
    enet_socket_destroy(m_pHost->socket);
    m_pHost->socket = nEnetSocket;
    m_pHost->address = address;
    enet_socket_set_option(m_pHost->socket, ENET_SOCKOPT_SNDBUF, ENET_HOST_SEND_BUFFER_SIZE);
    m_Line.SetPlayers(nPeers);
    m_nPlaces = nSlots;
    // The key of this run's connect tokens, and ENet's own random words, from
    // the system's random source.
    if (!m_TokenKey.Generate() ||
        !SystemRandom(&m_pHost->randomSeed, sizeof(m_pHost->randomSeed))) {
        const int nError = errno;
        enet_host_destroy(m_pHost);
        m_pHost = nullptr;
        return fail(std::string("no random source for the connect tokens: ") +
                    std::strerror(nError));
    }
    m_pHost->intercept = &NetHost::Intercept;
    // A packet must carry ENet's checksum, seeded with its connection's
    // connect ID: one forged without it is dropped.
    m_pHost->checksum = enet_crc32;
    // One address holds at most a few places; ENet makes one connection
    // more, which is refused at its connect and told why, and does not
    // answer the requests beyond it.
    m_pHost->duplicatePeers = m_nPeersPerAddress + 1;
    // What one peer sends ENet keeps waiting for its turn up to this much.
    m_pHost->maximumWaitingData = kPeerWaitingBytes;
    // No packet is larger than one message in wire form: ENet refuses a
    // larger one at its first fragment instead of gathering it.
    m_pHost->maximumPacketSize = kWireHeaderBytes + kWireMaxPayload;
    // A burst of datagrams waits in the sockets until the next service.
    enet_socket_set_option(m_pHost->socket, ENET_SOCKOPT_RCVBUF, kReceiveBuffer);
    if (m_nScreenSocket >= 0)
        enet_socket_set_option(m_nScreenSocket, ENET_SOCKOPT_RCVBUF, kReceiveBuffer);
    ENetAddress bound{};
    enet_socket_get_address(m_pHost->socket, &bound);
    char sHost[64] = {};
    enet_address_get_host_ip(&bound, sHost, sizeof(sHost));
    m_sAddress = sHost;
    m_nPort = bound.port;
    m_Peers.clear();
    for (size_t i = 0; i < m_pHost->peerCount; ++i)
        m_Peers.push_back(std::make_unique<Peer>());
    m_Connecting.assign(m_pHost->peerCount, Connecting());
    m_LetGo.Reset(m_pHost->peerCount);
    return true;
}

void NetHost::Service()
{
    if (m_pHost == nullptr)
        return;
    Flush();
    for (auto& p : m_Peers) {
        if (p->m_pPeer != nullptr && !p->m_bClosing)
            p->m_Watch.Tend(p->m_pPeer);
    }
    Drain(Clock::now() + std::chrono::milliseconds(m_nServiceBudgetMs));
    DropLateEntries();
    // Latency, and the name of a world that started since the last look.
    for (auto& p : m_Peers) {
        if (p->m_hClient == 0 || p->m_pPeer == nullptr || p->m_bClosing)
            continue;
        m_Engine.SetClientLatency(p->m_hClient,
                                  static_cast<float>(p->m_pPeer->roundTripTime) / 2000.0f);
        SendWorldName(*p);
    }
}

void NetHost::ServeFor(double fSeconds)
{
    if (m_pHost == nullptr)
        return;
    const Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(std::max(0.0, fSeconds)));
    for (;;) {
        Drain(end);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0)
            break;
        if (WaitReadable(static_cast<int>(left.count())) < 0)
            break;
    }
    DropLateEntries();
    const auto rest = end - Clock::now();
    if (rest > Clock::duration::zero())
        std::this_thread::sleep_for(rest);
}

void NetHost::Drain(Clock::time_point deadline)
{
    NetHost* pOuter = t_pServing;
    t_pServing = this;
    ENetEvent ev;
    for (;;) {
        // One service reads a batch of datagrams (ENet takes at most 256 at
        // a time), then dispatches one event.
        int r;
        while ((r = enet_host_service(m_pHost, &ev, 0)) > 0) {
            OnEvent(ev);
            if (Clock::now() >= deadline)
                break;
        }
        if (r < 0 || Clock::now() >= deadline)
            break;
        // Then a share of the token requests and queries: a flood of them
        // keeps the players' datagrams waiting one share at most.
        ReadScreened();
        // More left in the sockets?
        if (Clock::now() >= deadline || WaitReadable(0) <= 0)
            break;
    }
    t_pServing = pOuter;
}

int NetHost::WaitReadable(int nMs) const
{
    pollfd fds[2] = {{m_pHost->socket, POLLIN, 0}, {m_nScreenSocket, POLLIN, 0}};
    const int r = poll(fds, m_nScreenSocket >= 0 ? 2 : 1, std::max(0, nMs));
    return r < 0 && errno == EINTR ? 0 : r;
}

void NetHost::ReadScreened()
{
    if (m_nScreenSocket < 0)
        return;
    m_ScreenBuffers.resize(kScreenBatch * kScreenDatagramBytes);
    std::array<mmsghdr, kScreenBatch> messages{};
    std::array<iovec, kScreenBatch> parts{};
    std::array<sockaddr_in, kScreenBatch> senders{};
    for (size_t nRead = 0; nRead < kScreenShare;) {
        for (size_t i = 0; i < kScreenBatch; ++i) {
            parts[i] = {&m_ScreenBuffers[i * kScreenDatagramBytes], kScreenDatagramBytes};
            messages[i] = {};
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_name = &senders[i];
            messages[i].msg_hdr.msg_namelen = sizeof senders[i];
        }
        const int n = recvmmsg(m_nScreenSocket, messages.data(), kScreenBatch, MSG_DONTWAIT,
                               nullptr);
        if (n <= 0)
            return;
        for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
            // A datagram larger than the buffer is nothing the host answers.
            if ((messages[i].msg_hdr.msg_flags & MSG_TRUNC) != 0)
                continue;
            ENetAddress from{};
            from.host = senders[i].sin_addr.s_addr;
            from.port = ntohs(senders[i].sin_port);
            const uint8_t* pData = &m_ScreenBuffers[i * kScreenDatagramBytes];
            const size_t nLength = messages[i].msg_len;
            if (nLength > 0 && pData[0] == '\\')
                OnRawDatagram(pData, nLength, from);
            else if (IsTokenRequest(pData, nLength))
                AnswerTokenRequest(from);
            // Anything else is not steered here: dropped.
        }
        nRead += static_cast<size_t>(n);
        if (static_cast<size_t>(n) < kScreenBatch)
            return;
    }
}

void NetHost::OnEvent(ENetEvent& ev)
{
    switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT: OnConnect(ev.peer); break;
    case ENET_EVENT_TYPE_RECEIVE:
        OnReceive(ev.peer, ev.channelID, ev.packet->data, ev.packet->dataLength);
        enet_packet_destroy(ev.packet);
        break;
    case ENET_EVENT_TYPE_DISCONNECT: {
        WordHeard heard;
        if (m_LetGo.Ended(static_cast<size_t>(ev.peer - m_pHost->peers), Now(), &heard))
            OnWordHeard(heard);
        else
            OnDisconnect(ev.peer);
        break;
    }
    case ENET_EVENT_TYPE_NONE: break;
    }
}

void NetHost::SetPeersPerAddress(uint32_t nPeers)
{
    m_nPeersPerAddress = nPeers;
    if (m_pHost != nullptr)
        m_pHost->duplicatePeers = nPeers + 1;
}

void NetHost::AdvanceClock(double fSeconds)
{
    m_ClockOffset += std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(std::max(0.0, fSeconds)));
}

void NetHost::GiveUpLateConnects()
{
    const Clock::time_point now = Now();
    const auto limit = std::chrono::duration<double>(kConnectSeconds);
    for (size_t i = 0; i < m_pHost->peerCount; ++i) {
        ENetPeer& peer = m_pHost->peers[i];
        Connecting& c = m_Connecting[i];
        if (!ConnectPending(peer)) {
            c.m_bSeen = false;
            continue;
        }
        if (!c.m_bSeen || c.m_nConnectId != peer.connectID) {
            c = Connecting{peer.connectID, now, true};
            continue;
        }
        if (now - c.m_Since <= limit)
            continue;
        char sLine[160];
        std::snprintf(sLine, sizeof sLine,
                      "net: connection %s given up: its connect did not complete within %.0f s",
                      AddressText(peer.address).c_str(), kConnectSeconds);
        PrintBurst("connections given up", sLine);
        c.m_bSeen = false;
        SendWord(peer,
                 RefusalWord(Refusal::ConnectGivenUp, static_cast<uint32_t>(kConnectSeconds)));
    }
}

void NetHost::DropLateEntries()
{
    RollBursts();
    GiveUpLateConnects();
    const Clock::time_point now = Now();
    m_Heard.clear();
    m_LetGo.Tend(*m_pHost, now, &m_Heard);
    for (const WordHeard& heard : m_Heard)
        OnWordHeard(heard);
    const auto limit = std::chrono::duration<double>(m_fEnterSeconds);
    for (auto& p : m_Peers) {
        if (p->m_pPeer != nullptr && p->m_hClient == 0 && !p->m_bClosing &&
            now - p->m_Connected > limit) {
            // It made no progress: its address and port wait before they
            // may hold a place.
            CoolDown(p->m_pPeer->address.host, p->m_pPeer->address.port);
            Drop(*p, "no enter message in time",
                 RefusalWord(Refusal::EndpointWaits,
                             static_cast<uint32_t>(kStalledCoolDownSeconds)));
        }
    }
}

namespace {

uint64_t EndpointKey(uint32_t nHost, uint16_t nPort)
{
    return uint64_t{nHost} << 16 | nPort;
}

}  // namespace

void NetHost::CoolDown(uint32_t nHost, uint16_t nPort)
{
    if (nPort == 0)
        return;
    const Clock::time_point until =
        Now() + std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(kStalledCoolDownSeconds));
    m_EndpointCoolDowns.Use(EndpointKey(nHost, nPort), [&] { return until; }) = until;
}

uint32_t NetHost::CoolingDown(uint32_t nHost, uint16_t nPort)
{
    const uint64_t nKey = EndpointKey(nHost, nPort);
    const Clock::time_point* pUntil = m_EndpointCoolDowns.Find(nKey);
    if (pUntil == nullptr)
        return 0;
    const Clock::time_point now = Now();
    if (now < *pUntil)
        return std::max<uint32_t>(
            1, static_cast<uint32_t>(
                   std::ceil(std::chrono::duration<double>(*pUntil - now).count())));
    m_EndpointCoolDowns.Erase(nKey);
    return 0;
}

void NetHost::CoolDownClient(ClientHandle hClient)
{
    for (auto& p : m_Peers) {
        if (p->m_hClient == hClient && p->m_pPeer != nullptr) {
            CoolDown(p->m_pPeer->address.host, p->m_pPeer->address.port);
            // It is let go: told its address and port wait.
            if (p->m_nLetGoWord == 0)
                p->m_nLetGoWord = RefusalWord(Refusal::EndpointWaits,
                                              static_cast<uint32_t>(kStalledCoolDownSeconds));
            return;
        }
    }
}

uint32_t NetHost::NoteJoinProgress(ClientHandle hClient, uint32_t nProgress)
{
    Peer* pPeer = PeerOf(hClient);
    if (pPeer != nullptr && (nProgress & 0xFF) == JOINPROGRESS_FAILED) {
        // The module lets it go next: its disconnect says why.
        if (pPeer->m_nLetGoWord == 0)
            pPeer->m_nLetGoWord = RefusalWord(Refusal::JoinsFailed, nProgress >> 8);
        return 0;
    }
    if (pPeer == nullptr)
        return hClient != 0 && (nProgress & 0xFF) == JOINPROGRESS_FAILED ? 0 : 1;
    TellLinkTimes();
    bool bRefusedNow = false;
    const uint32_t nAnswer = m_Line.Progress(hClient, nProgress, LineNow(), &bRefusedNow);
    if (bRefusedNow) {
        // Every player's place stayed taken: it is let go once the module's
        // call returned, told why; its address stands in the line.
        pPeer->m_bRefusedAtEnd = true;
        m_State.console.PrintF("net: %s dropped: the server is full: its join ended with every "
                               "player's place taken, and none came free within %.0f s",
                               Describe(*pPeer).c_str(), kFreePlaceWaitSeconds);
        if (pPeer->m_nLetGoWord == 0)
            pPeer->m_nLetGoWord = RefusalWord(Refusal::Full, 0);
        m_Line.RefusalOnItsWay(pPeer->m_pPeer->address.host, LineNow() + kLetGoSeconds);
        m_Engine.DisconnectClient(hClient);
    }
    return nAnswer;
}

NetHost::Peer* NetHost::PeerOf(ClientHandle hClient)
{
    if (hClient == 0)
        return nullptr;
    for (auto& p : m_Peers)
        if (p->m_hClient == hClient && p->m_pPeer != nullptr)
            return p.get();
    return nullptr;
}

void NetHost::TellLinkTimes()
{
    // A step's way there and its answer's way back, each with the wait for
    // a resend (ENet's: the round trip and four times its variance), so a
    // datagram of a slow link lost each way is no idleness.
    for (const auto& p : m_Peers) {
        if (p->m_hClient == 0 || p->m_pPeer == nullptr || p->m_bClosing)
            continue;
        m_Line.SetLinkTime(p->m_hClient, 2.0 *
                                             (p->m_pPeer->roundTripTime +
                                              4.0 * p->m_pPeer->roundTripTimeVariance) /
                                             1000.0);
        // What the engine sends it waits unacknowledged, sent again and
        // again: nothing of its join reaches it, whatever the module marks
        // (it takes an answer on its way for progress).
        const bool bUnheard =
            p->m_nGuaranteedInFlight > 0 && MostPacketSends(p->m_pPeer) >= kUnheardSends;
        m_Line.SetUnheard(p->m_hClient,
                          bUnheard
                              ? std::chrono::duration<double>(p->m_UnheardSince - m_Epoch).count()
                              : JoinLine::kHeard);
    }
}

namespace {

// Whether the slot holds a connection (also one not yet completed, or
// going).
bool SlotTaken(const ENetPeer& peer)
{
    return peer.state != ENET_PEER_STATE_DISCONNECTED && peer.state != ENET_PEER_STATE_ZOMBIE;
}

// The console's reason for a connection refused while its address and port wait.
std::string EndpointWaitText()
{
    char sWhy[160];
    std::snprintf(sWhy, sizeof sWhy,
                  "its address and port wait %.0f s after a connection that made no progress",
                  kStalledCoolDownSeconds);
    return sWhy;
}

}  // namespace

NetHost::PlaceCount NetHost::CountPlaces(const ENetAddress& address, const ENetPeer* pExcept) const
{
    PlaceCount count;
    for (size_t i = 0; i < m_pHost->peerCount; ++i) {
        const ENetPeer& peer = m_pHost->peers[i];
        if (&peer == pExcept || !SlotTaken(peer))
            continue;
        const bool bSame = peer.address.host == address.host;
        ++count.m_nHeld;
        count.m_nHeldOfAddress += bSame ? 1 : 0;
        count.m_bSameEndpoint =
            count.m_bSameEndpoint || (bSame && peer.address.port == address.port);
        if (m_LetGo.Holds(i))
            continue;  // a word on its way: its slot only
        ++count.m_nTaken;
        count.m_nOfAddress += bSame ? 1 : 0;
    }
    return count;
}

bool NetHost::MayGivePlace(size_t nSlot, Clock::time_point now) const
{
    const ENetPeer& peer = m_pHost->peers[nSlot];
    const Peer& p = *m_Peers[nSlot];
    // A connect not completed has not had its round trip: it is never taken
    // (it goes after kConnectSeconds).
    if (peer.state != ENET_PEER_STATE_CONNECTED || p.m_pPeer != &peer || p.m_hClient != 0 ||
        p.m_bClosing)
        return false;
    return now - p.m_Connected > p.m_ConnectTime + Seconds(kPlaceMomentSeconds);
}

void NetHost::MakeRoomFor(const ENetAddress& from)
{
    const PlaceCount count = CountPlaces(from, nullptr);
    // A request of a connection ENet holds (sent again) is ENet's.
    if (count.m_bSameEndpoint)
        return;
    MakeSlotFor(from);
    const bool bAddressFull = count.m_nOfAddress >= m_nPeersPerAddress;
    if (!bAddressFull && count.m_nTaken < m_nPlaces)
        return;
    // A request its address and port may not make is refused as it is.
    if (CoolingDown(from.host, from.port) != 0)
        return;
    // The places each address holds, and its oldest connection that may
    // give its place.
    struct Holder {
        size_t m_nPlaces = 0;
        size_t m_nOldest = 0;
        bool m_bMayGive = false;
    };
    std::map<uint32_t, Holder> holders;
    const Clock::time_point now = Now();
    for (size_t i = 0; i < m_pHost->peerCount; ++i) {
        const ENetPeer& peer = m_pHost->peers[i];
        if (!SlotTaken(peer) || (bAddressFull && peer.address.host != from.host))
            continue;
        Holder& h = holders[peer.address.host];
        ++h.m_nPlaces;
        if (!MayGivePlace(i, now))
            continue;
        if (!h.m_bMayGive || m_Peers[i]->m_Connected < m_Peers[h.m_nOldest]->m_Connected)
            h.m_nOldest = i;
        h.m_bMayGive = true;
    }
    // Of the address's own when its places are what is taken (then it is
    // the one address counted), else of the address holding the most.
    // Of addresses that hold as many, the one whose connection is oldest.
    const Holder* pFrom = nullptr;
    for (const auto& [nHost, h] : holders) {
        if (!h.m_bMayGive)
            continue;
        if (pFrom == nullptr || h.m_nPlaces > pFrom->m_nPlaces ||
            (h.m_nPlaces == pFrom->m_nPlaces &&
             m_Peers[h.m_nOldest]->m_Connected < m_Peers[pFrom->m_nOldest]->m_Connected))
            pFrom = &h;
    }
    if (pFrom == nullptr)
        return;  // refused at its connect, told why
    Drop(*m_Peers[pFrom->m_nOldest], "its place went to a new connection: no enter data yet",
         RefusalWord(Refusal::PlaceTaken, 0));
    // Its slot holds its word: the request needs one.
    MakeSlotFor(from);
}

void NetHost::MakeSlotFor(const ENetAddress& from)
{
    // ENet makes a connection only in a free slot, and only for an address
    // holding fewer than its duplicatePeers: a slot held by a word on its
    // way gives way, its address's own first, else the one on its way
    // longest.
    const PlaceCount count = CountPlaces(from, nullptr);
    WordHeard heard;
    if (count.m_nHeldOfAddress >= m_nPeersPerAddress + 1 &&
        m_LetGo.GiveUpOldest(*m_pHost, &from.host, Now(), &heard)) {
        OnWordHeard(heard);
        return;
    }
    if (count.m_nHeld >= m_pHost->peerCount &&
        m_LetGo.GiveUpOldest(*m_pHost, nullptr, Now(), &heard))
        OnWordHeard(heard);
}

uint32_t NetHost::RefusalAtConnect(const ENetPeer& peer, std::string* pWhy)
{
    if (const uint32_t nSeconds = CoolingDown(peer.address.host, peer.address.port)) {
        *pWhy = EndpointWaitText();
        return RefusalWord(Refusal::EndpointWaits, nSeconds);
    }
    const PlaceCount count = CountPlaces(peer.address, &peer);
    if (count.m_nOfAddress >= m_nPeersPerAddress) {
        char sWhy[160];
        std::snprintf(sWhy, sizeof sWhy, "its address holds its %u connections",
                      m_nPeersPerAddress);
        *pWhy = sWhy;
        return RefusalWord(Refusal::AddressHolds, m_nPeersPerAddress);
    }
    if (count.m_nTaken >= m_nPlaces) {
        *pWhy = "the server is full";
        return RefusalWord(Refusal::Full, 0);
    }
    return 0;
}

void NetHost::SendWord(ENetPeer& peer, uint32_t nWord)
{
    m_LetGo.Send(*m_pHost, peer, nWord, Now());
    if (static_cast<Refusal>(nWord & 0xFF) == Refusal::Full)
        m_Line.RefusalOnItsWay(peer.address.host, LineNow() + kLetGoSeconds);
}

void NetHost::OnWordHeard(const WordHeard& heard)
{
    // A refusal for a full server (at the enter data, or at the join's end):
    // the address's place in the line counts from when it could have been
    // heard.
    if (static_cast<Refusal>(heard.m_nWord & 0xFF) == Refusal::Full)
        m_Line.RefusalHeard(heard.m_nHost,
                            std::chrono::duration<double>(heard.m_At - m_Epoch).count());
}

namespace {

// A full line's refusal: its figure is the line's limit, and the address
// holds no turn.
uint32_t LineFullWord()
{
    return RefusalWord(Refusal::Full, static_cast<uint32_t>(kPlaceLineAddresses));
}

}  // namespace

bool NetHost::TakeJoiningPlace(Peer& joiner, std::string* pWhy)
{
    TellLinkTimes();
    const ENetAddress& from = joiner.m_pPeer->address;
    const double fTryTime = std::chrono::duration<double>(
                                Now() - joiner.m_Connected + joiner.m_ConnectTime)
                                .count();
    m_LetIn = m_Line.Try(from.host, LineNow(), fTryTime);
    switch (m_LetIn.m_Refused) {
    case JoinLine::Refused::Full: *pWhy = "the server is full"; return false;
    case JoinLine::Refused::JoiningPlacesTaken:
        *pWhy = "the server is full: every joining place is taken";
        return false;
    case JoinLine::Refused::LineFull:
        *pWhy = RefusalText(LineFullWord());
        return false;
    case JoinLine::Refused::No: break;
    }
    Peer* pGives = PeerOf(m_LetIn.m_Giver);
    if (pGives == nullptr)
        return true;
    switch (m_LetIn.m_GivesWay) {
    case JoinLine::GivesWay::Overran: {
        char sWhy[200];
        std::snprintf(sWhy, sizeof sWhy,
                      "its join ran past an honest join's time (%.0f s from its let-in) while "
                      "another address waited for a joining place",
                      kJoinClaimSeconds);
        Drop(*pGives, sWhy,
             RefusalWord(Refusal::JoinOverran, static_cast<uint32_t>(kJoinClaimSeconds)));
        break;
    }
    case JoinLine::GivesWay::Shared:
        Drop(*pGives,
             "its address held the most joining places while another address waited for one",
             RefusalWord(Refusal::JoiningShared, 0));
        break;
    case JoinLine::GivesWay::Idle: {
        char sWhy[160];
        std::snprintf(sWhy, sizeof sWhy,
                      "its join made no progress for %.0f s beyond its link's time while "
                      "another joiner waited for a place",
                      kJoinIdleSeconds);
        CoolDown(pGives->m_pPeer->address.host, pGives->m_pPeer->address.port);
        ++m_State.stalledLetGo;
        Drop(*pGives, sWhy,
             RefusalWord(Refusal::EndpointWaits, static_cast<uint32_t>(kStalledCoolDownSeconds)));
        break;
    }
    case JoinLine::GivesWay::LaterTurn:
        // It keeps its turn in the line, and is told the server is full.
        Drop(*pGives, "its joining place went to an address of an older turn in the line",
             RefusalWord(Refusal::Full, 0));
        break;
    case JoinLine::GivesWay::ClaimEnded:
        // It keeps its turn, its claim ended, and is told the server is full.
        Drop(*pGives,
             "the claim its turn let it in by ended, and its joining place went to the youngest "
             "turn in the line whose claim ended",
             RefusalWord(Refusal::Full, 0));
        break;
    case JoinLine::GivesWay::No: break;
    }
    return true;
}

void NetHost::PrintBurst(const std::string& sKind, const std::string& sLine)
{
    auto print = [this](const std::string& s) { m_State.console.PrintF("%s", s.c_str()); };
    auto it = m_Bursts.try_emplace(sKind, sKind).first;
    if (it->second.Admit(NowMs(), print))
        print(sLine);
}

void NetHost::RollBursts()
{
    auto print = [this](const std::string& s) { m_State.console.PrintF("%s", s.c_str()); };
    const uint32_t dwNow = NowMs();
    for (auto& [sKind, burst] : m_Bursts)
        burst.Roll(dwNow, print);
}

void NetHost::Flush()
{
    if (m_pHost == nullptr)
        return;
    for (auto& p : m_Peers) {
        if (p->m_pLink == nullptr || p->m_pPeer == nullptr)
            continue;
        WireMessage msg;
        while (p->m_nInFlight < kLinkQueueLimit && p->m_nHeldBytes < kPeerHeldBytes &&
               p->m_pLink->Receive(&msg))
            SendToPeer(*p, msg.Guaranteed() ? kChannelGuaranteed : kChannelOther, msg);
        if (LetGoByEngine(*p))
            continue;  // the module gave its own reason
        if (!p->m_bClosing && p->m_hClient != 0 && p->m_pLink->ToClient().Overflowed()) {
            // Its link filled up behind what ENet holds for it unacknowledged.
            Drop(*p, "not acknowledging what it is sent");
        }
    }
    enet_host_flush(m_pHost);
}

bool NetHost::LetGoByEngine(Peer& peer)
{
    if (peer.m_pLink == nullptr || !peer.m_pLink->Closed())
        return false;
    if (!peer.m_bClosing) {
        peer.m_bClosing = true;
        m_Line.Leave(peer.m_hClient, LineNow());
        peer.m_hClient = 0;
        // ENet's own limits again (0: its defaults): a client that is gone
        // does not hold its place for the links' whole silence.
        enet_peer_timeout(peer.m_pPeer, 0, 0, 0);
        enet_peer_disconnect_later(peer.m_pPeer, peer.m_nLetGoWord);
    }
    // ENet's later disconnect waits until nothing it sends the peer is left
    // unacknowledged, its own words too: while connections come and go it
    // sends every peer a bandwidth limit a second, so over a link of a
    // second's round trip one is always on its way and the disconnect never
    // left while the connects went on. Once what the engine sent is
    // acknowledged (the link has nothing more), the disconnect goes at once.
    if (peer.m_pPeer->state == ENET_PEER_STATE_DISCONNECT_LATER && peer.m_nInFlight == 0 &&
        peer.m_pLink->ToClient().Queued() == 0)
        enet_peer_disconnect(peer.m_pPeer, peer.m_nLetGoWord);
    return true;
}

void NetHost::SendToPeer(Peer& peer, uint8_t nChannel, const WireMessage& msg)
{
    std::vector<uint8_t> wire;
    if (!EncodeWireMessage(msg, &wire))
        return;
    const uint32_t dwFlags =
        nChannel == kChannelOther ? ENET_PACKET_FLAG_UNSEQUENCED : ENET_PACKET_FLAG_RELIABLE;
    ENetPacket* packet = enet_packet_create(wire.data(), wire.size(), dwFlags);
    if (packet == nullptr)
        return;
    packet->userData = &peer;
    packet->freeCallback = &NetHost::PacketFreed;
    ++peer.m_nInFlight;
    if ((dwFlags & ENET_PACKET_FLAG_RELIABLE) != 0 && peer.m_nGuaranteedInFlight++ == 0)
        peer.m_UnheardSince = Now();
    peer.m_nHeldBytes += HeldBytes(packet->dataLength);
    if (enet_peer_send(peer.m_pPeer, nChannel, packet) != 0)
        enet_packet_destroy(packet);  // the callback counts it back
}

void NetHost::PacketFreed(ENetPacket* pPacket)
{
    auto* peer = static_cast<Peer*>(pPacket->userData);
    if (peer == nullptr)
        return;
    if (peer->m_nInFlight > 0)
        --peer->m_nInFlight;
    // A guaranteed one is freed once acknowledged (or with its peer).
    if ((pPacket->flags & ENET_PACKET_FLAG_RELIABLE) != 0 && peer->m_nGuaranteedInFlight > 0) {
        --peer->m_nGuaranteedInFlight;
        if (peer->m_pOwner != nullptr)
            peer->m_UnheardSince = peer->m_pOwner->Now();
    }
    peer->m_nHeldBytes -= std::min(peer->m_nHeldBytes, HeldBytes(pPacket->dataLength));
}

bool NetHost::GetClientLinkState(ClientHandle hClient, ClientLinkState* pLink) const
{
    *pLink = ClientLinkState();
    if (hClient == 0)
        return false;
    for (const auto& p : m_Peers) {
        if (p->m_hClient != hClient || p->m_pPeer == nullptr)
            continue;
        pLink->m_nRoundTripMs = p->m_pPeer->roundTripTime;
        return true;
    }
    return false;
}

void NetHost::SendWorldName(Peer& peer)
{
    if (!m_State.levelRunning || peer.m_nWorldSerial == m_State.worldSerial)
        return;
    peer.m_nWorldSerial = m_State.worldSerial;
    WireMessage msg;
    msg.m_nId = ENGINEMSG_WORLD;
    msg.m_nFlags = static_cast<uint8_t>(MSGFLAG_GUARANTEED);
    const std::string& sName = m_State.worldName;
    msg.m_Data.assign(sName.begin(),
                      sName.begin() + std::min<size_t>(sName.size(), kWireMaxPayload));
    SendToPeer(peer, kChannelEngine, msg);
}

void NetHost::OnConnect(ENetPeer* pPeer)
{
    const size_t nSlot = static_cast<size_t>(pPeer - m_pHost->peers);
    Peer& peer = *m_Peers[nSlot];
    peer = Peer();
    peer.m_pPeer = pPeer;
    peer.m_sFrom = AddressText(pPeer->address);
    peer.m_Connected = Now();
    const Connecting& c = m_Connecting[nSlot];
    if (c.m_bSeen && c.m_nConnectId == pPeer->connectID)
        peer.m_ConnectTime = std::min(peer.m_Connected - c.m_Since, Seconds(kConnectSeconds));
    pPeer->data = &peer;
    peer.m_pOwner = this;
    peer.m_Watch.Start(pPeer, m_nTimeoutMs);
    // ENet's throttle drops unreliable packets whenever the round trip
    // varies, which frequent frames make it see all the time: a message the
    // engine sends is sent, never thinned out.
    enet_peer_throttle_configure(pPeer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                 ENET_PEER_PACKET_THROTTLE_SCALE, 0);
    PrintBurst("connections", "net: connection from " + peer.m_sFrom);
    std::string sWhy;
    if (const uint32_t nRefusal = RefusalAtConnect(*pPeer, &sWhy))
        Drop(peer, sWhy.c_str(), nRefusal);
}

void NetHost::OnReceive(ENetPeer* pPeer, uint8_t nChannel, const uint8_t* pData, size_t nLength)
{
    auto* p = static_cast<Peer*>(pPeer->data);
    // A client the engine removed (also between frames, before the next
    // flush sees it) is going: what it still sends is let go unread.
    if (p == nullptr || p->m_bClosing || LetGoByEngine(*p))
        return;
    Peer& peer = *p;
    WireMessage msg;
    if (!DecodeWirePacket(pData, nLength, &msg) || nChannel >= kNetChannels) {
        Drop(peer, "a malformed packet");
        return;
    }
    if (peer.m_hClient == 0) {
        // Only the enter data opens the door.
        if (nChannel != kChannelEngine || msg.m_nId != ENGINEMSG_ENTER ||
            msg.m_Data.size() != kEnterDataBytes) {
            Drop(peer, "a first message that is not its enter data");
            return;
        }
        if (const uint32_t nSeconds = CoolingDown(pPeer->address.host, pPeer->address.port)) {
            Drop(peer, EndpointWaitText().c_str(), RefusalWord(Refusal::EndpointWaits, nSeconds));
            return;
        }
        std::string sWhy;
        if (!TakeJoiningPlace(peer, &sWhy)) {
            Drop(peer, sWhy.c_str(),
                 m_LetIn.m_Refused == JoinLine::Refused::LineFull ? LineFullWord()
                                                                  : RefusalWord(Refusal::Full, 0));
            return;
        }
        peer.m_hClient = m_Engine.ConnectClient(false, msg.m_Data);
        m_Line.Enter(peer.m_hClient, pPeer->address.host, LineNow(),
                     std::chrono::duration<double>(Now() - peer.m_Connected + peer.m_ConnectTime)
                         .count(),
                     m_LetIn);
        peer.m_nNumber = m_Engine.GetClientNumber(peer.m_hClient);
        peer.m_pLink = m_Engine.GetClientLink(peer.m_hClient);
        m_Engine.SetClientAddress(peer.m_hClient, HostText(pPeer->address));
        m_State.console.PrintF("net: client %u joined from %s",
                               m_Engine.GetClientNumber(peer.m_hClient), peer.m_sFrom.c_str());
        SendWorldName(peer);
        return;
    }
    if (nChannel == kChannelEngine) {
        if (msg.m_nId == ENGINEMSG_ECHO && msg.m_Data.size() <= kEchoBytes) {
            // Answered within its rate and while few of its packets wait in
            // ENet: an echo flood that is never read holds nothing.
            if (peer.m_nInFlight < kEchoInFlight && peer.m_Echo.Take(NowMs()))
                SendToPeer(peer, kChannelEngine, msg);
        } else
            Drop(peer, "a second enter message");
        return;
    }
    if (peer.m_pLink == nullptr)
        return;
    if (!peer.m_pLink->Send(msg.m_nId, msg.m_Data, msg.m_nFlags) && msg.Guaranteed())
        Drop(peer, "more guaranteed messages than the server takes");
    // A message that is not guaranteed may be lost: a full link loses it.
}

void NetHost::Drop(Peer& peer, const char* sWhy, uint32_t nRefusal)
{
    // Connections without a client come in floods: their lines are summed
    // by reason; a client's line is always printed.
    const std::string sLine = "net: " + Describe(peer) + " dropped: " + sWhy;
    if (peer.m_hClient == 0)
        PrintBurst(std::string("connections dropped (") + sWhy + ")", sLine);
    else
        m_State.console.PrintF("%s", sLine.c_str());
    peer.m_bClosing = true;
    const ClientHandle h = peer.m_hClient;
    peer.m_hClient = 0;
    peer.m_pLink = nullptr;
    peer.m_pPeer->data = nullptr;
    SendWord(*peer.m_pPeer, nRefusal);
    peer.m_pPeer = nullptr;
    if (h != 0) {
        m_Line.Leave(h, LineNow());
        m_Engine.RemoveClient(h);
    }
}

void NetHost::OnDisconnect(ENetPeer* pPeer)
{
    auto* p = static_cast<Peer*>(pPeer->data);
    pPeer->data = nullptr;
    if (p == nullptr)
        return;
    const ClientHandle h = p->m_hClient;
    // A joiner let go at its end for a full server heard its refusal now.
    if (p->m_bRefusedAtEnd)
        OnWordHeard(WordHeard{pPeer->address.host, pPeer->address.port,
                              RefusalWord(Refusal::Full, 0), Now(), true});
    if (!p->m_bClosing && p->m_Watch.TimedOut())
        m_State.console.PrintF("net: %s timed out: %s", Describe(*p).c_str(),
                               LinkSilenceText(p->m_Watch.SilenceMs()).c_str());
    else if (!p->m_bClosing)
        m_State.console.PrintF("net: %s left", Describe(*p).c_str());
    p->m_hClient = 0;
    p->m_pLink = nullptr;
    p->m_pPeer = nullptr;
    if (h != 0) {
        m_Line.Leave(h, LineNow());
        m_Engine.RemoveClient(h);
    }
}

std::string NetHost::Describe(const Peer& peer) const
{
    if (peer.m_hClient != 0)
        return "client " + std::to_string(peer.m_nNumber) + " (" + peer.m_sFrom + ")";
    return "connection " + peer.m_sFrom;
}

int NetHost::Intercept(ENetHost* pHost, ENetEvent* /*pEvent*/)
{
    if (t_pServing != nullptr && pHost == t_pServing->m_pHost && pHost->receivedDataLength > 0 &&
        pHost->receivedData[0] != '\\')
        return t_pServing->ScreenDatagram(pHost->receivedData, pHost->receivedDataLength,
                                          pHost->receivedAddress);
    if (t_pServing == nullptr || pHost != t_pServing->m_pHost || pHost->receivedDataLength == 0 ||
        pHost->receivedData[0] != '\\')
        return 0;
    t_pServing->OnRawDatagram(pHost->receivedData, pHost->receivedDataLength,
                              pHost->receivedAddress);
    return 1;
}

void NetHost::OnRawDatagram(const uint8_t* pData, size_t nLength, const ENetAddress& from)
{
    if (!TakeRawAllowance(from.host))
        return;  // read and dropped
    // The address's bytes in network order are its dotted parts in order.
    uint8_t address[4];
    std::memcpy(address, &from.host, sizeof(address));
    // What the shell sends while it handles the datagram is its answer.
    m_bAnswering = true;
    m_nAnswering = from.host;
    m_Engine.DeliverRawPacket(pData, static_cast<uint32_t>(nLength), address, from.port);
    m_bAnswering = false;
}

uint64_t NetHost::TokenPeriod()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count() /
        kTokenPeriodSeconds);
}

int NetHost::ScreenDatagram(const uint8_t* pData, size_t nLength, const ENetAddress& from)
{
    if (IsTokenRequest(pData, nLength)) {
        AnswerTokenRequest(from);
        return 1;
    }
    uint32_t nToken = 0;
    switch (ReadPeerless(pData, nLength, true, &nToken)) {
    case PeerlessDatagram::ForAPeer: return 0;  // ENet checks its address, session and checksum
    case PeerlessDatagram::Connect:
        // Without a valid token it makes no peer and gets no answer; with
        // one it finds a place if a connection without progress holds one.
        if (!m_TokenKey.Valid(from.host, from.port, TokenPeriod(), nToken))
            return 1;
        MakeRoomFor(from);
        return 0;
    case PeerlessDatagram::Other: break;
    }
    return 1;
}

void NetHost::AnswerTokenRequest(const ENetAddress& from)
{
    // An answer to a datagram whose sender may be forged: it leaves within
    // the raw answers' budget of bytes and its address's share, or not at
    // all.
    if (!TakeAnswerBytes(from.host, kTokenDatagramBytes + kDatagramHeaderBytes))
        return;
    const auto answer = TokenAnswer(m_TokenKey.Token(from.host, from.port, TokenPeriod()));
    ENetBuffer b;
    b.data = const_cast<uint8_t*>(answer.data());
    b.dataLength = answer.size();
    enet_socket_send(m_pHost->socket, &from, &b, 1);
}

bool NetHost::TakeRawAllowance(uint32_t nHost)
{
    const uint32_t dwNow = NowMs();
    RawShare* pShare = m_RawShares.Find(nHost);
    // Not answered in the last second: it may take the reserve too.
    const bool bFirst = pShare == nullptr || dwNow - pShare->m_dwLastMs >= 1000;
    if (pShare != nullptr && pShare->m_Rate.Available(dwNow) == 0)
        return false;
    if (!m_RawBudget.Take(dwNow, bFirst ? 0 : kRawFirstReserve))
        return false;
    RawShare& share = m_RawShares.Use(nHost, [] { return RawShare(); });
    share.m_Rate.Take(dwNow);
    share.m_dwLastMs = dwNow;
    return true;
}

bool NetHost::TakeAnswerBytes(uint32_t nHost, uint32_t nBytes)
{
    const uint32_t dwNow = NowMs();
    RawShare& share = m_RawShares.Use(nHost, [] { return RawShare(); });
    // Not answered in the last second: it may take the reserve too.
    const bool bFirst = !share.m_bAnswered || dwNow - share.m_dwAnsweredMs >= 1000;
    if (share.m_AnswerBytes.Available(dwNow) < nBytes ||
        !m_RawAnswerBytes.TakeMany(dwNow, nBytes, bFirst ? 0 : kRawAnswerFirstReserve))
        return false;
    share.m_AnswerBytes.TakeMany(dwNow, nBytes);
    share.m_dwAnsweredMs = dwNow;
    share.m_bAnswered = true;
    return true;
}

uint32_t NetHost::SendDatagram(const char* pData, uint32_t nLength, const char* sAddress,
                               uint16_t nPort)
{
    if (m_pHost == nullptr || (pData == nullptr && nLength > 0) || sAddress == nullptr ||
        sAddress[0] == 0)
        return 1;
    ENetAddress address{};
    if (enet_address_set_host(&address, sAddress) != 0)
        return 1;
    address.port = nPort;
    // An answer to a raw datagram leaves only within the answers' budget
    // and its asker's share.
    if (m_bAnswering && !TakeAnswerBytes(m_nAnswering, nLength + kDatagramHeaderBytes))
        return 1;
    ENetBuffer buffer;
    buffer.data = const_cast<char*>(pData);
    buffer.dataLength = nLength;
    return enet_socket_send(m_pHost->socket, &address, &buffer, 1) < 0 ? 1 : 0;
}

// ---- the engine's calls ------------------------------------------------------------

uint32_t Engine::StartNetHost(const std::string& sBind, uint16_t nPort, uint32_t nMaxClients,
                              std::string* pError)
{
    auto host = std::make_unique<NetHost>(*this, *m);
    if (!host->Start(sBind, nPort, nMaxClients, pError))
        return 1;
    m->netHost = std::move(host);
    m->network.SetHostAddress(m->netHost->Address(), m->netHost->Port());
    return 0;
}

void Engine::StopNetHost()
{
    m->netHost.reset();
}

void Engine::SetNetTimeout(float fSeconds)
{
    if (m->netHost != nullptr)
        m->netHost->SetTimeout(fSeconds > 0.0f ? static_cast<uint32_t>(fSeconds * 1000.0f) : 0);
}

bool Engine::HasNetHost() const
{
    return m->netHost != nullptr;
}

void Engine::SetNetEnterDeadline(float fSeconds)
{
    if (m->netHost != nullptr)
        m->netHost->SetEnterDeadline(fSeconds > 0.0f ? fSeconds : kEnterSeconds);
}

void Engine::SetNetPeersPerAddress(uint32_t nPeers)
{
    if (m->netHost != nullptr)
        m->netHost->SetPeersPerAddress(nPeers > 0 ? nPeers : kPeersPerAddress);
}

void Engine::SetNetSpareJoiners(uint32_t nSpare)
{
    if (m->netHost != nullptr)
        m->netHost->SetSpareJoiners(nSpare);
}

void Engine::AdvanceNetClock(double fSeconds)
{
    if (m->netHost != nullptr)
        m->netHost->AdvanceClock(fSeconds);
}

uint32_t Engine::NoteJoinProgress(ClientHandle hClient, uint32_t nProgress)
{
    if (m->clients.Find(hClient) != nullptr && (nProgress & 0xFF) == JOINPROGRESS_FAILED)
        ++m->failedJoinsLetGo;
    return m->netHost != nullptr ? m->netHost->NoteJoinProgress(hClient, nProgress) : 1;
}

uint32_t Engine::GetClientLinkState(ClientHandle hClient, ClientLinkState* pLink)
{
    if (pLink == nullptr)
        return 1;
    *pLink = ClientLinkState();
    return m->netHost != nullptr && m->netHost->GetClientLinkState(hClient, pLink) ? 0 : 1;
}

void Engine::SetNetServiceBudget(int nMs)
{
    if (m->netHost != nullptr)
        m->netHost->SetServiceBudget(nMs > 0 ? nMs : kServiceBudgetMs);
}

void Engine::ServeNetworkFor(double fSeconds)
{
    if (m->netHost == nullptr) {
        if (fSeconds > 0.0)
            std::this_thread::sleep_for(std::chrono::duration<double>(fSeconds));
        return;
    }
    DispatchScope scope(m->life);
    m->netHost->ServeFor(fSeconds);
}

void Engine::ServiceNetwork()
{
    if (m->netHost != nullptr) {
        DispatchScope scope(m->life);
        m->netHost->Service();
    }
}

}  // namespace engine
