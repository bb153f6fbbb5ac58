#include "Level/GameStartPoint.h"

#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"

constinit GameStartPointList s_GameStartPoints;

NO_PROPERTIES(GameStartPoint)
REGISTER_CLASS(GameStartPoint, CQelBase, CLASSFLAG_BIT3, nullptr, nullptr)

GameStartPoint::GameStartPoint()
    : CQelBase(OBJTYPE_PLAIN),
      m_pListNode(nullptr)
{
    if (s_GameStartPoints.AddTail(this))
        m_pListNode = s_GameStartPoints.Last();
}

GameStartPoint::~GameStartPoint()
{
    if (m_pListNode)
        s_GameStartPoints.Remove(m_pListNode);
    m_pListNode = nullptr;
}

uint32_t GameStartPoint::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
    if (msgId == ENGMSG_FIRSTUPDATE && g_pEngine)
        g_pEngine->SetActivity(m_hObject, ACTIVITY_ASLEEP);
    return nResult;
}
