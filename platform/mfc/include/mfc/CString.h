#pragma once
// Reference-counted string of the class library.
//
// A CString is one pointer to its characters. The characters live in a
// shared, NUL-terminated buffer preceded by a small header (reference count,
// length, capacity); copies share the buffer and the first change to a
// shared buffer makes a private copy (copy on write). The empty string uses
// one static buffer and never allocates.
//
// Texts may hold any byte but NUL; lengths are counted in bytes.
#include <cstdarg>
#include <cstddef>

class CString {
public:
    CString();
    CString(const CString& other);
    CString(CString&& other) noexcept;
    CString(const char* psz);               // null gives the empty string
    CString(const char* pch, int nLength);  // nLength bytes (stops at none)
    CString(char ch, int nRepeat = 1);
    ~CString();

    CString& operator=(const CString& other);
    CString& operator=(CString&& other) noexcept;
    CString& operator=(const char* psz);
    CString& operator=(char ch);

    int GetLength() const { return Header()->nLength; }
    bool IsEmpty() const { return GetLength() == 0; }
    void Empty();

    operator const char*() const { return m_pchData; }
    const char* GetString() const { return m_pchData; }

    // Byte at nIndex (0 <= nIndex < length); out-of-range reads give 0.
    char GetAt(int nIndex) const;
    char operator[](int nIndex) const { return GetAt(nIndex); }
    // Replaces the byte at nIndex; out of range or NUL does nothing.
    void SetAt(int nIndex, char ch);

    CString& operator+=(const CString& other);
    CString& operator+=(const char* psz);
    CString& operator+=(char ch);
    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, const char* b);
    friend CString operator+(const char* a, const CString& b);
    friend CString operator+(const CString& a, char b);

    // strcmp / case-insensitive (ASCII) strcmp: < 0, 0, > 0.
    int Compare(const char* psz) const;
    int CompareNoCase(const char* psz) const;

    CString Left(int nCount) const;
    CString Right(int nCount) const;
    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;

    // Index of the first match at or after nStart, or -1.
    int Find(char ch, int nStart = 0) const;
    int Find(const char* pszSub, int nStart = 0) const;
    int ReverseFind(char ch) const;

    void MakeUpper();
    void MakeLower();
    void TrimLeft();  // white space (space, tab, CR, LF, VT, FF)
    void TrimRight();
    void Trim()
    {
        TrimRight();
        TrimLeft();
    }

    // Replaces every ch with chNew; returns the number replaced.
    int Replace(char chOld, char chNew);

    // printf-style formatting; the whole text is kept, whatever its length.
    void Format(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* pszFormat, va_list args);

    // A private writable buffer of at least nMinLength bytes plus the
    // terminator; ReleaseBuffer(-1) takes the length up to the first NUL,
    // ReleaseBuffer(n) sets it to n (0 <= n <= capacity).
    char* GetBuffer(int nMinLength);
    void ReleaseBuffer(int nNewLength = -1);

private:
    struct Data {
        long nRefs;  // -1 for the static empty buffer
        int nLength;
        int nCapacity;
        char* Chars() { return reinterpret_cast<char*>(this + 1); }
    };

    Data* Header() const { return reinterpret_cast<Data*>(m_pchData) - 1; }
    void Release();
    void Assign(const char* pch, int nLength);
    void Append(const char* pch, int nLength);
    // Makes the buffer private with room for nCapacity characters, keeping
    // the first nKeep characters.
    void Prepare(int nCapacity, int nKeep);
    static char* EmptyChars();

    char* m_pchData;
};

bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, const char* b);
bool operator==(const char* a, const CString& b);
bool operator!=(const CString& a, const CString& b);
bool operator!=(const CString& a, const char* b);
bool operator!=(const char* a, const CString& b);
bool operator<(const CString& a, const CString& b);
