#include "zPriorityQueue.h"

#include <climits>
#include <cstdlib>

zPQbase::zPQbase(zDestroyFn destroy, zPQCompareFn compare, uint16_t flags, int nGrowth)
    : zPtrColl(flags, destroy),
      zErrHandling(&g_zPQueueErrors),
      m_ppHeap(nullptr),
      m_nSpare(0),
      m_nGrowth(nGrowth),
      m_pCompare(compare)
{
    if (!compare || nGrowth <= 0 || nGrowth >= INT_MAX / 2) {
        m_nFlags = static_cast<uint16_t>(m_nFlags | ZCOLL_INVALID);
        Raise(compare ? ZMSG_BADARG : ZMSG_NULLPTR, ZERR_INVAL);
        return;
    }
    if (!Reallocate(nGrowth)) {
        m_nFlags = static_cast<uint16_t>(m_nFlags | ZCOLL_INVALID);
        Raise(ZMSG_NOMEM, ZERR_NOMEM);
        return;
    }
    m_nSpare = nGrowth;
}

zPQbase::~zPQbase()
{
    if (m_ppHeap && (m_nFlags & ZCOLL_OWNS))
        for (int i = 1; i <= m_nCount; ++i)
            DestroyElement(m_ppHeap[i]);
    std::free(m_ppHeap);
}

// Makes room for nSlots elements (plus slot 0).
bool zPQbase::Reallocate(int nSlots)
{
    size_t nBytes = (static_cast<size_t>(nSlots) + 1) * sizeof(void*);
    void** p = static_cast<void**>(std::realloc(m_ppHeap, nBytes));
    if (!p)
        return false;
    m_ppHeap = p;
    return true;
}

int zPQbase::Insert(void* element)
{
    if (m_nFlags & ZCOLL_INVALID) {
        Raise(ZMSG_INVALID, ZERR_INVAL);
        return 0;
    }
    if (m_nSpare > 0) {
        --m_nSpare;
    } else {
        if (m_nCount > INT_MAX - 1 - m_nGrowth || !Reallocate(m_nCount + m_nGrowth)) {
            Raise(ZMSG_NOMEM, ZERR_NOMEM);
            return 0;
        }
        m_nSpare = m_nGrowth - 1;
    }
    ++m_nCount;
    m_ppHeap[m_nCount] = element;

    int i = m_nCount;
    while (i > 1) {
        int p = i / 2;
        if (Compare(m_ppHeap[i], m_ppHeap[p]) <= 0)
            break;
        m_ppHeap[0] = m_ppHeap[i];
        m_ppHeap[i] = m_ppHeap[p];
        m_ppHeap[p] = m_ppHeap[0];
        i = p;
    }
    return 1;
}

void* zPQbase::RemoveTop()
{
    if (m_nFlags & ZCOLL_INVALID) {
        Raise(ZMSG_INVALID, ZERR_INVAL);
        return nullptr;
    }
    if (m_nCount == 0)
        return nullptr;

    void* result = m_ppHeap[1];
    m_ppHeap[1] = m_ppHeap[m_nCount];
    int nOld = m_nCount--;
    if (m_nSpare >= m_nGrowth && nOld != 1 && Reallocate(m_nCount))
        m_nSpare = 0;
    else
        ++m_nSpare;

    int i = 1;
    int c = 2;
    while (c <= m_nCount) {
        if (c < m_nCount && Compare(m_ppHeap[c], m_ppHeap[c + 1]) < 0)
            ++c;
        if (Compare(m_ppHeap[c], m_ppHeap[i]) <= 0)
            break;
        m_ppHeap[0] = m_ppHeap[c];
        m_ppHeap[c] = m_ppHeap[i];
        m_ppHeap[i] = m_ppHeap[0];
        i = c;
        c = 2 * i;
    }
    return result;
}

void zPQbase::RemoveAll()
{
    if (m_ppHeap && (m_nFlags & ZCOLL_OWNS))
        for (int i = 1; i <= m_nCount; ++i)
            DestroyElement(m_ppHeap[i]);
    m_nSpare += m_nCount;
    m_nCount = 0;
}
