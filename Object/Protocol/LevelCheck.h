#pragma once
// The level check value both ends compute over a world's data file
// ("<world>.dat"): for byte b at offset i, c = c - (i + b) x M in unsigned
// 32-bit arithmetic, from c = 0. A client sends it with JOINREQ_HELLO; the
// multiplayer server refuses a client whose value differs.
#include <cstddef>
#include <cstdint>

constexpr uint32_t kLevelCheckMultiplier = 0x9E3779B1u;  // odd

// Adds nBytes bytes that start at file offset nOffset to the value.
inline uint32_t AddLevelCheck(uint32_t dwCheck, uint32_t nOffset, const uint8_t* pBytes,
                              size_t nBytes)
{
    for (size_t i = 0; i < nBytes; ++i)
        dwCheck -= (nOffset + static_cast<uint32_t>(i) + pBytes[i]) * kLevelCheckMultiplier;
    return dwCheck;
}
