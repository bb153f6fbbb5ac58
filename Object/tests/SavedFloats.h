#pragma once
// A saved game damaged in one number: a float of a run of floats the file
// holds, found by their values, replaced and the checksum stamped again,
// as anyone may stamp it.
#include "Shell/SaveFiles.h"
#include "tests/MessageBytes.h"

#include <cstdint>
#include <cstring>
#include <vector>

// The bytes with float nIndex of the run replaced by fValue; empty when the
// run is not in the file exactly once.
inline std::vector<uint8_t> WithSavedFloat(std::vector<uint8_t> b, const std::vector<float>& run,
                                           size_t nIndex, float fValue)
{
    const size_t nRun = 4 * run.size();
    size_t nAt = b.size(), nFound = 0;
    for (size_t i = 0; i + nRun <= b.size(); ++i) {
        if (std::memcmp(b.data() + i, run.data(), nRun) == 0) {
            nAt = i;
            ++nFound;
        }
    }
    if (nFound != 1 || nIndex >= run.size())
        return {};
    std::memcpy(b.data() + nAt + 4 * nIndex, &fValue, 4);
    PutBytesU32(b, kSaveChecksumOffset, SaveChecksum(b.data(), b.size(), true));
    return b;
}
