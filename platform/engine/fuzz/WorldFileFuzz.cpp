// Fuzz target: the world file "<world>.dat". The parse gives a world or a
// "line N: what" reason; a text holding a NUL byte is always refused; a
// world it gives has finite ramps that can be asked for their height.
#include "WorldFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    engine::WorldDesc world;
    std::string sError;
    const std::string sText(reinterpret_cast<const char*>(pData), nSize);
    if (!engine::ParseWorldFile(sText, &world, &sError)) {
        if (sError.empty())
            __builtin_trap();  // a refused file always says why
        return 0;
    }
    if (sText.find('\0') != std::string::npos)
        __builtin_trap();  // the loader would have cut such a text short
    world.Bounds();
    for (const engine::WorldRamp& r : world.m_Ramps)
        (void)r.HeightAt(r.m_fMinX, r.m_fMinZ);
    for (const engine::WorldBrush& b : world.m_Brushes)
        world.FindBrush(b.m_sName);
    return 0;
}
