#include "World/VelocityTrigger.h"

#include "Framework/CommandMgr.h"
#include "Framework/VectorOps.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Framework/SavedText.h"

BEGIN_PROPERTIES(CVelocityTrigger)
PropVector("Dims", 32.0f, 32.0f, 32.0f, PROPFLAG_DIMS), PropReal("VelocityToTrigger", 20.0f),
    PropString("Command"),
    END_PROPERTIES REGISTER_CLASS(CVelocityTrigger, CQelBase, 0, nullptr, nullptr)

    // The threshold starts at its property's default, so that a trigger that
    // was not made from properties (a restored one reads its own) still works.
    CVelocityTrigger::CVelocityTrigger()
    : CQelBase(OBJTYPE_PLAIN),
      m_fVelocityToTrigger(20.0f),
      m_bActive(1)
{
}

uint32_t CVelocityTrigger::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (fData == 1.0f || fData == 2.0f) {
            CPropValue value;
            if (ReadLevelProp("VelocityToTrigger", &value))
                m_fVelocityToTrigger = value.m_fReal;
            if (ReadLevelProp("Command", &value))
                m_sCommand = value.m_sString;
        }
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            pRecord->m_nObjectType = OBJTYPE_CONTAINER;
            pRecord->m_dwFlags = OBJFLAG_CONTAINER;
            CopyRecordText(pRecord->m_sFilename, pRecord->m_sName);
            pRecord->m_sSkinName[0] = '\0';
        }
        return nResult;
    }
    case ENGMSG_CONTAINEREFFECT:
        if (m_bActive && g_pEngine)
            OnContact(static_cast<const CContainerContact*>(pData));
        break;
    // Threshold, command and whether it already fired, after CQelBase's part.
    case ENGMSG_SAVE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData); h && g_pEngine) {
            g_pEngine->WriteFloat(h, m_fVelocityToTrigger);
            g_pEngine->WriteString(h, m_sCommand.GetString());
            g_pEngine->WriteDWord(h, static_cast<uint32_t>(m_bActive));
        }
        return nResult;
    }
    case ENGMSG_LOAD: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData); h && g_pEngine) {
            m_fVelocityToTrigger = g_pEngine->ReadFloat(h);
            m_sCommand = ReadSavedCString(h);
            m_bActive = g_pEngine->ReadDWord(h) != 0 ? 1 : 0;
        }
        return nResult;
    }
    default: break;
    }
    return CQelBase::OnEngineMessage(msgId, pData, fData);
}

void CVelocityTrigger::OnContact(const CContainerContact* pContact)
{
    if (!pContact)
        return;
    const ClassHandle hActor = g_pEngine->FindClass("CActor");
    if (!g_pEngine->ClassDerivesFrom(g_pEngine->GetClassOf(pContact->m_hObject), hActor))
        return;
    if (!(VecMag(pContact->m_vVelocity) > m_fVelocityToTrigger))
        return;
    if (!CCommandMgr::IsValidCmd(m_sCommand.GetString()))
        return;
    CCommandMgr::ProcessCmd(this, m_sCommand.GetString(), -1);
    m_bActive = 0;
    g_pEngine->SetObjFlags(m_hObject, 0);
}
