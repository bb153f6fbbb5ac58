#pragma once
// CHashTable: a string-keyed map of pointer-sized values.
//
// Used mainly as a keyword table (key = upper-case trigger word, value = a
// small command number) and as a string pool (key = the text, the caller keeps
// the table's own copy of the key). Keys are compared exactly; callers that
// want case-insensitive words upper-case them first (or use LookupUpper).
//
// Nodes are allocated in blocks (10 per block by default) and never move, so a
// key pointer handed out by SetAt/LookupKey stays valid until that key is
// removed or the table is emptied. Allocation failures are reported through
// the return values; the table is left unchanged by a failed insertion.
#include <cstddef>
#include <cstdint>

class CHashTable {
public:
    // constexpr: a module-wide table is ready before any static initialiser
    // could use it.
    constexpr explicit CHashTable(int nBlockSize = 10)
        : m_nBlockSize(nBlockSize > 0 ? nBlockSize : 10)
    {
    }
    ~CHashTable();

    CHashTable(const CHashTable&) = delete;
    CHashTable& operator=(const CHashTable&) = delete;

    int GetCount() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }

    // Lookups; false when the key is not in the table (outputs untouched).
    bool Lookup(const char* key, void*& rValue) const;
    bool Lookup(const char* key, int& rId) const;
    // Upper-cases the word (ASCII) before the lookup: trigger words.
    bool LookupUpper(const char* word, int& rId) const;
    // The table's own copy of an existing key.
    bool LookupKey(const char* key, const char*& rKey) const;

    // Inserts or replaces. Returns the table's own copy of the key, or null
    // when memory ran out (nothing changed) or the key is null.
    const char* SetAt(const char* key, void* value);
    const char* SetAt(const char* key, int id);

    // false when the key was not there.
    bool RemoveKey(const char* key);
    void RemoveAll();

    // Iteration in no particular order: pos starts at GetStartPosition() and
    // GetNextAssoc moves it on; a null position means the end.
    using Position = const void*;
    Position GetStartPosition() const;
    void GetNextAssoc(Position& pos, const char*& rKey, void*& rValue) const;

    static uint32_t HashKey(const char* key);

private:
    struct Node {
        Node* pNext;
        char* sKey;
        void* pValue;
        uint32_t nHash;
    };
    struct Block {
        Block* pNext;
        // Nodes follow.
    };

    Node* FindNode(const char* key, uint32_t nHash) const;
    Node* NewNode();
    void FreeNode(Node* pNode);
    bool GrowBuckets();

    Node** m_pBuckets = nullptr;
    uint32_t m_nBuckets = 0;
    int m_nCount = 0;
    int m_nBlockSize;
    Node* m_pFreeList = nullptr;
    Block* m_pBlocks = nullptr;
};
