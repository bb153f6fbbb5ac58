#pragma once
// The system's millisecond tick (the Win32 `timeGetTime`): an unsigned 32-bit
// count of milliseconds that wraps; callers take differences unsigned.
// Tests can pin the tick to a value of their choosing.
#include <cstdint>

namespace crt {

uint32_t TimeGetTime();

// While on, TimeGetTime returns nMs instead of the real clock.
void SetTimeOverride(bool bOn, uint32_t nMs = 0);

}  // namespace crt
