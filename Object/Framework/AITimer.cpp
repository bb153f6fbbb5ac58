#include "Framework/AITimer.h"

#include "Module/EngineInterface.h"

#include <runtime/CrtTime.h>

#include <cmath>

uint32_t AITimerSystemTick()
{
    return crt::TimeGetTime();
}

CAITimer::CAITimer()
    : m_dwStartTick(AITimerSystemTick()),
      m_bRealTime(0),
      m_fStart(0.0f),
      m_fDuration(0.0f)
{
}

float CAITimer::GetTime() const
{
    if (m_bRealTime)
        return static_cast<float>(static_cast<uint32_t>(AITimerSystemTick() - m_dwStartTick)) *
               0.001f;
    return g_pEngine ? g_pEngine->GetGameTime() : 0.0f;
}

void CAITimer::Start(float fDuration)
{
    m_dwStartTick = AITimerSystemTick();
    m_fStart = GetTime();
    m_fDuration = fDuration;
}

float CAITimer::GetElapsed() const
{
    return GetTime() - m_fStart;
}

bool CAITimer::IsDone() const
{
    return GetElapsed() >= m_fDuration;
}

bool CAITimer::Save(MessageHandle hWrite) const
{
    if (!g_pEngine || !hWrite)
        return false;
    g_pEngine->WriteFloat(hWrite, m_fDuration);
    g_pEngine->WriteFloat(hWrite, GetElapsed());
    g_pEngine->WriteByte(hWrite, m_bRealTime ? 1 : 0);
    g_pEngine->WriteDWord(hWrite, AITimerSystemTick() - m_dwStartTick);
    return true;
}

bool CAITimer::Load(MessageHandle hRead)
{
    if (!g_pEngine || !hRead)
        return false;
    m_fDuration = g_pEngine->ReadFloat(hRead);
    float fElapsed = g_pEngine->ReadFloat(hRead);
    m_bRealTime = g_pEngine->ReadByte(hRead) != 0 ? 1 : 0;
    m_dwStartTick = AITimerSystemTick() - g_pEngine->ReadDWord(hRead);
    // A duration that is not a number, or an elapsed time that is not a
    // finite number, would leave a timer that never comes due (its owner
    // would wait for ever): such a delay is over at the load.
    if (std::isnan(m_fDuration))
        m_fDuration = 0.0f;
    if (!std::isfinite(fElapsed))
        fElapsed = std::isfinite(m_fDuration) ? m_fDuration : 0.0f;
    // The start is placed on the restored clock; a wall-clock timer would
    // otherwise be measured against the game clock of the loading game.
    m_fStart = GetTime() - fElapsed;
    return true;
}

bool CAITimer::LoadAppended(MessageHandle hRead)
{
    if (!g_pEngine || !hRead || g_pEngine->GetMessageBytesLeft(hRead) < kSavedBytes)
        return false;
    return Load(hRead);
}
