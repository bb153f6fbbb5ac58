#pragma once
// CMultiplayerShell: the server shell of a multiplayer game, made instead of
// the single-player shell when the start data's first int is 1. Beside the
// single-player shell's work it reads "..\MultiPlaySettings.txt", plays its
// world list in a cycle, keeps the rules of the running world, the network
// players' score boards (SMSG_NETGAME), the string table, the talent
// restrictions and the level check value that joining clients must match.
#include "Framework/AITimer.h"
#include "Multiplayer/GameSpyMgr.h"
#include "Multiplayer/MultiplayerSettings.h"
#include "Multiplayer/StringTable.h"
#include "Multiplayer/WonServerMgr.h"
#include "Shell/ServerShell.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CNetGameMgr;
class CNetPlayer;

constexpr uint32_t kNetGameMessageSize = 1024;
constexpr uint32_t kHostSayLength = 511;
constexpr int32_t kNumRestrictionTotems = 12;
// Seconds of game time between the player lists sent to the host.
constexpr float kHostListInterval = 1.0f;

// A clock for the shell's periodic work: the engine's game time or the
// system's milliseconds; due once its interval has passed since its start
// (an interval of 0: at the next check).
using ShellTimer = CAITimer;

class CMultiplayerShell : public CServerShell {
public:
    explicit CMultiplayerShell(EngineServer* pServer);
    ~CMultiplayerShell() override;

    // ---- Engine operations ------------------------------------------------
    // Host commands: next world, or a world of the list by index -> 0.
    uint32_t OnAppMessage(const uint8_t* pData, uint32_t nLength) override;
    // The base, then the string table and every network player's
    // NETGAME_PLAYER_INFO to the newcomer.
    void OnAddClient(ClientHandle hClient) override;
    BaseClass* OnClientEnterWorld(ClientHandle hClient, void* pData, uint32_t nLength) override;
    // NETGAME_PLAYER_LEFT to all, then the base.
    void OnClientExitWorld(ClientHandle hClient) override;
    void PreStartWorld(const char* sWorld) override;
    // The base, the timers restart, the world's start time, the talents cached again.
    void PostStartWorld() override;
    // The base, then the multiplayer frame.
    void Update(float fFrameTime) override;
    // A GameSpy query (a packet that begins with "\") -> 0.
    uint32_t OnRawPacket(const uint8_t* pData, uint32_t nLength, const uint8_t* pAddress4,
                         uint16_t nPort) override;

    // ---- The shell's own operations -----------------------------------------
    // Settings, restrictions, the base's start, the world list -> false
    // when the settings cannot be read or no world is listed.
    bool InitShell(const void* pStartData, uint32_t nLength) override;
    // The talent key goes into the string table first.
    void CacheSpellDef(CSpellDef* pDef, int nCache) override;
    // An empty name -> 1 at once; else the name goes into the string table first.
    int CacheClientFx(const char* sGroup) override;
    // "CNetPlayer".
    const char* ClientPlayerClass() const override { return "CNetPlayer"; }
    // The talent restrictions, then the talent table.
    int AddSpellDef(CSpellDef* pDef) override;
    // The string table's id, and the text only when it has none.
    void WriteTableString(MessageHandle hWrite, const char* sText) override;
    // The talent rules as resolved at start-up, "TimeoutTime", the starting
    // values and the level check value.
    void FillJoinRules(CJoinRules* pRules) const override;
    bool IsSinglePlayer() const override { return false; }
    // The deck type is not empty.
    bool DealsTalentDecks() const override { return m_nDeckType != DECKTYPE_EMPTY; }
    // "TalentRespawnTime" (10 s by default) while "TalentRespawnOverride" is set.
    std::optional<float> GetTalentRespawnOverride() const override;

    // ---- Restrictions --------------------------------------------------------
    void LoadTalentRestrictions();
    bool IsRestrictedTalent(const char* sKey) const;
    // The restricted talent keys joined with ';' (for the join handshake).
    std::string RestrictedTalentList() const;

    // ---- World cycle -----------------------------------------------------------
    using CServerShell::StartWorld;
    // Loads the world of that index (modulo the list) -> false with the
    // world error sent to all.
    bool StartWorld(int32_t nIndex);
    // Starts the end of the running level ("General"/"EndWorldTime"
    // seconds of real time); nothing while an end is pending.
    void EndWorld();
    bool IsLevelEndPending() const { return m_EndWorldTimer.m_fDuration > 0.0f; }
    // The check value of "<world>.dat" (resources first, then the disk) ->
    // false (value 0) when the file cannot be opened or read whole.
    bool ComputeLevelCrc(const char* sWorld);
    // Seconds since the running world started.
    float GetWorldSeconds() const;

    // ---- Kills and scores --------------------------------------------------------
    void OnPlayerKilled(CNetPlayer* pKiller, CNetPlayer* pVictim);
    void OnPlayerSuicide(CNetPlayer* pPlayer);
    // NETGAME_UPDATE when its timer is due.
    void SendClientUpdate();
    // The player's score record when it changed (or bForce) -> whether written.
    bool WritePlayerScore(MessageHandle hWrite, CNetPlayer* pPlayer, bool bForce);
    // NETGAME_PLAYER_INFO of the player to one client (0 = all), flags 0x80.
    void SendPlayerInfo(ClientHandle hTo, CNetPlayer* pPlayer);
    // The console variable "Say" as host chat, then emptied.
    void SendHostSay();

    // ---- Values for the rules, listings and clients ----------------------------
    float GetStartingHealth() const;
    float GetStartingKesmir() const;
    const MultiplayerSettings& GetSettings() const { return m_Settings; }
    // The settings file's values as the game plays them: the console
    // variables "KillLimit" and "TimeLimit" (minutes), when the server was
    // given them ("+KillLimit 5" on its command line), take the place of the
    // limits of section "DeathMatch".
    MultiplayerSettings ResolveSettings() const;
    const char* GetHostName() const { return m_Settings.m_sSessionName.c_str(); }
    // The running world ("" while none runs).
    const char* GetWorldName() const { return m_sWorldName.GetString(); }
    // The players the game takes: the engine's host's maximum when the
    // start data gives one, else "Server"/"MaxPlayers".
    int32_t GetMaxPlayers() const { return m_nMaxPlayers; }
    // The engine's host port once it hosts, else the settings' port.
    uint16_t GetGamePort() const;
    int32_t CountNetPlayers() const;
    // The network players in the order of their clients.
    std::vector<CNetPlayer*> NetPlayers() const;
    // The 32-byte rules record of the values in force -> false for no record.
    bool GetServerRules(uint8_t (*pRecord)[kServerRulesRecordSize],
                        RulesListing listing = RulesListing::GameSpy) const;
    CStringTableServer& GetStringTable() { return m_StringTable; }
    CNetGameMgr* GetNetGameMgr() const { return m_pNetGameMgr.get(); }

    // ---- Listing places (the server listings fill them) -------------------------
    // The WON listing with "UseWON" 1: the manager's start, then its
    // directory servers (the number added).
    void InitWon();
    int32_t AddWonDirectoryServers();
    // The entry of the values in force: session name, the host's address
    // and port, the first world, no players, the rules record.
    void RegisterWon();
    // Every frame: renews the entry when due.
    void RenewWon();
    // The module-wide countdown; once it runs out the player list is rebuilt.
    void UpdateWonPlayers(float fSeconds);
    // A client entered or left: the list rebuilt and renewed at the next frame.
    void RefreshWonPlayers();
    // A world started: the entry's game record and a renewal at the next frame.
    void UpdateWonGame(const char* sWorld, int32_t nGameType, int32_t nFirstWord);
    void RemoveWon();
    // The GameSpy listing with "UseGameSpy" 1 (off for good when it cannot start).
    void InitGameSpy();
    // The listing's ports follow the engine's host; the heartbeat when due.
    void UpdateGameSpy();
    // HOSTMSG_STATUS to the host program when one takes messages: level
    // time and progress, and the player list when the list timer is due
    // (then once per kHostListInterval).
    void SendHostStatus();

    // ---- Fields ------------------------------------------------------------------
    MultiplayerSettings m_Settings;  // resolved at start-up
    std::vector<CString> m_Worlds;   // "worlds\multi\<name>"
    int32_t m_nCurrentWorld = -1;
    std::unique_ptr<CNetGameMgr> m_pNetGameMgr;
    int32_t m_bUseWON = 1;
    CWonServerMgr m_Won;
    int32_t m_nGameType = GAMETYPE_DEATHMATCH;
    int32_t m_nMaxPlayers = 8;
    int32_t m_bUseGameSpy = 1;
    CMyGameSpyMgr m_GameSpy;
    CGameServSendHandler m_GameSpySender;
    uint16_t m_nGamePort = kDefaultGamePort;
    CStringTableServer m_StringTable;
    // Talent restrictions.
    int32_t m_bTalentRestrictions = 0;
    int32_t m_nDeckType = DECKTYPE_LIMITED;
    int32_t m_nDeckSize = 0;
    int32_t m_bNewTalents = 1;
    int32_t m_bRetailOnly = 0;
    std::set<std::string> m_RestrictedTalents;
    uint8_t m_RestrictedTotems[kNumRestrictionTotems] = {};
    uint32_t m_dwRestrictedTypes = 0;
    // Timers: game time for the host list and the score updates, real time
    // for the level end (interval 0: no end pending).
    ShellTimer m_HostListTimer;
    ShellTimer m_ClientUpdateTimer;
    ShellTimer m_EndWorldTimer;
    uint32_t m_dwLevelCrc = 0;  // the level check value a joining client must match
    ConVarHandle m_hSayVar = 0;
    float m_fStartingHealth = kStartingValueCap;
    float m_fStartingKesmir = kStartingValueCap;
    float m_fWorldStartTime = 0.0f;  // game time at the running world's start
    // World starts that failed in a row; a full cycle of them stops the
    // cycle until a host command.
    int32_t m_nFailedStarts = 0;
    bool m_bCycleStopped = false;
};

// Non-null while a multiplayer game runs.
extern CMultiplayerShell* g_pMultiplayerShell;
