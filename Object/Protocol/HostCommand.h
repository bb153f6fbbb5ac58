#pragma once
// The commands a host program sends to the multiplayer shell: a command
// byte, and for HOSTCMD_SELECT_LEVEL the world's index as decimal digits up
// to a zero byte or the end of the bytes.
#include <cstdint>
#include <string>

constexpr uint8_t HOSTCMD_NEXT_LEVEL = 0;
constexpr uint8_t HOSTCMD_SELECT_LEVEL = 1;

struct HostCommand {
    enum Kind { None, NextLevel, SelectLevel, Refused };
    Kind m_nKind = None;
    int32_t m_nIndex = 0;  // SelectLevel: 0 to 2^31 - 1
    std::string m_sError;  // Refused: why
};

// Reads the bytes within their length: no bytes or an unknown command byte
// gives None; a select without digits, with anything but digits before the
// zero byte or with a value above 2^31 - 1 is Refused.
HostCommand ParseHostCommand(const uint8_t* pData, uint32_t nLength);
