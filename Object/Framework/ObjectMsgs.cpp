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

float ReadMessageAmount(uint32_t msgId, MessageHandle hRead)
{
    if (!g_pEngine || !hRead)
        return 0.0f;
    RewindMessage(msgId, hRead);
    const float fAmount = g_pEngine->ReadFloat(hRead);
    RewindMessage(msgId, hRead);
    return fAmount;
}

void OverwriteMessageAmount(uint32_t msgId, MessageHandle hRead, float fAmount)
{
    if (!g_pEngine || !hRead)
        return;
    RewindMessage(msgId, hRead);
    g_pEngine->WriteFloat(hRead, fAmount);
    RewindMessage(msgId, hRead);
}
