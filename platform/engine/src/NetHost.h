#pragma once
// The engine's network host: an ENet host on the game port whose peers
// become clients (engine/Transport.h has the channels and the wire form).
// It keeps the transport: the connection places by address, the connect
// tokens, the links' limits, the raw datagrams and their budgets, and the
// screening socket. The join's rules (the line, the turns, the claims, the
// joining places) are JoinLine's: the host tells it each try, let-in,
// progress, refusal heard and client gone, and does what it answers.
// docs/server.md states every rule with its figure and reason.
//
// A peer that connects is no client yet: its first message must be
// ENGINEMSG_ENTER on the engine's channel with kEnterDataBytes of enter
// data; the engine then adds the client (ConnectClient). From then on each
// packet of channel 0 or 1 is one message into the client's link, and what
// the module delivers leaves from its link as one packet each. A refused or
// let-go client is told why (the disconnect's word, Refusal); a word lost
// on its way is sent again (LetGo.h), and a connect given up is told why
// too.
#include "engine/ConnectToken.h"
#include "engine/Engine.h"

#include "JoinLine.h"
#include "LetGo.h"
#include "LineBurst.h"

#include <enet/enet.h>
#include <runtime/AddressTable.h>
#include <runtime/RateBucket.h>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// A connected peer must send its enter data within this many seconds.
constexpr double kEnterSeconds = 5.0;
// Peers that may wait for their enter data beside a full server, at least:
// 64 addresses of kPeersPerAddress each.
constexpr uint32_t kSparePeers = 256;
// Connection places one address may hold at once.
constexpr uint32_t kPeersPerAddress = 4;
// Beyond its connect's round trip, how long a connection without enter data
// keeps its place from a new connect: its enter data is on its way.
constexpr double kPlaceMomentSeconds = 1.0;
// What ENet may hold for one peer: packets not yet acknowledged (their bytes
// and ENet's records), and what it sent waiting for its turn.
constexpr size_t kPeerHeldBytes = 256 * 1024;
constexpr size_t kPeerWaitingBytes = 256 * 1024;
// Echo answers: a second's worth and the burst, and the peer's packets in ENet
// beyond which an echo goes unanswered.
constexpr uint32_t kEchoPerSecond = 40;
constexpr size_t kEchoInFlight = 32;
// The host's end: each peer's last word (the server is ending, or the word
// it is being let go with) goes again at its link's first wait, held to
// kEndResendLeastMs to kEndResendMostMs apart, until the peer acknowledges it
// or it went kEndSends times: behind a link losing 30 % of the server's
// datagrams all of them are lost once in about 15,000. The end waits for that
// at most kEndSeconds (the eighth send is due 2.1 s after the first at the
// latest), well within the 5 s a host program gives its stop.
constexpr uint32_t kEndSends = 8;
constexpr uint32_t kEndResendLeastMs = 100;
constexpr uint32_t kEndResendMostMs = 300;
constexpr double kEndSeconds = 2.5;
// How long one service may read the socket, in milliseconds.
constexpr int kServiceBudgetMs = 10;
// The sockets' receive buffers asked for, in bytes.
constexpr int kReceiveBuffer = 4 * 1024 * 1024;
// The screening socket's datagrams read at once, between two looks at ENet's
// socket, and the largest read, as large as ENet reads (a larger one is
// dropped).
constexpr size_t kScreenBatch = 64;
constexpr size_t kScreenShare = 256;
constexpr size_t kScreenDatagramBytes = ENET_PROTOCOL_MAXIMUM_MTU;
// Raw datagrams given to the shell per second: from one address (also its
// burst), in all.
constexpr uint32_t kRawPerAddress = 64;
constexpr uint32_t kRawPerSecond = 1024;
// The part of that budget kept for addresses not answered in the last
// second, and the most addresses whose shares are kept.
constexpr uint32_t kRawFirstReserve = 256;
constexpr size_t kRawAddressTable = 2 * kRawPerSecond;
// What the answers to raw datagrams may send, in bytes a second (also the
// burst); each datagram counts its bytes and the IP and UDP headers.
constexpr uint32_t kRawAnswerBytesPerSecond = 64 * 1024;
// One address's share of that (a second's worth and the burst), and the part
// of the budget kept for addresses not answered in the last second.
constexpr uint32_t kRawAnswerBytesPerAddress = 4 * 1024;
constexpr uint32_t kRawAnswerFirstReserve = 8 * 1024;
constexpr uint32_t kDatagramHeaderBytes = 28;
// How long the address and port of a connection that made no progress
// wait before they may hold a place again; the most addresses and ports
// kept.
constexpr double kStalledCoolDownSeconds = 30.0;
constexpr size_t kCoolDownTable = 1024;
// How many times one of the engine's guaranteed packets to a joiner is sent
// without an acknowledgement before the joiner counts as idle once its idle
// time passed (each send or its acknowledgement lost 28 times in 100 on a
// link losing 15 % each way: five in a row about once in 600).
constexpr uint32_t kUnheardSends = 5;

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
    // Serves the socket for fSeconds (the wait between frames): takes what
    // arrives as it arrives, and returns when the time has passed.
    void ServeFor(double fSeconds);
    // Sends what the links hold now.
    void Flush();
    // A frame ended (the module had its frame to mark its new joiners).
    void EndFrame() { m_Line.EndFrame(); }
    void SetTimeout(uint32_t nMilliseconds) { m_nTimeoutMs = nMilliseconds; }
    void SetEnterDeadline(double fSeconds) { m_fEnterSeconds = fSeconds; }
    void SetServiceBudget(int nMs) { m_nServiceBudgetMs = nMs; }
    void SetPeersPerAddress(uint32_t nPeers);
    void SetSpareJoiners(uint32_t nSpare) { m_Line.SetSpareJoiners(nSpare); }
    // Moves the host's own clock on (tests): its deadlines, waits, idle
    // times and line.
    void AdvanceClock(double fSeconds);
    // One datagram from the host's socket to the address (dotted or a host
    // name) -> 0; 1 when it cannot be resolved or sent.
    uint32_t SendDatagram(const char* pData, uint32_t nLength, const char* sAddress,
                          uint16_t nPort);
    // The client's connection made no progress: its address and port wait
    // the cool-down before they may hold a place again, and it is told so
    // when it is let go.
    void CoolDownClient(ClientHandle hClient);
    // The module's word on the client's join (EngineServer's
    // NoteJoinProgress) -> 0; JOINPROGRESS_REFUSED when its join ends with
    // every player's place taken (it is let go, told the server is full); 1
    // for a client of no peer or an unknown word. JOINPROGRESS_REFUSED has
    // the value of the word JOINPROGRESS_DONE: it is only ever an answer,
    // and only to JOINPROGRESS_DONE, so the module reads it where no word
    // is read; an answer passed back as a word would be a DONE.
    // JOINPROGRESS_FAILED (its count above the low byte) -> 0: the module
    // lets the client go next, and its disconnect says its joins failed.
    uint32_t NoteJoinProgress(ClientHandle hClient, uint32_t nProgress);
    // What the host sees of the client's link (EngineServer's
    // GetClientLinkState) -> false for a client of no peer.
    bool GetClientLinkState(ClientHandle hClient, ClientLinkState* pLink) const;

private:
    struct Peer;
    using Clock = std::chrono::steady_clock;
    // Takes what arrived until the sockets are empty or the deadline passed.
    void Drain(Clock::time_point deadline);
    // Waits at most nMs for a datagram in either socket -> > 0 when one
    // came, 0 when none, < 0 when the sockets cannot be waited on.
    int WaitReadable(int nMs) const;
    // Reads a share of the screening socket: token requests are answered,
    // queries go to the shell (OnRawDatagram), anything else is dropped.
    void ReadScreened();
    // A listing query: to the shell within the raw datagrams' budget.
    void OnRawDatagram(const uint8_t* pData, size_t nLength, const ENetAddress& from);
    // A connect-token request: answered within the answers' budget.
    void AnswerTokenRequest(const ENetAddress& from);
    void OnEvent(ENetEvent& ev);
    void DropLateEntries();
    // Gives back the places of connections that did not complete ENet's
    // connect in time.
    void GiveUpLateConnects();
    // Tells every peer the host is ending and sends the words again until
    // each is acknowledged or went kEndSends times (at most kEndSeconds).
    void TellPeersAndWait();
    // Whether one more raw datagram from the address may go to the shell now.
    bool TakeRawAllowance(uint32_t nHost);
    // Whether an answer of nBytes (its headers counted) to the address may
    // leave now: within the budget and the address's share (spent if so).
    bool TakeAnswerBytes(uint32_t nHost, uint32_t nBytes);
    // A connection from the address (ENet's host word) and port made no
    // progress: they wait the cool-down from now.
    void CoolDown(uint32_t nHost, uint16_t nPort);
    // Whether the address and port wait -> the whole seconds left, 0 when
    // they do not.
    uint32_t CoolingDown(uint32_t nHost, uint16_t nPort);
    // The places taken, by all and by the address (a slot that holds a word
    // on its way is no place), and the slots held (those too); pExcept is
    // not counted; m_bSameEndpoint tells whether a slot is held from the
    // address and port themselves.
    struct PlaceCount {
        size_t m_nTaken = 0;
        size_t m_nOfAddress = 0;
        size_t m_nHeld = 0;
        size_t m_nHeldOfAddress = 0;
        bool m_bSameEndpoint = false;
    };
    PlaceCount CountPlaces(const ENetAddress& address, const ENetPeer* pExcept) const;
    // A valid connect request from the address and port comes: when its
    // address's places are taken, the address's oldest connection without
    // enter data gives its place; when the table's are, a place by the
    // table's rule (GivesWay). Then a slot for it (MakeSlotFor).
    void MakeRoomFor(const ENetAddress& from);
    // The same for the slot ENet makes the connection in: when its address
    // holds ENet's limit of slots, its own word on its way longest gives
    // way; when every slot is held, a slot by the table's rule.
    void MakeSlotFor(const ENetAddress& from);
    // The table's rule: the slot that gives way to a new connect. It may
    // be a word on its way (when bWords), a connect not completed (when
    // bPending) or a connection without enter data past its moment; it is
    // of the address holding the most slots without a client (pHost alone
    // when given), its word on its way longest, else the one held longest.
    // Of addresses that hold as many, the one whose slot was held longest;
    // an address's last such slot never while another address holds more.
    // -> the slot, kNoPeerSlot when none gives way.
    size_t GivesWay(bool bWords, bool bPending, const uint32_t* pHost) const;
    // The slot gives way to a new connect: its connection is told its place
    // went to a new connection (a word on its way already was); its slot is
    // freed too when bSlot.
    void GiveWay(size_t nSlot, bool bSlot);
    // Whether the slot's connection may give its place to a new connect:
    // connected, no enter data yet, older than its connect's round trip
    // and a moment.
    bool MayGivePlace(size_t nSlot, Clock::time_point now) const;
    // The refusal of a connection that just completed its connect (its
    // endpoint waits, its address holds its places, the table is full), 0
    // when it may stay; *pWhy is the console's reason.
    uint32_t RefusalAtConnect(const ENetPeer& peer, std::string* pWhy);
    // Enter data came from the peer: -> true when the join line lets it
    // in (the joiner it names let go for it), else *pWhy is the console's
    // reason and its address stands in the line.
    bool TakeJoiningPlace(Peer& joiner, std::string* pWhy);
    // Tells the join line each client's link time, and since when the
    // engine's guaranteed packets to it wait unacknowledged, one of them
    // sent kUnheardSends times (for its idle time).
    void TellLinkTimes();
    // The client's peer (null: none).
    Peer* PeerOf(ClientHandle hClient);
    // A word by which the host let a connection go could have been heard by
    // now (acknowledged, or given up after its bound): what counts from it
    // starts here.
    void OnWordHeard(const WordHeard& heard);
    // Lets the peer go with its word, sent again until heard (LetGo.h); a
    // refusal for a full server holds its address's place in the line until
    // it is heard.
    void SendWord(ENetPeer& peer, uint32_t nWord);
    // The host's clock (steady, plus what the tests moved it on).
    Clock::time_point Now() const { return Clock::now() + m_ClockOffset; }
    // The join line's clock: the host's in seconds from its start.
    double LineNow() const { return std::chrono::duration<double>(Now() - m_Epoch).count(); }
    // A per-connection console line of a kind that comes in floods: printed
    // as the first of a burst, else counted into the second's sum.
    void PrintBurst(const std::string& sKind, const std::string& sLine);
    void RollBursts();
    static int Intercept(ENetHost* pHost, ENetEvent* pEvent);
    // An ENet datagram before ENet reads it: answers a token request, lets a
    // connect request through only with a valid token -> 1 when taken here.
    int ScreenDatagram(const uint8_t* pData, size_t nLength, const ENetAddress& from);
    static uint64_t TokenPeriod();
    static void PacketFreed(ENetPacket* pPacket);
    void OnConnect(ENetPeer* pPeer);
    void OnReceive(ENetPeer* pPeer, uint8_t nChannel, const uint8_t* pData, size_t nLength);
    void OnDisconnect(ENetPeer* pPeer);
    // Lets the peer go with the console's reason; the client is told the
    // refusal's word (0: none).
    void Drop(Peer& peer, const char* sWhy, uint32_t nRefusal = 0);
    // Whether the engine removed the peer's client (its link closed): its
    // word is on its way from then (LetGo::Later) and leaves once what it
    // was sent is acknowledged; nothing more is taken from it.
    bool LetGoByEngine(Peer& peer);
    // The peer's record lets its ENet peer and link go: nothing more is
    // sent or read through it.
    void Forget(Peer& peer);
    void SendToPeer(Peer& peer, uint8_t nChannel, const WireMessage& msg);
    void SendWorldName(Peer& peer);
    std::string Describe(const Peer& peer) const;

    Engine& m_Engine;
    Engine::State& m_State;
    ENetHost* m_pHost = nullptr;
    // The port's screening socket (-1: none, ENet's takes everything) and
    // the buffers of its batch.
    int m_nScreenSocket = -1;
    std::vector<uint8_t> m_ScreenBuffers;
    std::vector<std::unique_ptr<Peer>> m_Peers;  // one per ENet peer slot
    std::string m_sAddress;
    uint16_t m_nPort = 0;
    uint32_t m_nWorldSerial = 0;  // the world whose name the clients were told
    uint32_t m_nTimeoutMs = 0;    // the links' silence (0: kLinkSilenceMs)
    double m_fEnterSeconds = kEnterSeconds;
    int m_nServiceBudgetMs = kServiceBudgetMs;
    uint32_t m_nPeersPerAddress = kPeersPerAddress;
    // Per ENet slot, a connection not yet completed: its id and since when.
    struct Connecting {
        uint32_t m_nConnectId = 0;
        Clock::time_point m_Since{};
        bool m_bSeen = false;
    };
    std::vector<Connecting> m_Connecting;
    // The raw datagrams given to the shell: the budget in all, and each
    // address's share with the tick of its last datagram given.
    struct RawShare {
        crt::RateBucket m_Rate{kRawPerAddress, kRawPerAddress};
        uint32_t m_dwLastMs = 0;
        // Its share of the answers' bytes, and the tick of its last answer.
        crt::RateBucket m_AnswerBytes{kRawAnswerBytesPerAddress, kRawAnswerBytesPerAddress};
        uint32_t m_dwAnsweredMs = 0;
        bool m_bAnswered = false;
    };
    crt::RateBucket m_RawBudget{kRawPerSecond, kRawPerSecond};
    crt::AddressTable<uint32_t, RawShare> m_RawShares{kRawAddressTable};
    // The bytes the shell's answers may send, and whether the shell is
    // handling a raw datagram (what it sends meanwhile is an answer).
    crt::RateBucket m_RawAnswerBytes{kRawAnswerBytesPerSecond, kRawAnswerBytesPerSecond};
    bool m_bAnswering = false;
    uint32_t m_nAnswering = 0;  // the address whose datagram the shell handles
    // Until when each address and port (host << 16 | port) waits.
    crt::AddressTable<uint64_t, Clock::time_point> m_EndpointCoolDowns{kCoolDownTable};
    // The join's rules: who may take a joining place and a player's place.
    JoinLine m_Line;
    JoinLine::Admission m_LetIn;  // the last try's answer, for its let-in
    // The slots a connection may hold (the last slot only tells a connect
    // that finds none that the server is full).
    size_t m_nPlaces = 0;
    Clock::duration m_ClockOffset{};
    Clock::time_point m_Epoch = Clock::now();  // the join line's clock starts here
    // The bursts of console lines, by kind (a few fixed kinds).
    std::map<std::string, LineBurst> m_Bursts;
    // The key of this run's connect tokens (engine/ConnectToken.h).
    TokenKey m_TokenKey;
    // The words letting connections go on their way, and those just heard.
    LetGo m_LetGo;
    std::vector<WordHeard> m_Heard;
};

}  // namespace engine
