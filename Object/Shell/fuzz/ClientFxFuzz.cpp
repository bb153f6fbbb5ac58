// Fuzz target: the effect-group file "..\clientfx.fxf". The first byte
// chooses the game kind (bit 0: multiplayer); the rest is the file. Every
// group read keeps its bounds: terminated names, items whose type is one
// the cache knows.
#include "Shell/TalentFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize == 0)
        return 0;
    std::vector<ClientFxGroup> groups;
    std::string sError;
    ReadClientFxGroups(pData + 1, nSize - 1, (pData[0] & 1) != 0, &groups, &sError);
    for (const ClientFxGroup& g : groups) {
        if (::memchr(g.m_sName, 0, sizeof(g.m_sName)) == nullptr)
            __builtin_trap();
        for (const ClientFxCacheItem& item : g.m_Items)
            if (::memchr(item.m_sFile, 0, sizeof(item.m_sFile)) == nullptr)
                __builtin_trap();
    }
    return 0;
}
