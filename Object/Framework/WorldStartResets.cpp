#include "Framework/WorldStartResets.h"

#include <vector>

namespace {

// Built on first use, so that registrations from any file's static
// initialisation find it; freed when the module is unloaded.
std::vector<void (*)()>& Resets()
{
    static std::vector<void (*)()> s_Resets;
    return s_Resets;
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
