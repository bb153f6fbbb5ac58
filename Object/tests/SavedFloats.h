#pragma once
// A saved game damaged in one number: a float of a run of floats the file
// holds, found by their values, replaced and the checksum stamped again,
// as anyone may stamp it.
#include "Shell/SaveFiles.h"
#include <engine/Engine.h>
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

// Puts a damaged saved game in place as "Save\\bad.sav" for the next load,
// the console cleared so that the load's own lines are what it holds ->
// false when the file could not be written.
inline bool PutBadSave(engine::Engine& e, const std::vector<uint8_t>& bad)
{
    if (bad.empty())
        return false;
    e.Utility()->RemoveDiskFile("Save\\bad.sav");
    if (!WriteDiskFile(&e, "Save\\bad.sav", bad))
        return false;
    e.ClearConsoleLines();
    return true;
}
