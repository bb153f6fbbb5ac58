#include "World/TalentTrigger.h"

#include "Framework/ObjectMsgs.h"
#include "Level/EffectHelpers.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Talents/SpellInst.h"
#include "World/Switch.h"
#include "World/WorldModelRecord.h"
#include "Framework/SavedText.h"

#include <runtime/PlainText.h>

// clang-format off
BEGIN_PROPERTIES(CTalentTrigger)
    PropString("Talent", ""),
    PropVector("Dims", 64.0f, 64.0f, 64.0f, PROPFLAG_DIMS),
    PropString("Command", ""),
    PropBool("StartOn", true),
END_PROPERTIES
REGISTER_CLASS(CTalentTrigger, CQelBase, 0, nullptr, nullptr)

BEGIN_PROPERTIES(CTalentTriggerBrush)
    PropVector("Dims", 0.0f, 0.0f, 0.0f, PROPFLAG_HIDDEN),
    PropBool("BoxPhysics", false),
END_PROPERTIES
REGISTER_CLASS(CTalentTriggerBrush, CTalentTrigger, 0, nullptr, nullptr)
    // clang-format on

    CTalentTrigger::CTalentTrigger()
    : CQelBase(OBJTYPE_PLAIN),
      m_vDims{64.0f, 64.0f, 64.0f},
      m_bOn(0)
{
    AddAggregate(&m_Damage);
}

CTalentTrigger::~CTalentTrigger() = default;

uint32_t CTalentTrigger::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    if (!g_pEngine)
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (IsCreatedFromLevel(fData)) {
            CPropValue value{};
            if (ReadLevelProp("Talent", &value))
                m_sTalent = value.m_sString;
            if (ReadLevelProp("Dims", &value))
                m_vDims = value.m_vVector;
            if (ReadLevelProp("Command", &value))
                m_sCommand = value.m_sString;
            if (ReadLevelProp("StartOn", &value))
                m_bOn = value.m_bBool ? 1 : 0;
        }
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            pRecord->m_nObjectType = OBJTYPE_PLAIN;
            pRecord->m_dwFlags |= OBJFLAG_TOUCHNOTIFY;
        }
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (fData != 3.0f) {
            m_Damage.SetOwner(m_hObject);
            g_pEngine->SetExtents(m_hObject, m_vDims);
        }
        return nResult;
    }
    case ENGMSG_TOUCHNOTIFY:
        TryFire(EngineDataToHandle(pData));
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE:
    case ENGMSG_LOAD: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        const MessageHandle h = EngineDataToHandle(pData);
        if (!h)
            return nResult;
        if (msgId == ENGMSG_SAVE) {
            g_pEngine->WriteVector(h, m_vDims);
            g_pEngine->WriteString(h, m_sTalent.GetString());
            g_pEngine->WriteString(h, m_sCommand.GetString());
            g_pEngine->WriteDWord(h, static_cast<uint32_t>(m_bOn));
        } else {
            g_pEngine->ReadVector(h, &m_vDims);
            m_sTalent = ReadSavedCString(h);
            m_sCommand = ReadSavedCString(h);
            m_bOn = static_cast<int32_t>(g_pEngine->ReadDWord(h));
        }
        return nResult;
    }
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

void CTalentTrigger::TryFire(ObjHandle hObject)
{
    if (!m_bOn || !g_pEngine)
        return;
    const CSpellInst* pInst = CSpellInst::FromHandle(hObject);
    const CSpellDef* pDef = pInst ? pInst->GetDef() : nullptr;
    if (!pDef || pDef->m_sKey != m_sTalent.GetString())
        return;
    RunSwitchCommand(this, m_sCommand);
    m_bOn = 0;
}

uint32_t CTalentTrigger::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    switch (msgId) {
    case OBJMSG_ALTERKESMIR:
    case OBJMSG_ALTERHEALTH:
    case OBJMSG_CONTINUOUSDAMAGE:
    case OBJMSG_CONTINUOUSKESMIR:
    case OBJMSG_ACCELERATE: TryFire(hSender); break;
    case OBJMSG_TRIGGER:
        if (char sText[kTriggerTextSize]; ReadTriggerText(msgId, hRead, sText)) {
            ForEachStatement(sText, [this](const CWordList& words) {
                if (crt::CompareNoCase(words.m_Words[0], "ON") == 0)
                    m_bOn = 1;
                else if (crt::CompareNoCase(words.m_Words[0], "OFF") == 0)
                    m_bOn = 0;
            });
            RewindMessage(msgId, hRead);
        }
        break;
    default: break;
    }
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

uint32_t CTalentTriggerBrush::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    const uint32_t nResult = CTalentTrigger::OnEngineMessage(msgId, pData, fData);
    if (msgId == ENGMSG_PRECREATE && g_pEngine && IsCreatedFromLevel(fData)) {
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            CPropValue value{};
            if (ReadLevelProp("BoxPhysics", &value) && value.m_bBool)
                pRecord->m_dwFlags |= OBJFLAG_BOXPHYSICS;
            pRecord->m_nObjectType = OBJTYPE_CONTAINER;
            CopyRecordText(pRecord->m_sFilename, pRecord->m_sName);
        }
    }
    return nResult;
}
