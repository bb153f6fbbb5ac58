#include "zPTree.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Longest key whose bit count fits the signed 32-bit bit numbers.
constexpr size_t kMaxKeyLength = (INT32_MAX - 7) / 8;

char s_EmptyKey[1] = {0};

inline int KeyBit(const char* key, int32_t b)
{
    return (static_cast<unsigned char>(key[b >> 3]) >> (b & 7)) & 1;
}

// First bit at which two different keys differ: the lowest set bit of the
// first differing byte pair, plus 8 per equal byte before it.
int32_t FirstDifferentBit(const char* a, const char* b)
{
    size_t i = 0;
    while (a[i] == b[i] && a[i] != 0)
        ++i;
    unsigned x = static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    return static_cast<int32_t>(i * 8) + __builtin_ctz(x);
}

}  // namespace

zPTree::zPTree(zDestroyFn destroy, uint16_t flags)
    : zErrHandling(&g_zSymTabErrors),
      zPtrColl(flags, destroy),
      m_bHasEmptyKey(false),
      m_pParent(nullptr),
      m_pReached(nullptr),
      m_pLookupKey(nullptr),
      m_nKeyBits(0),
      m_bLookupFailed(false)
{
    m_Head.pLeft = &m_Head;
    m_Head.pRight = &m_Head;
    m_Head.nBit = -1;
    m_Head.pValue = nullptr;
    m_Head.pKey = s_EmptyKey;
}

zPTree::~zPTree() { Clear(); }

void* zPTree::Lookup(const char* key)
{
    if (!key) {
        Raise(ZMSG_NULLPTR, ZERR_INVAL);
        return nullptr;
    }
    size_t n = std::strlen(key);
    m_bLookupFailed = true;
    m_pParent = &m_Head;
    m_pReached = nullptr;
    if (n > kMaxKeyLength) {
        m_bLookupFailed = false;  // such a key can never be inserted
        Raise(ZMSG_BADARG, ZERR_INVAL);
        return nullptr;
    }
    int32_t L = static_cast<int32_t>(n * 8 + 7);
    m_nKeyBits = L;
    m_pLookupKey = key;

    Node* p = &m_Head;
    Node* x = m_Head.pLeft;
    while (x->nBit > p->nBit) {
        if (x->nBit > L) {
            // Every key below x agrees on more bits than this key has: the
            // key cannot be in the trie.
            m_pReached = x;
            return nullptr;
        }
        p = x;
        x = KeyBit(key, x->nBit) ? x->pRight : x->pLeft;
    }
    m_pParent = p;
    m_pReached = x;
    if (x == &m_Head) {
        if (n == 0 && m_bHasEmptyKey) {
            m_bLookupFailed = false;
            return m_Head.pValue;
        }
        return nullptr;
    }
    if (std::strcmp(key, x->pKey) == 0) {
        m_bLookupFailed = false;
        return x->pValue;
    }
    return nullptr;
}

void* zPTree::Insert(const char* key, void* value)
{
    if (!key || !value) {
        Raise(ZMSG_NULLPTR, ZERR_INVAL);
        return nullptr;
    }
    void* present = Lookup(key);
    if (!m_bLookupFailed)
        return present;  // present already (or a key too long to hold)
    m_bLookupFailed = false;
    return InsertAt(key, std::strlen(key), m_pReached, value);
}

void* zPTree::InsertAtLookup(const char* key, void* value)
{
    if (!m_bLookupFailed) {
        Raise("No prior lookup", ZERR_INVAL);
        return nullptr;
    }
    m_bLookupFailed = false;
    if (!key || !value) {
        Raise(ZMSG_NULLPTR, ZERR_INVAL);
        return nullptr;
    }
    size_t n = std::strlen(key);
    if (key != m_pLookupKey || static_cast<int64_t>(n) * 8 + 7 != m_nKeyBits) {
        // Not the key that was looked up: search for it properly.
        return Insert(key, value);
    }
    return InsertAt(key, n, m_pReached, value);
}

void* zPTree::InsertAt(const char* key, size_t nLen, Node* pReached, void* value)
{
    if (nLen == 0) {
        // The empty key lives in the head.
        m_Head.pValue = value;
        m_bHasEmptyKey = true;
        ++m_nCount;
        return value;
    }
    const char* pOther = pReached ? pReached->pKey : s_EmptyKey;
    if (std::strcmp(key, pOther) == 0) {
        Raise(ZMSG_INVALID, ZERR_INVAL);  // the search state did not fit the key
        return nullptr;
    }
    int32_t d = FirstDifferentBit(key, pOther);

    Node* t = static_cast<Node*>(std::malloc(sizeof(Node) + nLen + 1));
    if (!t) {
        Raise(ZMSG_NOMEM, ZERR_NOMEM);
        return nullptr;
    }
    t->pKey = reinterpret_cast<char*>(t + 1);
    std::memcpy(t->pKey, key, nLen + 1);
    t->pValue = value;
    t->nBit = d;

    // The link to replace: the first one on the key's path that is an
    // upward link or leads to a node testing a bit beyond d.
    Node* p = &m_Head;
    Node* x = m_Head.pLeft;
    while (x->nBit > p->nBit && x->nBit < d) {
        p = x;
        x = KeyBit(key, x->nBit) ? x->pRight : x->pLeft;
    }
    if (KeyBit(key, d)) {
        t->pRight = t;
        t->pLeft = x;
    } else {
        t->pLeft = t;
        t->pRight = x;
    }
    if (p == &m_Head)
        m_Head.pLeft = t;
    else if (KeyBit(key, p->nBit))
        p->pRight = t;
    else
        p->pLeft = t;
    ++m_nCount;
    return value;
}

void zPTree::ForEach(VisitFn visit, void* user) const
{
    if (!visit)
        return;
    if (m_bHasEmptyKey)
        visit(m_Head.pKey, m_Head.pValue, user);
    std::vector<const Node*> stack;
    const Node* pRoot = m_Head.pLeft;
    if (pRoot != &m_Head)
        stack.push_back(pRoot);
    while (!stack.empty()) {
        const Node* p = stack.back();
        stack.pop_back();
        visit(p->pKey, p->pValue, user);
        if (p->pRight->nBit > p->nBit)
            stack.push_back(p->pRight);
        if (p->pLeft->nBit > p->nBit)
            stack.push_back(p->pLeft);
    }
}

void zPTree::DeleteNodes(Node* pNode)
{
    if (!pNode || pNode == &m_Head)
        return;
    // Gather the subtree first (a node before its children), then free it
    // children first.
    std::vector<Node*> nodes;
    nodes.push_back(pNode);
    for (size_t i = 0; i < nodes.size(); ++i) {
        Node* p = nodes[i];
        if (p->pLeft->nBit > p->nBit)
            nodes.push_back(p->pLeft);
        if (p->pRight->nBit > p->nBit)
            nodes.push_back(p->pRight);
    }
    for (size_t i = nodes.size(); i-- > 0;) {
        if (m_nFlags & ZCOLL_OWNS)
            DestroyElement(nodes[i]->pValue);
        std::free(nodes[i]);
    }
}

void zPTree::Clear()
{
    DeleteNodes(m_Head.pLeft);
    if (m_bHasEmptyKey && (m_nFlags & ZCOLL_OWNS))
        DestroyElement(m_Head.pValue);
    m_Head.pLeft = &m_Head;
    m_Head.pRight = &m_Head;
    m_Head.pValue = nullptr;
    m_bHasEmptyKey = false;
    m_pParent = nullptr;
    m_pReached = nullptr;
    m_pLookupKey = nullptr;
    m_nCount = 0;
    m_bLookupFailed = false;
}
