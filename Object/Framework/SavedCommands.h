#pragma once
// The delayed commands' stored form (its layout: CCommandMgr, CommandMgr.h)
// checked on bytes, for a block that holds more of its owner's after it.
#include <cstddef>
#include <cstdint>
#include <string>

// Walks the stored form from the first byte -> true with the offset where
// the command manager's part ends in *pEnd; false when a slot or a text
// runs past the bytes, a slot's delays or counts are no finite numbers or
// the held texts are more than the manager holds, with the reason in *pWhy
// when given ("does not end where its length says: ...").
bool SavedCommandsEnd(const uint8_t* pData, size_t nLength, size_t* pEnd,
                      std::string* pWhy = nullptr);
