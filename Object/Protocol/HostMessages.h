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
//   HOSTMSG_LEVEL_STARTED   dword index of the world in the world list;
//                           kNoWorldStarted: no world of the list could be
//                           started and none runs (the cycle stopped)
//   HOSTMSG_CONSOLE_TEXT    string: a line for the host's console
#include "Protocol/HostCommand.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint8_t HOSTMSG_STATUS = 0;
constexpr uint8_t HOSTMSG_LEVEL_CHANGING = 1;
constexpr uint8_t HOSTMSG_LEVEL_STARTED = 2;
constexpr uint8_t HOSTMSG_CONSOLE_TEXT = 3;

// The world index of a HOSTMSG_LEVEL_STARTED that tells the host no world
// of the list could be started: a host that keeps the index as a signed
// number reads -1, no level.
constexpr uint32_t kNoWorldStarted = 0xFFFFFFFFu;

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
    uint32_t m_nWorld = 0;                    // LEVEL_STARTED
    std::string m_sText;                      // CONSOLE_TEXT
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
