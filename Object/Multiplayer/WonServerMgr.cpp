#include "Multiplayer/WonServerMgr.h"

#include "Protocol/WireBytes.h"

#include <runtime/CrtTime.h>

#include <algorithm>
#include <cstring>

namespace {

// The module's count of managers that started WONDLL.
int32_t s_nWonUsers = 0;
WonAddress s_DirectoryServers[kWonModuleServers];
constexpr float kWonPlayerRebuildSeconds = 60.0f;
float s_fPlayerCountdown = kWonPlayerRebuildSeconds;

// Copies at most nMax characters of the text into a zero-filled field.
template <size_t N>
void CopyName(char (&field)[N], const char* sText, size_t nMax = N - 1)
{
    std::memset(field, 0, N);
    if (sText != nullptr)
        std::memcpy(field, sText, std::min({std::strlen(sText), nMax, N - 1}));
}

// The written bytes into the buffer -> their count, or 0 when they do not fit.
size_t Emit(const ByteWriter& w, uint8_t* pBuffer, size_t nSize)
{
    if (pBuffer == nullptr || nSize < w.Bytes().size())
        return 0;
    std::memcpy(pBuffer, w.Bytes().data(), w.Bytes().size());
    return w.Bytes().size();
}

template <typename Record>
std::vector<uint8_t> Written(const Record& r, size_t nSize)
{
    std::vector<uint8_t> bytes(nSize);
    bytes.resize(r.Write(bytes.data(), bytes.size()));
    return bytes;
}

}  // namespace

// ---------------------------------------------------------------------------
// Records

void WonAddress::Set(const char* sText, uint16_t nPort)
{
    WONIPAddressSetFromStringAndPort(&m_Address, sText != nullptr ? sText : "", nPort);
    m_bValid = true;
}

size_t WonAddress::Write(uint8_t* pBuffer, size_t nSize) const
{
    ByteWriter w;
    w.Data(&m_Address.ipAddress, 4);
    w.U16(m_Address.portNum);
    return Emit(w, pBuffer, nSize);
}

void WonGameRecord::SetMapName(const char* sName)
{
    CopyName(m_sMapName, sName);
}

size_t WonGameRecord::Write(uint8_t* pBuffer, size_t nSize) const
{
    ByteWriter w;
    for (int32_t n : {m_nFirstWord, m_nSecondWord, m_nPlayers, m_nMaxPlayers, m_nGameType})
        w.U32(static_cast<uint32_t>(n));
    w.Data(m_sMapName, sizeof(m_sMapName));
    return Emit(w, pBuffer, nSize);
}

void WonPlayerRecord::Set(const char* sName, int32_t nFrags, int32_t nPingMs)
{
    Clear();
    m_bValid = true;
    m_Words[2] = nFrags;
    m_Words[5] = nPingMs;
    CopyName(m_sName, sName);
}

size_t WonPlayerRecord::Write(uint8_t* pBuffer, size_t nSize) const
{
    ByteWriter w;
    for (int32_t n : m_Words)
        w.U32(static_cast<uint32_t>(n));
    w.Data(m_sName, sizeof(m_sName));
    return Emit(w, pBuffer, nSize);
}

size_t WonPlayerList::Write(uint8_t* pBuffer, size_t nSize) const
{
    if (pBuffer == nullptr || nSize < WrittenSize())
        return 0;
    ByteWriter w;
    w.U32(static_cast<uint32_t>(m_Players.size()));
    Emit(w, pBuffer, nSize);
    size_t nAt = 4;
    for (const WonPlayerRecord& p : m_Players)
        nAt += p.Write(pBuffer + nAt, nSize - nAt);
    return nAt;
}

void WonBlob::Set(int32_t nType, const uint8_t* pData, size_t nLength)
{
    m_nType = nType;
    m_Bytes.assign(pData, pData + nLength);
    m_bValid = true;
}

size_t WonBlob::Write(uint8_t* pBuffer, size_t nSize) const
{
    ByteWriter w;
    w.U32(static_cast<uint32_t>(m_Bytes.size()));
    w.Data(m_Bytes.data(), m_Bytes.size());
    return Emit(w, pBuffer, nSize);
}

bool WonDataObject::Make(uint32_t nType, const std::vector<uint8_t>& bytes)
{
    Clear();
    if (bytes.empty() || bytes.size() > 0xFFFF)
        return false;
    ByteWriter type;
    type.U32(nType);
    m_hObject = WONDataObjectCreate(type.Bytes().data(), 4, bytes.data(),
                                    static_cast<uint16_t>(bytes.size()));
    if (m_hObject == nullptr)
        return false;
    m_nType = nType;
    m_Bytes = bytes;
    return true;
}

void WonDataObject::Clear()
{
    if (m_hObject != nullptr)
        WONDataObjectCloseHandle(m_hObject);
    m_hObject = nullptr;
    m_nType = 0;
    m_Bytes.clear();
}

void WonServiceRecord::Clear()
{
    if (m_hEntity != nullptr)
        WONDirEntityCloseHandle(m_hEntity);
    m_hEntity = nullptr;
    for (WonDataObject& o : m_Objects)
        o.Clear();
    m_bValid = false;
    m_nUserWord = 0;
    CopyName(m_sServiceName, "");
    CopyName(m_sDisplayName, "");
    m_Address.Clear();
    m_Game.Clear();
    m_Players.Clear();
    m_Blob.Clear();
}

void WonServiceRecord::CopyFrom(const WonServiceRecord& other)
{
    Clear();
    m_bValid = other.m_bValid;
    m_nUserWord = other.m_nUserWord;
    CopyName(m_sServiceName, other.m_sServiceName);
    CopyName(m_sDisplayName, other.m_sDisplayName);
    m_Address.CopyFrom(other.m_Address);
    m_Game.CopyFrom(other.m_Game);
    m_Players.CopyFrom(other.m_Players);
    m_Blob.CopyFrom(other.m_Blob);
}

bool WonServiceRecord::MakeDataObjects()
{
    m_Game.m_nPlayers = static_cast<int32_t>(m_Players.m_Players.size());
    const bool bMade =
        m_Objects[0].Make(kWonObjectGame, Written(m_Game, kWonGameRecordSize)) &&
        m_Objects[1].Make(kWonObjectPlayers, Written(m_Players, m_Players.WrittenSize())) &&
        m_Objects[2].Make(kWonObjectBlob, Written(m_Blob, m_Blob.WrittenSize()));
    if (!bMade)
        for (WonDataObject& o : m_Objects)
            o.Clear();
    return bMade;
}

HWONDATAOBJECT* WonServiceRecord::ObjectHandles(HWONDATAOBJECT (&handles)[3]) const
{
    for (int i = 0; i < 3; ++i)
        handles[i] = m_Objects[i].Handle();
    return handles;
}

// ---------------------------------------------------------------------------
// The manager

CWonServerMgr::~CWonServerMgr()
{
    Term();
}

uint32_t CWonServerMgr::Now() const
{
    return m_Clock ? m_Clock() : crt::TimeGetTime();
}

int CWonServerMgr::Init(const char* sPath, const char* sServiceName, int32_t nRenewSeconds,
                        int32_t nUserWord)
{
    if (sPath == nullptr || *sPath == '\0' || sServiceName == nullptr || *sServiceName == '\0')
        return 1;
    if (!m_bInitialised && s_nWonUsers++ == 0)
        WONInitialize();
    m_nUserWord = nUserWord;
    SetRenewInterval(nRenewSeconds);
    const std::string sFull = sPath[0] == '/' ? sPath : std::string("/") + sPath;
    CopyName(m_sPath, sFull.c_str(), kWonPathMax);
    CopyName(m_sServiceName, sServiceName);
    m_bInitialised = true;
    return 0;
}

int CWonServerMgr::Term()
{
    m_pRecord.reset();
    if (m_bInitialised && --s_nWonUsers == 0)
        WONTerminate();
    m_bInitialised = false;
    m_nUserWord = 0;
    CopyName(m_sPath, "");
    CopyName(m_sServiceName, "");
    std::fill(std::begin(m_Servers), std::end(m_Servers), WONIPAddress{});
    m_nServers = 0;
    m_nLifespan = 0;
    m_nNextRenewMs = 0;
    m_nRenewIntervalMs = 0;
    return 0;
}

int CWonServerMgr::AddDirectoryServer(const WonAddress& address)
{
    if (m_nServers >= kWonMaxDirectoryServers)
        return 1;
    m_Servers[m_nServers++] = address.m_Address;
    return 0;
}

int CWonServerMgr::SetService(const char* sDisplayName, const WonAddress* pAddress,
                              const WonGameRecord* pGame, const WonPlayerList* pPlayers,
                              const WonBlob* pBlob)
{
    if (sDisplayName == nullptr || pAddress == nullptr || pGame == nullptr || pPlayers == nullptr ||
        pBlob == nullptr || !pGame->m_bValid || !pPlayers->m_bValid || !pBlob->m_bValid)
        return 1;
    m_pRecord.reset();
    auto pRecord = std::make_unique<WonServiceRecord>();
    CopyName(pRecord->m_sServiceName, m_sServiceName);
    CopyName(pRecord->m_sDisplayName, sDisplayName);
    pRecord->m_Address.CopyFrom(*pAddress);
    pRecord->m_nUserWord = 0;
    pRecord->m_Game.CopyFrom(*pGame);
    pRecord->m_Players.CopyFrom(*pPlayers);
    pRecord->m_Blob.CopyFrom(*pBlob);
    pRecord->m_bValid = true;
    m_pRecord = std::move(pRecord);
    return 0;
}

int CWonServerMgr::AddService(uint32_t nLifespan, uint32_t nTimeoutMs)
{
    if (!m_pRecord || m_nServers == 0)
        return 1;
    m_nLifespan = nLifespan;
    if (!m_pRecord->MakeDataObjects())
        return 1;
    HWONDATAOBJECT handles[3];
    if (WONDirAddServiceA(nullptr, m_Servers, static_cast<uint32_t>(m_nServers), m_sPath,
                          m_sServiceName, m_pRecord->m_sDisplayName,
                          &m_pRecord->m_Address.m_Address, nLifespan, 0, 1,
                          m_pRecord->ObjectHandles(handles), 3, nTimeoutMs) != 0)
        return 1;
    m_nNextRenewMs = Now() + m_nRenewIntervalMs;
    return 0;
}

int CWonServerMgr::GetService(WonServiceRecord** ppRecord)
{
    if (ppRecord != nullptr)
        *ppRecord = m_pRecord.get();
    return m_pRecord ? 0 : 1;
}

int CWonServerMgr::SetRenewInterval(int32_t nSeconds)
{
    m_nRenewIntervalMs = static_cast<uint32_t>(std::max(nSeconds, 0)) * 1000u;
    return 0;
}

int CWonServerMgr::SetNextRenewTime(uint32_t nMilliseconds)
{
    m_nNextRenewMs = nMilliseconds;
    return 0;
}

int CWonServerMgr::ForceRenew()
{
    return SetNextRenewTime(Now());
}

int CWonServerMgr::Renew(uint32_t nTimeoutMs)
{
    if (!m_pRecord || !m_pRecord->m_bValid)
        return 1;
    const WONIPAddress* pAddress = &m_pRecord->m_Address.m_Address;
    const uint32_t nServers = static_cast<uint32_t>(m_nServers);
    WONDirRenewServiceAsyncA(nullptr, m_Servers, nServers, m_sPath, m_sServiceName, pAddress,
                             m_nLifespan, nTimeoutMs, nullptr);
    // The next renewal comes on schedule even when the objects fail now.
    m_nNextRenewMs = Now() + m_nRenewIntervalMs;
    if (!m_pRecord->MakeDataObjects())
        return 1;
    HWONDATAOBJECT handles[3];
    WONDirSetServiceDataObjectsAsyncA(nullptr, m_Servers, nServers, m_sPath, m_sServiceName,
                                      pAddress, m_pRecord->ObjectHandles(handles), 3, 0, nTimeoutMs,
                                      nullptr);
    return 0;
}

int CWonServerMgr::RemoveService(uint32_t nTimeoutMs)
{
    if (!m_pRecord)
        return 1;
    const WONError nResult =
        WONDirRemoveServiceA(nullptr, m_Servers, static_cast<uint32_t>(m_nServers), m_sPath,
                             m_sServiceName, &m_pRecord->m_Address.m_Address, nTimeoutMs);
    m_pRecord.reset();
    return nResult == 0 ? 0 : 1;
}

int CWonServerMgr::Update(uint32_t nTimeoutMs)
{
    // Due once the clock has reached the renewal time: the difference taken
    // unsigned, so the tick may wrap.
    const uint32_t nPast = Now() - m_nNextRenewMs;
    if (m_pRecord && nPast < 0x80000000u)
        Renew(nTimeoutMs);
    return 0;
}

// ---------------------------------------------------------------------------
// Module-wide state

WonAddress (&WonDirectoryServerTable())[kWonModuleServers]
{
    return s_DirectoryServers;
}

float& WonPlayerCountdown()
{
    return s_fPlayerCountdown;
}

void ResetWonModuleState()
{
    for (WonAddress& a : s_DirectoryServers)
        a.Clear();
    s_fPlayerCountdown = kWonPlayerRebuildSeconds;
}
