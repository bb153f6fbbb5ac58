#include "runtime/PlainText.h"

#include <locale.h>

#include <cstdio>
#include <cstdlib>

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

}  // namespace crt
