#include "mfc/CString.h"

#include <runtime/PlainText.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The static empty buffer: a header that is never counted or freed, and
// one NUL character behind it.
struct EmptyBlock {
    long nRefs;
    int nLength;
    int nCapacity;
    char chars[8];
};
EmptyBlock s_Empty = {-1, 0, 0, {0}};

int SafeLength(const char* psz)
{
    if (!psz)
        return 0;
    size_t n = std::strlen(psz);
    return n > static_cast<size_t>(INT_MAX / 2) ? INT_MAX / 2 : static_cast<int>(n);
}

}  // namespace

char* CString::EmptyChars()
{
    static_assert(sizeof(Data) == offsetof(EmptyBlock, chars),
                  "empty block must mirror the buffer header");
    return s_Empty.chars;
}

CString::CString()
    : m_pchData(EmptyChars())
{
}

CString::CString(const CString& other)
    : m_pchData(other.m_pchData)
{
    Data* p = Header();
    if (p->nRefs >= 0)
        __atomic_add_fetch(&p->nRefs, 1, __ATOMIC_RELAXED);
}

CString::CString(CString&& other) noexcept
    : m_pchData(other.m_pchData)
{
    other.m_pchData = EmptyChars();
}

CString::CString(const char* psz)
    : m_pchData(EmptyChars())
{
    Assign(psz, SafeLength(psz));
}

CString::CString(const char* pch, int nLength)
    : m_pchData(EmptyChars())
{
    if (!pch || nLength <= 0)
        return;
    // Stop at an embedded NUL: the text cannot hold one.
    const void* nul = std::memchr(pch, 0, static_cast<size_t>(nLength));
    if (nul)
        nLength = static_cast<int>(static_cast<const char*>(nul) - pch);
    Assign(pch, nLength);
}

CString::CString(char ch, int nRepeat)
    : m_pchData(EmptyChars())
{
    if (ch == 0 || nRepeat <= 0)
        return;
    Prepare(nRepeat, 0);
    std::memset(m_pchData, ch, static_cast<size_t>(nRepeat));
    m_pchData[nRepeat] = 0;
    Header()->nLength = nRepeat;
}

CString::~CString()
{
    Release();
}

void CString::Release()
{
    Data* p = Header();
    if (p->nRefs >= 0 && __atomic_sub_fetch(&p->nRefs, 1, __ATOMIC_ACQ_REL) == 0)
        std::free(p);
    m_pchData = EmptyChars();
}

void CString::Prepare(int nCapacity, int nKeep)
{
    Data* p = Header();
    if (p->nRefs == 1 && p->nCapacity >= nCapacity)
        return;
    int nAlloc = nCapacity < 15 ? 15 : nCapacity;
    Data* pNew = static_cast<Data*>(std::malloc(sizeof(Data) + static_cast<size_t>(nAlloc) + 1));
    if (!pNew)
        throw std::bad_alloc();
    pNew->nRefs = 1;
    pNew->nCapacity = nAlloc;
    if (nKeep > p->nLength)
        nKeep = p->nLength;
    if (nKeep > nCapacity)
        nKeep = nCapacity;
    std::memcpy(pNew->Chars(), m_pchData, static_cast<size_t>(nKeep));
    pNew->Chars()[nKeep] = 0;
    pNew->nLength = nKeep;
    Release();
    m_pchData = pNew->Chars();
}

void CString::Assign(const char* pch, int nLength)
{
    if (nLength <= 0) {
        Empty();
        return;
    }
    // pch may point into our own buffer: copy through a fresh one then.
    if (Header()->nRefs >= 0 && pch >= m_pchData && pch <= m_pchData + GetLength()) {
        CString tmp(pch, nLength);
        *this = static_cast<CString&&>(tmp);
        return;
    }
    Prepare(nLength, 0);
    std::memcpy(m_pchData, pch, static_cast<size_t>(nLength));
    m_pchData[nLength] = 0;
    Header()->nLength = nLength;
}

void CString::Append(const char* pch, int nLength)
{
    if (nLength <= 0)
        return;
    int nOld = GetLength();
    if (nLength > INT_MAX / 2 - nOld)
        throw std::bad_alloc();
    if (Header()->nRefs >= 0 && pch >= m_pchData && pch <= m_pchData + nOld) {
        CString tmp(pch, nLength);
        Append(tmp.m_pchData, tmp.GetLength());
        return;
    }
    int nNew = nOld + nLength;
    if (Header()->nRefs != 1 || Header()->nCapacity < nNew)
        Prepare(nNew + nNew / 2, nOld);
    std::memcpy(m_pchData + nOld, pch, static_cast<size_t>(nLength));
    m_pchData[nNew] = 0;
    Header()->nLength = nNew;
}

CString& CString::operator=(const CString& other)
{
    if (m_pchData != other.m_pchData) {
        Data* p = other.Header();
        if (p->nRefs >= 0)
            __atomic_add_fetch(&p->nRefs, 1, __ATOMIC_RELAXED);
        Release();
        m_pchData = other.m_pchData;
    }
    return *this;
}

CString& CString::operator=(CString&& other) noexcept
{
    if (this != &other) {
        Release();
        m_pchData = other.m_pchData;
        other.m_pchData = EmptyChars();
    }
    return *this;
}

CString& CString::operator=(const char* psz)
{
    Assign(psz, SafeLength(psz));
    return *this;
}

CString& CString::operator=(char ch)
{
    char buf[2] = {ch, 0};
    Assign(buf, ch ? 1 : 0);
    return *this;
}

void CString::Empty()
{
    Release();
}

char CString::GetAt(int nIndex) const
{
    return (nIndex >= 0 && nIndex < GetLength()) ? m_pchData[nIndex] : 0;
}

void CString::SetAt(int nIndex, char ch)
{
    if (nIndex < 0 || nIndex >= GetLength() || ch == 0)
        return;
    Prepare(GetLength(), GetLength());
    m_pchData[nIndex] = ch;
}

CString& CString::operator+=(const CString& other)
{
    Append(other.m_pchData, other.GetLength());
    return *this;
}

CString& CString::operator+=(const char* psz)
{
    Append(psz, SafeLength(psz));
    return *this;
}

CString& CString::operator+=(char ch)
{
    if (ch)
        Append(&ch, 1);
    return *this;
}

CString operator+(const CString& a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(const CString& a, const char* b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(const char* a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(const CString& a, char b)
{
    CString r(a);
    r += b;
    return r;
}

int CString::Compare(const char* psz) const
{
    return std::strcmp(m_pchData, psz ? psz : "");
}

int CString::CompareNoCase(const char* psz) const
{
    return crt::CompareNoCase(m_pchData, psz ? psz : "");
}

CString CString::Left(int nCount) const
{
    if (nCount <= 0)
        return CString();
    if (nCount >= GetLength())
        return *this;
    return CString(m_pchData, nCount);
}

CString CString::Right(int nCount) const
{
    if (nCount <= 0)
        return CString();
    if (nCount >= GetLength())
        return *this;
    return CString(m_pchData + GetLength() - nCount, nCount);
}

CString CString::Mid(int nFirst) const
{
    return Mid(nFirst, GetLength());
}

CString CString::Mid(int nFirst, int nCount) const
{
    if (nFirst < 0)
        nFirst = 0;
    if (nFirst >= GetLength() || nCount <= 0)
        return CString();
    if (nCount > GetLength() - nFirst)
        nCount = GetLength() - nFirst;
    if (nFirst == 0 && nCount == GetLength())
        return *this;
    return CString(m_pchData + nFirst, nCount);
}

int CString::Find(char ch, int nStart) const
{
    if (nStart < 0)
        nStart = 0;
    if (nStart >= GetLength() || ch == 0)
        return -1;
    const char* p = std::strchr(m_pchData + nStart, ch);
    return p ? static_cast<int>(p - m_pchData) : -1;
}

int CString::Find(const char* pszSub, int nStart) const
{
    if (!pszSub)
        return -1;
    if (nStart < 0)
        nStart = 0;
    if (nStart > GetLength())
        return -1;
    const char* p = std::strstr(m_pchData + nStart, pszSub);
    return p ? static_cast<int>(p - m_pchData) : -1;
}

int CString::ReverseFind(char ch) const
{
    if (ch == 0)
        return -1;
    const char* p = std::strrchr(m_pchData, ch);
    return p ? static_cast<int>(p - m_pchData) : -1;
}

void CString::MakeUpper()
{
    if (IsEmpty())
        return;
    Prepare(GetLength(), GetLength());
    for (char* p = m_pchData; *p; ++p)
        *p = crt::AsciiUpper(*p);
}

void CString::MakeLower()
{
    if (IsEmpty())
        return;
    Prepare(GetLength(), GetLength());
    for (char* p = m_pchData; *p; ++p)
        *p = crt::AsciiLower(*p);
}

void CString::TrimLeft()
{
    int n = 0;
    while (n < GetLength() && std::isspace(static_cast<unsigned char>(m_pchData[n])))
        ++n;
    if (n > 0)
        Assign(m_pchData + n, GetLength() - n);
}

void CString::TrimRight()
{
    int n = GetLength();
    while (n > 0 && std::isspace(static_cast<unsigned char>(m_pchData[n - 1])))
        --n;
    if (n < GetLength()) {
        if (n == 0) {
            Empty();
            return;
        }
        Prepare(GetLength(), GetLength());
        m_pchData[n] = 0;
        Header()->nLength = n;
    }
}

int CString::Replace(char chOld, char chNew)
{
    if (chOld == 0 || chNew == 0 || chOld == chNew || Find(chOld) < 0)
        return 0;
    Prepare(GetLength(), GetLength());
    int n = 0;
    for (char* p = m_pchData; *p; ++p)
        if (*p == chOld) {
            *p = chNew;
            ++n;
        }
    return n;
}

void CString::Format(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
}

void CString::FormatV(const char* pszFormat, va_list args)
{
    if (!pszFormat) {
        Empty();
        return;
    }
    char local[256];
    va_list copy;
    va_copy(copy, args);
    int n = crt::FormatTextV(local, sizeof(local), pszFormat, copy);
    va_end(copy);
    if (n <= 0) {
        Empty();
        return;
    }
    if (n < static_cast<int>(sizeof(local))) {
        Assign(local, n);
        return;
    }
    CString tmp;
    tmp.Prepare(n, 0);
    crt::FormatTextV(tmp.m_pchData, static_cast<size_t>(n) + 1, pszFormat, args);
    tmp.Header()->nLength = static_cast<int>(std::strlen(tmp.m_pchData));
    *this = static_cast<CString&&>(tmp);
}

char* CString::GetBuffer(int nMinLength)
{
    if (nMinLength < GetLength())
        nMinLength = GetLength();
    Prepare(nMinLength, GetLength());
    return m_pchData;
}

void CString::ReleaseBuffer(int nNewLength)
{
    Data* p = Header();
    if (p->nRefs < 0)
        return;  // the shared empty buffer was never handed out for writing
    if (nNewLength < 0 || nNewLength > p->nCapacity)
        nNewLength = static_cast<int>(strnlen(m_pchData, static_cast<size_t>(p->nCapacity)));
    m_pchData[nNewLength] = 0;
    p->nLength = nNewLength;
    if (nNewLength == 0)
        Empty();
}

bool operator==(const CString& a, const CString& b)
{
    return a.Compare(b) == 0;
}
bool operator==(const CString& a, const char* b)
{
    return a.Compare(b) == 0;
}
bool operator==(const char* a, const CString& b)
{
    return b.Compare(a) == 0;
}
bool operator!=(const CString& a, const CString& b)
{
    return !(a == b);
}
bool operator!=(const CString& a, const char* b)
{
    return !(a == b);
}
bool operator!=(const char* a, const CString& b)
{
    return !(a == b);
}
bool operator<(const CString& a, const CString& b)
{
    return a.Compare(b) < 0;
}
