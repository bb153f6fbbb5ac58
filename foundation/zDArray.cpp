#include "zDArray.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Bytes for nCount elements of nSize bytes, or 0 when that overflows.
size_t BlockBytes(int64_t nCount, size_t nSize)
{
    if (nCount <= 0 || nCount > INT_MAX || nSize == 0)
        return 0;
    if (static_cast<uint64_t>(nCount) > SIZE_MAX / nSize)
        return 0;
    return static_cast<size_t>(nCount) * nSize;
}

}  // namespace

_zvec::_zvec(size_t nElemSize, int nLower, int nUpper, void* pDefault)
    : zErrHandling(&g_zDArrayErrors),
      m_pData(nullptr),
      m_pDefault(pDefault),
      m_bOwnDefault(false),
      m_nLower(nLower),
      m_nUpper(nUpper),
      m_nElemSize(nElemSize)
{
    // The default element comes first: even an array that keeps no data
    // has one to hand back from a failed access.
    if (!m_pDefault) {
        m_pDefault = std::calloc(1, nElemSize ? nElemSize : 1);
        m_bOwnDefault = m_pDefault != nullptr;
    }
    if (nUpper < nLower) {
        Raise("Inconsistent bounds", ZERR_INVAL);
        return;
    }
    size_t nBytes = BlockBytes(static_cast<int64_t>(nUpper) - nLower + 1, nElemSize);
    m_pData = nBytes ? static_cast<char*>(std::calloc(1, nBytes)) : nullptr;
    if (!m_pData || !m_pDefault)
        Raise("out of memory", ZERR_NOMEM);
}

_zvec::~_zvec()
{
    std::free(m_pData);
    if (m_bOwnDefault)
        std::free(m_pDefault);
}

_zdvec::_zdvec(size_t nElemSize, int nLower, int nUpper, void* pDefault)
    : _zvec(nElemSize, nLower, nUpper, pDefault),
      m_pFirstAdded(m_pData),
      m_nAdded(Count())
{
}

int _zdvec::FirstAddedIndex() const
{
    if (!m_pFirstAdded || !m_pData)
        return m_nLower;
    return m_nLower +
           static_cast<int>((m_pFirstAdded - m_pData) / static_cast<ptrdiff_t>(m_nElemSize));
}

bool _zdvec::Extend(int i, int nMargin)
{
    if (nMargin < 0)
        nMargin = 0;
    if (!m_pData) {
        // An array whose construction failed has nothing to grow from.
        Raise("out of memory", ZERR_RANGE);
        return false;
    }
    if (i < m_nLower) {
        int64_t nNewLower = static_cast<int64_t>(i) - nMargin;
        if (nNewLower < INT_MIN) {
            Raise("out of memory", ZERR_RANGE);
            return false;
        }
        int64_t nAdded = m_nLower - nNewLower;
        size_t nBytes = BlockBytes(static_cast<int64_t>(m_nUpper) - nNewLower + 1, m_nElemSize);
        char* pNew = nBytes ? static_cast<char*>(std::realloc(m_pData, nBytes)) : nullptr;
        if (!pNew) {
            Raise("out of memory", ZERR_RANGE);
            return false;
        }
        size_t nAddedBytes = static_cast<size_t>(nAdded) * m_nElemSize;
        std::memmove(pNew + nAddedBytes, pNew, nBytes - nAddedBytes);
        std::memset(pNew, 0, nAddedBytes);
        m_pData = pNew;
        m_pFirstAdded = pNew;
        m_nAdded = static_cast<int>(nAdded);
        m_nLower = static_cast<int>(nNewLower);
        return true;
    }

    int64_t nNewUpper = static_cast<int64_t>(i) + nMargin;
    if (nNewUpper > INT_MAX || nNewUpper <= m_nUpper) {
        Raise("out of memory", ZERR_RANGE);
        return false;
    }
    size_t nOldBytes = static_cast<size_t>(Count()) * m_nElemSize;
    size_t nBytes = BlockBytes(nNewUpper - m_nLower + 1, m_nElemSize);
    char* pNew = nBytes ? static_cast<char*>(std::realloc(m_pData, nBytes)) : nullptr;
    if (!pNew) {
        Raise("out of memory", ZERR_RANGE);
        return false;
    }
    std::memset(pNew + nOldBytes, 0, nBytes - nOldBytes);
    m_pData = pNew;
    m_pFirstAdded = pNew + nOldBytes;
    m_nAdded = static_cast<int>(nNewUpper - m_nUpper);
    m_nUpper = static_cast<int>(nNewUpper);
    return true;
}

void* _zdvec::AccessSlow(int i)
{
    if (Extend(i, 0))
        return m_pData + static_cast<size_t>(i - m_nLower) * m_nElemSize;
    Raise(ZMSG_NOMEM, ZERR_NOMEM);
    return m_pDefault;
}
