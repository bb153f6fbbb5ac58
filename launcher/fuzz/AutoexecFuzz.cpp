// "autoexec.cfg": any bytes read without harm; the values taken are never
// longer than a value may be, and their numbers read.
#include "RegistryStore.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string_view text(reinterpret_cast<const char*>(pData), nSize);
    std::string rate;
    std::string runs;
    std::vector<std::string> tooLong;
    ReadAutoexecValues(text, rate, runs, &tooLong);
    if (rate.size() > kAutoexecValueMax || runs.size() > kAutoexecValueMax)
        std::abort();
    AutoexecInt(rate);
    AutoexecInt(runs);
    std::string value;
    MatchAutoexecKey(text, "RenderDll", value);
    return 0;
}
