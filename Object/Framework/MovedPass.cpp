#include "Framework/MovedPass.h"

#include "Framework/QelBase.h"

#include <engine/EngineServer.h>

constinit CMovedPassRegistry g_MovedPass;

CMovedPassRegistry::List::Node* CMovedPassRegistry::Join(CQelBase* pObject, MovedPassGroup eGroup)
{
    if (!pObject || eGroup < 0 || eGroup >= MOVEDPASS_GROUP_COUNT)
        return nullptr;
    List& list = m_Groups[eGroup];
    return list.AddTail(pObject) ? list.Last() : nullptr;
}

void CMovedPassRegistry::Leave(List::Node* pNode, MovedPassGroup eGroup)
{
    if (pNode && eGroup >= 0 && eGroup < MOVEDPASS_GROUP_COUNT)
        m_Groups[eGroup].Remove(pNode);
}

void CMovedPassRegistry::Run(EngineServer* pServer)
{
    if (!pServer)
        return;
    for (const List& list : m_Groups) {
        for (List::Node* p = list.First(); p; p = p->m_pNext) {
            CQelBase* pObject = p->m_Value;
            if (pObject && pServer->GetActivity(pObject->m_hObject) == 0)
                pObject->HasMoved(false);
        }
    }
}
