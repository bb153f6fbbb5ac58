#include "EngineKinds/Sky.h"

#include "Module/EngineInterface.h"

namespace {

constexpr float kDefaultInnerPercent = 0.1f;

// Reads the sky values from the world file (fData 1.0); otherwise, and for
// each absent property, the defaults: no dims, inner percents 0.1, index 0.
// The object's name becomes the record's file name (the sky geometry).
void ReadSkyDefinition(SkyDefinition* pSky, CObjectCreateRecord* pRecord, float fData)
{
    *pSky = SkyDefinition{};
    pSky->m_fInnerPercentX = pSky->m_fInnerPercentY = pSky->m_fInnerPercentZ = kDefaultInnerPercent;
    if (fData != 1.0f)
        return;

    CPropValue value;
    if (ReadLevelProp("SkyDims", &value))
        pSky->m_vSkyDims = value.m_vVector;
    ReadLevelPropText("Name", pRecord->m_sFilename, sizeof(pRecord->m_sFilename));
    if (ReadLevelProp("InnerPercentX", &value))
        pSky->m_fInnerPercentX = value.m_fReal;
    if (ReadLevelProp("InnerPercentY", &value))
        pSky->m_fInnerPercentY = value.m_fReal;
    if (ReadLevelProp("InnerPercentZ", &value))
        pSky->m_fInnerPercentZ = value.m_fReal;
    if (ReadLevelProp("Index", &value))
        pSky->m_nIndex = value.m_nLong;
}

// Defines the sky box around the object when all three dims are non-zero.
void DefineSkyBoxAround(ObjHandle hObject, const SkyDefinition& sky)
{
    const Vector& d = sky.m_vSkyDims;
    if (d.x == 0.0f || d.y == 0.0f || d.z == 0.0f)
        return;

    Vector vPos;
    g_pEngine->GetPosition(hObject, &vPos);
    const Vector vInner{d.x * sky.m_fInnerPercentX, d.y * sky.m_fInnerPercentY,
                        d.z * sky.m_fInnerPercentZ};
    CSkyBox box;
    box.m_vOuterMin = Vector{vPos.x - d.x, vPos.y - d.y, vPos.z - d.z};
    box.m_vOuterMax = Vector{vPos.x + d.x, vPos.y + d.y, vPos.z + d.z};
    box.m_vInnerMin = Vector{vPos.x - vInner.x, vPos.y - vInner.y, vPos.z - vInner.z};
    box.m_vInnerMax = Vector{vPos.x + vInner.x, vPos.y + vInner.y, vPos.z + vInner.z};
    g_pEngine->DefineSkyBox(box);
}

void JoinSkyView(ObjHandle hObject, int32_t nIndex)
{
    g_pEngine->SetObjFlags(hObject, g_pEngine->GetObjFlags(hObject) | kSkyObjectFlags);
    g_pEngine->AddSkyObject(hObject, nIndex);
}

}  // namespace

uint32_t DemoSkyWorldModelEngineMessage(BaseClass* pObject, uint32_t msgId, void* pData,
                                        float fData)
{
    auto* pSky = static_cast<DemoSkyWorldModel*>(pObject);
    if (pSky && msgId == ENGMSG_PRECREATE && pData) {
        auto* pRecord = static_cast<CObjectCreateRecord*>(pData);
        pRecord->m_nObjectType = OBJTYPE_WORLDMODEL;
        ReadSkyDefinition(&pSky->m_Sky, pRecord, fData);
    } else if (pSky && msgId == ENGMSG_FIRSTUPDATE && g_pEngine) {
        DefineSkyBoxAround(pSky->m_hObject, pSky->m_Sky);
        JoinSkyView(pSky->m_hObject, pSky->m_Sky.m_nIndex);
    }
    return CommonEngineMessage(pObject, msgId, pData, fData);
}

uint32_t SkyPointerEngineMessage(BaseClass* pObject, uint32_t msgId, void* pData, float fData)
{
    auto* pPointer = static_cast<SkyPointer*>(pObject);
    if (pPointer && msgId == ENGMSG_PRECREATE && pData) {
        auto* pRecord = static_cast<CObjectCreateRecord*>(pData);
        pRecord->m_nObjectType = OBJTYPE_PLAIN;
        ReadSkyDefinition(&pPointer->m_Sky, pRecord, fData);
        pPointer->m_sSkyObjectName[0] = '\0';
        pPointer->m_dwReserved = 0;
        if (fData == 1.0f)
            ReadLevelPropText("SkyObjectName", pPointer->m_sSkyObjectName,
                              sizeof(pPointer->m_sSkyObjectName));
    } else if (pPointer && msgId == ENGMSG_FIRSTUPDATE && g_pEngine) {
        DefineSkyBoxAround(pPointer->m_hObject, pPointer->m_Sky);
        // The named object may not exist before every level object does.
        g_pEngine->ScheduleUpdate(pPointer->m_hObject, 0.001f);
    } else if (pPointer && msgId == ENGMSG_UPDATE && g_pEngine) {
        const ObjListHandle hList = g_pEngine->ListObjectsNamed(pPointer->m_sSkyObjectName);
        if (hList && g_pEngine->GetObjectListCount(hList) > 0)
            JoinSkyView(g_pEngine->GetObjectListItem(hList, 0), pPointer->m_Sky.m_nIndex);
        if (hList)
            g_pEngine->FreeObjectList(hList);
        g_pEngine->DeleteObject(pPointer->m_hObject);
    }
    return CommonEngineMessage(pObject, msgId, pData, fData);
}

BEGIN_PROPERTIES(DemoSkyWorldModel)
PropVector("SkyDims", 0.0f, 0.0f, 0.0f, PROPFLAG_DIMS), PropLongInt("Flags", 1),
    PropLongInt("Index"), PropReal("InnerPercentX", kDefaultInnerPercent),
    PropReal("InnerPercentY", kDefaultInnerPercent),
    PropReal("InnerPercentZ", kDefaultInnerPercent),
    END_PROPERTIES REGISTER_CLASS(DemoSkyWorldModel, BaseClass, CLASSFLAG_BIT3,
                                  DemoSkyWorldModelEngineMessage, CommonObjectMessage)

        BEGIN_PROPERTIES(SkyPointer) PropString("SkyObjectName"),
    PropVector("SkyDims", 0.0f, 0.0f, 0.0f, PROPFLAG_DIMS), PropLongInt("Flags", 1),
    PropLongInt("Index"), PropReal("InnerPercentX", kDefaultInnerPercent),
    PropReal("InnerPercentY", kDefaultInnerPercent),
    PropReal("InnerPercentZ", kDefaultInnerPercent),
    END_PROPERTIES REGISTER_CLASS(SkyPointer, BaseClass, CLASSFLAG_BIT3, SkyPointerEngineMessage,
                                  CommonObjectMessage)
