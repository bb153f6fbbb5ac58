#pragma once
// The messages between the game module and a host program (the dedicated
// server front end, the server program's host), which the engine hands on
// without looking inside: the module's HOSTMSG_ messages and the host's
// HOSTCMD_ commands (Protocol/HostCommand.h).
//
// Every HOSTMSG_ message begins with its type byte; numbers are
// little-endian, strings the engine's message strings (word length, then the
// characters):
//   HOSTMSG_STATUS          float level time (s), float level progress
//                           (0.0 to 1.0 and more), byte list flag; with the
//                           flag 1 the player list: per player byte 1, dword
//                           client number, string name, float latency (s),
//                           signed word frags, signed word score; then byte 0
//   HOSTMSG_LEVEL_CHANGING  nothing
//   HOSTMSG_LEVEL_STARTED   dword index of the world in the world list, or
//                           the word of "no world of the list could be
//                           started and none runs" (the cycle stopped):
//                           EncodeStartedWorld and DecodeStartedWorld
//   HOSTMSG_CONSOLE_TEXT    string: a line for the host's console; then,
//                           only when the game printed the same line on the
//                           engine's console as well, byte 1 (a host that
//                           shows the engine's console too shows it once)
#include "Protocol/HostCommand.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint8_t HOSTMSG_STATUS = 0;
constexpr uint8_t HOSTMSG_LEVEL_CHANGING = 1;
constexpr uint8_t HOSTMSG_LEVEL_STARTED = 2;
constexpr uint8_t HOSTMSG_CONSOLE_TEXT = 3;

// The world a HOSTMSG_LEVEL_STARTED tells of: the index of a world of the
// list, or none when no world of the list could be started and none runs.
struct StartedWorld {
    bool m_bNone = false;
    uint32_t m_nIndex = 0;  // when not none

    static StartedWorld None() { return {true, 0}; }
    static StartedWorld Index(uint32_t nIndex) { return {false, nIndex}; }
    bool operator==(const StartedWorld&) const = default;
};

// The message's dword for the world and back. None travels as 0xFFFFFFFF,
// which a host that keeps the index as a signed number reads as -1, no
// level; an index of a list is always below it.
uint32_t EncodeStartedWorld(const StartedWorld& world);
StartedWorld DecodeStartedWorld(uint32_t nWord);

// The byte after a console text that the game printed on the engine's
// console as well; a message without it (or with 0, as in a message padded
// to a fixed size) was not printed there.
constexpr uint8_t kAlsoOnEngineConsole = 1;

// What the engine's SendToHostApp answers, asked without a message, when no
// host program takes messages.
constexpr uint32_t kNoHostApp = 61;

// The size of the module's fixed-size host messages (all but the status,
// which is sized from its content).
constexpr uint32_t kHostMessageSize = 1024;
// Console text reaches the host with at most this many characters.
constexpr uint32_t kHostConsoleTextMax = 1024;

struct HostPlayerRecord {
    uint32_t m_nClient = 0;  // the engine's client number
    std::string m_sName;
    float m_fPing = 0.0f;  // latency in seconds
    int16_t m_nFrags = 0;
    int16_t m_nScore = 0;
};

// One host message, any type; the fields a type does not carry stay as
// they are.
struct HostMessage {
    uint8_t m_nType = HOSTMSG_STATUS;
    float m_fLevelTime = 0.0f;                // STATUS
    float m_fProgress = 0.0f;                 // STATUS
    bool m_bList = false;                     // STATUS: the player list came
    std::vector<HostPlayerRecord> m_Players;  // STATUS with the list
    StartedWorld m_World;                     // LEVEL_STARTED
    std::string m_sText;                      // CONSOLE_TEXT
    bool m_bAlsoOnEngineConsole = false;      // CONSOLE_TEXT: printed there too
};

// The message's bytes as the host reads them (console text cut at
// kHostConsoleTextMax characters, names at 65535).
std::vector<uint8_t> EncodeHostMessage(const HostMessage& msg);

// Reads a message within its length. -> false with the reason in *pError
// (when given) for no bytes, an unknown type, a message that ends inside a
// field, or a player list that is not closed by its byte 0; *pOut then holds
// what was read before. Bytes after the message's end are ignored.
bool DecodeHostMessage(const uint8_t* pData, size_t nLength, HostMessage* pOut,
                       std::string* pError = nullptr);
