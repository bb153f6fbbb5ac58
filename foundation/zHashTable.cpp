#include "zHashTable.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Sets the library's quiet flag for the lifetime of the guard, so that a
// bucket list that cannot get a node sets errno instead of calling the
// handler.
class QuietGuard {
public:
    QuietGuard()
        : m_bOld(zGetErrRecord().bQuiet)
    {
        zGetErrRecord().bQuiet = true;
        errno = 0;
    }
    ~QuietGuard() { zGetErrRecord().bQuiet = m_bOld; }

private:
    bool m_bOld;
};

}  // namespace

zHashTable::zHashTable(zDestroyFn destroy, zHashCompareFn compare, unsigned nBuckets, zHashFn hash,
                       uint16_t flags, int policy)
    : zPtrColl(flags, destroy),
      zErrHandling(&g_zHashTableErrors),
      m_ppBuckets(nullptr),
      m_nBuckets(nBuckets),
      m_pHash(hash),
      m_pCompare(compare),
      m_nPolicy(policy)
{
    if (!compare || !hash || nBuckets == 0) {
        m_nFlags = static_cast<uint16_t>(m_nFlags | ZCOLL_INVALID);
        Raise(nBuckets == 0 ? ZMSG_BADARG : ZMSG_NULLPTR, ZERR_INVAL);
        return;
    }
    if (policy < ZHASH_UNIQUE || policy > ZHASH_APPEND) {
        m_nFlags = static_cast<uint16_t>(m_nFlags | ZCOLL_INVALID);
        Raise(ZMSG_BADARG, ZERR_INVAL);
        return;
    }
    m_ppBuckets = static_cast<zSList**>(std::calloc(nBuckets, sizeof(zSList*)));
    if (!m_ppBuckets) {
        m_nFlags = static_cast<uint16_t>(m_nFlags | ZCOLL_INVALID);
        Raise(ZMSG_NOMEM, ZERR_NOMEM);
    }
}

zHashTable::~zHashTable()
{
    if (!(m_nFlags & ZCOLL_KEEPCONTENTS)) {
        Clear();
        std::free(m_ppBuckets);
    }
}

void* zHashTable::Insert(void* element)
{
    if (!element) {
        Raise(ZMSG_NULLPTR, ZERR_INVAL);
        return nullptr;
    }
    if ((m_nFlags & ZCOLL_INVALID) || !m_ppBuckets) {
        Raise(ZMSG_INVALID, ZERR_INVAL);
        return nullptr;
    }
    // The hash function masks with the bucket count; a foreign one might
    // not, so the index is checked before use.
    unsigned i = m_pHash(element, m_nBuckets);
    if (i >= m_nBuckets) {
        Raise(ZMSG_RANGE, ZERR_INVAL);
        return nullptr;
    }

    void* result;
    {
        QuietGuard quiet;
        zSList* pBucket = m_ppBuckets[i];
        if (pBucket) {
            switch (m_nPolicy) {
            case ZHASH_UNIQUE: {
                // Every element of the bucket is compared with the new one
                // (the new element serves as the key record).
                zSListIter it(*pBucket);
                for (void* e = it.Current(); e; e = it.Next())
                    if (m_pCompare(e, element) == 0)
                        return nullptr;
                result = pBucket->Append(element);
                break;
            }
            case ZHASH_PREPEND: result = pBucket->Prepend(element); break;
            default: result = pBucket->Append(element); break;
            }
        } else {
            pBucket = new (std::nothrow) zSList(m_pDestroy, element);
            if (pBucket && pBucket->IsEmpty()) {
                delete pBucket;
                pBucket = nullptr;
            }
            if (pBucket)
                m_ppBuckets[i] = pBucket;
            else if (errno == 0)
                errno = ZERR_NOMEM;
            result = pBucket ? element : nullptr;
        }
    }
    if (!result) {
        errno = 0;
        Raise(ZMSG_NOMEM, ZERR_NOMEM);
        return nullptr;
    }
    ++m_nCount;
    return element;
}

void* zHashTable::Find(const void* key) const
{
    if (!key) {
        Raise(ZMSG_NULLPTR, ZERR_INVAL);
        return nullptr;
    }
    if ((m_nFlags & ZCOLL_INVALID) || !m_ppBuckets) {
        Raise(ZMSG_INVALID, ZERR_INVAL);
        return nullptr;
    }
    unsigned i = m_pHash(key, m_nBuckets);
    if (i >= m_nBuckets || !m_ppBuckets[i])
        return nullptr;
    zSListIter it(*m_ppBuckets[i]);
    for (void* e = it.Current(); e; e = it.Next())
        if (m_pCompare(e, key) == 0)
            return e;
    return nullptr;
}

void zHashTable::Clear()
{
    if (!m_ppBuckets)
        return;
    for (unsigned i = 0; i < m_nBuckets; ++i) {
        if (m_ppBuckets[i]) {
            m_ppBuckets[i]->Clear((m_nFlags & ZCOLL_OWNS) != 0);
            delete m_ppBuckets[i];
            m_ppBuckets[i] = nullptr;
        }
    }
    m_nCount = 0;
}

unsigned zHashTable::HashString(const char* text, unsigned nBuckets)
{
    uint32_t h = 0;
    if (text)
        for (const char* p = text; *p; ++p)
            h = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p))) ^
                (h * 2u);
    return h & (nBuckets - 1u);
}

unsigned zHashTable::HashRecordKey(const void* record, unsigned nBuckets)
{
    return HashString(*static_cast<const char* const*>(record), nBuckets);
}

int zHashTable::CompareRecordKeys(const void* element, const void* key)
{
    const char* a = *static_cast<const char* const*>(element);
    const char* b = *static_cast<const char* const*>(key);
    return std::strcmp(a ? a : "", b ? b : "");
}
