#pragma once
// Calls into the module's objects and the end of their lives, as a service of
// its own: the dispatch depth (deletions asked for inside a call into the
// module wait until the outermost call has returned), the objects waiting to
// be destroyed, and their destruction (attachments dropped, tracked
// references cleared and their owners told, the class's destructor, the
// store's entry freed). What else waits for the outermost call to return (a
// level load asked for inside one) is the engine's, run by the hook given to
// SetWhenOutermostReturns.
#include "engine/Engine.h"

#include "AttachmentService.h"
#include "BroadPhase.h"
#include "ObjectStore.h"

#include <functional>
#include <vector>

namespace engine {

class ObjectLife {
public:
    ObjectLife(ObjectStore& store, BroadPhase& broad, AttachmentService& attachments)
        : m_Store(store),
          m_Broad(broad),
          m_Attachments(attachments)
    {
    }

    // Calls into the module; deletions requested inside run when the
    // outermost call returns. 0 when the object's class has no handler.
    uint32_t SendEngineMsg(ObjectEntry& e, uint32_t msgId, void* pData, float fData);
    uint32_t SendObjectMsg(ObjectEntry& e, ObjHandle hSender, uint32_t msgId, MessageHandle hMsg);

    void EnterDispatch() { ++m_nDepth; }
    void LeaveDispatch();
    bool InDispatch() const { return m_nDepth != 0; }
    // Runs after the outermost call has returned and its deletions are done
    // (not while deletions are being flushed).
    void SetWhenOutermostReturns(std::function<void()> fn) { m_fnOutermost = std::move(fn); }

    // Marks the object for destruction (once); it goes at once outside any
    // call into the module.
    void Delete(ObjHandle h);
    // Marks every object; those whose own handlers are running go when the
    // outermost call returns, every other one now.
    void DeleteAll();
    void FlushDeletions();

private:
    void Destroy(ObjHandle h);

    ObjectStore& m_Store;
    BroadPhase& m_Broad;
    AttachmentService& m_Attachments;
    int m_nDepth = 0;
    bool m_bFlushing = false;
    std::vector<ObjHandle> m_Doomed;
    std::function<void()> m_fnOutermost;
};

// Guards a call into the module (deletions wait until the outermost returns).
class DispatchScope {
public:
    explicit DispatchScope(ObjectLife& life)
        : m_Life(life)
    {
        m_Life.EnterDispatch();
    }
    ~DispatchScope() { m_Life.LeaveDispatch(); }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    ObjectLife& m_Life;
};

}  // namespace engine
