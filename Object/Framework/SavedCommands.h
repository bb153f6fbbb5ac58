#pragma once
// The delayed commands' stored form (CCommandMgr::Save) checked on bytes,
// for a block that holds more of its owner's after it.
#include <cstddef>
#include <cstdint>

// Walks the stored form (an older one without held texts too) from the
// first byte -> true with the offset where the command manager's part ends
// in *pEnd; false when a slot or a text runs past the bytes or the held
// texts are more than the manager holds.
bool SavedCommandsEnd(const uint8_t* pData, size_t nLength, size_t* pEnd);
