#pragma once
// CILinkList: a list of link pointers (an actor's accessories, the talents
// acting on it, its glyphs). Nodes are taken in blocks of 10 and reused; the
// list never owns the links: whoever fills it breaks and returns the links
// before emptying it.
#include <cstddef>

struct CILink;

class CILinkList {
    struct Node;

public:
    using Position = Node*;

    constexpr explicit CILinkList(int nBlockSize = 10)
        : m_nBlockSize(nBlockSize > 0 ? nBlockSize : 10)
    {
    }
    ~CILinkList();
    CILinkList(const CILinkList&) = delete;
    CILinkList& operator=(const CILinkList&) = delete;

    // Appends at the tail; the new position, or null when no node could be
    // allocated (the list is unchanged).
    Position AddTail(CILink* pLink);
    // Unlinks the node at pos (a position of this list).
    void RemoveAt(Position pos);
    // Empties the list (the links themselves are not touched).
    void RemoveAll();

    int GetCount() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }

    Position GetHeadPosition() const { return m_pHead; }
    Position GetTailPosition() const { return m_pTail; }
    // The link at pos; pos moves to the next node (null after the tail).
    CILink* GetNext(Position& pos) const;
    CILink* GetAt(Position pos) const;
    // The first position holding the link, or null.
    Position Find(CILink* pLink) const;

private:
    struct Node {
        Node* m_pNext;
        Node* m_pPrev;
        CILink* m_pLink;
    };
    struct Block {
        Block* m_pNext;
    };

    Node* NewNode();
    void FreeNode(Node* p);

    Node* m_pHead = nullptr;
    Node* m_pTail = nullptr;
    int m_nCount = 0;
    Node* m_pFree = nullptr;
    Block* m_pBlocks = nullptr;
    int m_nBlockSize;
};
