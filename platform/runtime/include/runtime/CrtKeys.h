#pragma once
// The keyboard of the computer that runs the server (the Win32
// `GetAsyncKeyState`): bit 0x8000 of the answer is set while the key is held.
// A dedicated Linux server has no keyboard of its own to read, so the state
// comes from a key-state source that a host program or a test installs; with
// none installed no key is ever held.
#include <cstdint>

namespace crt {

// Virtual-key codes the system asks about.
constexpr int kVkSpace = 0x20;

constexpr uint16_t kKeyHeldBit = 0x8000;

uint16_t GetAsyncKeyState(int nVirtualKey);

// A source of key states: -> true while nVirtualKey is held down. Null
// removes it.
using KeyStateSourceFn = bool (*)(int nVirtualKey);
void SetKeyStateSource(KeyStateSourceFn pfnSource);

}  // namespace crt
