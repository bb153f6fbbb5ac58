#include "Framework/WorldStartResets.h"

#include <vector>

namespace {

// Built on first use, so that registrations from any file's static
// initialisation find it; never destroyed.
std::vector<void (*)()>& Resets()
{
    static auto* s_pResets = new std::vector<void (*)()>();
    return *s_pResets;
}

}  // namespace

bool AddWorldStartReset(void (*pfnReset)())
{
    if (pfnReset)
        Resets().push_back(pfnReset);
    return true;
}

void RunWorldStartResets()
{
    for (void (*pfnReset)() : Resets())
        pfnReset();
}
