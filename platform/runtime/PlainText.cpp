#include "runtime/PlainText.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace crt {

namespace {

// The C locale, made once for the whole process (newlocale cannot fail for
// "C"; the process's own locale is the fallback should it).
locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// The C locale for this thread while it lives; the thread's locale after.
class InCLocale {
public:
    InCLocale()
        : m_Was(CLocale() != static_cast<locale_t>(nullptr) ? uselocale(CLocale())
                                                            : static_cast<locale_t>(nullptr))
    {
    }
    ~InCLocale()
    {
        if (m_Was != static_cast<locale_t>(nullptr))
            uselocale(m_Was);
    }
    InCLocale(const InCLocale&) = delete;
    InCLocale& operator=(const InCLocale&) = delete;

private:
    locale_t m_Was;
};

}  // namespace

double ReadDouble(const char* s, char** pEnd)
{
    if (CLocale() == static_cast<locale_t>(nullptr))
        return std::strtod(s, pEnd);
    return strtod_l(s, pEnd, CLocale());
}

float ReadFloat(const char* s, char** pEnd)
{
    if (CLocale() == static_cast<locale_t>(nullptr))
        return std::strtof(s, pEnd);
    return strtof_l(s, pEnd, CLocale());
}

int FormatText(char* buf, std::size_t size, const char* sFormat, ...)
{
    va_list args;
    va_start(args, sFormat);
    const int n = FormatTextV(buf, size, sFormat, args);
    va_end(args);
    return n;
}

int FormatTextV(char* buf, std::size_t size, const char* sFormat, va_list args)
{
    const InCLocale c;
    return std::vsnprintf(buf, size, sFormat, args);
}

int ScanText(const char* s, const char* sFormat, ...)
{
    const InCLocale c;
    va_list args;
    va_start(args, sFormat);
    const int n = std::vsscanf(s, sFormat, args);
    va_end(args);
    return n;
}

int CompareNoCase(const char* a, const char* b)
{
    return CompareNoCase(a, b, static_cast<std::size_t>(-1));
}

int CompareNoCase(const char* a, const char* b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char ca = static_cast<unsigned char>(AsciiLower(a[i]));
        const unsigned char cb = static_cast<unsigned char>(AsciiLower(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
    return 0;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";  // U+FFFD

bool IsAscii(std::string_view s)
{
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The length of the UTF-8 sequence that begins `s` (1 for a byte that begins
// none, or a sequence cut short).
std::size_t Utf8SequenceLength(std::string_view s)
{
    const unsigned char c = static_cast<unsigned char>(s[0]);
    const std::size_t n = c >= 0xC2 && c < 0xE0   ? 2
                          : c >= 0xE0 && c < 0xF0 ? 3
                          : c >= 0xF0 && c < 0xF5 ? 4
                                                  : 1;
    if (n > s.size())
        return 1;
    for (std::size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            return 1;
    return n;
}

// `s` converted from the codeset `sFrom` to `sTo`. Where the input cannot be
// read or written, `sBad` stands for it: one byte of it (bWholeUtf8: the
// whole UTF-8 character, when it is one) is passed over. *pConverted is
// false when the system has no such conversion.
std::string Convert(const char* sTo, const char* sFrom, std::string_view s, std::string_view sBad,
                    bool bWholeUtf8, bool* pConverted)
{
    *pConverted = false;
    const iconv_t cd = iconv_open(sTo, sFrom);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string();
    *pConverted = true;
    std::string out;
    char buf[512];
    char* pIn = const_cast<char*>(s.data());
    std::size_t nIn = s.size();
    while (nIn > 0) {
        char* pOut = buf;
        std::size_t nOut = sizeof buf;
        const std::size_t nDone = iconv(cd, &pIn, &nIn, &pOut, &nOut);
        const int nError = errno;
        out.append(buf, static_cast<std::size_t>(pOut - buf));
        if (nDone != static_cast<std::size_t>(-1) || nError == E2BIG)
            continue;
        // EILSEQ (no character, or none the codeset has) or EINVAL (cut short).
        const std::size_t nSkip = bWholeUtf8 ? Utf8SequenceLength(std::string_view(pIn, nIn)) : 1;
        out += sBad;
        pIn += nSkip;
        nIn -= nSkip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // A codeset with shift states ends in its initial one.
    char* pOut = buf;
    std::size_t nOut = sizeof buf;
    iconv(cd, nullptr, nullptr, &pOut, &nOut);
    out.append(buf, static_cast<std::size_t>(pOut - buf));
    iconv_close(cd);
    return out;
}

// The codeset of the process's locale for its texts. The C locale's, ASCII,
// has no letters beyond it: there a text is taken as UTF-8, as Qt takes it
// and as the system's file names and the players' names most often are.
const char* TextCodeset()
{
    const char* sCodeset = nl_langinfo(CODESET);
    if (sCodeset == nullptr || *sCodeset == 0 || std::strcmp(sCodeset, "ANSI_X3.4-1968") == 0)
        return "UTF-8";
    return sCodeset;
}

bool IsUtf8Codeset(const char* sCodeset)
{
    return EqualNoCase(sCodeset, "UTF-8") || EqualNoCase(sCodeset, "utf8");
}

}  // namespace

std::string SystemTextToUtf8(std::string_view s)
{
    if (IsAscii(s))
        return std::string(s);
    bool bConverted = false;
    std::string out = Convert("UTF-8", TextCodeset(), s, kReplacementUtf8, false, &bConverted);
    if (bConverted)
        return out;
    // A codeset the system cannot convert: its ASCII letters only.
    for (const char c : s) {
        if (static_cast<unsigned char>(c) < 0x80)
            out += c;
        else
            out += kReplacementUtf8;
    }
    return out;
}

std::string Utf8ToSystemText(std::string_view s)
{
    if (IsAscii(s))
        return std::string(s);
    bool bConverted = false;
    std::string out = Convert(TextCodeset(), "UTF-8", s, "?", true, &bConverted);
    if (bConverted)
        return out;
    for (std::size_t at = 0; at < s.size();) {
        const std::size_t n = Utf8SequenceLength(s.substr(at));
        out += static_cast<unsigned char>(s[at]) < 0x80 ? s[at] : '?';
        at += n;
    }
    return out;
}

std::size_t WholeCharactersLength(std::string_view s, std::size_t nMax)
{
    if (s.size() <= nMax)
        return s.size();
    const bool bUtf8 = IsUtf8Codeset(TextCodeset());
    std::mbstate_t state{};
    std::size_t at = 0;
    while (at < nMax) {
        std::size_t n = bUtf8 ? Utf8SequenceLength(s.substr(at))
                              : std::mbrlen(s.data() + at, s.size() - at, &state);
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
            state = std::mbstate_t{};
            n = 1;
        } else if (n == 0) {
            n = 1;  // a zero byte
        }
        if (n > nMax - at)
            break;
        at += n;
    }
    return at;
}

}  // namespace crt
