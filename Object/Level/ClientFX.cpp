#include "Level/ClientFX.h"

#include "Framework/SaveGuard.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"

NO_PROPERTIES(CMiniClientFX)
REGISTER_CLASS(CMiniClientFX, CQelBase, CLASSFLAG_RUNTIMEONLY, nullptr, nullptr)

CMiniClientFX::CMiniClientFX()
    : CQelBase(OBJTYPE_PLAIN)
{
}

CMiniClientFX::~CMiniClientFX() = default;

uint32_t CMiniClientFX::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        const int nKind = static_cast<int>(fData);
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData);
            pRecord && (nKind == 1 || nKind == 2)) {
            pRecord->m_nObjectType = OBJTYPE_PLAIN;
            pRecord->m_dwFlags = OBJFLAG_BIT24;
            pRecord->m_vScale = Vector{0.0f, 0.0f, 0.0f};
            pRecord->m_sFilename[0] = '\0';
            pRecord->m_sSkinName[0] = '\0';
        }
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (fData != 3.0f && g_pEngine)
            g_pEngine->ScheduleUpdate(m_hObject, 0.001f);
        return nResult;
    }
    case ENGMSG_UPDATE: {
        if (g_pEngine && m_Follow.m_hTarget) {
            Vector vMine{}, vFollowed{};
            g_pEngine->GetPosition(m_hObject, &vMine);
            g_pEngine->GetPosition(m_Follow.m_hTarget, &vFollowed);
            if (vMine.x != vFollowed.x || vMine.y != vFollowed.y || vMine.z != vFollowed.z)
                g_pEngine->PlaceObject(m_hObject, vFollowed);
        }
        if (g_pEngine)
            g_pEngine->ScheduleUpdate(m_hObject, 0.001f);
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
    case ENGMSG_WATCHEDGONE:
        if (g_pEngine)
            g_pEngine->SetObjFlags(m_hObject, 0);
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle hWrite = EngineDataToHandle(pData); hWrite && g_pEngine)
            g_pEngine->WriteObject(hWrite, m_Follow.m_hTarget);
        return nResult;
    }
    case ENGMSG_LOAD: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle hRead = EngineDataToHandle(pData); hRead && g_pEngine)
            m_Follow.Link(m_hObject, g_pEngine->ReadObject(hRead));
        return nResult;
    }
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

void CMiniClientFX::Start(ObjHandle hObject, const char* sFxName, int nFlag)
{
    if (!g_pEngine || m_Follow.m_hTarget)
        return;
    if (const MessageHandle hMsg = g_pEngine->BeginObjectEffectMessage(m_hObject)) {
        g_pEngine->WriteByte(hMsg, SFX_MINICLIENTFX);
        g_pEngine->WriteString(hMsg, sFxName ? sFxName : "");
        g_pEngine->WriteDWord(hMsg, nFlag ? 3u : 2u);
        g_pEngine->WriteObject(hMsg, hObject);
        g_pEngine->FinishMessage(hMsg);
    }
    if (hObject && hObject != m_hObject)
        m_Follow.Link(m_hObject, hObject);
}

ObjHandle CreateMiniClientFX(ObjHandle hObject, const char* sFxName, int nFlag)
{
    if (!g_pEngine)
        return 0;
    const ClassHandle hClass = g_pEngine->FindClass("CMiniClientFX");
    if (!hClass)
        return 0;
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    rec.m_nObjectType = OBJTYPE_PLAIN;
    rec.m_dwFlags = 0;
    g_pEngine->GetPosition(hObject, &rec.m_vPos);
    BaseClass* pObject = g_pEngine->SpawnObjectWithProps(hClass, &rec, "");
    if (!pObject)
        return 0;
    const ClassHandle hMine = g_pEngine->GetClassOf(pObject->m_hObject);
    if (!g_pEngine->ClassDerivesFrom(hMine, hClass))
        return 0;
    auto* pFx = static_cast<CMiniClientFX*>(static_cast<CQelBase*>(pObject));
    pFx->Start(hObject, sFxName, nFlag);
    return pFx->m_hObject;
}
