// The display values of "autoexec.cfg": any bytes read without harm, and the
// values taken hold their limits (names 127 characters, numbers 63).
#include "DisplayManager.h"
#include "RegistryStore.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> tooLong;
    for (const auto& [key, value] : ReadAutoexecDisplayValues(text, &tooLong)) {
        const std::size_t limit = key.rfind("Screen", 0) == 0 ? 63 : 127;
        if (value.size() > limit)
            std::abort();
        AutoexecInt(value);
    }
    return 0;
}
