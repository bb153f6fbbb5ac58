#pragma once
// A scripted client: the client side of the join handshake, driven by the
// messages the module sends to it, for tests and for the server program.
//
// Message layouts (engine message encoding: little-endian, strings = uint16
// length + characters):
//   server -> client  SMSG_JOIN (40): byte step, then the step's data
//                     SMSG_LARGE_CHUNK (41): first chunk: dword total
//                     (compressed length + 5), dword plain length, byte
//                     carried id; every chunk: dword n (<= 640), n bytes of
//                     zlib data; complete when total - 5 bytes arrived
//   client -> server  CMSG_JOIN (22): byte request, then its data; payloads
//                     of 1023 bytes or more go as id-23 chunks of the same layout
// Answers per step (step received -> request sent):
//   0 HELLO -> none            1 ACCEPTED -> 0 HELLO (version, address, level check)
//   6 SEND_TALENTS -> 1 TALENTS (word deck count, known names, "")
//   8 TALENT_DEF (word id, dword length, text) -> 2 ACK
//   7 UPLOAD_TALENT (name) -> 3 UPLOAD (dword size, bytes)
//   10 TALENT_NAMES (word count, names) -> 6 LIST_ACK
//   9 RULES (word deck size, dword health, dword Kesmir) -> 4 SETUP (word count,
//        names, byte character, byte skin, player name)
//   2 STRING_LIST (word count, NUL-terminated strings, zero bytes) -> 5 FINISH
//   3 READY -> ready
//   4 FAILED (dword reason) -> none  5 KEEPALIVE -> 7 KEEPALIVE (unless silent)
//   11 DECK_NAMES (word count, names) -> 8 DECK (word count, its deck)   12 RESYNC -> none
#include "engine/EngineTypes.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace engine {

struct ScriptedClientConfig {
    std::string m_sVersion = "v1.0.199 RC25";
    uint32_t m_dwAddress = 0x0100007F;
    uint32_t m_dwLevelCheck = 0;
    uint16_t m_nDeckCount = 0;
    std::vector<std::string> m_Known;              // known talents, also the deck
    std::map<std::string, std::string> m_Uploads;  // talent name -> text
    std::vector<std::string> m_Setup;              // empty = the known names
    uint8_t m_nCharacter = 0;
    uint8_t m_nSkin = 0;
    std::string m_sPlayerName = "Player";
    bool m_bAnswerKeepAlive = true;
    std::string m_sStartWorld;  // sent as CMSG_START_WORLD when set
};

struct ScriptedClientState {
    std::vector<uint8_t> m_Steps;  // SMSG_JOIN steps in arrival order
    bool m_bReady = false;
    std::vector<uint32_t> m_FailReasons;
    std::vector<std::pair<uint16_t, std::string>> m_TalentDefs;
    std::vector<std::string> m_Refused;
    uint16_t m_nRulesDeck = 0;
    uint32_t m_dwRulesHealth = 0, m_dwRulesKesmir = 0;
    std::vector<std::string> m_StringList;
    std::string m_sServerVersion;
    std::vector<std::string> m_ConsoleTexts, m_ChatTexts;
    std::vector<uint8_t> m_WorldErrors;
    bool m_bStartSent = false;
    bool m_bEntered = false;
    std::vector<std::string> m_Problems;  // messages the client could not read
};

// Message ids of the handshake.
constexpr uint8_t kSmsgConsoleText = 0;
constexpr uint8_t kSmsgWorldError = 1;
constexpr uint8_t kSmsgJoin = 40;
constexpr uint8_t kSmsgLargeChunk = 41;
constexpr uint8_t kSmsgChat = 49;
constexpr uint8_t kSmsgServerVersion = 56;
constexpr uint8_t kCmsgStartWorld = 0;
constexpr uint8_t kCmsgJoin = 22;
constexpr uint8_t kCmsgLargeChunk = 23;

// Name of a handshake step, for reports ("HELLO", ...; the number otherwise).
std::string JoinStepName(uint8_t nStep);

}  // namespace engine
