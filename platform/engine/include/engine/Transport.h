#pragma once
// Clients through a transport. Each client is an endpoint (ClientLink) with
// a queue of messages to it and a queue of messages from it. The engine
// posts what the module delivers to a client into the first and takes the
// second at one fixed point of each frame (before the shell's update), at
// most kClientMessagesPerFrame of one client's in a frame (the rest wait for
// the next); the client side (the test client, later a socket) reads the
// first and sends into the second. Whoever reads consumes, so nothing piles
// up; each direction holds at most kLinkQueueLimit messages. A full
// direction loses a message that is not guaranteed (a guaranteed one takes
// the place of the oldest such message still held); a guaranteed message
// that finds no place is lost and marks the direction overflowed, for good:
// what arrives no longer follows what was sent.
//
// Delivery flags (DeliverToClient's dwFlags, and the client's sends):
//   MSGFLAG_GUARANTEED (0x80)  arrives, once, and in order with the other
//                              guaranteed messages of its direction
//   without it                 may be lost, and may overtake or be overtaken
// Other bits travel with the message and mean nothing to delivery.
//
// The wire form of one message, little-endian, defined here only:
//   byte id, byte flags (the low 8 bits), word payload length (<= 1024), payload.
// A packet between the ends is a dword sequence number (0 for messages that
// are not guaranteed) and one message in wire form.
//
// Over the network (ENet, UDP) one ENet packet holds exactly one message in
// wire form, on one of three channels: kChannelGuaranteed (reliable, for
// MSGFLAG_GUARANTEED), kChannelOther (unsequenced) and kChannelEngine, the
// engines' own messages: ENGINEMSG_ENTER, the client's first message, carries
// its kEnterDataBytes of enter data; ENGINEMSG_WORLD, sent by the server at
// every world start (and to a client that enters while a world runs), the
// world's name; ENGINEMSG_ECHO, from a client that has entered, with at most
// kEchoBytes, which the server sends straight back on the same channel as it
// reads it (the client's measure of how fast the server takes its packets).
// A packet that is not one whole message, or comes on a channel
// it does not belong to, is malformed and ends the connection.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace engine {

constexpr uint32_t MSGFLAG_GUARANTEED = 0x80;
constexpr uint32_t kWireHeaderBytes = 4;
constexpr uint32_t kWireMaxPayload = 1024;
constexpr size_t kLinkQueueLimit = 8192;
// The messages one frame takes from one client's link.
constexpr size_t kClientMessagesPerFrame = 64;

constexpr uint8_t kChannelGuaranteed = 0;
constexpr uint8_t kChannelOther = 1;
constexpr uint8_t kChannelEngine = 2;
constexpr uint8_t kNetChannels = 3;
constexpr uint8_t ENGINEMSG_ENTER = 1;  // client -> server: the enter data
constexpr uint8_t ENGINEMSG_WORLD = 2;  // server -> client: the world's name
constexpr uint8_t ENGINEMSG_ECHO = 3;   // client -> server -> client: the same bytes
constexpr uint32_t kEchoBytes = 8;
constexpr uint32_t kEnterDataBytes = 11;
// The game port when none is given.
constexpr uint16_t kDefaultGamePort = 27888;

struct WireMessage {
    uint8_t m_nId = 0;
    uint8_t m_nFlags = 0;
    std::vector<uint8_t> m_Data;

    bool Guaranteed() const { return (m_nFlags & MSGFLAG_GUARANTEED) != 0; }
};

// Appends the message's wire form -> false (nothing appended) for a payload
// above kWireMaxPayload.
bool EncodeWireMessage(const WireMessage& msg, std::vector<uint8_t>* pOut);
enum class WireResult { Ok, NeedMore, Bad };
// One message from the front of the bytes: Ok with *pUsed bytes taken,
// NeedMore while the bytes end inside it, Bad for a length above
// kWireMaxPayload.
WireResult DecodeWireMessage(const uint8_t* pData, size_t nLength, WireMessage* pOut,
                             size_t* pUsed);
// A packet that must hold exactly one message -> false when it holds less,
// more, or a length above kWireMaxPayload.
bool DecodeWirePacket(const uint8_t* pData, size_t nLength, WireMessage* pOut);

// Why the server refused a connection (at its connect or at its enter
// data), gave up its connect, or let it go for making no progress: the data
// word of ENet's disconnect (0: no reason told). The low byte is the reason, the bits above
// it its figure: the seconds after which the client may try again (a wait
// the server keeps: it is not renewed by the refused tries), or the
// connections one address may hold.
enum class Refusal : uint8_t {
    None = 0,
    Full = 1,           // the server is full (others waited first; a figure: its line's
                        // limit of addresses, and this one holds no turn)
    EndpointWaits = 2,  // a connection from this address and port made no progress
    // 3 is no longer sent (a wait of the whole address).
    AddressHolds = 4,     // this address holds all the connections one address may hold
    PlaceTaken = 5,       // its place went to a new connection before its enter data came
    ServerEnding = 6,     // the server is ending
    JoiningShared = 7,    // its joining place went to an address that held fewer
    JoinsFailed = 8,      // its joins failed (the figure) times in a row
    JoinOverran = 9,      // its join ran past (the figure) s while a newcomer waited
    ConnectGivenUp = 10,  // its connect did not complete within (the figure) s
};
uint32_t RefusalWord(Refusal reason, uint32_t nSeconds);
// What the client says of a refusal's word ("" for 0 or a reason it does
// not know).
std::string RefusalText(uint32_t nWord);

// How a link misbehaves (for tests): each packet sent is lost or swapped
// with the one after it, and a guaranteed one duplicated, with these
// chances, drawn from the link's own generator so that runs repeat. Lost
// guaranteed packets are sent again at the next transfer; acknowledgements
// are not lost.
struct LinkFaults {
    uint32_t m_nSeed = 1;
    float m_fDrop = 0.0f;
    float m_fDuplicate = 0.0f;
    float m_fReorder = 0.0f;
};

// One direction of a link.
class LinkChannel {
public:
    // -> false (not queued) for an oversized payload or a full channel; a
    // guaranteed message finds a place while one that is not guaranteed is
    // held (which is lost instead).
    bool Send(uint8_t nId, const uint8_t* pData, uint32_t nLength, uint32_t dwFlags);
    // The next message that arrived, consumed -> false when none.
    bool Receive(WireMessage* pOut);
    // Moves the packets sent so far to the receiving end.
    void Transfer();
    void SetFaults(const LinkFaults& faults);
    size_t Queued() const;  // sent and not yet received
    // A guaranteed message found no place (the channel's order is broken).
    bool Overflowed() const { return m_bOverflowed; }

private:
    struct Packet {
        uint32_t m_nSeq = 0;
        std::vector<uint8_t> m_Wire;
    };
    float Draw();
    void Arrive(const Packet& p);
    // Loses the oldest message held that is not guaranteed -> false when none is.
    bool LoseOneNotGuaranteed();

    LinkFaults m_Faults;
    uint32_t m_nRandom = 1;
    std::deque<Packet> m_Fresh;    // not guaranteed, not yet transferred
    std::deque<Packet> m_Unacked;  // guaranteed, not yet acknowledged
    uint32_t m_nNextSendSeq = 1;
    uint32_t m_nNextArriveSeq = 1;
    std::map<uint32_t, WireMessage> m_Early;  // guaranteed, arrived ahead of a lost one
    std::deque<WireMessage> m_Arrived;
    bool m_bOverflowed = false;
};

// The two directions of one client's connection.
class ClientLink {
public:
    // ---- the client's end ----
    bool Send(uint8_t nId, const std::vector<uint8_t>& data, uint32_t dwFlags = MSGFLAG_GUARANTEED)
    {
        return !m_bClosed &&
               m_FromClient.Send(nId, data.data(), static_cast<uint32_t>(data.size()), dwFlags);
    }
    bool Receive(WireMessage* pOut)
    {
        m_ToClient.Transfer();
        return m_ToClient.Receive(pOut);
    }
    // The server let the client go (RemoveClient).
    bool Closed() const { return m_bClosed; }

    // ---- the engine's end ----
    bool Post(uint8_t nId, const std::vector<uint8_t>& data, uint32_t dwFlags)
    {
        return !m_bClosed &&
               m_ToClient.Send(nId, data.data(), static_cast<uint32_t>(data.size()), dwFlags);
    }
    bool Take(WireMessage* pOut)
    {
        m_FromClient.Transfer();
        return m_FromClient.Receive(pOut);
    }
    void Close() { m_bClosed = true; }

    void SetFaults(const LinkFaults& toClient, const LinkFaults& fromClient)
    {
        m_ToClient.SetFaults(toClient);
        m_FromClient.SetFaults(fromClient);
    }
    const LinkChannel& ToClient() const { return m_ToClient; }
    const LinkChannel& FromClient() const { return m_FromClient; }

private:
    LinkChannel m_ToClient, m_FromClient;
    bool m_bClosed = false;
};

}  // namespace engine
