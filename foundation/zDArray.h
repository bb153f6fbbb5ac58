#pragma once
// Dynamic arrays with any integer bounds.
//
// _zvec holds the elements lower..upper (inclusive; negative indices are
// allowed) as one zero-filled block of plain memory. _zdvec adds growth: an
// access outside the bounds grows the array exactly to the touched index,
// and the record of the last growth tells which slots were added. zDArray<T>
// is the typed array; its slots are plain memory (new slots are zero bytes,
// no constructor or destructor of T runs), so T must be trivially copyable.
#include <cstddef>
#include <type_traits>

#include "zErrHandling.h"

class _zvec : public zErrHandling {
public:
    // Elements lower..upper of nElemSize bytes each, all zero bytes.
    // pDefault is returned when an access fails; without one the array
    // allocates a zeroed element of its own. Upper < lower reports
    // "Inconsistent bounds" (22) and the array keeps no data.
    _zvec(size_t nElemSize, int nLower, int nUpper, void* pDefault = nullptr);
    ~_zvec() override;

    _zvec(const _zvec&) = delete;
    _zvec& operator=(const _zvec&) = delete;

    int LowerBound() const { return m_nLower; }
    int UpperBound() const { return m_nUpper; }
    int Count() const { return m_pData ? m_nUpper - m_nLower + 1 : 0; }
    size_t ElementSize() const { return m_nElemSize; }

protected:
    char* m_pData;
    void* m_pDefault;
    bool m_bOwnDefault;
    int m_nLower;
    int m_nUpper;
    size_t m_nElemSize;
};

class _zdvec : public _zvec {
public:
    _zdvec(size_t nElemSize, int nLower, int nUpper, void* pDefault = nullptr);

    // Grows the array so that it holds index i (plus nMargin slots beyond
    // it); new slots are zero bytes. Returns false, with bounds and data
    // unchanged, when memory runs out ("out of memory", 34).
    bool Extend(int i, int nMargin = 0);

    // The last growth: first added slot and number of slots added (0 after
    // an access that did not grow).
    void* FirstAdded() const { return m_pFirstAdded; }
    int FirstAddedIndex() const;
    int AddedCount() const { return m_nAdded; }

protected:
    // Address of element i, growing the array when needed; the default
    // element when growing fails.
    void* Access(int i)
    {
        m_nAdded = 0;
        if (i >= m_nLower && i <= m_nUpper && m_pData)
            return m_pData + static_cast<size_t>(i - m_nLower) * m_nElemSize;
        return AccessSlow(i);
    }

private:
    void* AccessSlow(int i);

    char* m_pFirstAdded;
    int m_nAdded;
};

template <class T>
class zDArray : public _zdvec {
    static_assert(std::is_trivially_copyable_v<T>,
                  "zDArray slots are plain memory: T must be trivially copyable");

public:
    zDArray(int nLower = 0, int nUpper = 0, T* pDefault = nullptr)
        : _zdvec(sizeof(T), nLower, nUpper, pDefault)
    {
    }

    T& operator[](int i) { return *static_cast<T*>(Access(i)); }
};
