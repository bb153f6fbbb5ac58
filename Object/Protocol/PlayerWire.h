#pragma once
// What the player object and its client agree on: the ids of the player's
// messages a client reads back, the flags of an input record
// (CMSG_PLAYER_UPDATE) and the change-mask bits of SMSG_PLAYER_STATE.
//
// CMSG_PLAYER_UPDATE: word time (InputDuration), byte flags (INPUT_*),
//   [byte yaw with INPUT_DIRECTION: 0..255 over -pi..pi, 128 faces +z],
//   [vector with INPUT_POSITION], [dword server frame with INPUT_FRAME].
// SMSG_PLAYER_STATE: dword server frame, byte mask (PLAYERDIRTY_*), then
//   per set bit: SPEEDS float run, float walk, byte item, vector physics;
//   STATUS byte status, dword object flags; POSITION vector, byte heading;
//   LOCK byte; LOCKFLAG byte.
#include <cstdint>

constexpr uint8_t SMSG_ADD_ITEM = 9;         // byte item, string name
constexpr uint8_t SMSG_PLAYER_STATE = 43;    // see above

// Flags of a CMSG_PLAYER_UPDATE input record.
constexpr uint8_t INPUT_MOVE = 0x01;
constexpr uint8_t INPUT_STOP = 0x02;
constexpr uint8_t INPUT_DIRECTION = 0x04;
constexpr uint8_t INPUT_RUN = 0x08;
constexpr uint8_t INPUT_POSITION = 0x10;
constexpr uint8_t INPUT_FRAME = 0x20;

// Duration of an input record from the message's word.
constexpr float InputDuration(uint16_t nWord)
{
    return static_cast<float>(nWord) * 3.0365454e-6f + 0.001f;
}
// The word of a duration in seconds (0.001 to 0.2), the nearest below.
constexpr uint16_t InputDurationWord(float fSeconds)
{
    const float f = (fSeconds - 0.001f) / 3.0365454e-6f;
    return f <= 0.0f ? 0 : f >= 65535.0f ? 65535 : static_cast<uint16_t>(f);
}

// Change-mask bits of SMSG_PLAYER_STATE.
constexpr uint8_t PLAYERDIRTY_POSITION = 0x01;
constexpr uint8_t PLAYERDIRTY_SPEEDS = 0x02;
constexpr uint8_t PLAYERDIRTY_STATUS = 0x04;
constexpr uint8_t PLAYERDIRTY_LOCK = 0x08;
constexpr uint8_t PLAYERDIRTY_LOCKFLAG = 0x10;
constexpr uint8_t PLAYERDIRTY_ALL = 0x1F;
