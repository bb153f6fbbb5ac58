#include "Multiplayer/MultiplayerShell.h"
#include "Shell/DeploySettings.h"

#include "Framework/CharacterIds.h"
#include "Framework/RealToInt.h"
#include "Module/EngineInterface.h"
#include "Multiplayer/NetGameMgr.h"
#include "Multiplayer/NetPlayer.h"
#include "Protocol/HostCommand.h"
#include "Protocol/HostMessages.h"
#include "Protocol/LevelCheck.h"
#include "Protocol/MessageIds.h"
#include "Protocol/NetGameMessages.h"
#include "Shell/Connection.h"
#include "Shell/GameClient.h"
#include "Shell/ServerShellConsole.h"
#include "Talents/SpellDef.h"
#include "Talents/SpellDefs.h"

#include <ButeMgr.h>
#include <engine/LoadLevelFlags.h>

#include <runtime/CrtTime.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

CMultiplayerShell* g_pMultiplayerShell = nullptr;

namespace {
constexpr uint32_t kFlagsPlain = 0x80;
constexpr uint32_t kFlagsOrdered = 0x81;
constexpr uint32_t kLevelCheckChunk = 4096;
constexpr uint32_t kServerModeLevelEnding = 0x2;
constexpr int32_t kDefaultEndWorldTime = 6;
constexpr int32_t kWorldErrorNoWorlds = WORLDERR_NO_WORLDS;

// The network player of a client record, or null.
CNetPlayer* NetPlayerOfRecord(const CGameClient* pRecord)
{
    if (pRecord == nullptr)
        return nullptr;
    return dynamic_cast<CNetPlayer*>(pRecord->GetPlayer());
}

// A message of the net game's size, or 0 when none can be made.
MessageHandle NewNetGameMessage(EngineServer* e, uint8_t nSubCode)
{
    MessageHandle hMsg = 0;
    if (e == nullptr || e->Utility() == nullptr ||
        e->Utility()->NewMessage(&hMsg, kNetGameMessageSize) != 0 || hMsg == 0)
        return 0;
    e->WriteByte(hMsg, nSubCode);
    return hMsg;
}

void DeliverNetGame(EngineServer* e, MessageHandle hMsg, ClientHandle hTo, uint32_t dwFlags)
{
    e->DeliverToClient(hMsg, SMSG_NETGAME, hTo, dwFlags);
    e->ReleaseMessage(hMsg);
}
}  // namespace

namespace {
// The shell factory makes this shell for a multiplayer game.
[[maybe_unused]] const bool s_bMakerInstalled = [] {
    SetMultiplayerShellMaker(
        [](EngineServer* pServer) -> CServerShell* { return new CMultiplayerShell(pServer); });
    return true;
}();
}  // namespace

CMultiplayerShell::CMultiplayerShell(EngineServer* pServer)
    : CServerShell(pServer),
      m_GameSpySender(pServer)
{
    m_fMoveSpeedFactor = 1.0f;
    m_EndWorldTimer.m_bRealTime = 1;
    m_EndWorldTimer.m_fDuration = 0.0f;
    g_pMultiplayerShell = this;
}

CMultiplayerShell::~CMultiplayerShell()
{
    RemoveWon();
    m_Won.Term();
    m_GameSpy.Shutdown();
    m_pNetGameMgr.reset();
    m_StringTable.Clear();
    if (g_pMultiplayerShell == this)
        g_pMultiplayerShell = nullptr;
}

// ---------------------------------------------------------------------------
// Start-up

bool CMultiplayerShell::InitShell(const void* pStartData, uint32_t nLength)
{
    if (m_pServer != nullptr) {
        m_hSayVar = m_pServer->FindConsoleVar("Say");
        if (m_hSayVar == 0) {
            m_pServer->SetConsoleVar("Say", "");
            m_hSayVar = m_pServer->FindConsoleVar("Say");
        }
    }
    // A fresh manager each time: nothing of an earlier file survives a
    // failed read.
    g_MultiPlaySettings.ParseMemory("", "", 0);
    if (!g_MultiPlaySettings.ParseFile(kMultiPlaySettingsFile)) {
        // The shell does not start: the console says why.
        if (m_pServer != nullptr)
            m_pServer->ConsolePrintf("ERROR - %s",
                                     static_cast<const char*>(g_MultiPlaySettings.GetErrorString()));
        return false;
    }
    m_Settings = ResolveSettings();
    m_fStartingHealth = ClampStartingValue(m_Settings.m_fStartingHealth, GetHealthCap());
    m_fStartingKesmir = ClampStartingValue(m_Settings.m_fStartingKesmir, GetKesmirCap());
    LoadTalentRestrictions();
    if (!CServerShell::InitShell(pStartData, nLength))
        return false;

    m_Worlds.clear();
    for (const std::string& s : m_Settings.m_Worlds)
        m_Worlds.emplace_back((std::string(kMultiWorldFolder) + s).c_str());
    if (m_Worlds.empty()) {
        if (m_pServer != nullptr)
            m_pServer->ConsolePrintf("ERROR - No worlds selected!");
        SendWorldError(0, kWorldErrorNoWorlds);
        return false;
    }
    m_nGamePort = m_Settings.m_nPort;
    m_bUseWON = m_Settings.m_bUseWON;
    // The engine's host takes at most the players its server program was
    // told; the listings say that number, not the settings' one.
    const int32_t nHostMax = StartDataMaxPlayers(pStartData, nLength);
    m_nMaxPlayers = nHostMax > 0 ? nHostMax : m_Settings.m_nMaxPlayers;
    InitWon();
    RegisterWon();
    m_HostListTimer.Start(0.0f);
    m_bUseGameSpy = m_Settings.m_bUseGameSpy;
    InitGameSpy();
    m_EndWorldTimer.m_fDuration = 0.0f;
    return true;
}

// ---------------------------------------------------------------------------
// GameSpy listing

constexpr const char* kGameSpyGameName = "kesmir";
constexpr const char* kGameSpyVersion = "1.0";
constexpr int32_t kGameSpyQueryPortOffset = 166;

void CMultiplayerShell::InitGameSpy()
{
    if (m_bUseGameSpy != 1)
        return;
    std::string sKey;
    if (const CDeploySettings* pKeys = GetDeploySettings()) {
        sKey = pKeys->m_sGameSpyKey;
        if (pKeys->m_bGameSpyKeyMalformed && m_pServer != nullptr)
            m_pServer->ConsolePrintf(
                "GameSpy: the key in ServerKeys.txt is not six printable characters; "
                "validate queries go unanswered");
    }
    const int32_t nPort = GetGamePort();
    if (!m_GameSpy.Init(kGameSpyGameName, kGameSpyVersion, sKey.c_str(), 0, nPort,
                        nPort + kGameSpyQueryPortOffset,
                        GSFLAG_HOSTPORT_HEARTBEAT | GSFLAG_NO_SOCKET)) {
        m_bUseGameSpy = 0;
        return;
    }
    sKey.assign(sKey.size(), '\0');
    // Heartbeats keep wall-clock time: the engine's tick falls behind it
    // when frames run late under load.
    m_GameSpy.SetClock([] { return crt::HostTimeGetTime(); });
    m_GameSpy.SetMasterHost(m_Settings.m_sGameSpyMaster);
    m_GameSpy.SetSender(&m_GameSpySender);
}

void CMultiplayerShell::UpdateGameSpy()
{
    if (m_bUseGameSpy != 1 || !m_GameSpy.IsInitialised())
        return;
    const int32_t nPort = GetGamePort();
    m_GameSpy.SetPorts(nPort, nPort + kGameSpyQueryPortOffset);
    m_GameSpy.Update();
}

uint32_t CMultiplayerShell::OnRawPacket(const uint8_t* pData, uint32_t nLength,
                                        const uint8_t* pAddress4, uint16_t nPort)
{
    if (m_bUseGameSpy == 1)
        AnswerRawPacket(m_GameSpy, pData, nLength, pAddress4, nPort);
    return 0;
}

// ---------------------------------------------------------------------------
// WON listing

constexpr const char* kWonPath = "/Kesmir/Retail";
constexpr const char* kWonServiceName = "Kesmir Game Server";
constexpr int32_t kWonRenewSeconds = 60;
constexpr uint32_t kWonLifespan = 300;
constexpr uint32_t kWonAddTimeoutMs = 70000;
constexpr uint32_t kWonTimeoutMs = 10000;
constexpr size_t kWonHostAddressSize = 31;

namespace {
// A world's file name without folders and extension.
std::string WorldFileName(const std::string& sWorld)
{
    std::string sFile = sWorld;
    const size_t nSlash = sFile.find_last_of("\\/");
    if (nSlash != std::string::npos)
        sFile.erase(0, nSlash + 1);
    const size_t nDot = sFile.find('.');
    if (nDot != std::string::npos)
        sFile.erase(nDot);
    return sFile;
}
}  // namespace

void CMultiplayerShell::InitWon()
{
    if (m_bUseWON != 1)
        return;
    if (m_pServer != nullptr) {
        EngineServer* pServer = m_pServer;
        m_Won.SetClock([pServer] { return pServer->GetMillisecondTick(); });
    }
    if (m_Won.Init(kWonPath, kWonServiceName, kWonRenewSeconds, 0) == 0)
        AddWonDirectoryServers();
}

int32_t CMultiplayerShell::AddWonDirectoryServers()
{
    WonAddress(&table)[kWonModuleServers] = WonDirectoryServerTable();
    int32_t nAdded = 0;
    if (std::any_of(std::begin(table), std::end(table),
                    [](const WonAddress& a) { return a.m_bValid; })) {
        for (const WonAddress& a : table)
            if (a.m_bValid && m_Won.AddDirectoryServer(a) == 0)
                ++nAdded;
        return nAdded;
    }
    for (int32_t i = 1; i <= kWonModuleServers; ++i) {
        const std::string sAddrKey = "ServerAddr" + std::to_string(i);
        const std::string sPortKey = "ServerPort" + std::to_string(i);
        const CString sAddress = g_ServerButes.GetString("WON", sAddrKey.c_str(), CString(""));
        const int32_t nPort = g_ServerButes.GetInt("WON", sPortKey.c_str(), 0);
        if (sAddress.IsEmpty())
            continue;
        WonAddress& a = table[i - 1];
        a.Set(sAddress.GetString(), static_cast<uint16_t>(nPort));
        if (m_Won.AddDirectoryServer(a) == 0)
            ++nAdded;
    }
    return nAdded;
}

void CMultiplayerShell::RegisterWon()
{
    if (m_bUseWON != 1 || !m_Won.IsInitialised() || m_pServer == nullptr)
        return;
    char sHost[kWonHostAddressSize] = {};
    uint16_t nPort = 0;
    if (m_pServer->GetHostAddress(sHost, sizeof(sHost), &nPort, 0) != 0)
        return;
    WonAddress address;
    address.Set(sHost, GetGamePort());
    m_nGameType = m_Settings.m_nGameType;
    WonGameRecord game;
    game.m_bValid = true;
    game.m_nGameType = m_nGameType;
    game.m_nMaxPlayers = m_nMaxPlayers;
    if (!m_Worlds.empty())
        game.SetMapName(WorldFileName(m_Worlds.front().GetString()).c_str());
    WonPlayerList players;
    players.m_bValid = true;
    uint8_t rules[kServerRulesRecordSize] = {};
    GetServerRules(&rules, RulesListing::Won);
    WonBlob blob;
    blob.Set(0, rules, sizeof(rules));
    const std::string sDisplay = m_Settings.m_sSessionName.substr(0, kMaxSessionNameLength);
    if (m_Won.SetService(sDisplay.c_str(), &address, &game, &players, &blob) == 0)
        m_Won.AddService(kWonLifespan, kWonAddTimeoutMs);
}

void CMultiplayerShell::RenewWon()
{
    if (m_bUseWON == 1)
        m_Won.Update(kWonTimeoutMs);
}

void CMultiplayerShell::UpdateWonPlayers(float fSeconds)
{
    if (m_bUseWON != 1)
        return;
    float& fLeft = WonPlayerCountdown();
    if (fSeconds < fLeft) {
        fLeft -= fSeconds;
        return;
    }
    fLeft = 60.0f;
    WonServiceRecord* pRecord = nullptr;
    if (m_Won.GetService(&pRecord) != 0 || pRecord == nullptr)
        return;
    pRecord->m_Players.m_Players.clear();
    for (CNetPlayer* pPlayer : NetPlayers()) {
        WonPlayerRecord r;
        r.Set(pPlayer->m_sNetName.GetString(), pPlayer->m_nFrags,
              RealToInt<int32_t>(pPlayer->GetClientLatency() * 1000.0f));
        pRecord->m_Players.m_Players.push_back(r);
    }
    pRecord->m_Players.m_bValid = true;
}

void CMultiplayerShell::RefreshWonPlayers()
{
    if (m_bUseWON != 1)
        return;
    UpdateWonPlayers(61.0f);
    m_Won.ForceRenew();
}

void CMultiplayerShell::UpdateWonGame(const char* sWorld, int32_t nGameType, int32_t nFirstWord)
{
    WonServiceRecord* pRecord = nullptr;
    if (m_bUseWON != 1 || m_Won.GetService(&pRecord) != 0 || pRecord == nullptr)
        return;
    pRecord->m_Game.m_nGameType = nGameType;
    pRecord->m_Game.SetMapName(sWorld);
    pRecord->m_Game.m_nFirstWord = nFirstWord;
    m_Won.ForceRenew();
}

void CMultiplayerShell::RemoveWon()
{
    if (m_bUseWON == 1)
        m_Won.RemoveService(kWonTimeoutMs);
}

float CMultiplayerShell::GetStartingHealth() const
{
    return m_fStartingHealth;
}

float CMultiplayerShell::GetStartingKesmir() const
{
    return m_fStartingKesmir;
}

uint16_t CMultiplayerShell::GetGamePort() const
{
    char sAddress[64] = {};
    uint16_t nPort = 0;
    if (m_pServer != nullptr &&
        m_pServer->GetHostAddress(sAddress, sizeof(sAddress), &nPort, 0) == 0 && nPort != 0)
        return nPort;
    return m_nGamePort;
}

MultiplayerSettings CMultiplayerShell::ResolveSettings() const
{
    MultiplayerSettings s = ResolveMultiplayerSettings(g_MultiPlaySettings);
    if (m_pServer == nullptr)
        return s;
    for (auto [sVar, pnLimit] : {std::pair{"KillLimit", &s.m_nKillLimit},
                                 std::pair{"TimeLimit", &s.m_nTimeLimit}}) {
        if (const ConVarHandle hVar = m_pServer->FindConsoleVar(sVar); hVar != 0)
            *pnLimit = RealToInt<int32_t>(m_pServer->ConsoleVarFloat(hVar));
    }
    return s;
}

bool CMultiplayerShell::GetServerRules(uint8_t (*pRecord)[kServerRulesRecordSize],
                                       RulesListing listing) const
{
    if (pRecord == nullptr)
        return false;
    MultiplayerSettings s = m_Settings;
    s.m_fStartingHealth = m_fStartingHealth;
    s.m_fStartingKesmir = m_fStartingKesmir;
    WriteServerRules(s, listing, *pRecord);
    return true;
}

// ---------------------------------------------------------------------------
// Talent restrictions

void CMultiplayerShell::LoadTalentRestrictions()
{
    const MultiplayerSettings s = ResolveMultiplayerSettings(g_MultiPlaySettings);
    m_bTalentRestrictions = s.m_bTalentRestrictions;
    m_nDeckType = s.m_nDeckType;
    m_nDeckSize = s.m_nDeckSize;
    m_bNewTalents = s.m_bNewTalents;
    m_bRetailOnly = s.m_bRetailOnly;
    m_RestrictedTalents.clear();
    std::fill(std::begin(m_RestrictedTotems), std::end(m_RestrictedTotems), 0);
    m_dwRestrictedTypes = 0;
    if (!m_bTalentRestrictions)
        return;
    for (const std::string& sKey : s.m_RestrictedTalents)
        if (!sKey.empty())
            m_RestrictedTalents.insert(sKey);
    std::set<std::string> names(s.m_RestrictedTotems.begin(), s.m_RestrictedTotems.end());
    names.insert(s.m_RestrictedTypes.begin(), s.m_RestrictedTypes.end());
    for (int32_t i = 0; i < kNumRestrictionTotems; ++i)
        m_RestrictedTotems[i] = names.count(g_szTotemNames[i]) != 0 ? 1 : 0;
    for (uint32_t nBit = 0; nBit < 32; ++nBit)
        if (names.count(g_szSpellBitNames[nBit]) != 0)
            m_dwRestrictedTypes |= 1u << nBit;
}

bool CMultiplayerShell::IsRestrictedTalent(const char* sKey) const
{
    return sKey != nullptr && m_RestrictedTalents.count(sKey) != 0;
}

std::string CMultiplayerShell::RestrictedTalentList() const
{
    std::string sList;
    for (const std::string& s : m_RestrictedTalents) {
        if (!sList.empty())
            sList += ';';
        sList += s;
    }
    return sList;
}

int CMultiplayerShell::AddSpellDef(CSpellDef* pDef)
{
    if (pDef == nullptr)
        return 0;
    if (m_bTalentRestrictions) {
        const bool bTotem = pDef->m_nTotem >= 0 && pDef->m_nTotem < kNumRestrictionTotems &&
                            m_RestrictedTotems[pDef->m_nTotem] != 0;
        if ((pDef->m_dwSpellBits & m_dwRestrictedTypes) != 0 || bTotem) {
            m_RestrictedTalents.insert(pDef->m_sKey);
            return 0;
        }
        if (IsRestrictedTalent(pDef->m_sKey.c_str()))
            return 0;
    }
    if (FindSpellDef(pDef->m_sKey.c_str()) != nullptr)
        return 0;
    // Cached first: its key enters the string table.
    CacheSpellDef(pDef, 1);
    return CServerShell::AddSpellDef(pDef);
}

// ---------------------------------------------------------------------------
// String table

void CMultiplayerShell::CacheSpellDef(CSpellDef* pDef, int nCache)
{
    if (pDef != nullptr)
        m_StringTable.GetStringId(pDef->m_sKey.c_str());
    CServerShell::CacheSpellDef(pDef, nCache);
}

int CMultiplayerShell::CacheClientFx(const char* sGroup)
{
    if (sGroup == nullptr || *sGroup == '\0')
        return 1;
    m_StringTable.GetStringId(sGroup);
    return CServerShell::CacheClientFx(sGroup);
}

void CMultiplayerShell::WriteTableString(MessageHandle hWrite, const char* sText)
{
    if (m_pServer == nullptr)
        return;
    const uint16_t nId = m_StringTable.GetStringId(sText);
    m_pServer->WriteWord(hWrite, nId);
    if (nId == STRTAB_NONE)
        m_pServer->WriteString(hWrite, sText != nullptr ? sText : "");
}

void CMultiplayerShell::FillJoinRules(CJoinRules* pRules) const
{
    pRules->m_bNewTalents = m_bNewTalents;
    pRules->m_bRetailOnly = m_bRetailOnly;
    pRules->m_sRestrictedTalents = CString(RestrictedTalentList().c_str());
    pRules->m_nDeckType = m_nDeckType;
    pRules->m_nDeckSize = m_nDeckSize;
    pRules->m_fTimeout =
        g_MultiPlaySettings.GetFloat("Server", "TimeoutTime", kDefaultJoinTimeout);
    pRules->m_fStartingHealth = GetStartingHealth();
    pRules->m_fStartingKesmir = GetStartingKesmir();
    pRules->m_dwLevelCheck = m_dwLevelCrc;
}

std::optional<float> CMultiplayerShell::GetTalentRespawnOverride() const
{
    if (!g_MultiPlaySettings.GetInt("Server", "TalentRespawnOverride", 0))
        return std::nullopt;
    return g_MultiPlaySettings.GetFloat("Server", "TalentRespawnTime", 10.0f);
}

// ---------------------------------------------------------------------------
// Clients

void CMultiplayerShell::OnAddClient(ClientHandle hClient)
{
    CServerShell::OnAddClient(hClient);
    if (m_pServer == nullptr || CGameClient::FindByHandle(hClient) == nullptr)
        return;
    m_StringTable.SendTable(hClient);
    for (CNetPlayer* pPlayer : NetPlayers())
        SendPlayerInfo(hClient, pPlayer);
}

BaseClass* CMultiplayerShell::OnClientEnterWorld(ClientHandle hClient, void* pData,
                                                 uint32_t nLength)
{
    BaseClass* pPlayer = CServerShell::OnClientEnterWorld(hClient, pData, nLength);
    if (pPlayer != nullptr)
        RefreshWonPlayers();
    return pPlayer;
}

void CMultiplayerShell::OnClientExitWorld(ClientHandle hClient)
{
    if (m_pServer != nullptr) {
        if (const MessageHandle hMsg = NewNetGameMessage(m_pServer, NETGAME_PLAYER_LEFT)) {
            m_pServer->WriteDWord(hMsg, m_pServer->GetClientNumber(hClient));
            DeliverNetGame(m_pServer, hMsg, 0, kFlagsPlain);
        }
    }
    CServerShell::OnClientExitWorld(hClient);
    RefreshWonPlayers();
}

std::vector<CNetPlayer*> CMultiplayerShell::NetPlayers() const
{
    std::vector<CNetPlayer*> players;
    for (CGameClientList::Node* p = s_GameClients.First(); p != nullptr; p = p->m_pNext) {
        if (CNetPlayer* pPlayer = NetPlayerOfRecord(p->m_Value))
            players.push_back(pPlayer);
    }
    return players;
}

int32_t CMultiplayerShell::CountNetPlayers() const
{
    return static_cast<int32_t>(NetPlayers().size());
}

// ---------------------------------------------------------------------------
// World cycle

void CMultiplayerShell::PreStartWorld(const char* sWorld)
{
    HostMessage changing;
    changing.m_nType = HOSTMSG_LEVEL_CHANGING;
    SendHostMessage(m_pServer, changing);
    CServerShell::PreStartWorld(sWorld);
    m_ClientUpdateTimer.Start(0.0f);
}

void CMultiplayerShell::PostStartWorld()
{
    CServerShell::PostStartWorld();
    m_fWorldStartTime = m_pServer != nullptr ? m_pServer->GetGameTime() : 0.0f;
    m_ClientUpdateTimer.Start(0.0f);
    m_HostListTimer.Start(0.0f);
    ForEachSpellDef(
        [](const char*, CSpellDef* pDef, void* pShell) {
            static_cast<CMultiplayerShell*>(pShell)->CacheSpellDef(pDef, 1);
        },
        this);
    HostMessage started;
    started.m_nType = HOSTMSG_LEVEL_STARTED;
    started.m_World = StartedWorld::Index(static_cast<uint32_t>(m_nCurrentWorld));
    SendHostMessage(m_pServer, started);
}

float CMultiplayerShell::GetWorldSeconds() const
{
    if (m_pServer == nullptr)
        return 0.0f;
    const float fSeconds = m_pServer->GetGameTime() - m_fWorldStartTime;
    return fSeconds > 0.0f ? fSeconds : 0.0f;
}

bool CMultiplayerShell::StartWorld(int32_t nIndex)
{
    m_EndWorldTimer.m_fDuration = 0.0f;
    m_pNetGameMgr.reset();
    if (m_Worlds.empty() || m_pServer == nullptr)
        return false;
    const int32_t nCount = static_cast<int32_t>(m_Worlds.size());
    nIndex = ((nIndex % nCount) + nCount) % nCount;

    uint8_t nError = 0;
    const MultiplayerSettings s = ResolveSettings();
    if (s.IsTeamGame())
        m_pNetGameMgr.reset(new CNetTeamMgr());
    else
        m_pNetGameMgr.reset(new CNetDeathMatchMgr());
    if (!m_pNetGameMgr->Init()) {
        m_pNetGameMgr.reset();
        nError = WORLDERR_NET_START;
    }

    const CString sRunningWorld = m_sWorldName;
    m_sWorldName = m_Worlds[nIndex];
    m_nCurrentWorld = nIndex;
    const std::string sName = m_sWorldName.GetString();
    if (nError == 0 &&
        m_pServer->LoadLevel(sName.c_str(), LOADLEVEL_NORMAL | LOADLEVEL_START) != 0) {
        m_pServer->ConsolePrintf("Start World Error: Couldn't Load world '%s'", sName.c_str());
        nError = WORLDERR_LOAD_FAILED;
    }
    if (nError == 0 && !ComputeLevelCrc(sName.c_str())) {
        m_pServer->ConsolePrintf("Start World Error: Couldn't calculate the level CRC '%s'",
                                 sName.c_str());
        nError = WORLDERR_LEVEL_CHECK;
    }
    if (nError != 0) {
        // The world name stays the one still running (none when no level runs).
        m_sWorldName = m_pServer->GetLevelObject() != 0 ? sRunningWorld : CString();
        SendWorldError(0, nError);
        if (++m_nFailedStarts >= nCount && !m_bCycleStopped) {
            m_bCycleStopped = true;
            m_pServer->ConsolePrintf("Start World Error: no world of the list could be started");
            // With no level running the game cannot go on: the host learns
            // that its start failed rather than waiting for a world.
            if (m_pServer->GetLevelObject() == 0) {
                HostMessage none;
                none.m_nType = HOSTMSG_LEVEL_STARTED;
                none.m_World = StartedWorld::None();
                SendHostMessage(m_pServer, none);
            }
        }
        return false;
    }
    m_nFailedStarts = 0;
    m_bCycleStopped = false;
    // The file name without folders and extension names the listed game.
    UpdateWonGame(WorldFileName(sName).c_str(), m_Settings.m_nGameType, 0);
    return true;
}

bool CMultiplayerShell::ComputeLevelCrc(const char* sWorld)
{
    m_dwLevelCrc = 0;
    if (sWorld == nullptr || *sWorld == '\0' || m_pServer == nullptr)
        return false;
    const std::string sFile = std::string(sWorld) + ".dat";
    CEngineStream* pStream = nullptr;
    if (m_pServer->OpenResource(sFile.c_str(), &pStream) != 0 || pStream == nullptr) {
        pStream = nullptr;
        if (m_pServer->Utility() == nullptr ||
            m_pServer->Utility()->OpenDiskFile(sFile.c_str(), "rb", &pStream) != 0 ||
            pStream == nullptr)
            return false;
    }
    const uint32_t nLength = pStream->Length();
    std::vector<uint8_t> chunk(std::min(nLength, kLevelCheckChunk));
    uint32_t dwCheck = 0;
    uint32_t nOffset = 0;
    while (nOffset < nLength) {
        const uint32_t nWant = std::min(nLength - nOffset, kLevelCheckChunk);
        const uint32_t nRead = pStream->Read(chunk.data(), nWant);
        if (nRead != nWant)
            break;
        dwCheck = AddLevelCheck(dwCheck, nOffset, chunk.data(), nRead);
        nOffset += nRead;
    }
    pStream->Release();
    if (nOffset != nLength)
        return false;
    m_dwLevelCrc = dwCheck;
    return true;
}

void CMultiplayerShell::EndWorld()
{
    if (IsLevelEndPending() || m_pServer == nullptr)
        return;
    const int32_t nSeconds = g_ServerButes.GetInt("General", "EndWorldTime", kDefaultEndWorldTime);
    // A pending end needs an interval above 0; an end time of 0 ends at the next frame.
    m_EndWorldTimer.Start(nSeconds > 0 ? static_cast<float>(nSeconds) : 0.001f);
    const MessageHandle hMsg = m_pServer->BeginClientMessage(0, SMSG_LEVEL_ENDING);
    if (hMsg != 0)
        m_pServer->FinishMessage(hMsg);
    m_pServer->SetServerModeFlags(m_pServer->GetServerModeFlags() | kServerModeLevelEnding);
}

void CMultiplayerShell::Update(float fFrameTime)
{
    CServerShell::Update(fFrameTime);
    if (m_pServer == nullptr)
        return;
    const bool bEndDue = IsLevelEndPending() && m_EndWorldTimer.IsDone();
    if (!m_bCycleStopped && (bEndDue || m_pServer->GetLevelObject() == 0))
        StartWorld(m_nCurrentWorld + 1);
    if (m_pNetGameMgr)
        m_pNetGameMgr->Update();
    SendHostStatus();
    SendClientUpdate();
    RenewWon();
    UpdateWonPlayers(fFrameTime);
    UpdateGameSpy();
    SendHostSay();
}

uint32_t CMultiplayerShell::OnAppMessage(const uint8_t* pData, uint32_t nLength)
{
    const HostCommand cmd = ParseHostCommand(pData, nLength);
    if (cmd.m_nKind == HostCommand::None)
        return 0;
    if (cmd.m_nKind == HostCommand::Refused) {
        if (m_pServer != nullptr)
            m_pServer->ConsolePrintf("Host command refused: %s", cmd.m_sError.c_str());
        return 0;
    }
    // A host command tries the cycle again after it stopped.
    m_bCycleStopped = false;
    m_nFailedStarts = 0;
    StartWorld(cmd.m_nKind == HostCommand::NextLevel ? m_nCurrentWorld + 1 : cmd.m_nIndex);
    return 0;
}

// ---------------------------------------------------------------------------
// Kills and scores

void CMultiplayerShell::OnPlayerKilled(CNetPlayer* pKiller, CNetPlayer* pVictim)
{
    if (pKiller == nullptr || pVictim == nullptr)
        return;
    if (const MessageHandle hMsg = NewNetGameMessage(m_pServer, NETGAME_KILL)) {
        m_pServer->WriteDWord(hMsg, pVictim->GetClientNumber());
        m_pServer->WriteDWord(hMsg, pKiller->GetClientNumber());
        DeliverNetGame(m_pServer, hMsg, 0, kFlagsOrdered);
    }
    m_ClientUpdateTimer.Start(0.0f);
    if (m_pNetGameMgr)
        m_pNetGameMgr->OnKill(pKiller, pVictim);
}

void CMultiplayerShell::OnPlayerSuicide(CNetPlayer* pPlayer)
{
    if (pPlayer == nullptr)
        return;
    if (const MessageHandle hMsg = NewNetGameMessage(m_pServer, NETGAME_SUICIDE)) {
        m_pServer->WriteDWord(hMsg, pPlayer->GetClientNumber());
        DeliverNetGame(m_pServer, hMsg, 0, kFlagsOrdered);
    }
    m_ClientUpdateTimer.Start(0.0f);
    if (m_pNetGameMgr)
        m_pNetGameMgr->OnSuicide(pPlayer);
}

bool CMultiplayerShell::WritePlayerScore(MessageHandle hWrite, CNetPlayer* pPlayer, bool bForce)
{
    if (pPlayer == nullptr || m_pServer == nullptr)
        return false;
    const float fLatency = pPlayer->GetClientLatency();
    const bool bPingKept = std::abs(fLatency - pPlayer->m_fPing) <= 0.02f;
    if (!bForce && bPingKept && pPlayer->m_nFrags == pPlayer->m_nSentFrags &&
        pPlayer->m_nScore == pPlayer->m_nSentScore)
        return false;
    m_pServer->WriteDWord(hWrite, pPlayer->GetClientNumber());
    m_pServer->WriteWord(hWrite, static_cast<uint16_t>(pPlayer->m_nFrags));
    m_pServer->WriteWord(hWrite, static_cast<uint16_t>(pPlayer->m_nScore));
    m_pServer->WriteWord(hWrite, PingMilliseconds(fLatency));
    pPlayer->m_fPing = fLatency;
    pPlayer->m_nSentFrags = pPlayer->m_nFrags;
    pPlayer->m_nSentScore = pPlayer->m_nScore;
    return true;
}

void CMultiplayerShell::SendClientUpdate()
{
    if (m_pServer == nullptr || !m_ClientUpdateTimer.IsDone())
        return;
    m_ClientUpdateTimer.Start(ResolveMultiplayerSettings(g_MultiPlaySettings).m_fClientUpdate);
    const MessageHandle hMsg = NewNetGameMessage(m_pServer, NETGAME_UPDATE);
    if (hMsg == 0)
        return;
    const float fProgress = m_pNetGameMgr ? m_pNetGameMgr->GetLevelProgress() : 0.0f;
    m_pServer->WriteByte(hMsg, RealToInt<uint8_t>(fProgress * 255.0f));
    for (CGameClientList::Node* p = s_GameClients.First(); p != nullptr; p = p->m_pNext) {
        const CGameClient* pRecord = p->m_Value;
        CNetPlayer* pPlayer = NetPlayerOfRecord(pRecord);
        if (pPlayer == nullptr || pPlayer->GetClientNumber() == 0 ||
            pRecord->m_pConnection == nullptr ||
            pRecord->m_pConnection->State() != CONNSTATE_IN_GAME)
            continue;
        WritePlayerScore(hMsg, pPlayer, false);
    }
    m_pServer->WriteDWord(hMsg, kNetGameUpdateEnd);
    DeliverNetGame(m_pServer, hMsg, 0, kFlagsOrdered);
}

void CMultiplayerShell::SendPlayerInfo(ClientHandle hTo, CNetPlayer* pPlayer)
{
    if (pPlayer == nullptr)
        return;
    const MessageHandle hMsg = NewNetGameMessage(m_pServer, NETGAME_PLAYER_INFO);
    if (hMsg == 0)
        return;
    m_pServer->WriteDWord(hMsg, pPlayer->GetClientNumber());
    m_pServer->WriteString(hMsg, pPlayer->m_sNetName.GetString());
    m_pServer->WriteByte(
        hMsg, static_cast<uint8_t>(CharacterIdFromName(pPlayer->m_sCharacter.GetString())));
    m_pServer->WriteByte(hMsg, pPlayer->m_nSkin);
    m_pServer->WriteWord(hMsg, static_cast<uint16_t>(pPlayer->m_nSentFrags));
    m_pServer->WriteWord(hMsg, static_cast<uint16_t>(pPlayer->m_nSentScore));
    m_pServer->WriteWord(hMsg, PingMilliseconds(pPlayer->m_fPing));
    DeliverNetGame(m_pServer, hMsg, hTo, kFlagsPlain);
}

void CMultiplayerShell::SendHostStatus()
{
    // Nothing is built while no host takes messages.
    if (m_pServer == nullptr || m_pServer->SendToHostApp(0) == kNoHostApp)
        return;
    HostMessage status;
    status.m_nType = HOSTMSG_STATUS;
    status.m_fLevelTime = GetWorldSeconds();
    status.m_fProgress = m_pNetGameMgr ? m_pNetGameMgr->GetLevelProgress() : 0.0f;
    if (m_HostListTimer.IsDone()) {
        m_HostListTimer.Start(kHostListInterval);
        status.m_bList = true;
        for (CNetPlayer* pPlayer : NetPlayers()) {
            HostPlayerRecord rec;
            rec.m_nClient = pPlayer->GetClientNumber();
            rec.m_sName = pPlayer->m_sNetName.GetString();
            rec.m_fPing = pPlayer->GetClientLatency();
            rec.m_nFrags = static_cast<int16_t>(pPlayer->m_nFrags);
            rec.m_nScore = static_cast<int16_t>(pPlayer->m_nScore);
            status.m_Players.push_back(std::move(rec));
        }
    }
    // The message is sized from its content: eight players with long names
    // do not fit the fixed size of the other host messages.
    SendHostMessage(m_pServer, status);
}

void CMultiplayerShell::SendHostSay()
{
    if (m_pServer == nullptr || m_hSayVar == 0)
        return;
    const char* sSay = m_pServer->ConsoleVarText(m_hSayVar);
    if (sSay == nullptr || *sSay == '\0')
        return;
    std::string sText = std::string("Host: ") + sSay;
    if (sText.size() > kHostSayLength)
        sText.resize(kHostSayLength);
    SendChatToOthers(sText.c_str(), 0);
    m_pServer->SetConsoleVar("Say", "");
}
