// The object life service (ObjectLife.h).
#include "ObjectLife.h"

#include <algorithm>

namespace engine {

uint32_t ObjectLife::SendEngineMsg(ObjectEntry& e, uint32_t msgId, void* pData, float fData)
{
    const ClassEntry* c = m_Store.ClassOf(e.m_hClass);
    if (c == nullptr || c->m_pfnEngineMsg == nullptr || e.m_pObject == nullptr)
        return 0;
    DispatchScope scope(*this);
    ++e.m_nInCall;
    const uint32_t r = c->m_pfnEngineMsg(e.m_pObject, msgId, pData, fData);
    --e.m_nInCall;
    return r;
}

uint32_t ObjectLife::SendObjectMsg(ObjectEntry& e, ObjHandle hSender, uint32_t msgId,
                                   MessageHandle hMsg)
{
    const ClassEntry* c = m_Store.ClassOf(e.m_hClass);
    if (c == nullptr || c->m_pfnObjectMsg == nullptr || e.m_pObject == nullptr)
        return 0;
    DispatchScope scope(*this);
    ++e.m_nInCall;
    const uint32_t r = c->m_pfnObjectMsg(e.m_pObject, hSender, msgId, hMsg);
    --e.m_nInCall;
    return r;
}

void ObjectLife::LeaveDispatch()
{
    --m_nDepth;
    if (m_nDepth != 0)
        return;
    if (!m_Doomed.empty())
        FlushDeletions();
    if (!m_bFlushing && m_fnOutermost)
        m_fnOutermost();
}

void ObjectLife::Delete(ObjHandle h)
{
    ObjectEntry* e = m_Store.Find(h);
    if (e == nullptr || e->m_bDoomed)
        return;
    e->m_bDoomed = true;
    e->m_fNextUpdate = -1.0;
    m_Doomed.push_back(h);
    if (m_nDepth == 0)
        FlushDeletions();
}

void ObjectLife::DeleteAll()
{
    {
        DispatchScope scope(*this);
        for (auto& [h, e] : m_Store.Entries()) {
            if (!e->m_bDoomed) {
                e->m_bDoomed = true;
                e->m_fNextUpdate = -1.0;
                m_Doomed.push_back(h);
            }
        }
    }
    if (m_nDepth == 0) {
        FlushDeletions();
        return;
    }
    // Inside a call into the module: objects whose own handlers are running
    // go when the call returns; every other one goes now.
    std::vector<ObjHandle> busy;
    for (ObjHandle h : m_Doomed) {
        const ObjectEntry* e = m_Store.Find(h);
        if (e != nullptr && e->m_nInCall > 0)
            busy.push_back(h);
    }
    std::vector<ObjHandle> now;
    for (ObjHandle h : m_Doomed)
        if (std::find(busy.begin(), busy.end(), h) == busy.end())
            now.push_back(h);
    m_Doomed = busy;
    const bool wasFlushing = m_bFlushing;
    m_bFlushing = true;
    for (size_t i = 0; i < now.size(); ++i)
        Destroy(now[i]);
    // Objects doomed while those went are destroyed with the busy ones.
    m_bFlushing = wasFlushing;
}

void ObjectLife::FlushDeletions()
{
    if (m_bFlushing)
        return;
    m_bFlushing = true;
    // Destroying may mark further objects (holders removing what they own);
    // they are destroyed in the same pass.
    for (size_t i = 0; i < m_Doomed.size(); ++i)
        Destroy(m_Doomed[i]);
    m_Doomed.clear();
    m_bFlushing = false;
}

void ObjectLife::Destroy(ObjHandle h)
{
    ObjectEntry* e = m_Store.Find(h);
    if (e == nullptr)
        return;

    m_Broad.Remove(*e);
    m_Attachments.DropAttachmentsOf(h);

    // Tracked references to the object: clear them all first, then tell the
    // owners (their handlers may link and unlink freely meanwhile).
    std::vector<ObjHandle> owners;
    m_Store.DropLinksTo(h, &owners);
    {
        DispatchScope scope(*this);
        for (ObjHandle owner : owners) {
            ObjectEntry* o = m_Store.FindLive(owner);
            if (o != nullptr && owner != h)
                SendEngineMsg(*o, ENGMSG_WATCHEDGONE, EngineHandleToData(h), 0.0f);
        }
        // The object's class destructs it in place.
        e = m_Store.Find(h);
        const ClassEntry* c = e != nullptr ? m_Store.ClassOf(e->m_hClass) : nullptr;
        if (e != nullptr && e->m_pObject != nullptr && c != nullptr &&
            c->m_pRecord->m_pfnDestroy != nullptr) {
            c->m_pRecord->m_pfnDestroy(e->m_pObject);
        }
    }
    // Links living inside the object that were not broken go with it.
    m_Store.Remove(h);
}

}  // namespace engine
