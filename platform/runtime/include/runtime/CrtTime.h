#pragma once
// The system's millisecond tick (the Win32 `timeGetTime`): an unsigned 32-bit
// count of milliseconds that wraps; callers take differences unsigned.
// Where it comes from, first that answers: a test's pinned value, the tick
// source (the game object module installs one that asks the running engine,
// whose tick moves with its frames), the host's steady clock.
#include <cstdint>

namespace crt {

uint32_t TimeGetTime();

// The host's own clock, never the engine's tick (which advances with the
// engine's frames and falls behind when frames run late): a test's pinned
// value when one is set, else the host's steady clock. For what must keep
// wall-clock time, such as the listing heartbeats.
uint32_t HostTimeGetTime();

// While on, TimeGetTime and HostTimeGetTime return nMs instead of the real clock.
void SetTimeOverride(bool bOn, uint32_t nMs = 0);

// A source of the tick: -> true with *pMs set, false when it cannot answer
// now (no engine runs). Null removes it.
using TickSourceFn = bool (*)(uint32_t* pMs);
void SetTickSource(TickSourceFn pfnSource);

}  // namespace crt
