#pragma once
// The multiplayer settings as every reader sees them: the shell, the join
// handshake, the listings and the server programs take the values of
// "..\MultiPlaySettings.txt" from here, resolved once with the same
// defaults and bounds, never from the file with defaults of their own.
// A small library on the foundation only.
#include <ButeMgr.h>

#include <cstdint>
#include <string>
#include <vector>

// The settings file, as the shell and the server programs name it: the
// shell reads it relative to the working folder, KesmirServ below its own.
constexpr const char* kMultiPlaySettingsFile = "..\\MultiPlaySettings.txt";
// Every world of the list lies behind this folder.
constexpr const char* kMultiWorldFolder = "worlds\\multi\\";
// What the operator does when no world of the list could be started.
constexpr const char* kNoWorldStartedAdvice = "name worlds that are in the game's resources";

// The starting decks of a multiplayer game ("Server"/"DeckType"); talent
// cards exist only with an empty deck.
constexpr int32_t DECKTYPE_EMPTY = 0;
constexpr int32_t DECKTYPE_LIMITED = 1;
constexpr int32_t DECKTYPE_UNLIMITED = 2;

// The deck type of a "DeckType" text, compared without regard to case:
// "Unlimited" 2, "Limited" 1, anything else 0.
int32_t DeckTypeOf(const char* sText);

// The game types of "Server"/"GameType": 3 is a team game, anything else
// a deathmatch.
constexpr int32_t GAMETYPE_DEATHMATCH = 1;
constexpr int32_t GAMETYPE_TEAM = 3;

constexpr uint16_t kDefaultGamePort = 27888;
constexpr size_t kMaxSessionNameLength = 25;
constexpr float kMinStartingValue = 100.0f;
constexpr float kStartingValueCap = 9999.0f;  // the shell's health and Kesmir caps

struct MultiplayerSettings {
    std::string m_sSessionName = "Kesmir Server";  // at most 25 characters, never empty
    uint16_t m_nPort = kDefaultGamePort;           // 0 or missing: 27888
    int32_t m_nMaxPlayers = 8;
    int32_t m_nGameType = GAMETYPE_DEATHMATCH;
    int32_t m_bUseWON = 1;
    int32_t m_bUseGameSpy = 1;
    std::string m_sGameSpyMaster;  // host name or address; empty: no heartbeats
    float m_fClientUpdate = 5.0f;  // seconds between score updates
    float m_fStartingHealth = kStartingValueCap;
    float m_fStartingKesmir = kStartingValueCap;
    // The network players' speeds, taken only when the keys exist.
    bool m_bHasWalkSpeed = false;
    int32_t m_nWalkSpeed = 90;
    bool m_bHasRunSpeed = false;
    int32_t m_nRunSpeed = 180;
    // Talent rules. New talents and retail-only are read only with
    // restrictions on; the lists stay empty with them off.
    int32_t m_bTalentRestrictions = 0;
    int32_t m_bNewTalents = 1;
    int32_t m_bRetailOnly = 0;
    int32_t m_nDeckType = DECKTYPE_EMPTY;
    int32_t m_nDeckSize = 0;  // -1 for an unlimited deck, 0 for an empty one
    std::vector<std::string> m_RestrictedTalents;
    std::vector<std::string> m_RestrictedTotems;  // names as written
    std::vector<std::string> m_RestrictedTypes;   // names as written
    // "DeathMatch": 0 means no limit.
    int32_t m_nKillLimit = 0;
    int32_t m_nTimeLimit = 0;  // minutes
    int32_t m_nPlayerKillPoints = 1;
    int32_t m_nSelfKillPoints = -1;
    // The world list of the game type ("TeamWorlds" for a team game, else
    // "DMWorlds"): whether the key exists, and its entries.
    bool m_bHasWorldList = false;
    std::vector<std::string> m_Worlds;

    bool IsTeamGame() const { return m_nGameType == GAMETYPE_TEAM; }
    // "team" for a team game, else "deathmatch".
    const char* GameTypeName() const { return IsTeamGame() ? "team" : "deathmatch"; }
};

// The key of the world list of a game type: "TeamWorlds" for 3, else "DMWorlds".
const char* WorldListKeyName(int32_t nGameType);

// A ";"-separated list: a piece between two ";" is an empty entry, a final
// ";" adds none, an empty text gives no entry.
std::vector<std::string> SplitSettingList(const std::string& sText);

// A starting health or Kesmir: raised to 100, lowered to the cap.
float ClampStartingValue(float fValue, float fCap = kStartingValueCap);

// Reads and resolves every value (the defaults above for missing keys).
MultiplayerSettings ResolveMultiplayerSettings(ButeMgr& settings);

// The 32-byte record of the server's talent and match rules, little-endian,
// written field by field, the rest zero: int16 starting health at 0, int16
// Kesmir at 2, int32 restrictions at 4, new talents at 8, retail only at 12,
// uint8 deck type at 16, char[9] deck size text at 17, int16 kill limit at
// 26, int32 time limit in minutes at 28. A team game has no kill or time
// limit: both are 0 there, whatever section "DeathMatch" holds.
constexpr size_t kServerRulesRecordSize = 32;
enum class RulesListing { GameSpy, Won };  // "All" or "ALL" for an unlimited deck
void WriteServerRules(const MultiplayerSettings& s, RulesListing listing,
                      uint8_t (&record)[kServerRulesRecordSize]);

// The engine's start data of a game: int32 game mode (1 multiplayer) and,
// when the server program hosts on the network, int32 the most players its
// host takes; little-endian.
constexpr uint32_t kStartDataModeOffset = 0;
constexpr uint32_t kStartDataMaxPlayersOffset = 4;
std::vector<uint8_t> WriteStartData(int32_t nMode, int32_t nMaxPlayers);
// The host's maximum of players in the start data, or 0 when it gives none.
int32_t StartDataMaxPlayers(const void* pData, uint32_t nLength);
