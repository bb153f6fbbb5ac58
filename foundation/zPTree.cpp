#include "zPTree.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Longest key whose bit count fits the signed 32-bit bit numbers.
constexpr size_t kMaxKeyLength = (INT32_MAX - 7) / 8;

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
      m_pRoot(nullptr),
      m_pParent(nullptr),
      m_pReached(nullptr),
      m_pLookupKey(nullptr),
      m_nKeyBits(0),
      m_bLookupFailed(false)
{
}

zPTree::~zPTree()
{
    Clear();
}

void* zPTree::Lookup(const char* key)
{
    if (!key) {
        Raise(ZMSG_NULLPTR, ZERR_INVAL);
        return nullptr;
    }
    size_t n = std::strlen(key);
    m_bLookupFailed = true;
    m_pParent = m_pRoot;
    m_pReached = nullptr;
    if (n > kMaxKeyLength) {
        m_bLookupFailed = false;  // such a key can never be inserted
        Raise(ZMSG_BADARG, ZERR_INVAL);
        return nullptr;
    }
    int32_t L = static_cast<int32_t>(n * 8 + 7);
    m_nKeyBits = L;
    m_pLookupKey = key;
    if (!m_pRoot)
        return nullptr;

    Node* p = m_pRoot;
    while (p->nBit <= L) {
        Node* x = KeyBit(key, p->nBit) ? p->pRight : p->pLeft;
        m_pParent = p;
        m_pReached = x;
        if (!x)
            return nullptr;
        if (x->nBit <= p->nBit) {
            // An upward link: the one candidate key.
            if (std::strcmp(key, x->pKey) == 0) {
                m_bLookupFailed = false;
                return x->pValue;
            }
            return nullptr;
        }
        p = x;
    }
    // p tests a bit beyond the key's terminator: every key below p agrees
    // on more bits than this key has, so it cannot be there.
    m_pParent = p;
    m_pReached = p;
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
    return InsertAt(key, std::strlen(key), m_pParent, m_pReached, value);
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
    return InsertAt(key, n, m_pParent, m_pReached, value);
}

void* zPTree::InsertAt(const char* key, size_t nLen, Node* pParent, Node* pReached, void* value)
{
    const int32_t L = static_cast<int32_t>(nLen * 8 + 7);
    int32_t d;
    if (!m_pRoot) {
        // The first key tests the top bit of its last character; when that
        // bit is set (or the key is empty) the top bit of its terminator,
        // so that the link it leaves empty is always its right one.
        d = (nLen > 0 && !KeyBit(key, L - 8)) ? L - 8 : L;
    } else {
        const Node* pOther = pReached ? pReached : pParent;
        if (!pOther || std::strcmp(key, pOther->pKey) == 0) {
            Raise(ZMSG_INVALID, ZERR_INVAL);  // the search state did not fit the key
            return nullptr;
        }
        d = FirstDifferentBit(key, pOther->pKey);
        // The search met an empty link: the key agrees with every key below
        // the parent up to the parent's bit and is the first on its side;
        // it gets a node of its own there, testing its terminator's top bit.
        if (!pReached && d == pParent->nBit)
            d = L;
    }

    Node* t = static_cast<Node*>(std::malloc(sizeof(Node) + nLen + 1));
    if (!t) {
        Raise(ZMSG_NOMEM, ZERR_NOMEM);
        return nullptr;
    }
    t->pKey = reinterpret_cast<char*>(t + 1);
    std::memcpy(t->pKey, key, nLen + 1);
    t->pValue = value;
    t->nBit = d;

    // The link to replace: on the key's path from the root, the first one
    // that is an upward link, leads nowhere, or leads to a node testing a
    // bit beyond d.
    Node** ppLink = &m_pRoot;
    Node* x = m_pRoot;
    int32_t nPrevBit = INT32_MIN;
    while (x && x->nBit > nPrevBit && x->nBit < d) {
        nPrevBit = x->nBit;
        ppLink = KeyBit(key, x->nBit) ? &x->pRight : &x->pLeft;
        x = *ppLink;
    }
    if (KeyBit(key, d)) {
        t->pRight = t;
        t->pLeft = x;
    } else {
        t->pLeft = t;
        t->pRight = x;
    }
    *ppLink = t;
    ++m_nCount;
    return value;
}

void zPTree::ForEach(VisitFn visit, void* user) const
{
    if (!visit || !m_pRoot)
        return;
    std::vector<const Node*> stack;
    stack.push_back(m_pRoot);
    while (!stack.empty()) {
        const Node* p = stack.back();
        stack.pop_back();
        visit(p->pKey, p->pValue, user);
        if (p->pRight && p->pRight->nBit > p->nBit)
            stack.push_back(p->pRight);
        if (p->pLeft && p->pLeft->nBit > p->nBit)
            stack.push_back(p->pLeft);
    }
}

void zPTree::DeleteNodes(Node* pNode)
{
    if (!pNode)
        return;
    // Gather the subtree as node, right subtree, left subtree; freed in
    // reverse that is left subtree, right subtree, then the node.
    std::vector<Node*> nodes;
    std::vector<Node*> stack;
    stack.push_back(pNode);
    while (!stack.empty()) {
        Node* p = stack.back();
        stack.pop_back();
        nodes.push_back(p);
        if (p->pLeft && p->pLeft->nBit > p->nBit)
            stack.push_back(p->pLeft);
        if (p->pRight && p->pRight->nBit > p->nBit)
            stack.push_back(p->pRight);
    }
    for (size_t i = nodes.size(); i-- > 0;) {
        if (m_nFlags & ZCOLL_OWNS)
            DestroyElement(nodes[i]->pValue);
        std::free(nodes[i]);
    }
}

void zPTree::Clear()
{
    DeleteNodes(m_pRoot);
    m_pRoot = nullptr;
    m_pParent = nullptr;
    m_pReached = nullptr;
    m_pLookupKey = nullptr;
    m_nCount = 0;
    m_bLookupFailed = false;
}
