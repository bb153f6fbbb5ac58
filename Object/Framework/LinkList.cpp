#include "Framework/LinkList.h"

#include <new>

CILinkList::~CILinkList()
{
    m_pHead = m_pTail = nullptr;
    m_nCount = 0;
    m_pFree = nullptr;
    while (m_pBlocks) {
        Block* next = m_pBlocks->m_pNext;
        ::operator delete(m_pBlocks);
        m_pBlocks = next;
    }
}

CILinkList::Node* CILinkList::NewNode()
{
    if (!m_pFree) {
        const size_t bytes = sizeof(Block) + sizeof(Node) * static_cast<size_t>(m_nBlockSize);
        void* mem = ::operator new(bytes, std::nothrow);
        if (!mem)
            return nullptr;
        Block* b = static_cast<Block*>(mem);
        b->m_pNext = m_pBlocks;
        m_pBlocks = b;
        Node* nodes = reinterpret_cast<Node*>(b + 1);
        for (int i = m_nBlockSize - 1; i >= 0; --i) {
            nodes[i].m_pNext = m_pFree;
            m_pFree = &nodes[i];
        }
    }
    Node* p = m_pFree;
    m_pFree = p->m_pNext;
    return p;
}

void CILinkList::FreeNode(Node* p)
{
    p->m_pLink = nullptr;
    p->m_pPrev = nullptr;
    p->m_pNext = m_pFree;
    m_pFree = p;
}

CILinkList::Position CILinkList::AddTail(CILink* pLink)
{
    Node* p = NewNode();
    if (!p)
        return nullptr;
    p->m_pLink = pLink;
    p->m_pNext = nullptr;
    p->m_pPrev = m_pTail;
    if (m_pTail)
        m_pTail->m_pNext = p;
    else
        m_pHead = p;
    m_pTail = p;
    ++m_nCount;
    return p;
}

void CILinkList::RemoveAt(Position pos)
{
    if (!pos)
        return;
    (pos->m_pPrev ? pos->m_pPrev->m_pNext : m_pHead) = pos->m_pNext;
    (pos->m_pNext ? pos->m_pNext->m_pPrev : m_pTail) = pos->m_pPrev;
    FreeNode(pos);
    --m_nCount;
}

void CILinkList::RemoveAll()
{
    while (m_pHead) {
        Node* next = m_pHead->m_pNext;
        FreeNode(m_pHead);
        m_pHead = next;
    }
    m_pTail = nullptr;
    m_nCount = 0;
}

CILink* CILinkList::GetNext(Position& pos) const
{
    if (!pos)
        return nullptr;
    CILink* pLink = pos->m_pLink;
    pos = pos->m_pNext;
    return pLink;
}

CILink* CILinkList::GetAt(Position pos) const
{
    return pos ? pos->m_pLink : nullptr;
}

CILinkList::Position CILinkList::Find(CILink* pLink) const
{
    for (Node* p = m_pHead; p; p = p->m_pNext)
        if (p->m_pLink == pLink)
            return p;
    return nullptr;
}
