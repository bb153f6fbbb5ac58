#pragma once
// The join handshake as both ends see it: the server's steps (first byte of
// SMSG_JOIN), the client's requests (first byte of CMSG_JOIN), the delivery
// flags of the steps and the failure reasons of JOINSTEP_FAILED.
#include <cstdint>
#include <string>

// Server steps (first byte of SMSG_JOIN).
constexpr uint8_t JOINSTEP_HELLO = 0;
constexpr uint8_t JOINSTEP_ACCEPTED = 1;
constexpr uint8_t JOINSTEP_STRING_LIST =
    2;  // word count, NUL-terminated strings, zero bytes (large)
constexpr uint8_t JOINSTEP_READY = 3;
constexpr uint8_t JOINSTEP_FAILED = 4;  // dword reason
constexpr uint8_t JOINSTEP_KEEPALIVE = 5;
constexpr uint8_t JOINSTEP_SEND_TALENTS = 6;
constexpr uint8_t JOINSTEP_UPLOAD_TALENT = 7;  // string talent name
constexpr uint8_t JOINSTEP_TALENT_DEF = 8;     // word string id, dword text length, text (large)
constexpr uint8_t JOINSTEP_RULES = 9;  // word deck size (-1 = no limit), dword health, dword Kesmir
constexpr uint8_t JOINSTEP_TALENT_NAMES = 10;  // word count, strings: the refused names (large)
constexpr uint8_t JOINSTEP_DECK_NAMES = 11;    // word count, strings: the given talents (large)
constexpr uint8_t JOINSTEP_RESYNC = 12;

// Client requests (first byte of CMSG_JOIN).
constexpr uint8_t JOINREQ_HELLO =
    0;  // string version, dword address value, dword level check value
constexpr uint8_t JOINREQ_TALENTS = 1;  // word deck count, talent names until an empty one
constexpr uint8_t JOINREQ_ACK = 2;
constexpr uint8_t JOINREQ_UPLOAD = 3;  // dword size, size bytes of talent-definition text
constexpr uint8_t JOINREQ_SETUP =
    4;  // word count, names, byte character id, byte skin, string player name
constexpr uint8_t JOINREQ_FINISH = 5;
constexpr uint8_t JOINREQ_LIST_ACK = 6;
constexpr uint8_t JOINREQ_KEEPALIVE = 7;
constexpr uint8_t JOINREQ_DECK = 8;  // word count, names
constexpr uint8_t JOINREQ_LAST = JOINREQ_DECK;

// Delivery flags of the steps: 0x80 for HELLO, ACCEPTED and READY, 0x81 for the others.
constexpr uint32_t kJoinFlagsPlain = 0x80;
constexpr uint32_t kJoinFlagsOrdered = 0x81;

// Failure reasons (the dword of JOINSTEP_FAILED). Reason 3 is never sent.
constexpr uint32_t JOINFAIL_VERSION = 1;      // the version text differs
constexpr uint32_t JOINFAIL_LEVEL_CHECK = 2;  // the level check value differs
constexpr uint32_t JOINFAIL_HELLO_STATE = 4;
constexpr uint32_t JOINFAIL_TALENTS_STATE = 5;
constexpr uint32_t JOINFAIL_SEND_TALENT = 6;  // the next definition failed to go out
constexpr uint32_t JOINFAIL_UPLOAD_STATE = 7;
constexpr uint32_t JOINFAIL_UPLOAD_PARSE =
    8;  // the upload is too large, incomplete or does not parse
constexpr uint32_t JOINFAIL_REQUEST_UPLOAD = 9;  // the next upload request failed to go out
constexpr uint32_t JOINFAIL_LIST_ACK = 10;
constexpr uint32_t JOINFAIL_SETUP_STATE = 11;
constexpr uint32_t JOINFAIL_NO_PLAYER = 12;
constexpr uint32_t JOINFAIL_NO_RECORD = 13;
constexpr uint32_t JOINFAIL_SETUP_NAMES = 14;
constexpr uint32_t JOINFAIL_PLAYER_SETUP = 15;
constexpr uint32_t JOINFAIL_DECK_LIST = 16;
constexpr uint32_t JOINFAIL_REQUEST_TALENTS = 17;
constexpr uint32_t JOINFAIL_REENTRY = 18;
constexpr uint32_t JOINFAIL_TIMEOUT =
    19;  // a step took too long, or the exchange slot was held too long
constexpr uint32_t JOINFAIL_FINISH_STATE = 20;
constexpr uint32_t JOINFAIL_DECK_STATE = 21;
constexpr uint32_t JOINFAIL_RESTART =
    22;  // a single-player world start could not restart the handshake

// Name of a step for reports ("HELLO", ...; the number for unknown steps).
std::string JoinStepName(uint8_t nStep);
