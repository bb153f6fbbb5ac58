#pragma once
// Little-endian fields of the files the launcher reads, taken from a byte
// view; a field that does not lie wholly within the view reads as 0.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace launcher {

inline uint32_t U32(std::string_view d, std::size_t at)
{
    if (at > d.size() || d.size() - at < 4)
        return 0;
    return static_cast<uint32_t>(static_cast<uint8_t>(d[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(d[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3])) << 24;
}

inline int32_t I32(std::string_view d, std::size_t at)
{
    return static_cast<int32_t>(U32(d, at));
}

inline uint16_t U16(std::string_view d, std::size_t at)
{
    if (at > d.size() || d.size() - at < 2)
        return 0;
    return static_cast<uint16_t>(static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1])
                                                                   << 8);
}

inline int16_t I16(std::string_view d, std::size_t at)
{
    return static_cast<int16_t>(U16(d, at));
}

inline const uint8_t* Bytes(std::string_view d, std::size_t at = 0)
{
    return reinterpret_cast<const uint8_t*>(d.data()) + at;
}

}  // namespace launcher
