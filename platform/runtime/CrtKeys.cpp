#include "runtime/CrtKeys.h"

namespace crt {

namespace {
KeyStateSourceFn s_pfnKeySource = nullptr;
}  // namespace

uint16_t GetAsyncKeyState(int nVirtualKey)
{
    if (s_pfnKeySource != nullptr && s_pfnKeySource(nVirtualKey))
        return kKeyHeldBit;
    return 0;
}

void SetKeyStateSource(KeyStateSourceFn pfnSource)
{
    s_pfnKeySource = pfnSource;
}

}  // namespace crt
