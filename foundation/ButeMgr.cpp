#include "ButeMgr.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Blowfish.h"
#include "runtime/RegularFile.h"
#include "runtime/PlainText.h"

ButeMgr g_ServerButes;
ButeMgr g_AIButes;
ButeMgr g_MultiPlaySettings;

namespace {

const char* const kFormatError = "A formatting error in the attribute file was encountered";
const char* const kInvalidToken = "Invalid token encountered.";

// Attribute files are small texts; a larger file is refused unread.
constexpr size_t kMaxButeFileBytes = 16u << 20;

// Reads a whole attribute file (crt::ReadRegularFile: only a regular file,
// opened without blocking); *pDiskPath is the path as tried on disk, for
// messages. The path is tried as given and, when it uses "\\" as folder
// separator and is missing, once more with "/".
crt::FileResult ReadButeFile(const char* path, std::string* pText, std::string* pDiskPath)
{
    *pDiskPath = path;
    crt::FileResult r = crt::ReadRegularFile(path, kMaxButeFileBytes, pText);
    if (r.m_eStatus == crt::FileStatus::Missing && std::strchr(path, '\\')) {
        for (char& c : *pDiskPath)
            if (c == '\\')
                c = '/';
        r = crt::ReadRegularFile(*pDiskPath, kMaxButeFileBytes, pText);
    }
    return r;
}

// Decimal conversion of a signed integer token, saturating at the limits
// of 32 bits.
int32_t ToInt(const char* text, const char** pEnd = nullptr)
{
    char* end;
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    if (pEnd)
        *pEnd = end;
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Unsigned base-10 conversion, saturating at 2^32 - 1.
uint32_t ToUnsigned(const char* text)
{
    errno = 0;
    unsigned long long v = std::strtoull(text, nullptr, 10);
    return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
}

// The numbers of a compound token such as "( -1 ,2 )" or "<1.5e2, -2, +3.25>":
// each number is read where it starts and the rest up to the next ","
// is passed over.
const char* NextNumberStart(const char* p)
{
    while (*p && !(*p >= '0' && *p <= '9') && *p != '+' && *p != '-')
        ++p;
    return p;
}

const char* PastSeparator(const char* p)
{
    while (*p && *p != ',')
        ++p;
    return *p ? p + 1 : p;
}

void ReadInts(const char* text, int32_t* pOut, int nCount)
{
    const char* p = text;
    for (int i = 0; i < nCount; ++i) {
        p = NextNumberStart(p);
        const char* end;
        pOut[i] = ToInt(p, &end);
        p = PastSeparator(end);
    }
}

void ReadReals(const char* text, double* pOut, int nCount)
{
    const char* p = text;
    for (int i = 0; i < nCount; ++i) {
        p = NextNumberStart(p);
        char* end;
        pOut[i] = crt::ReadDouble(p, &end);
        p = PastSeparator(end);
    }
}

template <class T>
ButeValue* MakeValue(int nType, const T& data)
{
    T* p = new (std::nothrow) T(data);
    if (!p)
        return nullptr;
    ButeValue* v = new (std::nothrow) ButeValue{nType, p};
    if (!v)
        delete p;
    return v;
}

}  // namespace

void DeleteButeValue(void* pValue)
{
    ButeValue* v = static_cast<ButeValue*>(pValue);
    if (!v)
        return;
    switch (v->nType) {
    case ST_INT: delete static_cast<int32_t*>(v->pData); break;
    case ST_DWORD: delete static_cast<uint32_t*>(v->pData); break;
    case ST_BYTE:
    case ST_BOOL: delete static_cast<uint8_t*>(v->pData); break;
    case ST_DOUBLE: delete static_cast<double*>(v->pData); break;
    case ST_FLOAT: delete static_cast<float*>(v->pData); break;
    case ST_STRING: delete static_cast<CString*>(v->pData); break;
    case ST_RECT: delete static_cast<ButeRect*>(v->pData); break;
    case ST_POINT: delete static_cast<ButePoint*>(v->pData); break;
    case ST_VECTOR: delete static_cast<ButeVector*>(v->pData); break;
    case ST_RANGE: delete static_cast<ButeRange*>(v->pData); break;
    default: break;
    }
    v->pData = nullptr;
}

ButeMgr::ButeMgr()
    : m_Tags(&zDestroyAs<zPTree>, ZCOLL_OWNS),
      m_pCurSymbols(nullptr),
      m_pErrorCallback(nullptr),
      m_nLine(0),
      m_bParseFailed(false),
      m_bSuccess(false)
{
}

ButeMgr::~ButeMgr()
{
    ClearTags();
}

void ButeMgr::ClearTags()
{
    m_Tags.Clear();
    m_pCurSymbols = nullptr;
}

void ButeMgr::ReportError(const char* format, ...)
{
    CString sMessage;
    va_list args;
    va_start(args, format);
    sMessage.FormatV(format, args);
    va_end(args);
    m_sLastError.Format("ButeMgr (%s, %d):  %s", static_cast<const char*>(m_sFileName), m_nLine,
                        static_cast<const char*>(sMessage));
    if (m_pErrorCallback)
        m_pErrorCallback(m_sLastError);
}

bool ButeMgr::ReportUnread(const char* path, const std::string& sWhy)
{
    m_sLastError.Format("ButeMgr (%s):  the file cannot be read: %s", path, sWhy.c_str());
    if (m_pErrorCallback)
        m_pErrorCallback(m_sLastError);
    return false;
}

// ---------------------------------------------------------------------------
// Reading

bool ButeMgr::ParseFile(const char* path)
{
    if (!path)
        return false;
    std::string sText;
    std::string sDiskPath;
    const crt::FileResult read = ReadButeFile(path, &sText, &sDiskPath);
    if (!read.Ok())
        return ReportUnread(sDiskPath.c_str(), read.m_sWhy);
    return ParseText(sDiskPath.c_str(), reinterpret_cast<const unsigned char*>(sText.data()),
                     sText.size());
}

bool ButeMgr::ParseEncrypted(const char* path, const char* key)
{
    if (!path || !key)
        return false;
    std::string sCipher;
    std::string sDiskPath;
    const crt::FileResult read = ReadButeFile(path, &sCipher, &sDiskPath);
    if (!read.Ok())
        return ReportUnread(sDiskPath.c_str(), read.m_sWhy);
    return ParseEncryptedMemory(sDiskPath.c_str(), sCipher.data(), sCipher.size(), key);
}

bool ButeMgr::ParseEncryptedMemory(const char* name, const void* pData, size_t nLength,
                                   const char* key)
{
    if ((!pData && nLength) || !key)
        return false;
    const char* path = name ? name : "";
    CBlowfish blowfish;
    std::vector<unsigned char> plain(nLength);
    size_t nPlain = 0;
    const char* pszReason = nullptr;
    if (!blowfish.SetKey(key)) {
        pszReason = "the file key is empty";
    } else {
        const CBlowfish::EDecryptResult result = blowfish.DecryptStream(
            static_cast<const uint8_t*>(pData), nLength, plain.data(), plain.size(), &nPlain);
        if (result != CBlowfish::DECRYPT_OK)
            pszReason = CBlowfish::ResultText(result);
    }
    if (pszReason != nullptr) {
        // A damaged file: nothing of it is taken.
        m_Lexer.Reset(nullptr, 0);
        m_nLine = 0;
        m_sFileName = path;
        m_sCurTag.Empty();
        m_sCurSymbol.Empty();
        ClearTags();
        m_bParseFailed = true;
        ReportError("Cannot decipher the file: %s.", pszReason);
        return false;
    }
    return ParseText(path, plain.data(), nPlain);
}

bool ButeMgr::ParseMemory(const char* name, const void* pData, size_t nLength)
{
    if (!pData && nLength)
        return false;
    return ParseText(name ? name : "", static_cast<const unsigned char*>(pData), nLength);
}

bool ButeMgr::ParseText(const char* name, const unsigned char* pData, size_t nLength)
{
    m_Lexer.Reset(pData, nLength);
    m_nLine = 0;
    m_bParseFailed = false;
    m_sCurTag.Empty();
    m_sCurSymbol.Empty();
    m_sFileName = name;
    ClearTags();

    bool bOk = ParseTags();
    m_nLine = m_Lexer.Line();
    m_pCurSymbols = nullptr;
    if (!bOk)
        m_bParseFailed = true;
    return bOk;
}

bool ButeMgr::NextToken()
{
    bool bOk = m_Lexer.Next();
    m_nLine = m_Lexer.Line();
    if (!bOk)
        ReportError("%s", m_Lexer.ErrorMessage());
    return bOk;
}

// The grammar: tags, each "[" name "]" followed by symbols name "=" value.
bool ButeMgr::ParseTags()
{
    if (!NextToken())
        return false;
    if (m_Lexer.Kind() == BTOK_END)
        return true;  // an empty file is valid
    if (m_Lexer.Kind() != BTOK_TAGOPEN)
        return false;

    for (;;) {
        // Tag header; the "[" has been read.
        if (!NextToken())
            return false;
        if (m_Lexer.Kind() != BTOK_NAME) {
            ReportError("%s", kFormatError);
            return false;
        }
        m_sCurTag = m_Lexer.Text();
        if (m_Tags.Lookup(m_sCurTag)) {
            ReportError("Duplicate tag encountered - %s", static_cast<const char*>(m_sCurTag));
            return false;
        }
        zPTree* pSymbols = new (std::nothrow) zPTree(&DeleteButeValue, ZCOLL_OWNS);
        if (!pSymbols || !m_Tags.InsertAtLookup(m_sCurTag, pSymbols)) {
            delete pSymbols;
            ReportError("Out of memory.");
            return false;
        }
        m_pCurSymbols = pSymbols;
        if (!NextToken())
            return false;
        if (m_Lexer.Kind() != BTOK_TAGCLOSE) {
            ReportError("%s", kFormatError);
            return false;
        }

        // Symbols up to the next tag or the end.
        for (;;) {
            if (!NextToken())
                return false;
            int kind = m_Lexer.Kind();
            if (kind == BTOK_END)
                return true;
            if (kind == BTOK_TAGOPEN)
                break;
            if (kind != BTOK_NAME)
                return false;

            m_sCurSymbol = m_Lexer.Text();
            bool bDuplicate = m_pCurSymbols->Lookup(m_sCurSymbol) != nullptr;
            if (bDuplicate)
                ReportError("duplicate symbol encountered - %s",
                            static_cast<const char*>(m_sCurSymbol));
            if (!NextToken())
                return false;
            if (m_Lexer.Kind() != BTOK_EQUALS) {
                ReportError("%s", kFormatError);
                return false;
            }
            if (!NextToken())
                return false;
            ButeValue* pValue = ReadValue();
            if (!pValue)
                return false;
            if (bDuplicate) {
                zPtrColl::DestroyElement(&DeleteButeValue, pValue);  // the first value stays
            } else if (!m_pCurSymbols->InsertAtLookup(m_sCurSymbol, pValue)) {
                zPtrColl::DestroyElement(&DeleteButeValue, pValue);
                ReportError("Out of memory.");
                return false;
            }
        }
    }
}

// Converts the value token just read (reading one more after a cast).
ButeValue* ButeMgr::ReadValue()
{
    ButeValue* v = nullptr;
    const char* text = m_Lexer.Text();
    switch (m_Lexer.Kind()) {
    case BTOK_INT:
    case BTOK_NEGINT: v = MakeValue<int32_t>(ST_INT, ToInt(text)); break;
    case BTOK_REAL: v = MakeValue<double>(ST_DOUBLE, crt::ReadDouble(text, nullptr)); break;
    case BTOK_FLOAT:
        v = MakeValue<float>(ST_FLOAT, static_cast<float>(crt::ReadDouble(text, nullptr)));
        break;
    case BTOK_DWORDCAST:
    case BTOK_FLOATCAST:
    case BTOK_BYTECAST: {
        int cast = m_Lexer.Kind();
        if (!NextToken())
            return nullptr;
        int expected = (cast == BTOK_FLOATCAST) ? BTOK_REAL : BTOK_INT;
        if (m_Lexer.Kind() != expected) {
            ReportError("%s", kFormatError);
            return nullptr;
        }
        text = m_Lexer.Text();
        if (cast == BTOK_DWORDCAST)
            v = MakeValue<uint32_t>(ST_DWORD, ToUnsigned(text));
        else if (cast == BTOK_BYTECAST)
            v = MakeValue<uint8_t>(ST_BYTE, static_cast<uint8_t>(ToUnsigned(text) & 0xFF));
        else
            v = MakeValue<float>(ST_FLOAT, static_cast<float>(crt::ReadDouble(text, nullptr)));
        break;
    }
    case BTOK_BOOL:
        v = MakeValue<uint8_t>(ST_BOOL, static_cast<uint8_t>(m_Lexer.Value() ? 1 : 0));
        break;
    case BTOK_STRING: v = MakeValue<CString>(ST_STRING, CString(text, m_Lexer.TextLength())); break;
    case BTOK_RECT: {
        int32_t n[4];
        ReadInts(text, n, 4);
        v = MakeValue<ButeRect>(ST_RECT, ButeRect{n[0], n[1], n[2], n[3]});
        break;
    }
    case BTOK_POINT: {
        int32_t n[2];
        ReadInts(text, n, 2);
        v = MakeValue<ButePoint>(ST_POINT, ButePoint{n[0], n[1]});
        break;
    }
    case BTOK_VECTOR: {
        double d[3];
        ReadReals(text, d, 3);
        v = MakeValue<ButeVector>(ST_VECTOR, ButeVector{d[0], d[1], d[2]});
        break;
    }
    case BTOK_RANGE: {
        double d[2];
        ReadReals(text, d, 2);
        v = MakeValue<ButeRange>(ST_RANGE, ButeRange{d[0], d[1]});
        break;
    }
    default: ReportError("%s", kInvalidToken); return nullptr;
    }
    if (!v)
        ReportError("Out of memory.");
    return v;
}

// ---------------------------------------------------------------------------
// Queries

bool ButeMgr::Exist(const char* tag, const char* symbol)
{
    if (!tag)
        return false;
    zPTree* pSymbols = static_cast<zPTree*>(m_Tags.Lookup(tag));
    if (!pSymbols)
        return false;
    return !symbol || pSymbols->Lookup(symbol) != nullptr;
}

ButeValue* ButeMgr::FindSymbol(const char* tag, const char* symbol)
{
    if (!tag || !symbol)
        return nullptr;
    zPTree* pSymbols = static_cast<zPTree*>(m_Tags.Lookup(tag));
    if (!pSymbols)
        return nullptr;
    return static_cast<ButeValue*>(pSymbols->Lookup(symbol));
}

ButeValue* ButeMgr::Lookup(const char* tag, const char* symbol, int nType1, int nType2,
                           bool bReportMissing)
{
    m_bSuccess = true;
    ButeValue* v = FindSymbol(tag, symbol);
    if (!v) {
        m_bSuccess = false;
        if (bReportMissing)
            ReportError("Symbol not found - [%s]:%s", tag ? tag : "", symbol ? symbol : "");
        return nullptr;
    }
    if (v->nType != nType1 && v->nType != nType2) {
        m_bSuccess = false;
        ReportError("Type mismatch - [%s]:%s", tag, symbol);
        return nullptr;
    }
    return v;
}

int32_t ButeMgr::GetInt(const char* tag, const char* symbol, int32_t nDefault)
{
    ButeValue* v = Lookup(tag, symbol, ST_INT, ST_INT, false);
    return v ? *static_cast<int32_t*>(v->pData) : nDefault;
}

int32_t ButeMgr::GetInt(const char* tag, const char* symbol)
{
    ButeValue* v = Lookup(tag, symbol, ST_INT, ST_INT, true);
    return v ? *static_cast<int32_t*>(v->pData) : INT32_MIN;
}

uint32_t ButeMgr::GetDword(const char* tag, const char* symbol, uint32_t nDefault)
{
    ButeValue* v = Lookup(tag, symbol, ST_DWORD, ST_DWORD, false);
    return v ? *static_cast<uint32_t*>(v->pData) : nDefault;
}

uint32_t ButeMgr::GetDword(const char* tag, const char* symbol)
{
    ButeValue* v = Lookup(tag, symbol, ST_DWORD, ST_DWORD, true);
    return v ? *static_cast<uint32_t*>(v->pData) : 0;
}

uint8_t ButeMgr::GetByte(const char* tag, const char* symbol, uint8_t nDefault)
{
    ButeValue* v = Lookup(tag, symbol, ST_BYTE, ST_BYTE, false);
    return v ? *static_cast<uint8_t*>(v->pData) : nDefault;
}

uint8_t ButeMgr::GetByte(const char* tag, const char* symbol)
{
    ButeValue* v = Lookup(tag, symbol, ST_BYTE, ST_BYTE, true);
    return v ? *static_cast<uint8_t*>(v->pData) : 0;
}

bool ButeMgr::GetBool(const char* tag, const char* symbol, bool bDefault)
{
    ButeValue* v = Lookup(tag, symbol, ST_BOOL, ST_BOOL, false);
    return v ? *static_cast<uint8_t*>(v->pData) != 0 : bDefault;
}

bool ButeMgr::GetBool(const char* tag, const char* symbol)
{
    ButeValue* v = Lookup(tag, symbol, ST_BOOL, ST_BOOL, true);
    return v ? *static_cast<uint8_t*>(v->pData) != 0 : false;
}

namespace {

float AsFloat(const ButeValue* v)
{
    return v->nType == ST_INT ? static_cast<float>(*static_cast<int32_t*>(v->pData))
                              : *static_cast<float*>(v->pData);
}

double AsDouble(const ButeValue* v)
{
    return v->nType == ST_INT ? static_cast<double>(*static_cast<int32_t*>(v->pData))
                              : *static_cast<double*>(v->pData);
}

}  // namespace

float ButeMgr::GetFloat(const char* tag, const char* symbol, float fDefault)
{
    ButeValue* v = Lookup(tag, symbol, ST_FLOAT, ST_INT, false);
    return v ? AsFloat(v) : fDefault;
}

float ButeMgr::GetFloat(const char* tag, const char* symbol)
{
    ButeValue* v = Lookup(tag, symbol, ST_FLOAT, ST_INT, true);
    return v ? AsFloat(v) : FLT_MIN;
}

double ButeMgr::GetDouble(const char* tag, const char* symbol, double fDefault)
{
    ButeValue* v = Lookup(tag, symbol, ST_DOUBLE, ST_INT, false);
    return v ? AsDouble(v) : fDefault;
}

double ButeMgr::GetDouble(const char* tag, const char* symbol)
{
    ButeValue* v = Lookup(tag, symbol, ST_DOUBLE, ST_INT, true);
    return v ? AsDouble(v) : DBL_MIN;
}

CString ButeMgr::GetString(const char* tag, const char* symbol, const CString& sDefault)
{
    ButeValue* v = Lookup(tag, symbol, ST_STRING, ST_STRING, false);
    return v ? *static_cast<CString*>(v->pData) : sDefault;
}

const CString& ButeMgr::GetString(const char* tag, const char* symbol)
{
    static const CString s_Empty;
    ButeValue* v = Lookup(tag, symbol, ST_STRING, ST_STRING, true);
    return v ? *static_cast<CString*>(v->pData) : s_Empty;
}

#define BUTE_COMPOUND_GETTERS(Getter, Type, TypeId)                                                \
    Type ButeMgr::Getter(const char* tag, const char* symbol, const Type& rDefault)                \
    {                                                                                              \
        ButeValue* v = Lookup(tag, symbol, TypeId, TypeId, false);                                 \
        return v ? *static_cast<Type*>(v->pData) : rDefault;                                       \
    }                                                                                              \
    const Type& ButeMgr::Getter(const char* tag, const char* symbol)                               \
    {                                                                                              \
        static const Type s_Zero{};                                                                \
        ButeValue* v = Lookup(tag, symbol, TypeId, TypeId, true);                                  \
        return v ? *static_cast<Type*>(v->pData) : s_Zero;                                         \
    }

BUTE_COMPOUND_GETTERS(GetRect, ButeRect, ST_RECT)
BUTE_COMPOUND_GETTERS(GetPoint, ButePoint, ST_POINT)
BUTE_COMPOUND_GETTERS(GetVector, ButeVector, ST_VECTOR)
BUTE_COMPOUND_GETTERS(GetRange, ButeRange, ST_RANGE)

#undef BUTE_COMPOUND_GETTERS
