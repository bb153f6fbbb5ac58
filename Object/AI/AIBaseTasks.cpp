#include "AI/AIBaseTasks.h"

#include "AI/AIBase.h"
#include "Module/EngineInterface.h"

namespace {

CAITask* MakeBaseTask()
{
    return new CAITask();
}

}  // namespace

AITaskFactory g_AITaskFactories[AITASK_COUNT] = {&MakeBaseTask};

CAITask* CreateTaskById(int32_t nId)
{
    if (nId < 0 || nId >= AITASK_COUNT || !g_AITaskFactories[nId])
        return nullptr;
    return g_AITaskFactories[nId]();
}

CAITask::CAITask()
    : m_bDone(0),
      m_bSucceeded(0),
      m_bForced(0)
{
}

CAITask::~CAITask()
{
    CAITask::End();
}

int CAITask::Start(CAIBase* pAI, const void* pParams)
{
    return CAIState::Start(pAI, pParams);
}

void CAITask::End()
{
    m_bDone = 1;
    if (m_pAI)
        m_pAI->m_bTaskLocked = 0;
    CAIState::End();
}

int CAITask::IsDone()
{
    return 1;
}

int CAITask::Succeeded()
{
    return 1;
}

int CAITask::Resume()
{
    m_bDone = 1;
    return 0;
}

int32_t CAITask::GetType()
{
    return AITASK_NONE;
}

bool CAITask::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!CAIState::Save(hWrite, dwFlags))
        return false;
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bDone));
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bSucceeded));
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bForced));
    return true;
}

bool CAITask::Load(MessageHandle hRead, uint32_t dwFlags)
{
    const bool bOk = CAIState::Load(hRead, dwFlags);
    if (!g_pEngine || !hRead)
        return false;
    m_bDone = g_pEngine->ReadByte(hRead);
    m_bSucceeded = g_pEngine->ReadByte(hRead);
    m_bForced = g_pEngine->ReadByte(hRead);
    return bOk;
}
