#pragma once
// A message's bytes read out whole, and a message made from bytes, for
// tests that check or damage stored forms byte by byte.
#include <engine/Engine.h>

#include <cstdint>
#include <cstring>
#include <vector>

// A little-endian 32-bit word of stored bytes (0 past their end), and one
// written over the word at an offset.
inline uint32_t BytesU32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v = 0;
    if (at + 4 <= b.size())
        std::memcpy(&v, b.data() + at, 4);
    return v;
}
inline void PutBytesU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}

inline std::vector<uint8_t> MessageBytes(engine::Engine& eng, MessageHandle h)
{
    std::vector<uint8_t> out(eng.GetMessageLength(h));
    eng.ResetReadPos(h);
    eng.ReadData(h, out.data(), static_cast<uint32_t>(out.size()));
    return out;
}

// A readable message holding the bytes, with room to spare; 0 when none can be made.
inline MessageHandle MessageFromBytes(engine::Engine& eng, const std::vector<uint8_t>& bytes)
{
    MessageHandle h = 0;
    eng.Utility()->NewMessage(&h, static_cast<uint32_t>(bytes.size()) + 16);
    if (h == 0)
        return 0;
    eng.WriteData(h, bytes.data(), static_cast<uint32_t>(bytes.size()));
    eng.ResetReadPos(h);
    return h;
}
