#pragma once
// The cinematic cameras' count of active cameras. A camera turning on
// raises it and turning off lowers it; while it is above 0 the player is
// invulnerable and a talent spawned by a glyph waits (single player).
#include <cstdint>

extern uint8_t g_nActiveCameras;
