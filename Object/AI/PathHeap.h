#pragma once
// CPathHeap: the path manager's queue of node indices by a float key, lowest
// key on top, in one array whose room is set beforehand (a full heap takes
// no more; nothing is allocated while it is used). It orders exactly as the
// foundation's binary heap (zPriorityQueue) with a lowest-first compare:
// the same sift steps, so that entries of equal keys come out in the same
// order and a search gives the same routes; but the compare is inlined and
// an entry is the key and the index, not a pointer to them.
#include <cstddef>
#include <cstdint>
#include <vector>

class CPathHeap {
public:
    struct Entry {
        float m_fKey;
        uint32_t m_nIndex;
    };

    // Room for n entries (kept when smaller); empties the heap.
    void Reserve(size_t n)
    {
        if (m_Slots.size() < n + 1)
            m_Slots.resize(n + 1);
        m_nCount = 0;
    }
    size_t Capacity() const { return m_Slots.empty() ? 0 : m_Slots.size() - 1; }
    bool IsEmpty() const { return m_nCount == 0; }
    void RemoveAll() { m_nCount = 0; }

    // Adds an entry -> false (and nothing added) when the heap is full.
    bool Insert(float fKey, uint32_t nIndex)
    {
        if (m_nCount + 1 >= m_Slots.size())
            return false;
        Entry* h = m_Slots.data();  // indexed from 1
        size_t i = ++m_nCount;
        // Up while the new entry's key is strictly below its parent's.
        while (i > 1 && fKey < h[i / 2].m_fKey) {
            h[i] = h[i / 2];
            i /= 2;
        }
        h[i] = Entry{fKey, nIndex};
        return true;
    }

    // Takes the top entry out into *pOut -> false when empty.
    bool RemoveTop(Entry* pOut)
    {
        if (m_nCount == 0)
            return false;
        Entry* h = m_Slots.data();
        *pOut = h[1];
        const Entry moving = h[m_nCount--];
        const size_t n = m_nCount;
        size_t i = 1;
        for (size_t c = 2; c <= n; c = 2 * i) {
            // The lower child; of two equal children the left one. Chosen
            // without a branch: the slot after the last is read even when
            // it holds no entry (the one that held the moving entry), and then
            // not taken.
            const bool bRight = (c < n) & (h[c].m_fKey > h[c + 1].m_fKey);
            c += bRight;
            if (!(h[c].m_fKey < moving.m_fKey))
                break;
            h[i] = h[c];
            i = c;
        }
        if (n > 0)
            h[i] = moving;
        return true;
    }

private:
    std::vector<Entry> m_Slots;  // slot 0 unused
    size_t m_nCount = 0;
};
