#include "Level/LaserTrigger.h"

#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/TriggerMsgs.h"
#include "Level/EffectHelpers.h"
#include "Level/PuzzleHelpers.h"
#include "Module/ClassRegistry.h"
#include "World/WorldModelRecord.h"

#include <strings.h>

#include <algorithm>

namespace {

constexpr uint32_t kLaserTriggerFlags = OBJFLAG_VISIBLE | OBJFLAG_TOUCHNOTIFY;

}  // namespace

CLaserTrigger::CLaserTrigger()
    : CQelBase(OBJTYPE_WORLDMODEL),
      m_bActivateImmediately(0),
      m_bOn(0),
      m_bTriggered(0),
      m_bResetOnActivate(0),
      m_fResetDelay(5.0f),
      m_szTriggerObject{},
      m_szTriggerMessage{}
{
}

uint32_t CLaserTrigger::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (IsCreatedFromLevel(fData)) {
            ReadPropBoolInto("ActivateImmediately", &m_bActivateImmediately);
            ReadPropBoolInto("ResetOnActivate", &m_bResetOnActivate);
            ReadPropInto("ResetDelay", &m_fResetDelay);
            ReadPropChars("TriggerObject", m_szTriggerObject);
            ReadPropChars("TriggerMessage", m_szTriggerMessage);
        }
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            pRecord->m_nObjectType = OBJTYPE_WORLDMODEL;
            pRecord->m_dwFlags = kLaserTriggerFlags;
            SetWorldModelFile(pRecord);
        }
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE:
        if (g_pEngine) {
            g_pEngine->ObjectOp108(m_hObject, 0);
            if (m_bActivateImmediately)
                SetOn(true);
        }
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_TOUCHNOTIFY:
        OnTouch(EngineDataToHandle(pData));
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return ParentMessageWithOwnPart<CQelBase>(
            this, msgId, pData, fData, &CLaserTrigger::SaveFields, &CLaserTrigger::LoadFields);
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

void CLaserTrigger::SaveFields(MessageHandle h)
{
    EngineServer* e = g_pEngine;
    for (int32_t n : {m_bActivateImmediately, m_bOn, m_bTriggered, m_bResetOnActivate})
        e->WriteDWord(h, static_cast<uint32_t>(n));
    e->WriteString(h, m_szTriggerObject);
    e->WriteString(h, m_szTriggerMessage);
    // The delay after the rest, so that a loaded trigger re-arms as before.
    e->WriteFloat(h, m_fResetDelay);
}

void CLaserTrigger::LoadFields(MessageHandle h)
{
    EngineServer* e = g_pEngine;
    for (int32_t* p : {&m_bActivateImmediately, &m_bOn, &m_bTriggered, &m_bResetOnActivate})
        *p = static_cast<int32_t>(e->ReadDWord(h));
    e->ReadString(h, m_szTriggerObject, sizeof m_szTriggerObject);
    e->ReadString(h, m_szTriggerMessage, sizeof m_szTriggerMessage);
    m_fResetDelay = e->ReadFloat(h);
}

uint32_t CLaserTrigger::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    char sText[kTriggerTextSize];
    if (ReadTriggerText(msgId, hRead, sText) && OnOffWord(sText) >= 0)
        SetOn(OnOffWord(sText) == 1);
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CLaserTrigger::SetOn(bool bOn)
{
    m_bOn = bOn ? 1 : 0;
    if (g_pEngine)
        g_pEngine->SetObjFlags(m_hObject, bOn ? kLaserTriggerFlags : 0);
}

void CLaserTrigger::OnTouch(ObjHandle hToucher)
{
    if (!m_bOn || m_bTriggered || !g_pEngine || !ObjectDerivesFrom(hToucher, "CActor"))
        return;
    m_bTriggered = 1;
    if (m_szTriggerObject[0] && m_szTriggerMessage[0])
        SendTriggerTextByName(this, m_szTriggerObject, m_szTriggerMessage);
    // A delay of 0 or less still brings the trigger back.
    g_pEngine->ScheduleUpdate(m_hObject, std::max(m_fResetDelay, kNextFrameUpdate));
}

void CLaserTrigger::Update()
{
    m_bTriggered = 0;
    SetOn(true);
}

// Level properties and class record.
// clang-format off
BEGIN_PROPERTIES(CLaserTrigger)
    PropBool("ActivateImmediately", true),
    PropBool("ResetOnActivate", false),
    PropReal("ResetDelay", 5.0f),
    PropString("TriggerObject", ""),
    PropString("TriggerMessage", ""),
END_PROPERTIES
REGISTER_CLASS(CLaserTrigger, CQelBase, 0, nullptr, nullptr)
    // clang-format on
