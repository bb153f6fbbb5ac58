#include "Level/LaserDevice.h"

#include "Framework/ObjectMsgs.h"
#include "Level/EffectHelpers.h"
#include "Level/PuzzleHelpers.h"
#include "Module/ClassRegistry.h"
#include "World/WorldModelRecord.h"

#include <strings.h>

#include <algorithm>

CLaserDevice::CLaserDevice()
    : m_bOn(0),
      m_fActivationRate(1.0f)
{
    // The damage brush's own values start cleared; the level gives them.
    m_fDamagePerRate = 0.0f;
    m_fRate = 0.0f;
}

uint32_t CLaserDevice::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CDamageVolumeBrush::OnEngineMessage(msgId, pData, fData);
        if (IsCreatedFromLevel(fData)) {
            ReadPropBoolInto("ActivateImmediately", &m_bOn);
            ReadPropInto("ActivationRate", &m_fActivationRate);
        }
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE:
        if (m_bOn)
            SetOn(true);
        return CDamageVolumeBrush::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_UPDATE:
        // The beam toggles at every update.
        SetOn(!m_bOn);
        if (g_pEngine)
            g_pEngine->ScheduleUpdate(m_hObject, std::max(m_fActivationRate, kNextFrameUpdate));
        return CDamageVolumeBrush::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_CONTAINEREFFECT:
        // The engine reports what is inside whatever the flags say: an off
        // beam hurts nobody.
        return m_bOn ? CDamageVolumeBrush::OnEngineMessage(msgId, pData, fData) : 0;
    // The damage brush's part first, so that a loaded laser still hurts.
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return SaveOrLoadOwnPart(
            CDamageVolumeBrush::OnEngineMessage(msgId, pData, fData), msgId, pData,
            [this](MessageHandle h) {
                g_pEngine->WriteDWord(h, static_cast<uint32_t>(m_bOn));
                g_pEngine->WriteFloat(h, m_fActivationRate);
            },
            [this](MessageHandle h) {
                m_bOn = static_cast<int32_t>(g_pEngine->ReadDWord(h));
                m_fActivationRate = g_pEngine->ReadFloat(h);
            });
    default: return CDamageVolumeBrush::OnEngineMessage(msgId, pData, fData);
    }
}

uint32_t CLaserDevice::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    char sText[kTriggerTextSize];
    if (ReadTriggerText(msgId, hRead, sText) && OnOffWord(sText) >= 0)
        SetOn(OnOffWord(sText) == 1);
    return CDamageVolumeBrush::OnObjectMessage(hSender, msgId, hRead);
}

void CLaserDevice::SetOn(bool bOn)
{
    m_bOn = bOn ? 1 : 0;
    if (!g_pEngine)
        return;
    g_pEngine->SetObjFlags(m_hObject, bOn ? OBJFLAG_VISIBLE : 0);
    g_pEngine->ScheduleUpdate(m_hObject,
                              bOn ? std::max(m_fActivationRate, kNextFrameUpdate) : 0.0f);
}

// Level properties and class record.
// clang-format off
BEGIN_PROPERTIES(CLaserDevice)
    PropBool("ActivateImmediately", false),
    PropReal("ActivationRate", 1.0f),
END_PROPERTIES
REGISTER_CLASS(CLaserDevice, CDamageVolumeBrush, 0, nullptr, nullptr)
    // clang-format on
