#pragma once
// Object message ids (the msgId of OnObjectMessage) and the first step of
// every object-message handler.
//
// A sender starts a message with BeginObjectMessage (sender, target, id),
// writes the payload and finishes it; the receiver reads the payload in the
// same order. The payload of each id is given beside it (object = an object
// handle, vector = three 32-bit reals).
//
// Ids below 256 that reach an object are client messages: the server shell
// passes them to the client's player object, or, for a client that
// addresses an object with CMSG_OBJECT_MESSAGE (9), hands the target a
// message that holds only the payload, so that the handler reads it as any
// object message. The target's class names the ids it takes from clients
// (BaseClass::TakesClientMessage); every other id is refused.
#include <engine/EngineTypes.h>

#include <cstdint>

// Client messages that a player hands on to another object.
constexpr uint32_t OBJMSG_WATCHSTATS = 16;  // none: the player wants the character's health values
constexpr uint32_t OBJMSG_TALKTO = 18;      // none: the player talks to the character
constexpr uint32_t OBJMSG_TALK = OBJMSG_TALKTO;  // the name the player's code uses

constexpr uint32_t OBJMSG_ACTIVATE = 3;  // none: use/activate

// Object messages that clients address to objects (CMSG_OBJECT_MESSAGE).
constexpr uint8_t KEYPADMSG_ENTRY = 8;       // string: the code a player entered on a keypad
constexpr uint8_t KEYPADMSG_DONE = 15;       // none: the player closed the keypad
constexpr uint8_t OBJMSG_UNWATCHSTATS = 17;  // none: the player stops watching an actor's health
constexpr uint8_t OBJMSG_USECLUE = 33;       // none: the player uses the clue object it holds
constexpr uint32_t OBJMSG_KILLED = 257;      // object killer
constexpr uint32_t OBJMSG_TRIGGER = 258;     // string: a trigger text
constexpr uint32_t OBJMSG_PLAYERINTERACT = 260;    // word: 4 gun pointed, 5 badge shown
constexpr uint32_t OBJMSG_PICKUP = 261;            // byte kind (ITEM_*), then the kind's fields
constexpr uint32_t OBJMSG_ALTERKESMIR = 262;       // real delta (negative drains)
constexpr uint32_t OBJMSG_ALTERHEALTH = 263;       // real delta (negative is damage)
constexpr uint32_t OBJMSG_ADDMAXHEALTH = 264;      // real amount, byte refill
constexpr uint32_t OBJMSG_ADDMAXKESMIR = 265;      // real amount, byte refill
constexpr uint32_t OBJMSG_MOTIONEFFECT = 266;      // int32 amount, int32 affectee, real radius
constexpr uint32_t OBJMSG_CAMERAKEY = 267;         // vector camera location, object key
constexpr uint32_t OBJMSG_CONTINUOUSDAMAGE = 268;  // real: health damage of this frame
constexpr uint32_t OBJMSG_CONTINUOUSKESMIR = 269;  // real: Kesmir change of this frame
constexpr uint32_t OBJMSG_MINDSEYE = 270;          // object caster
constexpr uint32_t OBJMSG_SWITCHCODE = 271;        // byte: code character
constexpr uint32_t OBJMSG_DISPEL = 272;            // none: talent protections end
constexpr uint32_t OBJMSG_SPELLACTIVATED =
    273;  // none: a talent's active phase started (to the caster)
constexpr uint32_t OBJMSG_ACCELERATE = 274;       // vector velocity
constexpr uint32_t OBJMSG_LEVITATE = 275;         // real
constexpr uint32_t OBJMSG_ENDLEVITATE = 276;      // none
constexpr uint32_t OBJMSG_TOGGLESWITCHON = 277;   // byte: the switch's index
constexpr uint32_t OBJMSG_TOGGLESWITCHOFF = 278;  // byte: the switch's index
constexpr uint32_t OBJMSG_UNHIDE = 279;           // none: a hidden object becomes visible
constexpr uint32_t OBJMSG_INVULNERABILITY = 280;  // 32-bit totem, real duration
constexpr uint32_t OBJMSG_COUNTERACTALL = 281;    // none: cancel running talents
constexpr uint32_t OBJMSG_SUMMONED = 282;         // object summoner, object owner, byte
constexpr uint32_t OBJMSG_SUMMONTARGET = 283;     // object: a summoned creature's target
constexpr uint32_t OBJMSG_CLONESCREATED =
    284;  // none: an AI character drops its target when the sender is that target
constexpr uint32_t OBJMSG_SETUNTOUCHABLE = 285;  // byte: 1 while shielded
constexpr uint32_t OBJMSG_SETOBSERVER = 286;     // byte: observer mode (network player only)
constexpr uint32_t OBJMSG_PLAYERSETUP =
    287;  // byte character id, byte skin, string name (ends the join handshake)
constexpr uint32_t OBJMSG_BRAINHIT = 288;  // real: hits left
constexpr uint32_t OBJMSG_PLAYDIALOGUE =
    289;  // 32-bit dialogue id, byte, string, real advance time
constexpr uint32_t OBJMSG_DIALOGUEDONE = 290;       // none
constexpr uint32_t OBJMSG_ALTERHEALTHSILENT = 291;  // real delta, the client is not told
constexpr uint32_t OBJMSG_ALTERKESMIRSILENT = 292;  // real delta, the client is not told
constexpr uint32_t OBJMSG_SPELLNOTICE =
    293;  // real: -1.0 hostile effect on the receiver, 1.0 cast released at it
constexpr uint32_t OBJMSG_TELEKINESIS = 294;     // none: activation by the telekinesis talent
constexpr uint32_t OBJMSG_CAMERAKEYRESET = 295;  // none: restart a camera key's delay
constexpr uint32_t OBJMSG_SHIELDBREAK = 296;     // float 0.0: a blocking talent's shield was broken
constexpr uint32_t OBJMSG_SPELLTOUCH = 297;      // object: the talent instance
constexpr uint32_t OBJMSG_SPELLPUSHED = 298;     // none: a talent instance pushed the receiver
constexpr uint32_t OBJMSG_UNLOCKKEY = 1009;      // byte, string key name, byte

// The capacity of the buffers into which handlers read a trigger text.
constexpr uint32_t kTriggerTextSize = 256;

// The first step of every OnObjectMessage: puts the reader back to the
// start of the payload. A message with id 9 itself (a client's
// CMSG_OBJECT_MESSAGE whole) has its object handle and id byte read and
// dropped; the shell never forwards one. A null reader is left alone.
void RewindMessage(uint32_t msgId, MessageHandle hRead);

// The first float of a message (a health message's amount), the message
// rewound before and after; 0.0 without an engine or a reader.
float ReadMessageAmount(uint32_t msgId, MessageHandle hRead);

// Overwrites the first float of a received message in place (later readers
// see the new amount), the message rewound before and after.
void OverwriteMessageAmount(uint32_t msgId, MessageHandle hRead, float fAmount);
