#pragma once
// The messages of a multiplayer game between the server and its clients:
// the score board (SMSG_NETGAME and its sub-codes), the string table that
// shortens names (SMSG_STRING_ENTRY, SMSG_STRING_TABLE) and the end of a
// level (SMSG_LEVEL_ENDING). Both ends of the wire take them from here.
#include <cstdint>

constexpr uint8_t SMSG_NETGAME = 45;       // byte sub-code (NETGAME_*), then its payload
constexpr uint8_t SMSG_STRING_ENTRY = 50;  // word id, string name: a new pair of the table
constexpr uint8_t SMSG_STRING_TABLE = 51;  // word count, count pairs (word id, string name)
constexpr uint8_t SMSG_LEVEL_ENDING = 57;  // none: the level ends shortly

// Sub-codes of SMSG_NETGAME.
constexpr uint8_t NETGAME_PLAYER_INFO = 0;  // dword client, string name, byte character id,
                                            // byte skin, word frags, word score, word ping ms
constexpr uint8_t NETGAME_PLAYER_LEFT = 1;  // dword client
constexpr uint8_t NETGAME_KILL = 2;         // dword victim's client, dword killer's client
constexpr uint8_t NETGAME_SUICIDE = 3;      // dword client
constexpr uint8_t NETGAME_OBSERVER = 4;     // byte on
constexpr uint8_t NETGAME_UPDATE = 5;       // byte progress x 255, records (dword client, word
                                            // frags, word score, word ping ms), dword -1
constexpr uint32_t kNetGameUpdateEnd = 0xFFFFFFFFu;

// A table string: the word id, and the text itself only after STRTAB_NONE.
constexpr uint16_t STRTAB_NONE = 0x8000;
constexpr uint32_t kMaxStringTableEntries = 512;
