#pragma once
// Circular singly linked pointer list; also the bucket list of the hash
// tables. Nodes come from one process-wide free list so that the frequent
// short lists do not allocate. zSList has no error descriptor: running out
// of nodes goes to the library's process-wide handler ("Out of memory",
// 12), or, while the library's quiet flag is set, only sets errno to 12.
#include "zErrHandling.h"

struct zSListNode {
    zSListNode* pNext;
    void* pElement;
};

// The node free list (process-wide, unguarded).
zSListNode* AllocListNode();
void FreeListNode(zSListNode* pNode);
void PurgeListNodes();

class zSList {
public:
    explicit zSList(zDestroyFn destroy = nullptr, void* pFirst = nullptr);
    ~zSList();

    zSList(const zSList&) = delete;
    zSList& operator=(const zSList&) = delete;

    // Adds at the end / at the front. Returns the element, or null when no
    // node could be had.
    void* Append(void* element);
    void* Prepend(void* element);

    // Unlinks every node (returning it to the free list); with
    // bDeleteElements each element is destroyed and freed first.
    void Clear(bool bDeleteElements = false);

    bool IsEmpty() const { return m_pTail == nullptr; }
    void* First() const { return m_pTail ? m_pTail->pNext->pElement : nullptr; }
    void* Last() const { return m_pTail ? m_pTail->pElement : nullptr; }
    int Count() const;

private:
    friend class zSListIter;
    void* Link(void* element, bool bMakeTail);

    zDestroyFn m_pDestroy;
    zSListNode* m_pTail;
};

// Walks a zSList from its first node; ends after the tail.
class zSListIter {
public:
    explicit zSListIter(zSList& list);

    void* Current() const { return m_pNode ? m_pNode->pElement : nullptr; }
    bool AtEnd() const { return m_pNode == nullptr; }
    // Moves to the next node; returns its element, or null past the tail.
    void* Next();
    // Unlinks the current node and moves to the next; returns the removed
    // element, or null when there is none.
    void* Remove();

private:
    zSList* m_pList;
    zSListNode* m_pNode;
    zSListNode* m_pPrev;
};
