// Fuzz target of the deployment's sound-length list reader: any bytes give
// entries and error texts without a crash; every entry it keeps has a file
// of 1 to 259 characters and a length from 0 to 86400 seconds.
#include "../src/SoundLengthList.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    std::vector<engine::SoundLengthEntry> entries;
    std::vector<std::string> errors;
    engine::ReadSoundLengthList("SoundLengths.txt", pData, nSize, &entries, &errors);
    for (const engine::SoundLengthEntry& e : entries) {
        if (e.m_sFile.empty() || e.m_sFile.size() > engine::kSoundLengthFileMax ||
            !(e.m_fSeconds >= 0.0f && e.m_fSeconds <= engine::kSoundLengthMaxSeconds))
            std::abort();
    }
    return 0;
}
