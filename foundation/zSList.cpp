#include "zSList.h"

#include <cerrno>
#include <new>

namespace {

zSListNode* s_pFreeNodes = nullptr;

}  // namespace

zSListNode* AllocListNode()
{
    if (s_pFreeNodes) {
        zSListNode* p = s_pFreeNodes;
        s_pFreeNodes = p->pNext;
        return p;
    }
    zSListNode* p = new (std::nothrow) zSListNode;
    if (!p) {
        zErrRecord& rec = zGetErrRecord();
        if (rec.bQuiet)
            errno = ZERR_NOMEM;
        else
            (rec.pHandler ? rec.pHandler : &DefaultErrorHandler)("Out of memory", ZERR_NOMEM);
    }
    return p;
}

void FreeListNode(zSListNode* pNode)
{
    if (!pNode)
        return;
    pNode->pNext = s_pFreeNodes;
    pNode->pElement = nullptr;
    s_pFreeNodes = pNode;
}

void PurgeListNodes()
{
    while (s_pFreeNodes) {
        zSListNode* p = s_pFreeNodes;
        s_pFreeNodes = p->pNext;
        delete p;
    }
}

zSList::zSList(zDestroyFn destroy, void* pFirst)
    : m_pDestroy(destroy),
      m_pTail(nullptr)
{
    zErrRecord& rec = zGetErrRecord();
    if (!rec.pHandler)
        rec.pHandler = &DefaultErrorHandler;
    if (pFirst)
        Append(pFirst);
}

zSList::~zSList()
{
    Clear(false);
    PurgeListNodes();
}

void* zSList::Link(void* element, bool bMakeTail)
{
    zSListNode* p = AllocListNode();
    if (!p)
        return nullptr;
    p->pElement = element;
    if (!m_pTail) {
        p->pNext = p;
        m_pTail = p;
    } else {
        p->pNext = m_pTail->pNext;
        m_pTail->pNext = p;
        if (bMakeTail)
            m_pTail = p;
    }
    return element;
}

void* zSList::Append(void* element)
{
    return Link(element, true);
}

void* zSList::Prepend(void* element)
{
    return Link(element, false);
}

void zSList::Clear(bool bDeleteElements)
{
    if (!m_pTail)
        return;
    zSListNode* p = m_pTail->pNext;
    m_pTail->pNext = nullptr;
    m_pTail = nullptr;
    while (p) {
        zSListNode* pNext = p->pNext;
        if (bDeleteElements)
            zPtrColl::DestroyElement(m_pDestroy, p->pElement);
        FreeListNode(p);
        p = pNext;
    }
}

int zSList::Count() const
{
    if (!m_pTail)
        return 0;
    int n = 1;
    for (const zSListNode* p = m_pTail->pNext; p != m_pTail; p = p->pNext)
        ++n;
    return n;
}

zSListIter::zSListIter(zSList& list)
    : m_pList(&list),
      m_pNode(list.m_pTail ? list.m_pTail->pNext : nullptr),
      m_pPrev(list.m_pTail)
{
}

void* zSListIter::Next()
{
    if (!m_pNode)
        return nullptr;
    if (m_pNode == m_pList->m_pTail) {
        m_pNode = nullptr;
        return nullptr;
    }
    m_pPrev = m_pNode;
    m_pNode = m_pNode->pNext;
    return m_pNode->pElement;
}

void* zSListIter::Remove()
{
    zSListNode* p = m_pNode;
    if (!p || !m_pList->m_pTail)
        return nullptr;
    void* element = p->pElement;
    if (p->pNext == p) {
        // The only node: the list becomes empty.
        m_pList->m_pTail = nullptr;
        m_pNode = nullptr;
        m_pPrev = nullptr;
    } else {
        m_pPrev->pNext = p->pNext;
        if (p == m_pList->m_pTail) {
            m_pList->m_pTail = m_pPrev;
            m_pNode = nullptr;  // removing the tail ends the walk
        } else {
            m_pNode = p->pNext;
        }
    }
    FreeListNode(p);
    return element;
}
