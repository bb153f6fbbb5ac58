#include "zDList.h"

#include <new>

zDList::zDList(zDestroyFn destroy, uint16_t flags)
    : zList(destroy, static_cast<uint16_t>(flags | ZCOLL_INVALID), &g_zDListErrors),
      m_pTail(nullptr),
      m_pCursor(nullptr)
{
}

zDList::~zDList()
{
    if (!(m_nFlags & ZCOLL_KEEPCONTENTS))
        Clear();
}

void* zDList::Insert(void* element, int position)
{
    if (position < ZLIST_FRONT || position > ZLIST_REPLACE) {
        Raise(ZMSG_BADARG, ZERR_INVAL);
        return nullptr;
    }
    // Positions relative to the cursor need one; without a current
    // element they fall back to the ends.
    bool bHasCursor = m_pCursor && !(m_nFlags & ZCOLL_INVALID);
    if (position == ZLIST_REPLACE && m_pTail && bHasCursor) {
        if ((m_nFlags & ZCOLL_OWNS) && m_pCursor->pElement != element)
            DestroyElement(m_pCursor->pElement);
        m_pCursor->pElement = element;
        return element;
    }

    zDListNode* pNode = new (std::nothrow) zDListNode;
    if (!pNode) {
        Raise(ZMSG_NOMEM, ZERR_NOMEM);
        return nullptr;
    }
    pNode->pElement = element;

    if (!m_pTail) {
        pNode->pNext = pNode->pPrev = pNode;
        m_pTail = pNode;
    } else {
        if (!bHasCursor)
            position = (position == ZLIST_BEFORE) ? ZLIST_FRONT : ZLIST_BACK;
        zDListNode* pAfter;  // the node the new one is linked after
        bool bNewTail = false;
        switch (position) {
        case ZLIST_FRONT: pAfter = m_pTail; break;
        case ZLIST_BEFORE:
            pAfter = (m_pCursor == m_pTail->pNext) ? m_pTail : m_pCursor->pPrev;
            break;
        case ZLIST_AFTER:
            pAfter = m_pCursor;
            bNewTail = (m_pCursor == m_pTail);
            break;
        case ZLIST_BACK:
        default:  // ZLIST_REPLACE without a current element appends
            pAfter = m_pTail;
            bNewTail = true;
            break;
        }
        pNode->pPrev = pAfter;
        pNode->pNext = pAfter->pNext;
        pAfter->pNext->pPrev = pNode;
        pAfter->pNext = pNode;
        if (bNewTail)
            m_pTail = pNode;
    }
    m_pCursor = pNode;
    m_nFlags = static_cast<uint16_t>(m_nFlags & ~ZCOLL_INVALID);
    ++m_nCount;
    return element;
}

namespace {

// Moves *ppNode n steps; null when it lands on the end marker.
void* StepNode(zDListNode* pTail, zDListNode** ppNode, int n)
{
    if (!pTail || !*ppNode)
        return nullptr;
    bool bForward = n >= 0;
    zDListNode* pEnd = bForward ? pTail->pNext : pTail;
    long nSteps = bForward ? static_cast<long>(n) : -static_cast<long>(n);
    zDListNode* p = *ppNode;
    for (long i = 0; i < nSteps; ++i) {
        p = bForward ? p->pNext : p->pPrev;
        if (p == pEnd) {
            *ppNode = p;
            return nullptr;
        }
    }
    *ppNode = p;
    return p->pElement;
}

}  // namespace

void* zDList::Step(int n)
{
    if (!m_pTail)
        return nullptr;
    if (!m_pCursor)
        m_pCursor = m_pTail->pNext;
    return StepNode(m_pTail, &m_pCursor, n);
}

void zDList::Clear()
{
    if (m_pTail) {
        zDListNode* p = m_pTail->pNext;
        m_pTail->pNext = nullptr;  // break the ring
        while (p) {
            zDListNode* pNext = p->pNext;
            if (m_nFlags & ZCOLL_OWNS)
                DestroyElement(p->pElement);
            delete p;
            p = pNext;
        }
    }
    m_pTail = nullptr;
    m_pCursor = nullptr;
    m_nCount = 0;
    m_nFlags = static_cast<uint16_t>(m_nFlags | ZCOLL_INVALID);
}

zDListIter::zDListIter(const zDList& list, int start)
    : m_pList(&list),
      m_pNode(nullptr)
{
    zDListNode* pTail = list.m_pTail;
    if (!pTail)
        return;
    zDListNode* pFirst = pTail->pNext;
    zDListNode* pCursor = list.m_pCursor ? list.m_pCursor : pFirst;
    switch (start) {
    case 0: m_pNode = pFirst; break;
    case 1: m_pNode = pTail; break;
    case 2: m_pNode = (pCursor == pFirst) ? pCursor : pCursor->pPrev; break;
    case 3: m_pNode = (pCursor == pTail) ? pCursor : pCursor->pNext; break;
    default: m_pNode = pCursor; break;
    }
}

void* zDListIter::Step(int n)
{
    if (m_pList->GetFlags() & ZCOLL_INVALID)
        return nullptr;
    return StepNode(m_pList->m_pTail, &m_pNode, n);
}
