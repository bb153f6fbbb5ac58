#include "Framework/HashTable.h"

#include <cstring>
#include <new>
#include <string>

namespace {
constexpr uint32_t kInitialBuckets = 17;

char* CopyKey(const char* key)
{
    const size_t n = std::strlen(key) + 1;
    char* s = new (std::nothrow) char[n];
    if (s)
        std::memcpy(s, key, n);
    return s;
}
}  // namespace

CHashTable::~CHashTable()
{
    RemoveAll();
}

uint32_t CHashTable::HashKey(const char* key)
{
    uint32_t nHash = 0;
    while (*key)
        nHash = (nHash << 5) + nHash + static_cast<unsigned char>(*key++);
    return nHash;
}

CHashTable::Node* CHashTable::FindNode(const char* key, uint32_t nHash) const
{
    if (!m_pBuckets)
        return nullptr;
    for (Node* p = m_pBuckets[nHash % m_nBuckets]; p; p = p->pNext)
        if (p->nHash == nHash && std::strcmp(p->sKey, key) == 0)
            return p;
    return nullptr;
}

bool CHashTable::Lookup(const char* key, void*& rValue) const
{
    if (!key)
        return false;
    const Node* p = FindNode(key, HashKey(key));
    if (!p)
        return false;
    rValue = p->pValue;
    return true;
}

bool CHashTable::Lookup(const char* key, int& rId) const
{
    void* v = nullptr;
    if (!Lookup(key, v))
        return false;
    rId = static_cast<int>(reinterpret_cast<intptr_t>(v));
    return true;
}

bool CHashTable::LookupUpper(const char* word, int& rId) const
{
    if (!word)
        return false;
    std::string upper(word);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return Lookup(upper.c_str(), rId);
}

bool CHashTable::LookupKey(const char* key, const char*& rKey) const
{
    if (!key)
        return false;
    const Node* p = FindNode(key, HashKey(key));
    if (!p)
        return false;
    rKey = p->sKey;
    return true;
}

CHashTable::Node* CHashTable::NewNode()
{
    if (!m_pFreeList) {
        const size_t bytes = sizeof(Block) + sizeof(Node) * static_cast<size_t>(m_nBlockSize);
        void* mem = ::operator new(bytes, std::nothrow);
        if (!mem)
            return nullptr;
        Block* b = static_cast<Block*>(mem);
        b->pNext = m_pBlocks;
        m_pBlocks = b;
        Node* nodes = reinterpret_cast<Node*>(b + 1);
        // Thread the new nodes onto the free list, first node on top.
        for (int i = m_nBlockSize - 1; i >= 0; --i) {
            nodes[i].pNext = m_pFreeList;
            m_pFreeList = &nodes[i];
        }
    }
    Node* p = m_pFreeList;
    m_pFreeList = p->pNext;
    p->pNext = nullptr;
    p->sKey = nullptr;
    p->pValue = nullptr;
    p->nHash = 0;
    return p;
}

void CHashTable::FreeNode(Node* pNode)
{
    delete[] pNode->sKey;
    pNode->sKey = nullptr;
    pNode->pNext = m_pFreeList;
    m_pFreeList = pNode;
}

bool CHashTable::GrowBuckets()
{
    const uint32_t nNew = m_nBuckets ? m_nBuckets * 2 + 1 : kInitialBuckets;
    Node** pNew = new (std::nothrow) Node*[nNew]();
    if (!pNew)
        return false;
    for (uint32_t i = 0; i < m_nBuckets; ++i) {
        Node* p = m_pBuckets[i];
        while (p) {
            Node* next = p->pNext;
            Node*& head = pNew[p->nHash % nNew];
            p->pNext = head;
            head = p;
            p = next;
        }
    }
    delete[] m_pBuckets;
    m_pBuckets = pNew;
    m_nBuckets = nNew;
    return true;
}

const char* CHashTable::SetAt(const char* key, void* value)
{
    if (!key)
        return nullptr;
    const uint32_t nHash = HashKey(key);
    if (Node* p = FindNode(key, nHash)) {
        p->pValue = value;
        return p->sKey;
    }
    if (!m_pBuckets && !GrowBuckets())
        return nullptr;
    // A table that has grown crowded gets more buckets; if that fails the
    // old buckets still work, only more slowly.
    if (static_cast<uint32_t>(m_nCount) >= m_nBuckets * 2)
        GrowBuckets();

    char* sKey = CopyKey(key);
    if (!sKey)
        return nullptr;
    Node* p = NewNode();
    if (!p) {
        delete[] sKey;
        return nullptr;
    }
    p->sKey = sKey;
    p->pValue = value;
    p->nHash = nHash;
    Node*& head = m_pBuckets[nHash % m_nBuckets];
    p->pNext = head;
    head = p;
    ++m_nCount;
    return p->sKey;
}

const char* CHashTable::SetAt(const char* key, int id)
{
    return SetAt(key, reinterpret_cast<void*>(static_cast<intptr_t>(id)));
}

bool CHashTable::RemoveKey(const char* key)
{
    if (!key || !m_pBuckets)
        return false;
    const uint32_t nHash = HashKey(key);
    Node** link = &m_pBuckets[nHash % m_nBuckets];
    for (Node* p = *link; p; link = &p->pNext, p = p->pNext) {
        if (p->nHash == nHash && std::strcmp(p->sKey, key) == 0) {
            *link = p->pNext;
            FreeNode(p);
            --m_nCount;
            return true;
        }
    }
    return false;
}

void CHashTable::RemoveAll()
{
    for (uint32_t i = 0; i < m_nBuckets; ++i)
        for (Node* p = m_pBuckets[i]; p; p = p->pNext)
            delete[] p->sKey;
    delete[] m_pBuckets;
    m_pBuckets = nullptr;
    m_nBuckets = 0;
    m_nCount = 0;
    m_pFreeList = nullptr;
    while (m_pBlocks) {
        Block* next = m_pBlocks->pNext;
        ::operator delete(m_pBlocks);
        m_pBlocks = next;
    }
}

CHashTable::Position CHashTable::GetStartPosition() const
{
    for (uint32_t i = 0; i < m_nBuckets; ++i)
        if (m_pBuckets[i])
            return m_pBuckets[i];
    return nullptr;
}

void CHashTable::GetNextAssoc(Position& pos, const char*& rKey, void*& rValue) const
{
    const Node* p = static_cast<const Node*>(pos);
    if (!p)
        return;
    rKey = p->sKey;
    rValue = p->pValue;
    if (p->pNext) {
        pos = p->pNext;
        return;
    }
    for (uint32_t i = p->nHash % m_nBuckets + 1; i < m_nBuckets; ++i) {
        if (m_pBuckets[i]) {
            pos = m_pBuckets[i];
            return;
        }
    }
    pos = nullptr;
}
