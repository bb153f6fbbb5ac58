#include "World/WarningObject.h"

#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"

BEGIN_PROPERTIES(CWarningObject)
PropVector("Dims", 0.0f, 0.0f, 0.0f, PROPFLAG_DIMS),
    END_PROPERTIES REGISTER_CLASS(CWarningObject, CQelBase, CLASSFLAG_BIT3, nullptr, nullptr)

        BEGIN_PROPERTIES(CWarningObjectBrush) PropVector("Dims", 0.0f, 0.0f, 0.0f, PROPFLAG_HIDDEN),
    PropBool("BoxPhysics", false),
    END_PROPERTIES
    REGISTER_CLASS(CWarningObjectBrush, CWarningObject, CLASSFLAG_BIT3, nullptr, nullptr)

        CWarningObject::CWarningObject()
    : CQelBase(OBJTYPE_PLAIN),
      m_vDims{0.0f, 0.0f, 0.0f},
      m_bActive(1)
{
}

uint32_t CWarningObject::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        CPropValue value;
        if ((fData == 1.0f || fData == 2.0f) && ReadLevelProp("Dims", &value))
            m_vDims = value.m_vVector;
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            pRecord->m_nObjectType = OBJTYPE_PLAIN;
            pRecord->m_dwFlags |= OBJFLAG_CONTAINER;
        }
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (fData != 3.0f && g_pEngine)
            g_pEngine->SetExtents(m_hObject, m_vDims);
        return nResult;
    }
    // The dims, then whether the volume still counts as an obstacle (a brain
    // may have cleared it).
    case ENGMSG_SAVE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData); h && g_pEngine) {
            g_pEngine->WriteVector(h, m_vDims);
            g_pEngine->WriteByte(h, m_bActive ? 1 : 0);
        }
        return nResult;
    }
    case ENGMSG_LOAD: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData); h && g_pEngine) {
            g_pEngine->ReadVector(h, &m_vDims);
            m_bActive = g_pEngine->ReadByte(h) != 0 ? 1 : 0;
        }
        return nResult;
    }
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

uint32_t CWarningObjectBrush::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    const uint32_t nResult = CWarningObject::OnEngineMessage(msgId, pData, fData);
    if (msgId == ENGMSG_PRECREATE && (fData == 1.0f || fData == 2.0f)) {
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            CPropValue value;
            if (ReadLevelProp("BoxPhysics", &value) && value.m_bBool)
                pRecord->m_dwFlags |= OBJFLAG_BOXPHYSICS;
            pRecord->m_nObjectType = OBJTYPE_CONTAINER;
            CopyRecordText(pRecord->m_sFilename, pRecord->m_sName);
        }
    }
    return nResult;
}
