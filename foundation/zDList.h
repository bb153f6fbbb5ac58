#pragma once
// Circular doubly linked pointer list with a cursor.
//
// The tail points to the last node and the tail's successor is the first.
// The list keeps a cursor (its current node); ZCOLL_INVALID marks that
// there is none (after construction and clearing). zDListIter is an
// external cursor that leaves the list's own alone. zGDList<T> holds T*.
#include "zErrHandling.h"

// Insert positions.
enum zListPos {
    ZLIST_FRONT = 0,
    ZLIST_BACK = 1,
    ZLIST_BEFORE = 2,   // before the cursor
    ZLIST_AFTER = 3,    // after the cursor
    ZLIST_REPLACE = 4,  // replace the cursor's element
};

struct zDListNode {
    zDListNode* pNext;
    zDListNode* pPrev;
    void* pElement;
};

// Base of the lists (kept for the class tree).
class zList : public zPtrColl, public zErrHandling {
public:
    zList(zDestroyFn destroy, uint16_t flags, zErrClass* pClass)
        : zPtrColl(flags, destroy),
          zErrHandling(pClass)
    {
    }
};

class zDList : public zList {
public:
    zDList(zDestroyFn destroy = nullptr, uint16_t flags = 0);
    ~zDList() override;

    zDList(const zDList&) = delete;
    zDList& operator=(const zDList&) = delete;

    // Inserts at the position; the new node becomes the cursor. Returns the
    // element, or null on failure (out of memory, unknown position).
    void* Insert(void* element, int position = ZLIST_BACK);

    // Moves the cursor n nodes (forward for n > 0, backward for n < 0) and
    // returns its element; null when the cursor lands on the end marker
    // (the first node going forward, the last going backward), where it
    // then stays. Step(0) returns the current element.
    void* Step(int n);

    // Deletes every node (and, with ZCOLL_OWNS, every element).
    void Clear();

    bool IsEmpty() const { return m_pTail == nullptr; }
    void* First() const { return m_pTail ? m_pTail->pNext->pElement : nullptr; }
    void* Last() const { return m_pTail ? m_pTail->pElement : nullptr; }
    void* Current() const
    {
        return (m_pCursor && !(m_nFlags & ZCOLL_INVALID)) ? m_pCursor->pElement : nullptr;
    }

private:
    friend class zDListIter;
    zDListNode* m_pTail;
    zDListNode* m_pCursor;
};

// External cursor over a zDList.
class zDListIter {
public:
    // start 0: first node; 1: last node; 2: the node before the list's
    // cursor; 3: the node after it; anything else: the list's cursor.
    explicit zDListIter(const zDList& list, int start = 0);

    // As zDList::Step on the iterator's own node; null at once when the
    // list has no current element (ZCOLL_INVALID).
    void* Step(int n);

private:
    const zDList* m_pList;
    zDListNode* m_pNode;
};

template <class T>
class zGDList : public zDList {
public:
    explicit zGDList(uint16_t flags = 0)
        : zDList(&zDestroyAs<T>, flags)
    {
    }

    T* Insert(T* element, int position = ZLIST_BACK)
    {
        return static_cast<T*>(zDList::Insert(element, position));
    }
    T* Step(int n) { return static_cast<T*>(zDList::Step(n)); }
    T* First() const { return static_cast<T*>(zDList::First()); }
    T* Last() const { return static_cast<T*>(zDList::Last()); }
    T* Current() const { return static_cast<T*>(zDList::Current()); }
};

template <class T>
class zGDListIter : public zDListIter {
public:
    explicit zGDListIter(const zGDList<T>& list, int start = 0)
        : zDListIter(list, start)
    {
    }
    T* Step(int n) { return static_cast<T*>(zDListIter::Step(n)); }
};
