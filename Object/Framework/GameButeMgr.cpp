#include "Framework/GameButeMgr.h"

#include "Framework/SettingReads.h"
#include "Module/EngineInterface.h"

#include <vector>

CGameButeMgr::CGameButeMgr()
{
    m_Butes.SetErrorCallback(&PrintButeError);
}

bool CGameButeMgr::Parse(const char* sFileName)
{
    if (!g_pEngine || !sFileName || sFileName[0] == '\0')
        return false;
    m_sFileName = sFileName;
    CEngineStream* pStream = nullptr;
    if (g_pEngine->OpenResource(sFileName, &pStream) != 0 || !pStream)
        return false;
    const uint32_t nLength = pStream->Length();
    std::vector<uint8_t> bytes;
    bool bOk = nLength <= kMaxButeFileBytes;
    if (bOk) {
        bytes.assign(nLength, 0);
        bOk = nLength == 0 || pStream->Read(bytes.data(), nLength) == nLength;
    }
    pStream->Release();
    return bOk && m_Butes.ParseMemory(sFileName, bytes.data(), bytes.size());
}

void PrintButeError(const char* sText)
{
    if (g_pEngine && sText && GetConsoleVarFloat("DebugLevel", 0.0f) > 0.0f)
        g_pEngine->ConsolePrintf("%s", sText);
}
