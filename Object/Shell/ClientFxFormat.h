#pragma once
// The record layout of the effect-group file ("clientfx.fxf"), shared by the
// server's reader (ReadClientFxGroups) and the data helper that writes the
// file (make_clientfx). Little-endian:
//
//   uint32 group count
//   per group:  uint32 item count; char[128] group name; the items
//   per item:   char[128] name; uint32; char[40]; uint32; float end time;
//               4 x uint32; uint32 parameter count; the parameters
//   per param:  uint8 name length L; L name bytes (no terminator);
//               uint32 value type; the value: types 1, 2: 4 bytes; 3: 128
//               bytes (text); 4: 12 bytes; 5: 16 bytes; 6: 8 bytes; 7: 128
//               bytes, a resource text "TYP|file"; other types: nothing
//
// The item's words and text around its end time carry nothing the server
// uses; the writer fills them with zeros.
#include <cstddef>
#include <cstdint>

constexpr size_t kClientFxGroupNameBytes = 128;
constexpr size_t kClientFxItemNameBytes = 128;
constexpr size_t kClientFxItemTextBytes = 40;      // the char[40] after the name
constexpr size_t kClientFxItemWordsAfterTime = 4;  // the 4 x uint32 after the end time
constexpr size_t kClientFxResourceTextBytes = 128;

// The value type of a resource text "TYP|file".
constexpr uint32_t kClientFxValueResource = 7;

// Bytes of a parameter value of the type (0 for types without a value).
constexpr size_t ClientFxValueBytes(uint32_t nType)
{
    switch (nType) {
    case 1:
    case 2: return 4;
    case 3: return 128;
    case 4: return 12;
    case 5: return 16;
    case 6: return 8;
    case kClientFxValueResource: return kClientFxResourceTextBytes;
    default: return 0;
    }
}
