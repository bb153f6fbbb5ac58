#pragma once
// PATRICIA trie over NUL-terminated strings, and the typed symbol table.
//
// Bit b of a key is bit (b mod 8) of byte b / 8, counting from the least
// significant bit; the terminating NUL belongs to the key, so two different
// keys always differ at or before the shorter one's terminator. Every node
// tests one bit and holds one key; a child whose test bit is not greater
// than its parent's is an upward link, and a search ends on such a link,
// where the candidate key is compared whole. Keys are compared exactly.
//
// The first key inserted gets a node that tests bit 8n - 1 of its own key
// (the top bit of its last character; bit 7 of the terminator for the
// empty key), with the link on the key's side pointing to itself; later
// keys test the first bit at which they differ from the key their search
// reached, placed where the search passed the first node testing a higher
// bit. A link that leads nowhere is possible only below a key whose tested
// bit is set; a key that ends its search there is given a node testing a
// bit of its own terminator, so every key is found again.
//
// Lookup leaves a search state that InsertAtLookup consumes: the callers
// look a key up (to detect duplicates) and then insert it without a second
// key search. No other search of the same tree may come in between.
#include <cstddef>
#include <cstdint>

#include "zErrHandling.h"

class zPTree : public zErrHandling, public zPtrColl {
public:
    struct Node {
        Node* pLeft;
        Node* pRight;
        int32_t nBit;
        void* pValue;
        char* pKey;
    };

    // Visitor of ForEach: (key, value, user).
    using VisitFn = void (*)(const char* key, void* value, void* user);

    zPTree(zDestroyFn destroy = nullptr, uint16_t flags = 0);
    ~zPTree() override;

    zPTree(const zPTree&) = delete;
    zPTree& operator=(const zPTree&) = delete;

    // The key's value, or null. Records the search state.
    void* Lookup(const char* key);
    // Inserts a copy of the key with the (non-null) value; when the key is
    // present, nothing is inserted and the present value is returned.
    void* Insert(const char* key, void* value);
    // Inserts where the immediately preceding failed Lookup of the same key
    // ended. Without such a lookup reports "No prior lookup" (22).
    void* InsertAtLookup(const char* key, void* value);
    // Visits every entry, a node before its left subtree and the left
    // subtree before the right one.
    void ForEach(VisitFn visit, void* user) const;
    // Frees every node (destroying the values with ZCOLL_OWNS) and empties
    // the trie.
    void Clear();

    bool LastLookupFailed() const { return m_bLookupFailed; }

private:
    // Frees the subtree: left subtree, right subtree, then the node.
    void DeleteNodes(Node* pNode);
    void* InsertAt(const char* key, size_t nLen, Node* pParent, Node* pReached, void* value);

    Node* m_pRoot;
    // Search state of the last Lookup: the last node whose bit was tested
    // (or the node testing a bit beyond the key) and the node reached (null
    // when the search met a link that leads nowhere, or the trie is empty).
    Node* m_pParent;
    Node* m_pReached;
    const char* m_pLookupKey;
    int32_t m_nKeyBits;
    bool m_bLookupFailed;
};

// Symbol table: a zPTree of T* values, destroyed as T when owned.
template <class T>
class zSymTab : public zPTree {
public:
    explicit zSymTab(uint16_t flags = 0)
        : zPTree(&zDestroyAs<T>, flags)
    {
    }

    T* Lookup(const char* key) { return static_cast<T*>(zPTree::Lookup(key)); }
    T* Insert(const char* key, T* value) { return static_cast<T*>(zPTree::Insert(key, value)); }
    T* InsertAtLookup(const char* key, T* value)
    {
        return static_cast<T*>(zPTree::InsertAtLookup(key, value));
    }
};
