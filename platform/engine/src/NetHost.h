#pragma once
// The engine's network host: an ENet host on the game port whose peers
// become clients (engine/Transport.h has the channels and the wire form).
//
// Places: shared, not judged. Where others wait, a place goes by address
// and by turns, never by what the far side of a link shows of itself; what
// one connection did falls on that connection, never on its neighbours.
// - Connection places: the ENet host has room for the players and as many
//   again, at least kSparePeers, waiting for their enter data (so a few
//   dozen addresses of kPeersPerAddress each cannot fill it), and one more
//   through which a connect that finds no place is told so. One address
//   holds at most kPeersPerAddress places at a time. A connect request with
//   a valid token that finds its address's places taken is given the place
//   of that address's oldest connection without enter data; one that finds
//   the whole table taken, the place of the oldest connection without enter
//   data of the address that holds the most places. A connection is taken
//   only once it is older than its own connect's round trip (at most
//   kConnectSeconds) and kPlaceMomentSeconds, so its enter data had the time
//   to come; one whose connect is not completed is never taken. The one let
//   go is told why (Refusal::PlaceTaken). When none may go, the connect is
//   made and then refused, told why (Refusal::AddressHolds,
//   Refusal::Full). A connection that has not completed ENet's connect
//   within kConnectSeconds gives its place back, so one sender cannot keep
//   the places from honest joiners.
// - Player places and joining places: a join holds no player's place, a
//   finished join does. A client whose join is not done (the module's
//   NoteJoinProgress: marked joining, not yet JOINPROGRESS_DONE; also one
//   admitted whose first frame, where the module marks it, has not yet
//   run) stands in a joining place; every other client (done, or never
//   marked) is a player. Enter data is taken while the players are fewer
//   than the players allowed and the joiners fewer than the joining places
//   (the players allowed and kSpareJoiners). Players at the limit: it is
//   refused ("the server is full"). Joining places taken: they go by
//   address, as the connection places do. The address holding the most
//   joiners, at least two more than the newcomer's address holds, gives
//   one up: its joiner whose join made no progress first (its last mark
//   kJoinIdleSeconds old beyond its link's time for a step and its answer,
//   each with a resend's wait, counted up to twice kConnectSeconds; the
//   longest idle first), let go as making no progress; else its youngest
//   joiner (Refusal::JoiningShared, no wait). A newcomer of an address
//   holding none also takes the place of an idle joiner of any address.
//   So an idle joiner is let go for a newcomer only when the newcomer's
//   address holds no joiners or at least two fewer than its own (never one
//   fewer: that would only swap the two addresses). When no address gives
//   one up, a join still running kJoinClaimSeconds after this connection's
//   let-in (an honest join's time; not one whose end waits for a place)
//   gives its place up, the one let in longest ago first
//   (Refusal::JoinOverran, no wait): no joining place is held past an
//   honest join's time while a newcomer waits. A newcomer that finds no
//   joiner to give way is refused ("the server is full"). The module
//   marks a joiner that answered a step of its run as making progress
//   while its next answer is on its way within its step time-out. The
//   player's place is taken when the join is about to end: the module's
//   JOINPROGRESS_DONE takes one while the players are fewer than allowed,
//   so joins ending in one frame cannot both take the last place. With
//   every player's place taken the join's end waits (JOINPROGRESS_WAIT,
//   asked again each frame, in its joining place) kFreePlaceWaitSeconds for
//   one to come free: it keeps its turn for a place about to come free;
//   then the client is let go told the server is full
//   (JOINPROGRESS_REFUSED). The free places are claimed by the joiners in
//   the order of their turns (a failed join that starts again goes behind
//   the others): a join ending while as many joiners of older turns as
//   there are free places hold claims waits (JOINPROGRESS_WAIT) until one
//   is its own. A turn is taken at an address's first let-in or first
//   refusal and kept through its refusals: a joiner let go at its end, and
//   an address refused while it stands in the line, comes back with its
//   turn while its place in the line lasts; a player that leaves has used
//   its turn. A claim holds kJoinClaimSeconds from its turn (an honest
//   join's time, whatever pace the join keeps within its limits and however
//   many tries it takes) and, past that, only while its end waits for a
//   place to come free on a full server; an idle joiner holds none while
//   idle. So a later joiner on a fast link never takes the place of an
//   earlier one on an honest slow link whose exchange still runs, and
//   waits for earlier ones at most kJoinClaimSeconds from its own turn. The
//   addresses refused stand in a line (by their turns, each kept through
//   its own next try: kPlaceLineSeconds and three times its last try's
//   time from connect request to enter data, at most kConnectSeconds, for
//   the refusal's way back, its token and its connect; for a joiner let go
//   at its end, counted again from when its disconnect was acknowledged):
//   a place that comes free or idle goes to the addresses ahead in the line
//   first, so the joiner who waited longest, on a slow link too, does not
//   lose a race to those who came after it. An address first in the line
//   whose join ended on a full server is let in again while the players'
//   places stay taken, so its join runs while it waits and its end takes
//   the place that comes free. The line holds at most
//   kPlaceLineAddresses.
// - The waits: a connection let go for making no progress (no enter data
//   within kEnterSeconds, SetEnterDeadline; a join the shell gave up,
//   DisconnectStalledClient; a place given up as above) makes its own
//   address and port wait kStalledCoolDownSeconds before they may hold a
//   place again; its neighbours behind the same address are never made to
//   wait for it. The wait applies at the connect (the connection is made
//   and refused at once, told the seconds left) and at the enter data; a
//   refused try does not renew it, so the time told is kept. At most
//   kCoolDownTable addresses and ports are kept.
// Forged senders: a connect request makes a peer only when its data word
// holds the connect token the host gave its address and port
// (engine/ConnectToken.h: a raw token request on the game port is answered
// with it, no larger, within the raw answers' budget of bytes and its
// address's share below), so a
// sender that forges its address cannot hold a
// place; every packet carries ENet's checksum, which ENet seeds with the
// connection's connect ID, so one forged from a player's address and port
// (a disconnect) is dropped. The key of the tokens and ENet's random seed
// come from the system's random source at the start.
//
// A client the engine removed goes once what it was sent has left (its
// disconnect then leaves at once, whatever ENet still has on its way of its
// own, such as the bandwidth limits it sends every peer each second while
// connections come and go); what it still sends meanwhile (also between
// frames) is let go unread.
//
// A peer that connects is no client yet: its first message must be
// ENGINEMSG_ENTER on the engine's channel with kEnterDataBytes of enter
// data; the engine then adds the client (ConnectClient), which enters the
// world when a level runs. Waiting peers hold neither a player's place nor
// a joining place. A refused
// client is told why: the disconnect's word (engine/Transport.h's Refusal),
// sent again when lost (LetGo.h), so a connection let go at any point, its
// connect given up too, hears why.
// From then on each packet of channel 0 or 1 is one message into the
// client's link, and what the module delivers to the client leaves from its
// link as one packet each. A malformed packet disconnects
// its sender; a disconnect or the link's time-out removes the client (the
// console names which: "left", "timed out: nothing it was sent was
// acknowledged for 30 s"), and a client the engine removed is disconnected
// once its last messages left.
//
// A connected peer's link has the limits of engine/NetworkSetup.h (a
// guaranteed packet sent again at least every kResendWaitMostMs, the link
// ended only by kLinkSilenceMs without an acknowledgement of anything it
// waited for, whatever old datagrams come from its address), tended at
// every service; a client the engine lets go goes back to ENet's own limits
// while its last messages and the disconnect leave, so a dead one frees its
// place as soon as before.
//
// What the host holds for one peer is bounded: ENet holds at most
// kPeerHeldBytes of packets for it that it has not acknowledged (their bytes
// and ENet's record of each), and at most kPeerWaitingBytes of what it sent
// waiting for their turn. Messages leave the client's link only while ENet
// holds less than that for it and fewer than kLinkQueueLimit of its packets;
// a client that does not acknowledge fills its link (kLinkQueueLimit
// messages), and is then dropped ("not acknowledging what it is sent"). A
// client that sends guaranteed messages faster than the server takes them
// is disconnected.
//
// ENGINEMSG_ECHO is answered at most kEchoPerSecond a second (as many at
// once), and only while fewer than kEchoInFlight of the peer's packets wait
// in ENet; the others go unanswered.
//
// Raw datagrams that reach the game port and start with '\' (queries of the
// server listings) are not ENet's: they go to the shell's OnRawPacket, at
// most kRawPerAddress a second from one address (a rate of that much and as
// many at once) and kRawPerSecond in all (the rest are read and dropped, so
// a flood of queries costs no more than any other junk); these are the only
// limits on listing queries. The budget is shared fairly: the last
// kRawFirstReserve of it go only to addresses not answered in the last
// second, so a few busy addresses cannot leave the others unanswered. The
// shares of the addresses are kept for at most kRawAddressTable of them
// (the one used least recently goes). SendDatagram sends from the host's
// own socket, so answers leave from the game port; what the shell sends
// while it handles a raw datagram (its answers) leaves only within
// kRawAnswerBytesPerSecond, each datagram counting its bytes and
// kDatagramHeaderBytes, so forged queries turn into a bounded stream toward
// the addresses they name. That budget of answers (the token answers too)
// is shared by address: each address asking takes at most
// kRawAnswerBytesPerAddress of it, and the last kRawAnswerFirstReserve bytes
// go only to addresses not answered in the last second, so floods from a
// few addresses leave every other address its answer at its first request.
//
// Console lines of connections that come in floods (connections given up,
// connections dropped before their enter data) are summed: the first of a
// burst as it comes, then one line a second saying how many more
// (LineBurst.h).
//
// Floods: the game port has two sockets, ENet's and the screening one, and
// the kernel steers each datagram before it takes room in a receive buffer:
// connect-token requests and listing queries go to the screening socket,
// everything else to ENet's. A flood of token requests or queries fills the
// screening socket's buffer only, so the players' datagrams are not lost
// behind it. Each service reads ENet's socket, then at most kScreenShare
// datagrams of the screening socket (kScreenBatch at a time), and again,
// until both are empty or kServiceBudgetMs has passed; each receive buffer
// is kReceiveBuffer bytes (as far as the system allows), and ServeFor serves
// the sockets while the host waits between frames. Where the system cannot
// steer, ENet's socket takes everything and the host screens it there.
// ENet refuses a packet above the largest message in wire form at its first
// fragment, so no peer makes the host gather more than that.
//
// The end: the host tells every peer the server is ending (ENet's
// disconnect with Refusal::ServerEnding, after nothing else it still holds
// for it) and serves the socket until each acknowledged it or
// kShutdownSeconds passed, then frees the port.
#include "engine/ConnectToken.h"
#include "engine/Engine.h"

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
// A connection must complete ENet's connect within this many seconds: it
// completes one round trip after its request (the client's acknowledgement
// of the host's answer), so a link of a 3 s round trip still connects.
constexpr double kConnectSeconds = 4.0;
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
// How long the host waits at its end for its peers to acknowledge the disconnect.
constexpr double kShutdownSeconds = 0.5;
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
// How long an address refused for a full server keeps its place in the
// line for the players' places after its last try, beyond three times that
// try's time to connect, and the most addresses in the line.
constexpr double kPlaceLineSeconds = 5.0;
constexpr size_t kPlaceLineAddresses = 256;
// Joining places beyond the players allowed: the exchange slot serves the
// joiners a step at a time, each as its answer comes, so a full table of
// joiners (the players and 32 more) each go at their own link's pace, and a
// few dozen slow joiners (each a player object in the world and its link)
// beside a full server still leave newcomers a place.
constexpr uint32_t kSpareJoiners = 32;
// How long a joiner's claim on the free players' places holds over the
// joiners of later turns, from its turn: an honest join's time (the slowest
// the docs measure, a 2-s link beside 60 addresses or a 0.5-s link losing
// 15 %, ready well within it), not the slowest pace the join's limits let
// a join keep (about 60 s a step). Past it the join may still end and take
// a place that is free, but holds nobody back; and a join still running
// this long after its let-in gives its joining place to a newcomer that
// finds none.
constexpr double kJoinClaimSeconds = 120.0;
// How many times one of the engine's guaranteed packets to a joiner is sent
// without an acknowledgement before the joiner counts as idle once its idle
// time passed (each send or its acknowledgement lost 28 times in 100 on a
// link losing 15 % each way: five in a row about once in 600).
constexpr uint32_t kUnheardSends = 5;
// How long a joiner whose join ended on a full server keeps its turn for a
// place that comes free before it is told the server is full.
constexpr double kFreePlaceWaitSeconds = 5.0;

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
    void EndFrame() { ++m_nFrames; }
    void SetTimeout(uint32_t nMilliseconds) { m_nTimeoutMs = nMilliseconds; }
    void SetEnterDeadline(double fSeconds) { m_fEnterSeconds = fSeconds; }
    void SetServiceBudget(int nMs) { m_nServiceBudgetMs = nMs; }
    void SetPeersPerAddress(uint32_t nPeers);
    void SetSpareJoiners(uint32_t nSpare) { m_nSpareJoiners = nSpare; }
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
    // Tells every peer the host is ending and waits for them (or the time).
    void TellPeersAndWait(double fSeconds);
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
    // enter data gives its place; when the table is, the oldest of the
    // address that holds the most places.
    void MakeRoomFor(const ENetAddress& from);
    // The same for the slot ENet makes the connection in: one held by a word
    // on its way gives way when ENet has none for the address.
    void MakeSlotFor(const ENetAddress& from);
    // Whether the slot's connection may give its place to a new connect:
    // connected, no enter data yet, older than its connect's round trip
    // and a moment.
    bool MayGivePlace(size_t nSlot, Clock::time_point now) const;
    // The refusal of a connection that just completed its connect (its
    // endpoint waits, its address holds its places, the table is full), 0
    // when it may stay; *pWhy is the console's reason.
    uint32_t RefusalAtConnect(const ENetPeer& peer, std::string* pWhy);
    // Enter data came from the peer: -> true when the joiner gets a joining
    // place (an idle joiner, or one whose join ran past its time, let go for
    // it when they are taken) and its address's turn in the line, else its
    // address stands in the line and *pWhy is the console's reason.
    bool TakeJoiningPlace(Peer& joiner, std::string* pWhy);
    // With the joining places taken: the joiner that gives its place up to
    // a newcomer of nHost, and whether it goes as idle; none (null) when no
    // address holds two more than nHost's does and no idle joiner may give
    // way (see above).
    struct Giver {
        Peer* m_pPeer = nullptr;
        bool m_bIdle = false;
        bool m_bOverrun = false;  // its join ran past kJoinClaimSeconds
    };
    Giver JoinerToGiveWay(uint32_t nHost, Clock::time_point now);
    // Whether the peer is a joiner whose join made no progress for
    // kJoinIdleSeconds beyond its link's time, and how many are.
    bool IsIdleJoiner(const Peer& p, Clock::time_point now) const;
    // Whether the engine's guaranteed packets to the peer waited for an
    // acknowledgement for the time with none acknowledged, one of them sent
    // kUnheardSends times.
    static bool Unheard(const Peer& p, Clock::time_point now, Clock::duration after);
    size_t CountIdleJoiners(Clock::time_point now) const;
    // Whether the peer is a joiner whose join still runs (not idle, not
    // waiting at its end) kJoinClaimSeconds after this connection's let-in;
    // how many are; the one let in longest ago (null: none).
    bool IsOverrun(const Peer& p, Clock::time_point now) const;
    size_t CountOverruns(Clock::time_point now) const;
    Peer* LongestOverrun(Clock::time_point now);
    // The joiner's address stands in the line for the places (from its
    // first refusal on) through its next try, with its turn: the joiner's
    // own when it was let in, else the address's first refusal's.
    void StandInLine(const Peer& joiner, Clock::time_point now);
    // The addresses whose place in the line lapsed leave it.
    void LeaveLapsedPlaces(Clock::time_point now);
    // A word by which the host let a connection go could have been heard by
    // now (acknowledged, or given up after its bound): what counts from it
    // starts here.
    void OnWordHeard(const WordHeard& heard);
    // The address's refusal was heard (its disconnect acknowledged): its
    // place in the line is kept from now as from its try.
    void RenewPlaceInLine(uint32_t nHost);
    // The players, the joiners, and the clients the module has not yet had
    // its frame to mark; pExcept is not counted.
    struct ClientCount {
        size_t m_nPlayers = 0;
        size_t m_nJoiners = 0;
        size_t m_nUnmarked = 0;
    };
    ClientCount CountClients(const Peer* pExcept) const;
    // The joiners let in before the joiner (or started again before it)
    // whose joins run and are not idle: the free players' places are
    // theirs first.
    size_t JoinersLetInBefore(const Peer& joiner) const;
    // Whether the joiner, its join ended on a full server, still waits for
    // a place to come free (kFreePlaceWaitSeconds from its first finding
    // every place taken).
    static bool WithinFreePlaceWait(const Peer& joiner, Clock::time_point now);
    // The host's clock (steady, plus what the tests moved it on).
    Clock::time_point Now() const { return Clock::now() + m_ClockOffset; }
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
    // Whether the engine removed the peer's client (its link closed): it
    // goes once what it was sent has left, and nothing more is taken from it.
    bool LetGoByEngine(Peer& peer);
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
    uint32_t m_nMaxClients = 0;
    uint64_t m_nFrames = 0;  // the frames ended so far
    uint64_t m_nLetInCount = 0;  // the turns given so far (Peer's m_nLetIn)
    uint32_t m_nSpareJoiners = kSpareJoiners;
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
    // The line for the players' places: by address, its turn (the order and
    // time it was first let in or first refused, as Peer's m_nLetIn and
    // m_LetIn), its last try and how long its place is kept after that.
    struct InLine {
        uint64_t m_nOrder = 0;
        Clock::time_point m_Since{};
        Clock::time_point m_LastTry{};
        Clock::duration m_Kept{};
        bool m_bEnded = false;  // its join ended on a full server
    };
    std::map<uint32_t, InLine> m_PlaceLine;
    // The slots a connection may hold (the last slot only tells a connect
    // that finds none that the server is full).
    size_t m_nPlaces = 0;
    Clock::duration m_ClockOffset{};
    // The bursts of console lines, by kind (a few fixed kinds).
    std::map<std::string, LineBurst> m_Bursts;
    // The key of this run's connect tokens (engine/ConnectToken.h).
    TokenKey m_TokenKey;
    // The words letting connections go on their way, and those just heard.
    LetGo m_LetGo;
    std::vector<WordHeard> m_Heard;
};

}  // namespace engine
