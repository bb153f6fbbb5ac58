#include "Framework/VectorArray.h"

#include <cstring>
#include <limits>
#include <new>

Vector* CVectorArray::Append(const Vector& v)
{
    if (m_nCount == m_nCapacity) {
        if (m_nCapacity > std::numeric_limits<int>::max() - m_nGrowBy)
            return nullptr;
        const int nNewCapacity = m_nCapacity + m_nGrowBy;
        Vector* pNew = new (std::nothrow) Vector[static_cast<size_t>(nNewCapacity)];
        if (!pNew)
            return nullptr;
        if (m_nCount > 0)
            std::memcpy(pNew, m_pData, sizeof(Vector) * static_cast<size_t>(m_nCount));
        delete[] m_pData;
        m_pData = pNew;
        m_nCapacity = nNewCapacity;
    }
    m_pData[m_nCount] = v;
    return &m_pData[m_nCount++];
}

bool CVectorArray::RemoveAt(int i)
{
    if (i < 0 || i >= m_nCount)
        return false;
    if (i + 1 < m_nCount)
        std::memmove(&m_pData[i], &m_pData[i + 1],
                     sizeof(Vector) * static_cast<size_t>(m_nCount - i - 1));
    if (--m_nCount == 0)
        Clear();
    return true;
}

void CVectorArray::Clear()
{
    delete[] m_pData;
    m_pData = nullptr;
    m_nCount = 0;
    m_nCapacity = 0;
}
