#pragma once
// PtrList: the actor's own small doubly linked list of word-sized values
// (heap links to clones, totem numbers). Nodes come from the general heap;
// a node that cannot be allocated leaves the list unchanged.
#include <new>
#include <type_traits>

template <typename T>
class PtrList {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(void*),
                  "PtrList holds word-sized values");

public:
    struct Node {
        Node* m_pPrev;
        Node* m_pNext;
        T m_Value;
    };

    constexpr PtrList() = default;
    ~PtrList() { Clear(); }
    PtrList(const PtrList&) = delete;
    PtrList& operator=(const PtrList&) = delete;

    // Appends a value. 0 when no node could be allocated (list unchanged), else 1.
    int AddTail(T value)
    {
        Node* p = new (std::nothrow) Node{m_pLast, nullptr, value};
        if (!p)
            return 0;
        if (m_pLast)
            m_pLast->m_pNext = p;
        else
            m_pFirst = p;
        m_pLast = p;
        ++m_nCount;
        return 1;
    }

    // Puts a value first. 0 when no node could be allocated (list unchanged), else 1.
    int AddHead(T value)
    {
        Node* p = new (std::nothrow) Node{nullptr, m_pFirst, value};
        if (!p)
            return 0;
        if (m_pFirst)
            m_pFirst->m_pPrev = p;
        else
            m_pLast = p;
        m_pFirst = p;
        ++m_nCount;
        return 1;
    }

    // Frees every node; the count becomes 0.
    void Clear()
    {
        Node* p = m_pFirst;
        while (p) {
            Node* next = p->m_pNext;
            delete p;
            p = next;
        }
        m_pFirst = m_pLast = nullptr;
        m_nCount = 0;
    }

    // Unlinks and frees one node of this list; returns the node after it.
    Node* Remove(Node* p)
    {
        if (!p)
            return nullptr;
        Node* next = p->m_pNext;
        (p->m_pPrev ? p->m_pPrev->m_pNext : m_pFirst) = p->m_pNext;
        (p->m_pNext ? p->m_pNext->m_pPrev : m_pLast) = p->m_pPrev;
        delete p;
        --m_nCount;
        return next;
    }

    // The first node holding the value, or null.
    Node* Find(T value) const
    {
        for (Node* p = m_pFirst; p; p = p->m_pNext)
            if (p->m_Value == value)
                return p;
        return nullptr;
    }

    Node* First() const { return m_pFirst; }
    Node* Last() const { return m_pLast; }
    int GetCount() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }

private:
    Node* m_pFirst = nullptr;
    Node* m_pLast = nullptr;
    int m_nCount = 0;
};
