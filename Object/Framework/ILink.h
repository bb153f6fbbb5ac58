#pragma once
// Object links: references to other objects that the engine keeps
// consistent. A plain ObjHandle kept in a member would dangle once the engine
// removes the other object; a CILink is registered with the engine
// (SetTrackedRef), which tells the owner with ENGMSG_WATCHEDGONE (pData = the
// target) and clears m_hTarget when the target goes. Every holder therefore
// tests m_hTarget for 0 before use.
//
// The record has the engine's tracked-reference layout (36 bytes): word 0 is
// the pool's free-list link while the record sits in s_LinkPool and 0 while
// in use; then the owner, the target and six words that belong to the engine.
// Links embedded in other objects use the same record. A link breaks itself
// when it is destroyed, so a holder that goes away never leaves the engine a
// dangling record.
#include <engine/EngineRecords.h>
#include <engine/EngineTypes.h>

#include "Framework/LinkList.h"
#include "ObjectBank.h"

#include <cstdint>

struct CILink : TrackedRef {
    CILink()
        : TrackedRef{}
    {
    }
    ~CILink() { Unlink(); }
    CILink(const CILink&) = delete;
    CILink& operator=(const CILink&) = delete;

    // Sets the link to hTarget for the owner hOwner; 0 means the link is in
    // the requested state:
    // - owner 0: the target is cleared, result 1 (the engine is only told
    //   when the record still held an established link for an old owner);
    // - the current target again: nothing to do, 0;
    // - otherwise any old link is broken first; linking an object to itself
    //   gives 1, target 0 gives 0, else the engine's result (the target is
    //   stored only when the engine accepted it).
    uint32_t Link(ObjHandle hOwner, ObjHandle hTarget);
    // Breaks the engine link; a record without an owner only clears its target.
    void Unlink();

    ObjHandle Target() const { return m_hTarget; }
    ObjHandle Owner() const { return m_hOwner; }
};
static_assert(sizeof(CILink) == sizeof(TrackedRef), "a link is exactly the engine's record");

// The one pool of link records; grows by blocks of 32. Records come out
// zero-filled (no owner, no target); Free breaks an established link before
// the record is reused.
extern ObjectBank<CILink, NullCS> s_LinkPool;

// Takes a zeroed link from the pool (null when the pool cannot grow).
inline CILink* NewLink()
{
    return s_LinkPool.Alloc();
}
// Breaks the link and returns its record to the pool; null is ignored.
inline void FreeLink(CILink* pLink)
{
    s_LinkPool.Free(pLink);
}
