#include "runtime/CrtFormat.h"

#include <cstdio>
#include <cstring>

namespace crt {

namespace {
constexpr int kMinExponentDigits = 3;
}

bool WidenExponent(char* text, std::size_t capacity)
{
    char* e = std::strpbrk(text, "eE");
    if (e == nullptr)
        return true;
    char* digits = e + 1;
    if (*digits == '+' || *digits == '-')
        ++digits;
    std::size_t nDigits = std::strspn(digits, "0123456789");
    if (nDigits == 0 || nDigits >= static_cast<std::size_t>(kMinExponentDigits))
        return true;
    std::size_t pad = kMinExponentDigits - nDigits;
    std::size_t len = std::strlen(text);
    if (len + pad + 1 > capacity)
        return false;
    // Move the digits and everything after them (including the zero) right.
    std::memmove(digits + pad, digits, static_cast<std::size_t>(text + len + 1 - digits));
    std::memset(digits, '0', pad);
    return true;
}

std::size_t FormatRealShowPoint(char* buf, std::size_t size, double value, int precision)
{
    // Large enough for any double in %g form with any sensible precision.
    char tmp[512];
    if (precision < 0)
        precision = 6;
    if (precision > 100)
        precision = 100;
    int n = std::snprintf(tmp, sizeof(tmp), "%#.*g", precision, value);
    if (n < 0)
        n = 0;
    WidenExponent(tmp, sizeof(tmp));
    std::size_t len = std::strlen(tmp);
    if (size > 0) {
        std::size_t copy = len < size - 1 ? len : size - 1;
        std::memcpy(buf, tmp, copy);
        buf[copy] = '\0';
    }
    return len;
}

std::string FormatRealShowPoint(double value, int precision)
{
    char tmp[512];
    std::size_t len = FormatRealShowPoint(tmp, sizeof(tmp), value, precision);
    return std::string(tmp, len < sizeof(tmp) ? len : sizeof(tmp) - 1);
}

}  // namespace crt
