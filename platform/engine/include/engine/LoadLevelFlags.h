#pragma once
// A LoadLevel flag beside those of EngineServer.h.
#include <cstdint>

// The engine starts the loaded level itself (its objects' first updates),
// as StartLevel would; also when the shell loads it inside its frame.
constexpr uint32_t LOADLEVEL_START = 0x2;
