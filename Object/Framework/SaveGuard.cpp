#include "Framework/SaveGuard.h"

#include "Framework/RealToInt.h"
#include "Module/EngineInterface.h"

void WriteSaveGuard(MessageHandle hWrite)
{
    if (g_pEngine && hWrite)
        g_pEngine->WriteWord(hWrite, SAVE_GUARD_WORD);
}

bool ReadSaveGuard(MessageHandle hRead, const char* sSource, int nLine)
{
    if (!g_pEngine)
        return false;
    if (g_pEngine->ReadWord(hRead) == SAVE_GUARD_WORD)
        return true;
    const ConVarHandle hVar = g_pEngine->FindConsoleVar("debuglevel");
    if (hVar && RealToInt<int>(g_pEngine->ConsoleVarFloat(hVar)) != 0)
        g_pEngine->ConsolePrintf("SaveGame load function error. (%s::%d)", sSource ? sSource : "",
                                 nLine);
    return false;
}
