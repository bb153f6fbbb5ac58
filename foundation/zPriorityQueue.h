#pragma once
// Heap-ordered priority queue of pointers.
//
// The heap array is indexed from 1 (slot 0 is scratch for swaps). The top
// is the element that ranks highest: compare(a, b) > 0 means a ranks above
// b. Equal elements never move past one another, so of two equal elements
// the one inserted first comes out first. The array grows by the growth
// step when full and shrinks back to the element count once that many
// slots are spare.
#include "zErrHandling.h"

// Compare function: positive when a ranks above b.
using zPQCompareFn = int (*)(void* a, void* b);

class zPQbase : public zPtrColl, public zErrHandling {
public:
    zPQbase(zDestroyFn destroy, zPQCompareFn compare, uint16_t flags, int nGrowth);
    ~zPQbase() override;

    zPQbase(const zPQbase&) = delete;
    zPQbase& operator=(const zPQbase&) = delete;

    // 1 on success, 0 on failure.
    int Insert(void* element);
    // The top element, or null when empty.
    void* RemoveTop();
    // Empties the queue at once; its room stays (an owning queue destroys
    // its elements).
    void RemoveAll();
    // The top element without removing it, or null.
    void* Top() const { return (m_nCount > 0 && m_ppHeap) ? m_ppHeap[1] : nullptr; }
    bool IsEmpty() const { return m_nCount == 0; }

    int Capacity() const { return m_nCount + m_nSpare; }

protected:
    virtual int Compare(void* a, void* b) const { return m_pCompare(a, b); }

private:
    bool Reallocate(int nSlots);

    void** m_ppHeap;
    int m_nSpare;
    int m_nGrowth;
    zPQCompareFn m_pCompare;
};

template <class T>
class zPriorityQueue : public zPQbase {
public:
    using CompareFn = int (*)(const T* a, const T* b);

    zPriorityQueue(CompareFn compare, uint16_t flags = 0, int nGrowth = 16)
        : zPQbase(&zDestroyAs<T>, &Untyped, flags, nGrowth),
          m_pTypedCompare(compare)
    {
    }

    int Insert(T* element) { return zPQbase::Insert(element); }
    T* RemoveTop() { return static_cast<T*>(zPQbase::RemoveTop()); }
    T* Top() const { return static_cast<T*>(zPQbase::Top()); }

protected:
    int Compare(void* a, void* b) const override
    {
        return m_pTypedCompare(static_cast<const T*>(a), static_cast<const T*>(b));
    }

private:
    static int Untyped(void*, void*) { return 0; }
    CompareFn m_pTypedCompare;
};
