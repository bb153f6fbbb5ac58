#pragma once
// TRingLink: the link of an intrusive doubly linked ring with a sentinel.
// The link lives inside the object it lists (no allocation); the sentinel is
// a link whose owner is null. The path points' module-wide list and the
// entry lists of quadtree nodes are such rings.
template <class T>
struct TRingLink {
    TRingLink* m_pNext;
    TRingLink* m_pPrev;
    T* m_pOwner;  // the listed object; null for the sentinel

    // Makes this link an empty ring (a sentinel, or an unlisted link).
    void InitRing()
    {
        m_pNext = this;
        m_pPrev = this;
    }
    bool IsLinked() const { return m_pNext != nullptr && m_pNext != this; }

    // Links p in after this link.
    void InsertAfter(TRingLink* p)
    {
        p->m_pPrev = this;
        p->m_pNext = m_pNext;
        m_pNext->m_pPrev = p;
        m_pNext = p;
    }
    // Links p in before this link (at the end when this is the sentinel).
    void InsertBefore(TRingLink* p) { m_pPrev->InsertAfter(p); }

    // Takes this link out of its ring; it becomes an empty ring of its own.
    void Unlink()
    {
        if (m_pNext == nullptr)
            return;
        m_pPrev->m_pNext = m_pNext;
        m_pNext->m_pPrev = m_pPrev;
        InitRing();
    }
};
