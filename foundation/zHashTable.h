#pragma once
// Chained hash table of pointers whose buckets are zSList lists.
//
// Elements and keys are passed the same way: a pointer to a record whose
// first field is the key text (const char*), so one hash function serves
// both. The bucket index is the hash masked with bucket count - 1, so every
// bucket is used only when the count is a power of two.
#include <cstdint>

#include "zErrHandling.h"
#include "zSList.h"

// Duplicate policies.
enum zHashPolicy {
    ZHASH_UNIQUE = 0,   // an element equal to one in its bucket is refused
    ZHASH_PREPEND = 1,  // first in the bucket, no check
    ZHASH_APPEND = 2,   // last in the bucket, no check
};

// (element or key, bucket count) -> bucket index.
using zHashFn = unsigned (*)(const void* elementOrKey, unsigned nBuckets);
// (element, key) -> 0 when they match.
using zHashCompareFn = int (*)(const void* element, const void* key);

class zHashTable : public zPtrColl, public zErrHandling {
public:
    zHashTable(zDestroyFn destroy, zHashCompareFn compare, unsigned nBuckets, zHashFn hash,
               uint16_t flags = 0, int policy = ZHASH_UNIQUE);
    ~zHashTable() override;

    zHashTable(const zHashTable&) = delete;
    zHashTable& operator=(const zHashTable&) = delete;

    // The element, or null when refused (a duplicate under ZHASH_UNIQUE,
    // silently) or failed.
    void* Insert(void* element);
    // First element of the key's bucket that matches, in bucket order.
    void* Find(const void* key) const;
    // Empties every bucket (destroying the elements with ZCOLL_OWNS).
    void Clear();

    unsigned BucketCount() const { return m_nBuckets; }

    // The library's string hash: h = c XOR (h * 2) over the bytes taken as
    // signed 8-bit values, masked with nBuckets - 1.
    static unsigned HashString(const char* text, unsigned nBuckets);
    // HashString of the key text that a record starts with.
    static unsigned HashRecordKey(const void* record, unsigned nBuckets);
    // Exact comparison of the key texts that two records start with.
    static int CompareRecordKeys(const void* element, const void* key);

private:
    zSList** m_ppBuckets;
    unsigned m_nBuckets;
    zHashFn m_pHash;
    zHashCompareFn m_pCompare;
    int m_nPolicy;
};

template <class T>
class zGHashTable : public zHashTable {
public:
    zGHashTable(zHashCompareFn compare, unsigned nBuckets, zHashFn hash, uint16_t flags = 0,
                int policy = ZHASH_UNIQUE)
        : zHashTable(&zDestroyAs<T>, compare, nBuckets, hash, flags, policy)
    {
    }

    T* Insert(T* element) { return static_cast<T*>(zHashTable::Insert(element)); }
    T* Find(const void* key) const { return static_cast<T*>(zHashTable::Find(key)); }
};
