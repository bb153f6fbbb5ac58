#include "World/TriggerTimer.h"

#include "Framework/TriggerMsgs.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Protocol/MessageIds.h"

#include <cmath>
#include <runtime/PlainText.h>

BEGIN_PROPERTIES(CTriggerTimer)
PropReal("CountDownTime", 10.0f), END_PROPERTIES
    REGISTER_CLASS(CTriggerTimer, CTrigger, 0, nullptr, nullptr)

        namespace
{
    // How often a timer looks at its countdown.
    constexpr float kCountdownStep = 0.05f;
}  // namespace

void SendCountdownMsg(uint8_t nMode, float fSeconds, bool bWithSeconds)
{
    if (!g_pEngine || !g_pEngine->Utility())
        return;
    MessageHandle hMsg = 0;
    if (g_pEngine->Utility()->NewMessage(&hMsg, 1024) != 0 || !hMsg)
        return;
    g_pEngine->WriteByte(hMsg, nMode);
    if (bWithSeconds)
        g_pEngine->WriteFloat(hMsg, fSeconds);
    g_pEngine->DeliverToClient(hMsg, SMSG_COUNTDOWN, 0, 0);
    g_pEngine->ReleaseMessage(hMsg);
}

CTriggerTimer::CTriggerTimer()
    : m_fCountDownTime(0.0f),
      m_bCounting(0),
      m_bResendCountdown(0)
{
}

uint32_t CTriggerTimer::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CTrigger::OnEngineMessage(msgId, pData, fData);
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            CopyRecordText(pRecord->m_sFilename, pRecord->m_sName);
            pRecord->m_sSkinName[0] = '\0';
            pRecord->m_dwFlags = 0;
        }
        CPropValue value;
        if (ReadLevelProp("CountDownTime", &value))
            m_fCountDownTime = value.m_fReal;
        return nResult;
    }
    case ENGMSG_UPDATE: {
        const uint32_t nResult = CTrigger::OnEngineMessage(msgId, pData, fData);
        UpdateCountdown();
        if (g_pEngine) {
            g_pEngine->ScheduleUpdate(m_hObject, kCountdownStep);
            g_pEngine->SetIdleTimeout(m_hObject, 0.0f);
        }
        return nResult;
    }
    // After the trigger's part: the countdown time, so that "ON" after a
    // load counts as long as before, then whether a countdown runs and the
    // seconds it has left, so that it goes on after the load.
    case ENGMSG_SAVE: {
        const uint32_t nResult = CTrigger::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle hWrite = EngineDataToHandle(pData); hWrite && g_pEngine) {
            g_pEngine->WriteFloat(hWrite, m_fCountDownTime);
            g_pEngine->WriteByte(hWrite, m_bCounting);
            g_pEngine->WriteFloat(hWrite, m_bCounting ? RemainingSeconds() : 0.0f);
        }
        return nResult;
    }
    case ENGMSG_LOAD: {
        const uint32_t nResult = CTrigger::OnEngineMessage(msgId, pData, fData);
        const MessageHandle hRead = EngineDataToHandle(pData);
        if (!hRead || !g_pEngine)
            return nResult;
        m_fCountDownTime = g_pEngine->ReadFloat(hRead);
        m_bCounting = g_pEngine->ReadByte(hRead) != 0 ? 1 : 0;
        const float fRemaining = g_pEngine->ReadFloat(hRead);
        if (m_bCounting) {
            // A stored time that is no number or below 0 runs out at once.
            m_Timer.Start(std::isfinite(fRemaining) && fRemaining > 0.0f ? fRemaining : 0.0f);
            m_bResendCountdown = 1;
            g_pEngine->SetActivity(m_hObject, ACTIVITY_AWAKE);
            g_pEngine->ScheduleUpdate(m_hObject, kCountdownStep);
            g_pEngine->SetIdleTimeout(m_hObject, 0.0f);
        }
        return nResult;
    }
    default: return CTrigger::OnEngineMessage(msgId, pData, fData);
    }
}

void CTriggerTimer::HandleTriggerCommand(const CWordList* pWords, ObjHandle hSender)
{
    if (g_pEngine && pWords && pWords->m_nWords > 0) {
        const char* sWord = pWords->m_Words[0];
        if (crt::CompareNoCase(sWord, "ON") == 0) {
            SendCountdownMsg(COUNTDOWN_START, m_fCountDownTime, true);
            m_Timer.Start(m_fCountDownTime);
            m_bCounting = 1;
            g_pEngine->SetActivity(m_hObject, ACTIVITY_AWAKE);
            g_pEngine->ScheduleUpdate(m_hObject, kCountdownStep);
            g_pEngine->SetIdleTimeout(m_hObject, 0.0f);
            return;
        }
        if (crt::CompareNoCase(sWord, "OFF") == 0) {
            m_Timer.m_fDuration = 0.0f;
            g_pEngine->SetActivity(m_hObject, ACTIVITY_ASLEEP);
            g_pEngine->ScheduleUpdate(m_hObject, 0.01f);
            g_pEngine->SetIdleTimeout(m_hObject, 0.0f);
            return;
        }
    }
    CTrigger::HandleTriggerCommand(pWords, hSender);
}

float CTriggerTimer::RemainingSeconds() const
{
    const float fLeft = m_Timer.m_fDuration - m_Timer.GetElapsed();
    return fLeft > 0.0f ? fLeft : 0.0f;
}

void CTriggerTimer::UpdateCountdown()
{
    if (!m_bCounting || !g_pEngine)
        return;
    // The clients of a loaded game see the countdown again, from where it
    // stands.
    if (m_bResendCountdown) {
        m_bResendCountdown = 0;
        if (!m_Timer.IsDone())
            SendCountdownMsg(COUNTDOWN_START, RemainingSeconds(), true);
    }
    if (m_Timer.IsDone()) {
        SendCountdownMsg(COUNTDOWN_STOP, 0.0f, false);
        m_bCounting = 0;
        SendTriggerText(this, m_hObject, "");
        return;
    }
    g_pEngine->SetActivity(m_hObject, ACTIVITY_AWAKE);
}
