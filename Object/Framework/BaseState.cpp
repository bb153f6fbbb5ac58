#include "Framework/BaseState.h"

#include "Module/EngineInterface.h"

void CBaseState::SaveState(MessageHandle hWrite) const
{
    if (g_pEngine && hWrite)
        g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(m_nState));
}

bool CBaseState::LoadState(MessageHandle hRead, int32_t* pRefused)
{
    if (!g_pEngine || !hRead)
        return true;
    const int32_t nState = static_cast<int32_t>(g_pEngine->ReadDWord(hRead));
    if (!IsKnownState(nState)) {
        if (pRefused)
            *pRefused = nState;
        return false;
    }
    m_nState = nState;
    return true;
}
