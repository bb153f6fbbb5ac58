#pragma once
// The GameSpy listing: answers the text queries of the master server and of
// the players' browsers, and sends the master a heartbeat every minute.
//
// The manager has no socket of its own: the engine hands the shell every raw
// datagram that begins with a backslash, the shell passes it here
// (AnswerRawPacket), and the answers leave through a CGameSpySender (the
// shell's sends them with the engine's datagram send, from the game port).
//
// An answer is a run of "\key\value" pairs; every packet ends with
// "\queryid\<query>.<packet>", the last of an answer with "\final\" before it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class EngineServer;

// Flags of Init.
constexpr int32_t GSFLAG_HOSTPORT_HEARTBEAT =
    1;  // heartbeats name the host port, else the query port
constexpr int32_t GSFLAG_NO_SOCKET =
    2;  // queries come through AnswerRawPacket, answers go to the sender

constexpr size_t kGameSpyPacketSize = 4160;  // the packet buffer
constexpr size_t kGameSpyFlushAt = 4096;   // length + key + value + 50 reaching this flushes first
constexpr size_t kGameSpyMaxQuery = 1023;  // longer raw queries are cut
constexpr uint16_t kGameSpyMasterPort = 27900;
constexpr int32_t kGameSpyHeartbeatMs = 60000;
constexpr size_t kGameSpyEchoMax = 64;     // an echoed value is cut to this
constexpr int32_t kGameSpyMaxPackets = 8;  // answer packets per query at most
constexpr size_t kGameSpyKeyLength = 6;    // the validate answer covers this much of a challenge
constexpr size_t kGameSpyMapNameMax = 127;

// Where answer packets go.
class CGameSpySender {
public:
    virtual ~CGameSpySender() = default;
    virtual void Send(const char* pText, uint32_t nLength, const char* sAddress,
                      uint16_t nPort) = 0;
};

// The shell's sender: one engine datagram per packet.
class CGameServSendHandler : public CGameSpySender {
public:
    explicit CGameServSendHandler(EngineServer* pServer)
        : m_pServer(pServer)
    {
    }
    void Send(const char* pText, uint32_t nLength, const char* sAddress, uint16_t nPort) override;

private:
    EngineServer* m_pServer;
};

// The validate transform: plain RC4 (the key schedule over the key's bytes,
// then the keystream XORed into the data in place). This is our choice of
// the master service's variant.
void GameSpyEncrypt(uint8_t* pData, size_t nLength, const uint8_t* pKey, size_t nKeyLength);
// Base64 without padding: every 3 bytes give 4 characters, a last
// incomplete group is filled with zero bytes and still gives 4.
std::string GameSpyEncode(const uint8_t* pData, size_t nLength);

class CGameSpyMgr {
public:
    using Clock = std::function<uint32_t()>;  // milliseconds, wrapping at 32 bits

    CGameSpyMgr();
    virtual ~CGameSpyMgr();
    CGameSpyMgr(const CGameSpyMgr&) = delete;
    CGameSpyMgr& operator=(const CGameSpyMgr&) = delete;

    // -> 1; 0 when already initialised or the name or version is missing. An
    // empty key is allowed: then no "validate" answer is given.
    virtual int Init(const char* sGameName, const char* sGameVersion, const char* sSecretKey,
                     int32_t nMasterIndex, int32_t nHostPort, int32_t nQueryPort, int32_t nFlags);
    // Reset when initialised.
    virtual void Shutdown();
    // Back to the constructed state -> 0.
    virtual int Reset();
    // The heartbeat when due -> the queries handled in this call (0).
    virtual int Update();
    // The game's answers (nothing here) -> 0.
    virtual int BasicInfo() { return 0; }
    virtual int Rules() { return 0; }
    virtual int Players() { return 0; }

    // One query of nLength bytes (cut to 1,023; never read further) from
    // the address -> 1 when answered, 0 when the address or text is
    // missing. Queries come as raw datagrams of the game port, which the
    // engine's host already holds to a share per address and a budget in
    // all (and the answers to a budget of bytes): no limit of its own here.
    int HandleRawQuery(const char* sAddress, uint16_t nPort, const char* pQuery, size_t nLength);

    void SetSender(CGameSpySender* pSender) { m_pSender = pSender; }
    void SetClock(Clock clock) { m_Clock = std::move(clock); }
    // The master's host name or address; empty: no heartbeats are sent.
    void SetMasterHost(const std::string& sHost) { m_sMasterHost = sHost; }
    void SetPorts(int32_t nHostPort, int32_t nQueryPort)
    {
        m_nHostPort = nHostPort;
        m_nQueryPort = nQueryPort;
    }
    bool IsInitialised() const { return m_bInitialised; }
    int32_t GetHostPort() const { return m_nHostPort; }
    int32_t GetQueryCounter() const { return m_nQueryCounter; }
    const std::string& GetLocation() const { return m_sLocation; }

protected:
    void StartResponse(const char* sAddress, uint16_t nPort);
    // Values have "\" and control characters replaced by "_".
    void AddKeyValue(const char* sKey, const char* sValue);
    void AddKeyInt(const char* sKey, int32_t nValue);
    void FlushPacket();
    void FinishResponse();
    void AppendQueryId();
    int SendPacket(const char* sAddress, uint16_t nPort, const char* pText, size_t nLength);
    void SendHeartbeat();
    void HandleQuery(const char* pQuery, size_t nLength);
    void AnswerSecure(const std::string& sChallenge);
    void AddBasic();  // "gamename", "gamever", "location"
    uint32_t Now() const;

    std::string m_sGameName;
    std::string m_sGameVersion;
    std::string m_sSecretKey;  // never printed, logged or sent
    std::string m_sLocation;
    std::string m_sMasterHost;
    int32_t m_nQueryCounter = 1;
    int32_t m_nPacketNumber = 0;
    std::string m_sPacket;       // at most kGameSpyPacketSize - 1 characters
    bool m_bAnswerFull = false;  // the last allowed packet of this answer is being built
    int32_t m_nHeartbeatCountdown = 0;
    uint32_t m_dwLastCheck = 0;
    CGameSpySender* m_pSender = nullptr;
    int32_t m_nHostPort = 0;
    int32_t m_nQueryPort = 0;
    std::string m_sReplyAddress;
    uint16_t m_nReplyPort = 0;
    int32_t m_nFlags = 0;
    bool m_bInitialised = false;
    Clock m_Clock;
};

// The raw packet path: answers only a packet of 1 byte or more that begins
// with "\", from the 4-byte address written "%d.%d.%d.%d". Copies at most
// 1,023 bytes. -> whether it was answered.
bool AnswerRawPacket(CGameSpyMgr& mgr, const uint8_t* pData, uint32_t nLength,
                     const uint8_t* pAddress4, uint16_t nPort);

// The game's answers from the running multiplayer shell.
class CMyGameSpyMgr : public CGameSpyMgr {
public:
    int BasicInfo() override;
    int Rules() override;
    int Players() override;
};

// The part of a world name a listing shows: after its last backslash (a
// name of at most 2 characters, or without one, whole), at most 127 characters.
std::string GameSpyMapName(const char* sWorld);
