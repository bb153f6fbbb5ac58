#pragma once
// Attribute files: tagged sections of typed name/value pairs.
//
//   // comment              /* block comment */
//   [General]
//   Speed = 5               Ratio = 0.5     Scale = 0.5f    Scale2 = (FLOAT) 0.5
//   Mask = (DWORD) 4096     Level = (BYTE) 3                 Enabled = TRUE
//   Name = "Kesmir ""the"" bold"
//   Box = (0, 0, 640, 480)  At = (10, 20)   Dir = <0, 1.5e2, -1>   Span = [0.5, 2]
//
// ButeMgr reads one such file, plain or enciphered (the key comes from the
// caller), and answers typed queries for the value of a symbol in a tag.
// Tags and symbols are matched exactly (case matters). The system only
// reads attribute files; it never writes them.
//
// Every getter sets the success flag, and clears it when the symbol is
// missing or of another type. Errors are formatted as
// "ButeMgr (<file>, <line>):  <message>", kept as the last error text and
// passed to the error callback when one is set.
#include <cstddef>
#include <cstdint>
#include <string>

#include <mfc/CString.h>

#include "ButeLexer.h"
#include "zPTree.h"

// Value types.
enum ButeType {
    ST_INT = 1,
    ST_DWORD = 2,
    ST_BYTE = 3,
    ST_BOOL = 4,
    ST_DOUBLE = 5,
    ST_FLOAT = 6,
    ST_STRING = 7,
    ST_RECT = 8,
    ST_POINT = 9,
    ST_VECTOR = 10,
    ST_RANGE = 11,
};

// Compound values, in the order written.
struct ButeRect {
    int32_t left, top, right, bottom;
};
struct ButePoint {
    int32_t x, y;
};
struct ButeVector {
    double x, y, z;
};
struct ButeRange {
    double low, high;
};

// One stored value: its type and its separately allocated data (int32_t
// for ST_INT and ST_DWORD, one byte for ST_BYTE and ST_BOOL, double, float,
// CString, or one of the compound records).
struct ButeValue {
    int32_t nType;
    void* pData;
};

// Destroy function of the symbol trees: frees a value's data.
void DeleteButeValue(void* pValue);

class ButeMgr {
public:
    using ErrorCallback = void (*)(const char* text);

    ButeMgr();
    ~ButeMgr();

    ButeMgr(const ButeMgr&) = delete;
    ButeMgr& operator=(const ButeMgr&) = delete;

    // Reads a plain attribute file. False when the file cannot be opened
    // (the manager keeps what it held; the error text says why: only a
    // regular file is read, a named pipe or a folder is refused at once) or the parse failed (what was read
    // up to the failure stays readable; ParseFailed() is set).
    bool ParseFile(const char* path);
    // Reads an enciphered attribute file with the given key text. A
    // damaged file (wrong length or trailing byte) fails with an error and
    // leaves the manager empty.
    bool ParseEncrypted(const char* path, const char* key);
    // The same for enciphered bytes held in memory.
    bool ParseEncryptedMemory(const char* name, const void* pData, size_t nLength, const char* key);
    // Reads attribute text held in memory; `name` stands for the file name
    // in error texts.
    bool ParseMemory(const char* name, const void* pData, size_t nLength);

    // True when the tag exists and, when a symbol is given, the symbol
    // exists in it.
    bool Exist(const char* tag, const char* symbol = nullptr);
    ButeValue* FindSymbol(const char* tag, const char* symbol);

    // Typed getters. With a default: the default when the symbol is
    // missing (silently) or of another type ("Type mismatch - [%s]:%s").
    // Without: a fixed failure value, reporting "Symbol not found - [%s]:%s"
    // or "Type mismatch - [%s]:%s".
    int32_t GetInt(const char* tag, const char* symbol, int32_t nDefault);
    int32_t GetInt(const char* tag, const char* symbol);  // INT32_MIN
    uint32_t GetDword(const char* tag, const char* symbol, uint32_t nDefault);
    uint32_t GetDword(const char* tag, const char* symbol);  // 0
    uint8_t GetByte(const char* tag, const char* symbol, uint8_t nDefault);
    uint8_t GetByte(const char* tag, const char* symbol);  // 0
    bool GetBool(const char* tag, const char* symbol, bool bDefault);
    bool GetBool(const char* tag, const char* symbol);  // false
    // ST_FLOAT, or ST_INT converted (not ST_DOUBLE).
    float GetFloat(const char* tag, const char* symbol, float fDefault);
    float GetFloat(const char* tag, const char* symbol);  // 2^-126
    // ST_DOUBLE, or ST_INT converted (not ST_FLOAT).
    double GetDouble(const char* tag, const char* symbol, double fDefault);
    double GetDouble(const char* tag, const char* symbol);  // 2^-1022

    // The forms with a default return a copy (so a temporary default can
    // never dangle); the forms without return a reference into the
    // manager's storage, valid until the next parse, or to a shared empty
    // value.
    CString GetString(const char* tag, const char* symbol, const CString& sDefault);
    const CString& GetString(const char* tag, const char* symbol);
    ButeRect GetRect(const char* tag, const char* symbol, const ButeRect& rDefault);
    const ButeRect& GetRect(const char* tag, const char* symbol);
    ButePoint GetPoint(const char* tag, const char* symbol, const ButePoint& pDefault);
    const ButePoint& GetPoint(const char* tag, const char* symbol);
    ButeVector GetVector(const char* tag, const char* symbol, const ButeVector& vDefault);
    const ButeVector& GetVector(const char* tag, const char* symbol);
    ButeRange GetRange(const char* tag, const char* symbol, const ButeRange& rDefault);
    const ButeRange& GetRange(const char* tag, const char* symbol);

    void SetErrorCallback(ErrorCallback callback) { m_pErrorCallback = callback; }

    bool Success() const { return m_bSuccess; }
    bool ParseFailed() const { return m_bParseFailed; }
    const CString& GetErrorString() const { return m_sLastError; }
    const CString& GetFileName() const { return m_sFileName; }
    int GetLineNumber() const { return m_nLine; }

private:
    // Finds the value for a getter. Missing: success false and, when
    // bReportMissing, "Symbol not found". Of a type outside accepted:
    // "Type mismatch" and success false. Returns null on failure.
    ButeValue* Lookup(const char* tag, const char* symbol, int nType1, int nType2,
                      bool bReportMissing);

    void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A file that could not be read (missing, no regular file, too large):
    // the error text names it and the reason; the contents stay -> false.
    bool ReportUnread(const char* path, const std::string& sWhy);

    // Resets the parser and the contents, then parses the text.
    bool ParseText(const char* name, const unsigned char* pData, size_t nLength);
    bool ParseTags();
    bool NextToken();
    ButeValue* ReadValue();
    void ClearTags();

    zPTree m_Tags;          // tag name -> symbol tree (owned)
    zPTree* m_pCurSymbols;  // symbol tree of the tag being read
    CString m_sCurTag;
    CString m_sCurSymbol;
    ButeLexer m_Lexer;
    CString m_sLastError;
    CString m_sFileName;
    ErrorCallback m_pErrorCallback;
    int m_nLine;
    bool m_bParseFailed;
    bool m_bSuccess;
};

// The module's attribute managers.
extern ButeMgr g_ServerButes;        // "..\ServerButes.enc"
extern ButeMgr g_AIButes;            // "..\AIButes.enc"
extern ButeMgr g_MultiPlaySettings;  // "..\MultiPlaySettings.txt"
