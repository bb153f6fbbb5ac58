#include "runtime/CrtFormat.h"
#include "runtime/PlainText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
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
    // Large enough for any double in fixed or exponent form with any
    // precision up to 100.
    char tmp[512];
    if (precision < 0)
        precision = 6;
    if (precision > 100)
        precision = 100;
    if (precision == 0)
        precision = 1;
    if (!std::isfinite(value)) {
        crt::FormatText(tmp, sizeof(tmp), "%g", value);
    } else {
        // The exponent of the value once rounded to `precision` significant
        // digits decides the form: fixed for -4 <= X < precision, else the
        // exponent form. The exponent form rounds correctly, so its exponent
        // is the rounded one (9.999996 gives 1.00000e+01, so X = 1). The
        // alternate "%g" form of the C library is not used: at the rounding
        // edge it drops the trailing zeros ("1.e+06" for 999999.5).
        crt::FormatText(tmp, sizeof(tmp), "%.*e", precision - 1, value);
        const char* e = std::strchr(tmp, 'e');
        const int exponent = e ? std::atoi(e + 1) : 0;
        if (exponent < -4 || exponent >= precision)
            crt::FormatText(tmp, sizeof(tmp), "%#.*e", precision - 1, value);
        else
            crt::FormatText(tmp, sizeof(tmp), "%#.*f", precision - 1 - exponent, value);
    }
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
