// The settings store's file: any bytes parse without harm, and what the
// store writes back reads as the same values and refused lines.
#include "RegistryStore.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string_view text(reinterpret_cast<const char*>(pData), nSize);
    CRegistryStore::ValueMap values;
    std::vector<std::pair<int, std::string>> refused;
    CRegistryStore::Parse(text, values, refused);
    const std::string written = CRegistryStore::Format(values, refused);

    CRegistryStore::ValueMap again;
    std::vector<std::pair<int, std::string>> refusedAgain;
    CRegistryStore::Parse(written, again, refusedAgain);
    if (again.size() != values.size() || refusedAgain.size() != refused.size())
        std::abort();
    for (const auto& [name, value] : values) {
        const auto it = again.find(name);
        if (it == again.end() || it->second.type != value.type ||
            it->second.nDword != value.nDword || it->second.strText != value.strText)
            std::abort();
    }
    return 0;
}
