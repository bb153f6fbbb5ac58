#include "World/TouchNotify.h"

#include "Framework/ObjectQueries.h"
#include "Module/EngineInterface.h"
#include "World/WorldModelRecord.h"

CTouchNotify::CTouchNotify()
    : m_hObject(0),
      m_pfnFilter(nullptr),
      m_nCount(0)
{
}

CTouchNotify::~CTouchNotify()
{
    for (int i = 0; i < m_nCount; ++i)
        FreeEntry(i);
    m_nCount = 0;
}

bool CTouchNotify::Init(ObjHandle hObject, Filter pfnFilter)
{
    if (!hObject)
        return false;
    m_hObject = hObject;
    m_pfnFilter = pfnFilter;
    m_Touchers.assign(kMaxTouchers, nullptr);
    if (g_pEngine)
        g_pEngine->SetObjFlags(hObject, g_pEngine->GetObjFlags(hObject) | OBJFLAG_TOUCHNOTIFY);
    return true;
}

ObjHandle CTouchNotify::Toucher(int i) const
{
    return i >= 0 && i < m_nCount && m_Touchers[i] ? m_Touchers[i]->m_hTarget : 0;
}

void CTouchNotify::FreeEntry(int i)
{
    if (m_Touchers[i]) {
        FreeLink(m_Touchers[i]);
        m_Touchers[i] = nullptr;
    }
}

uint32_t CTouchNotify::OnEngineMessage(BaseClass* /*pOwner*/, uint32_t msgId, void* pData,
                                       float /*fData*/)
{
    if (!g_pEngine || !m_hObject)
        return 0;
    if (msgId == ENGMSG_TOUCHNOTIFY)
        AddToucher(EngineDataToHandle(pData));
    else if (msgId == ENGMSG_UPDATE)
        DropSeparated();
    return 0;
}

void CTouchNotify::AddToucher(ObjHandle hToucher)
{
    if (m_nCount >= kMaxTouchers || !hToucher || hToucher == g_pEngine->GetLevelObject())
        return;
    if (m_pfnFilter && !m_pfnFilter(hToucher))
        return;
    for (int i = 0; i < m_nCount; ++i)
        if (Toucher(i) == hToucher)
            return;
    CILink* pLink = NewLink();
    if (!pLink)
        return;
    pLink->Link(m_hObject, hToucher);
    m_Touchers[m_nCount++] = pLink;
}

void CTouchNotify::DropSeparated()
{
    if (m_nCount == 0)
        return;
    Vector vPos{}, vDims{};
    g_pEngine->GetPosition(m_hObject, &vPos);
    g_pEngine->GetExtents(m_hObject, &vDims);
    const Vector vMin{vPos.x - vDims.x, vPos.y - vDims.y, vPos.z - vDims.z};
    const Vector vMax{vPos.x + vDims.x, vPos.y + vDims.y, vPos.z + vDims.z};
    int nKept = 0;
    for (int i = 0; i < m_nCount; ++i) {
        const ObjHandle hToucher = Toucher(i);
        bool bKeep = false;
        if (hToucher && g_pEngine->ObjectOf(hToucher)) {
            Vector vOther{}, vOtherDims{};
            g_pEngine->GetPosition(hToucher, &vOther);
            g_pEngine->GetExtents(hToucher, &vOtherDims);
            bKeep = BoxesOverlap(
                vMin, vMax,
                {vOther.x - vOtherDims.x, vOther.y - vOtherDims.y, vOther.z - vOtherDims.z},
                {vOther.x + vOtherDims.x, vOther.y + vOtherDims.y, vOther.z + vOtherDims.z});
        }
        if (bKeep) {
            m_Touchers[nKept++] = m_Touchers[i];
        } else {
            FreeEntry(i);
        }
    }
    for (int i = nKept; i < m_nCount; ++i)
        m_Touchers[i] = nullptr;
    m_nCount = nKept;
}
