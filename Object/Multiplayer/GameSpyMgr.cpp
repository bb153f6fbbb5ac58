#include "Multiplayer/GameSpyMgr.h"

#include "Multiplayer/MultiplayerShell.h"
#include "Multiplayer/NetPlayer.h"
#include "Shell/DeploySettings.h"

#include <engine/EngineServer.h>

#include <chrono>
#include <cstdio>
#include <cstring>

void CGameServSendHandler::Send(const char* pText, uint32_t nLength, const char* sAddress,
                                uint16_t nPort)
{
    if (m_pServer != nullptr)
        m_pServer->SendDatagram(pText, nLength, sAddress, nPort);
}

// ---------------------------------------------------------------------------
// Transform and encoding

void GameSpyEncrypt(uint8_t* pData, size_t nLength, const uint8_t* pKey, size_t nKeyLength)
{
    if (pData == nullptr || pKey == nullptr || nKeyLength == 0)
        return;
    uint8_t state[256];
    for (int i = 0; i < 256; ++i)
        state[i] = static_cast<uint8_t>(i);
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        j = static_cast<uint8_t>(j + state[i] + pKey[static_cast<size_t>(i) % nKeyLength]);
        std::swap(state[i], state[j]);
    }
    uint8_t a = 0;
    uint8_t b = 0;
    for (size_t n = 0; n < nLength; ++n) {
        a = static_cast<uint8_t>(a + 1);
        b = static_cast<uint8_t>(b + state[a]);
        std::swap(state[a], state[b]);
        pData[n] ^= state[static_cast<uint8_t>(state[a] + state[b])];
    }
}

std::string GameSpyEncode(const uint8_t* pData, size_t nLength)
{
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; pData != nullptr && i < nLength; i += 3) {
        const uint32_t b0 = pData[i];
        const uint32_t b1 = i + 1 < nLength ? pData[i + 1] : 0;
        const uint32_t b2 = i + 2 < nLength ? pData[i + 2] : 0;
        const uint32_t group = (b0 << 16) | (b1 << 8) | b2;
        for (int k = 3; k >= 0; --k)
            out += kAlphabet[(group >> (6 * k)) & 0x3F];
    }
    return out;
}

// ---------------------------------------------------------------------------
// The manager

CGameSpyMgr::CGameSpyMgr()
{
    Reset();
}

CGameSpyMgr::~CGameSpyMgr()
{
    // Not virtual dispatch: the derived part is gone by now.
    if (m_bInitialised)
        CGameSpyMgr::Reset();
}

int CGameSpyMgr::Init(const char* sGameName, const char* sGameVersion, const char* sSecretKey,
                      int32_t nMasterIndex, int32_t nHostPort, int32_t nQueryPort, int32_t nFlags)
{
    if (m_bInitialised || sGameName == nullptr || *sGameName == '\0' || sGameVersion == nullptr ||
        *sGameVersion == '\0')
        return 0;
    m_sGameName = sGameName;
    m_sGameVersion = sGameVersion;
    m_sSecretKey = sSecretKey != nullptr && IsValidGameSpyKey(sSecretKey) ? sSecretKey : "";
    m_sLocation = std::to_string(nMasterIndex);
    m_nHostPort = nHostPort;
    m_nQueryPort = nQueryPort;
    m_nFlags = nFlags;
    m_nHeartbeatCountdown = 0;
    m_dwLastCheck = Now();
    m_bInitialised = true;
    return 1;
}

void CGameSpyMgr::Shutdown()
{
    if (m_bInitialised)
        Reset();
}

int CGameSpyMgr::Reset()
{
    m_sGameName.clear();
    m_sGameVersion.clear();
    m_sSecretKey.assign(m_sSecretKey.size(), '\0');
    m_sSecretKey.clear();
    m_sLocation.clear();
    m_sMasterHost.clear();
    m_sReplyAddress.clear();
    m_nReplyPort = 0;
    m_nQueryCounter = 1;
    m_sPacket.clear();
    m_bAnswerFull = false;
    m_nPacketNumber = 0;
    m_nHeartbeatCountdown = 0;
    m_nHostPort = 0;
    m_nQueryPort = 0;
    m_nFlags = 0;
    m_pSender = nullptr;
    m_bInitialised = false;
    return 0;
}

uint32_t CGameSpyMgr::Now() const
{
    if (m_Clock)
        return m_Clock();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

int CGameSpyMgr::Update()
{
    if (m_bInitialised)
        SendHeartbeat();
    return 0;
}

void CGameSpyMgr::SendHeartbeat()
{
    const uint32_t dwNow = Now();
    const uint32_t dwElapsed = dwNow - m_dwLastCheck;
    m_dwLastCheck = dwNow;
    const int64_t nLeft = static_cast<int64_t>(m_nHeartbeatCountdown) - dwElapsed;
    m_nHeartbeatCountdown = nLeft > 0 ? static_cast<int32_t>(nLeft) : 0;
    if (m_nHeartbeatCountdown > 0)
        return;
    m_nHeartbeatCountdown = kGameSpyHeartbeatMs;
    if (m_sMasterHost.empty())
        return;
    StartResponse(m_sMasterHost.c_str(), kGameSpyMasterPort);
    AddKeyInt("heartbeat", (m_nFlags & GSFLAG_HOSTPORT_HEARTBEAT) ? m_nHostPort : m_nQueryPort);
    AddKeyValue("gamename", m_sGameName.c_str());
    FinishResponse();
}

void CGameSpyMgr::StartResponse(const char* sAddress, uint16_t nPort)
{
    m_sReplyAddress = sAddress != nullptr ? sAddress : "";
    m_nReplyPort = nPort;
    m_sPacket.clear();
    m_bAnswerFull = false;
    m_nPacketNumber = 1;
}

void CGameSpyMgr::AddKeyValue(const char* sKey, const char* sValue)
{
    if (sKey == nullptr || sValue == nullptr || m_bAnswerFull)
        return;
    std::string sClean(sValue);
    for (char& c : sClean)
        if (c == '\\' || static_cast<unsigned char>(c) < 32)
            c = '_';
    // A value that could never fit one packet is dropped.
    if (std::strlen(sKey) + sClean.size() + 50 >= kGameSpyFlushAt)
        return;
    if (m_sPacket.size() + std::strlen(sKey) + sClean.size() + 50 >= kGameSpyFlushAt) {
        // The last packet allowed keeps its room for "\final\" and the query id.
        if (m_nPacketNumber >= kGameSpyMaxPackets) {
            m_bAnswerFull = true;
            return;
        }
        FlushPacket();
    }
    m_sPacket += '\\';
    m_sPacket += sKey;
    m_sPacket += '\\';
    m_sPacket += sClean;
}

void CGameSpyMgr::AddKeyInt(const char* sKey, int32_t nValue)
{
    char sText[16];
    std::snprintf(sText, sizeof(sText), "%i", nValue);
    AddKeyValue(sKey, sText);
}

void CGameSpyMgr::AppendQueryId()
{
    if (m_nQueryCounter > 1000)
        m_nQueryCounter = 1;
    char sText[32];
    std::snprintf(sText, sizeof(sText), "%i.%i", m_nQueryCounter, m_nPacketNumber);
    m_sPacket += "\\queryid\\";
    m_sPacket += sText;
}

void CGameSpyMgr::FlushPacket()
{
    if (m_sPacket.empty())
        return;
    AppendQueryId();
    ++m_nPacketNumber;
    SendPacket(m_sReplyAddress.c_str(), m_nReplyPort, m_sPacket.data(), m_sPacket.size());
    m_sPacket.clear();
}

void CGameSpyMgr::FinishResponse()
{
    if (m_nPacketNumber > 1 || !m_sPacket.empty()) {
        m_sPacket += "\\final\\";
        AppendQueryId();
        ++m_nPacketNumber;
        ++m_nQueryCounter;
        SendPacket(m_sReplyAddress.c_str(), m_nReplyPort, m_sPacket.data(), m_sPacket.size());
        m_sPacket.clear();
    } else {
        ++m_nPacketNumber;
        ++m_nQueryCounter;
    }
    m_bAnswerFull = false;
}

int CGameSpyMgr::SendPacket(const char* sAddress, uint16_t nPort, const char* pText, size_t nLength)
{
    if (m_pSender == nullptr)
        return (m_nFlags & GSFLAG_NO_SOCKET) ? 0 : 1;
    m_pSender->Send(pText, static_cast<uint32_t>(nLength), sAddress, nPort);
    return 1;
}

int CGameSpyMgr::HandleRawQuery(const char* sAddress, uint16_t nPort, const char* pQuery,
                                size_t nLength)
{
    if (!m_bInitialised || sAddress == nullptr || *sAddress == '\0' || pQuery == nullptr)
        return 0;
    StartResponse(sAddress, nPort);
    HandleQuery(pQuery, nLength < kGameSpyMaxQuery ? nLength : kGameSpyMaxQuery);
    return 1;
}

namespace {

// Tokens of a query: runs of characters above 31 other than "\"; each read
// steps over one separator first, so "\echo\\" gives "echo" then "".
class QueryTokens {
public:
    QueryTokens(const char* pText, size_t nLength)
        : m_pText(pText),
          m_nLength(nLength)
    {
    }
    bool AtEnd() const { return m_nPos >= m_nLength; }
    std::string Next()
    {
        if (m_nPos < m_nLength && IsSeparator(m_pText[m_nPos]))
            ++m_nPos;
        const size_t nStart = m_nPos;
        while (m_nPos < m_nLength && !IsSeparator(m_pText[m_nPos]))
            ++m_nPos;
        return std::string(m_pText + nStart, m_nPos - nStart);
    }

private:
    static bool IsSeparator(char c) { return c == '\\' || static_cast<unsigned char>(c) < 32; }
    const char* m_pText;
    size_t m_nLength;
    size_t m_nPos = 0;
};

}  // namespace

void CGameSpyMgr::HandleQuery(const char* pQuery, size_t nLength)
{
    // Each kind of answer goes out at most once per query: a query that
    // repeats a token (or asks "status" beside its parts) gets no more back
    // than one that names each kind once, so a small query cannot be turned
    // into a large answer toward a faked source address.
    enum : uint32_t {
        kEcho = 1u << 0,
        kSecure = 1u << 1,
        kBasic = 1u << 2,
        kInfo = 1u << 3,
        kRules = 1u << 4,
        kPlayers = 1u << 5,
    };
    uint32_t nAnswered = 0;
    // -> true the first time the kind is asked for in this query.
    auto First = [&nAnswered](uint32_t nKind) {
        const bool bFirst = (nAnswered & nKind) == 0;
        nAnswered |= nKind;
        return bFirst;
    };
    QueryTokens tokens(pQuery, nLength);
    while (!tokens.AtEnd()) {
        const std::string sToken = tokens.Next();
        if (sToken == "echo") {
            std::string sValue = tokens.Next();
            if (sValue.size() > kGameSpyEchoMax)
                sValue.resize(kGameSpyEchoMax);
            if (!sValue.empty() && First(kEcho))
                AddKeyValue("echo", sValue.c_str());
        } else if (sToken == "secure") {
            const std::string sChallenge = tokens.Next();
            if (!sChallenge.empty() && First(kSecure))
                AnswerSecure(sChallenge);
        } else if (sToken == "basic") {
            if (First(kBasic))
                AddBasic();
        } else if (sToken == "info") {
            if (First(kInfo))
                BasicInfo();
        } else if (sToken == "rules") {
            if (First(kRules))
                Rules();
        } else if (sToken == "players") {
            if (First(kPlayers))
                Players();
        } else if (sToken == "status") {
            if (First(kBasic))
                AddBasic();
            if (First(kInfo))
                BasicInfo();
            if (First(kRules))
                Rules();
            if (First(kPlayers))
                Players();
        }
    }
    FinishResponse();
}

void CGameSpyMgr::AddBasic()
{
    AddKeyValue("gamename", m_sGameName.c_str());
    AddKeyValue("gamever", m_sGameVersion.c_str());
    AddKeyValue("location", m_sLocation.c_str());
}

void CGameSpyMgr::AnswerSecure(const std::string& sChallenge)
{
    // Only a full challenge, and only under a key.
    if (sChallenge.size() < kGameSpyKeyLength || m_sSecretKey.size() != kGameSpyKeyLength)
        return;
    uint8_t data[kGameSpyKeyLength];
    std::memcpy(data, sChallenge.data(), kGameSpyKeyLength);
    GameSpyEncrypt(data, sizeof(data), reinterpret_cast<const uint8_t*>(m_sSecretKey.data()),
                   m_sSecretKey.size());
    AddKeyValue("validate", GameSpyEncode(data, sizeof(data)).c_str());
}

bool AnswerRawPacket(CGameSpyMgr& mgr, const uint8_t* pData, uint32_t nLength,
                     const uint8_t* pAddress4, uint16_t nPort)
{
    if (pData == nullptr || pAddress4 == nullptr || nLength == 0 || pData[0] != '\\')
        return false;
    char sQuery[kGameSpyMaxQuery + 1];
    const size_t nCopy = nLength < kGameSpyMaxQuery ? nLength : kGameSpyMaxQuery;
    std::memcpy(sQuery, pData, nCopy);
    sQuery[nCopy] = '\0';
    char sAddress[16];
    std::snprintf(sAddress, sizeof(sAddress), "%d.%d.%d.%d", pAddress4[0], pAddress4[1],
                  pAddress4[2], pAddress4[3]);
    return mgr.HandleRawQuery(sAddress, nPort, sQuery, nCopy) == 1;
}

// ---------------------------------------------------------------------------
// The game's answers

std::string GameSpyMapName(const char* sWorld)
{
    if (sWorld == nullptr)
        return "";
    std::string sName(sWorld);
    const size_t nSlash = sName.rfind('\\');
    if (sName.size() > 2 && nSlash != std::string::npos)
        sName = sName.substr(nSlash + 1);
    if (sName.size() > kGameSpyMapNameMax)
        sName.resize(kGameSpyMapNameMax);
    return sName;
}

int CMyGameSpyMgr::BasicInfo()
{
    const CMultiplayerShell* pShell = g_pMultiplayerShell;
    if (pShell == nullptr)
        return 0;
    AddKeyValue("hostname", pShell->GetHostName());
    AddKeyInt("hostport", m_nHostPort);
    AddKeyValue("mapname", GameSpyMapName(pShell->GetWorldName()).c_str());
    AddKeyValue("gametype", pShell->GetSettings().GameTypeName());
    AddKeyInt("numplayers", pShell->CountNetPlayers());
    AddKeyInt("maxplayers", pShell->GetMaxPlayers());
    return 0;
}

namespace {
int32_t RecordInt(const uint8_t* p, int nBytes)
{
    uint32_t n = 0;
    for (int i = nBytes - 1; i >= 0; --i)
        n = (n << 8) | p[i];
    if (nBytes == 2)
        return static_cast<int16_t>(static_cast<uint16_t>(n));
    return static_cast<int32_t>(n);
}
}  // namespace

int CMyGameSpyMgr::Rules()
{
    const CMultiplayerShell* pShell = g_pMultiplayerShell;
    if (pShell == nullptr)
        return 0;
    uint8_t record[kServerRulesRecordSize];
    if (!pShell->GetServerRules(&record, RulesListing::GameSpy))
        return 0;
    AddKeyInt("FragLimit", RecordInt(record + 26, 2));
    AddKeyInt("TimeLimit", RecordInt(record + 28, 4));
    AddKeyInt("StartingHealth", static_cast<uint16_t>(RecordInt(record + 0, 2)));
    AddKeyInt("StartingKesmir", static_cast<uint16_t>(RecordInt(record + 2, 2)));
    const uint8_t nDeck = record[16];
    AddKeyValue("DeckType", nDeck == DECKTYPE_LIMITED     ? "Limited"
                            : nDeck == DECKTYPE_UNLIMITED ? "Unlimited"
                                                          : "Empty");
    char sSize[10] = {};
    std::memcpy(sSize, record + 17, 9);
    AddKeyValue("DeckSize", sSize);
    AddKeyValue("RestrictedTalents", RecordInt(record + 4, 4) ? "yes" : "no");
    AddKeyValue("NewTalents", RecordInt(record + 8, 4) ? "yes" : "no");
    AddKeyValue("RetailTalentsOnly", RecordInt(record + 12, 4) ? "yes" : "no");
    return 0;
}

int CMyGameSpyMgr::Players()
{
    const CMultiplayerShell* pShell = g_pMultiplayerShell;
    if (pShell == nullptr)
        return 0;
    int n = 0;
    char sKey[32];
    for (CNetPlayer* pPlayer : pShell->NetPlayers()) {
        std::snprintf(sKey, sizeof(sKey), "player_%i", n);
        AddKeyValue(sKey, pPlayer->m_sNetName.GetString());
        std::snprintf(sKey, sizeof(sKey), "frags_%i", n);
        AddKeyInt(sKey, pPlayer->m_nFrags);
        const int32_t nPing = PingMilliseconds(pPlayer->GetClientLatency());
        std::snprintf(sKey, sizeof(sKey), "ping_%i", n);
        AddKeyInt(sKey, nPing < 1 ? 1 : nPing);
        std::snprintf(sKey, sizeof(sKey), "skin_%i", n);
        AddKeyInt(sKey, pPlayer->m_nSkin);
        ++n;
    }
    return 0;
}
