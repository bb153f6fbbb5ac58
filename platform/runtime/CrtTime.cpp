#include "runtime/CrtTime.h"

#include <chrono>

namespace crt {

namespace {
bool s_bOverride = false;
uint32_t s_nOverrideMs = 0;
TickSourceFn s_pfnSource = nullptr;
}  // namespace

uint32_t HostTimeGetTime()
{
    if (s_bOverride)
        return s_nOverrideMs;
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(ms);
}

uint32_t TimeGetTime()
{
    uint32_t nMs = 0;
    if (!s_bOverride && s_pfnSource != nullptr && s_pfnSource(&nMs))
        return nMs;
    return HostTimeGetTime();
}

void SetTimeOverride(bool bOn, uint32_t nMs)
{
    s_bOverride = bOn;
    s_nOverrideMs = nMs;
}

void SetTickSource(TickSourceFn pfnSource)
{
    s_pfnSource = pfnSource;
}

}  // namespace crt
