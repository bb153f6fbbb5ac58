#pragma once
// Sizes of the files the engine reads whole, shared with the programs that
// read the same files (the test client reads a world for its level check).
#include <cstddef>

namespace engine {

// Text files of the engine's own formats (worlds, models) are at most this
// large; a bigger file is refused rather than read into memory
// (crt::ReadRegularFile).
constexpr size_t kMaxTextFileSize = 16u << 20;

}  // namespace engine
