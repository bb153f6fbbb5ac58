#include "AI/AIState.h"

#include "AI/AIBase.h"
#include "Module/EngineInterface.h"

#include <ObjectBank.h>

CAIState::~CAIState()
{
    m_pAI = nullptr;
}

int CAIState::Start(CAIBase* pAI, const void* /*pParams*/)
{
    m_pAI = pAI;
    return 1;
}

void CAIState::End()
{
    m_pAI = nullptr;
}

int CAIState::IsAttached()
{
    return m_pAI != nullptr ? 1 : 0;
}

int CAIState::IsDone()
{
    return 1;
}

int CAIState::Succeeded()
{
    return 1;
}

bool CAIState::Save(MessageHandle hWrite, uint32_t /*dwFlags*/)
{
    if (!g_pEngine || !hWrite)
        return false;
    SaveState(hWrite);
    g_pEngine->WriteObject(hWrite, m_pAI ? m_pAI->m_hObject : 0);
    return true;
}

bool CAIState::Load(MessageHandle hRead, uint32_t /*dwFlags*/)
{
    if (!g_pEngine || !hRead)
        return false;
    int32_t nRefused = 0;
    const bool bKnown = LoadState(hRead, &nRefused);
    const ObjHandle hOwner = g_pEngine->ReadObject(hRead);
    if (!bKnown) {
        g_pEngine->ConsolePrintf("SaveGame load function error: unknown state %d. (%s::%d)",
                                 static_cast<int>(nRefused), "AIState", __LINE__);
        return false;
    }
    m_pAI = hOwner ? CAIBase::FromHandle(hOwner) : nullptr;
    return true;
}

void* CAIState::operator new(std::size_t nBytes) noexcept
{
    return PoolAlloc(static_cast<uint32_t>(nBytes));
}

void CAIState::operator delete(void* pMemory, std::size_t nBytes) noexcept
{
    PoolFree(pMemory, static_cast<uint32_t>(nBytes));
}
