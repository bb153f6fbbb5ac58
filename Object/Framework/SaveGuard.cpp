#include "Framework/SaveGuard.h"

#include "Framework/RealToInt.h"
#include "Module/EngineInterface.h"

#include <string>

namespace {

// The first damaged guard of a load is always told; the load it belongs to
// is known by its start (BeginSaveGuardLoad) or, for loads that do not
// announce themselves, by the game time (a load runs within one moment).
bool s_bReported = false;
float s_fReportedAt = 0.0f;
uint32_t s_nMismatches = 0;
// The first mismatch since the load began, "<source>::<line>".
std::string s_sFirst;

}  // namespace

void WriteSaveGuard(MessageHandle hWrite)
{
    if (g_pEngine && hWrite)
        g_pEngine->WriteWord(hWrite, SAVE_GUARD_WORD);
}

void BeginSaveGuardLoad()
{
    s_bReported = false;
    s_sFirst.clear();
}

uint32_t SaveGuardMismatches()
{
    return s_nMismatches;
}

const char* FirstSaveGuardMismatch()
{
    return s_sFirst.c_str();
}

bool ReadSaveGuard(MessageHandle hRead, const char* sSource, int nLine)
{
    if (!g_pEngine)
        return false;
    if (g_pEngine->ReadWord(hRead) == SAVE_GUARD_WORD)
        return true;
    ++s_nMismatches;
    if (s_sFirst.empty())
        s_sFirst = std::string(sSource ? sSource : "") + "::" + std::to_string(nLine);
    const float fNow = g_pEngine->GetGameTime();
    const bool bFirst = !s_bReported || s_fReportedAt != fNow;
    s_bReported = true;
    s_fReportedAt = fNow;
    const ConVarHandle hVar = g_pEngine->FindConsoleVar("debuglevel");
    const bool bDebug = hVar && RealToInt<int>(g_pEngine->ConsoleVarFloat(hVar)) != 0;
    if (bFirst || bDebug)
        g_pEngine->ConsolePrintf("SaveGame load function error. (%s::%d)", sSource ? sSource : "",
                                 nLine);
    return false;
}
