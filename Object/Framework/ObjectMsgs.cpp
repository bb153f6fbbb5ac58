#include "Framework/ObjectMsgs.h"

#include "Module/EngineInterface.h"

namespace {
// Client message 9 (a client addressing an object) as the shell forwards it:
// object handle and id byte first, then the payload.
constexpr uint32_t kClientObjectMessage = 9;
}  // namespace

void RewindMessage(uint32_t msgId, MessageHandle hRead)
{
    if (!g_pEngine || !hRead)
        return;
    g_pEngine->ResetReadPos(hRead);
    if (msgId == kClientObjectMessage) {
        g_pEngine->ReadObject(hRead);
        g_pEngine->ReadByte(hRead);
    }
}
