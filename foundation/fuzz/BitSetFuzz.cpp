// Fuzz target: the bit-set text form. Whatever reads writes a text that
// reads back to the same set.
#include "zBitSet.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(pData), nSize));
    zBitSet set;
    if (!(in >> set))
        return 0;
    std::ostringstream out;
    out << set;
    std::istringstream again(out.str());
    zBitSet back;
    if (!(again >> back))
        __builtin_trap();
    std::ostringstream out2;
    out2 << back;
    if (out2.str() != out.str())
        __builtin_trap();
    return 0;
}
