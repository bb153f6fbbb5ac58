#pragma once
// Table-driven lexer of the attribute-file reader (used by ButeMgr).
//
// Bytes are sorted into character classes by one 257-entry table (the 256
// byte values and the end of input); a deterministic automaton over those
// classes, one table lookup per byte, yields the tokens below. The token
// text holds at most kMaxTokenText characters; longer tokens and longer
// line comments are refused with an error rather than cut.
#include <cstddef>
#include <cstdint>

// Token kinds.
enum ButeTokenKind {
    BTOK_SKIP = 0,      // white space or comment
    BTOK_END = 1,       // end of input
    BTOK_TAGOPEN = 2,   // "["
    BTOK_TAGCLOSE = 3,  // "]"
    BTOK_NAME = 4,
    BTOK_EQUALS = 5,
    BTOK_INT = 6,     // unsigned or plus-signed integer
    BTOK_NEGINT = 7,  // minus-signed integer
    BTOK_REAL = 8,
    BTOK_STRING = 9,
    BTOK_RECT = 10,       // (a, b, c, d)
    BTOK_POINT = 11,      // (a, b)
    BTOK_VECTOR = 12,     // <x, y, z>
    BTOK_RANGE = 13,      // [a, b]
    BTOK_DWORDCAST = 14,  // "(DWORD)"
    BTOK_FLOATCAST = 15,  // "(FLOAT)"
    BTOK_FLOAT = 16,      // real with "f"
    BTOK_BYTECAST = 17,   // "(BYTE)"
    BTOK_BOOL = 18,       // "TRUE" / "FALSE"
};

class ButeLexer {
public:
    static constexpr int kMaxTokenText = 4097;

    ButeLexer() { Reset(nullptr, 0); }

    // Starts over on a new input: line count 0, previous byte a line feed.
    void Reset(const unsigned char* pData, size_t nLength);

    // Reads the next token (comments and white space are passed over).
    // False on a lexical error; ErrorMessage() then tells what was wrong.
    bool Next();

    int Kind() const { return m_nKind; }
    int Value() const { return m_nValue; }
    const char* Text() const { return m_szText; }
    int TextLength() const { return m_nTextLength; }
    int Line() const { return m_nLine; }
    const char* ErrorMessage() const { return m_pszError; }

private:
    // The next input byte (0-255), or 256 at the end of the input; moves
    // the line count on after a line feed.
    int ReadByte();

    const unsigned char* m_pData;
    size_t m_nLength;
    size_t m_nPos;
    int m_nLookahead;
    bool m_bPrevLineFeed;
    int m_nLine;
    int m_nKind;
    int m_nValue;
    int m_nTextLength;
    const char* m_pszError;
    char m_szText[kMaxTokenText + 1];
};
