#pragma once
// A growable array of vectors (the points tried while placing clones). It
// grows by a fixed step; a failed allocation drops the append and leaves the
// array as it was. Removing the last element frees the buffer.
#include <engine/EngineTypes.h>

#include <cstdint>

class CVectorArray {
public:
    explicit CVectorArray(int nGrowBy = 8)
        : m_nGrowBy(nGrowBy > 0 ? nGrowBy : 1)
    {
    }
    ~CVectorArray() { Clear(); }
    CVectorArray(const CVectorArray&) = delete;
    CVectorArray& operator=(const CVectorArray&) = delete;

    // Appends a copy of v; the stored element, or null when no larger buffer
    // could be had (nothing changes then).
    Vector* Append(const Vector& v);
    // Removes element i (later elements move down); false for a bad index.
    bool RemoveAt(int i);
    // Frees the buffer; count and capacity 0.
    void Clear();

    int GetCount() const { return m_nCount; }
    int GetCapacity() const { return m_nCapacity; }
    const Vector* GetData() const { return m_pData; }
    Vector& operator[](int i) { return m_pData[i]; }
    const Vector& operator[](int i) const { return m_pData[i]; }

private:
    Vector* m_pData = nullptr;
    int m_nCount = 0;
    int m_nCapacity = 0;
    int m_nGrowBy;
};
