#pragma once
// Message ids between the server and its clients: client-to-server (CMSG_)
// and server-to-client (SMSG_) ids that the server shell handles or sends,
// and the codes of SMSG_WORLD_ERROR. The player's own messages use the ids
// the shell passes on to the player object. Both ends of the wire (the
// module, the test client) take them from here.
#include <cstdint>

// Client to server.
constexpr uint8_t CMSG_START_WORLD =
    0;  // string world, string start point, byte restore, dword difficulty,
        // dword start level, byte has-maxima [float Kesmir, float health]
constexpr uint8_t CMSG_SET_GAME_FLAG = 1;            // none
constexpr uint8_t CMSG_CLEAR_GAME_FLAG = 2;          // none
constexpr uint8_t CMSG_PLAYER_ACTION = 4;            // to the player object
constexpr uint8_t CMSG_SET_SUBTITLES = 5;            // byte
constexpr uint8_t CMSG_FREEZE_PLAYER = 6;            // to the player object
constexpr uint8_t CMSG_UNFREEZE_PLAYER = 7;          // to the player object
constexpr uint8_t CMSG_OBJECT_MESSAGE = 9;           // object, byte object-message id, the rest
constexpr uint8_t CMSG_HAND_ITEM = 11;               // to the player object
constexpr uint8_t CMSG_DIALOGUE_CHOICE = 12;         // dword window id, byte choice, dword line id
constexpr uint8_t CMSG_CONSOLE_OBJECT_MESSAGE = 13;  // string object name, string message
constexpr uint8_t CMSG_END_SPEECH = 14;              // none
constexpr uint8_t CMSG_CONSOLE_COMMAND = 21;         // string
constexpr uint8_t CMSG_JOIN = 22;                    // byte request code, then its data
constexpr uint8_t CMSG_LARGE_CHUNK = 23;             // one chunk of a large message
constexpr uint8_t CMSG_PLAYER_UPDATE = 24;           // to the player object
constexpr uint8_t CMSG_LOAD_GAME = 25;               // string file
constexpr uint8_t CMSG_SAVE_GAME = 26;       // string file, string title, dword, client data
constexpr uint8_t CMSG_CHAT = 28;            // string
constexpr uint8_t CMSG_SAVE_PLAYER = 29;     // none
constexpr uint8_t CMSG_USE_PLAYERINIT = 30;  // none
constexpr uint8_t CMSG_SET_DECK = 31;        // to the player object
constexpr uint8_t CMSG_DIALOGUE_CLOSE = 34;  // none
constexpr uint8_t CMSG_SET_MAXIMA = 35;      // float Kesmir, float health
constexpr uint8_t CMSG_TALK_INDICATOR = 36;  // byte: 1 the player talks, 0 no more (multiplayer)
constexpr uint8_t CMSG_SET_OBSERVER = 37;    // byte: 1 observer mode on, 0 off (multiplayer)

// Server to client.
constexpr uint8_t SMSG_CONSOLE_TEXT = 0;  // string
constexpr uint8_t SMSG_WORLD_ERROR = 1;   // byte code (WORLDERR_*)
constexpr uint8_t SMSG_STAT_UPDATE = 2;   // byte change mask (STATMASK_*), then per set bit a word:
                                          // max health, max Kesmir, health, Kesmir
constexpr uint8_t SMSG_HAND_STATE = 4;    // byte item in the player's hand (ITEM_*)
constexpr uint8_t SMSG_ACTION_REFUSED = 5;    // none: the player cannot take the action now
constexpr uint8_t SMSG_CLIENT_FX = 6;         // dword id, table string effect, vector position,
                                              // dword flags, object
constexpr uint8_t SMSG_CLIENT_FX_REMOVE = 7;  // dword id: the effect ends
constexpr uint8_t SMSG_INFO_TEXT = 8;       // string picture [, string sound]: an info object used
constexpr uint8_t SMSG_KEYPAD_OPEN = 10;    // object keypad, string type: open the keypad screen
constexpr uint8_t SMSG_CLIENT_JOINED = 11;  // dword client number
constexpr uint8_t SMSG_CLIENT_LEFT = 12;    // dword client number
constexpr uint8_t SMSG_KEYPAD_ACCEPTED = 13;  // none: the entry was right
constexpr uint8_t SMSG_KEYPAD_REJECTED = 14;  // none: the entry was wrong
constexpr uint8_t SMSG_DIALOGUE_WINDOW =
    15;  // dword id [string speaker, byte more, string decisions]
constexpr uint8_t SMSG_GUN_HOLSTERED = 16;  // none: the gun is back in its holster
constexpr uint8_t SMSG_CLEAR_TALENTS = 17;  // none
constexpr uint8_t SMSG_OBJECT_EVENT = 19;   // object, table string: an effect on the object (death)
constexpr uint8_t SMSG_DIALOGUE_ADVANCE = 21;   // dword: the open dialogue's id
constexpr uint8_t SMSG_ACTOR_SPEAKING = 22;     // object: the actor speaking
constexpr uint8_t SMSG_ACTOR_SPEECH_DONE = 23;  // none
constexpr uint8_t SMSG_PHONE_RINGING = 24;      // object: the player whose phone rings
constexpr uint8_t SMSG_PHONE_AWAY = 25;         // none: the phone is put away
constexpr uint8_t SMSG_DAMAGE_EVENT = 26;  // object owner, byte kind (DAMAGEEVENT_*), dword amount
// SMSG_DAMAGE_EVENT's kinds.
constexpr uint8_t DAMAGEEVENT_HEALTHGAIN = 1;
constexpr uint8_t DAMAGEEVENT_HEALTHLOSS = 2;
constexpr uint8_t DAMAGEEVENT_KESMIRGAIN = 3;
constexpr uint8_t DAMAGEEVENT_KESMIRLOSS = 4;
constexpr uint8_t SMSG_GAME_SAVED = 29;    // none
constexpr uint8_t SMSG_ACTOR_HEALTH =
    30;                                  // object, byte start, byte mask, [word health], [word max]
constexpr uint8_t SMSG_EXIT_LEVEL = 31;  // float max Kesmir, float max health, byte fade out,
                                         // string destination world, string start point
constexpr uint8_t SMSG_TALENT_PICKED_UP = 32;     // string talent key
constexpr uint8_t SMSG_TALENT_PICKUP_START = 33;  // object: the player
constexpr uint8_t SMSG_TALENT_PICKUP_END = 34;    // none
constexpr uint8_t SMSG_MISSION_FAILED = 37;       // dword text id of the reason [, bytes]
constexpr uint8_t SMSG_MISSION_TEXT = 39;         // dword id, string text
constexpr uint8_t SMSG_JOIN = 40;                 // byte step code, then its data
constexpr uint8_t SMSG_LARGE_CHUNK = 41;          // one chunk of a large message
constexpr uint8_t SMSG_COUNTDOWN = 44;    // byte mode (0 start, 1 stop) [float seconds, start only]
constexpr uint8_t SMSG_MESSAGE_BOX = 47;  // string, string, string, dword type, string
constexpr uint8_t SMSG_GAME_LOADED = 48;  // the client data stored in the save
constexpr uint8_t SMSG_CHAT = 49;         // string
constexpr uint8_t SMSG_LOAD_VERSION_ERROR = 54;  // none
constexpr uint8_t SMSG_LOAD_ERROR = 55;          // none
constexpr uint8_t SMSG_SERVER_VERSION = 56;      // string
constexpr uint8_t SMSG_LOAD_PROGRESS = 59;       // float percent

// Codes of SMSG_WORLD_ERROR.
constexpr uint8_t WORLDERR_INVALID_NAME = 1;
constexpr uint8_t WORLDERR_LOAD_FAILED = 2;
constexpr uint8_t WORLDERR_RUN_FAILED = 3;
constexpr uint8_t WORLDERR_PLAYER_LOAD = 4;
constexpr uint8_t WORLDERR_PLAYER_SAVE = 5;
constexpr uint8_t WORLDERR_NO_WORLDS = 6;    // multiplayer
constexpr uint8_t WORLDERR_NET_START = 7;    // multiplayer
constexpr uint8_t WORLDERR_LEVEL_CHECK = 8;  // multiplayer

// The server's version text, sent to every client that joins and matched
// by the join handshake.
constexpr const char* kServerVersionText = "v1.0.199 RC25";

// Buffer sizes of the strings read from client messages (terminator included).
constexpr uint32_t kWorldNameSize = 256;
constexpr uint32_t kStartPointSize = 256;
constexpr uint32_t kVersionTextSize = 256;  // at most 255 characters
constexpr uint32_t kChatTextSize = 256;     // at most 255 characters
