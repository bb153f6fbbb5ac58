#pragma once
// Numbers and letters of files, consoles, saves and the wire, read and
// written the same under every locale.
//
// A Qt program sets the C library's locale from its environment at its
// start: a German desktop reads "0.25" by a decimal comma (as 0), a
// Turkish one keeps 'i' and 'I' apart in strcasecmp. The game module and
// the engine run inside such programs, so their readers and writers use
// these functions, which keep to the C locale whatever the process's
// locale is. The letters they fold are ASCII only: every other byte is
// its own case.
#include <cstdarg>
#include <cstddef>
#include <string_view>

namespace crt {

// strtod and strtof of the C locale: the same forms are read ("0.25f" reads
// 0.25 and stops at 'f', "1e3", "-inf", leading white space), and `pEnd`
// (when not null) is set the same.
double ReadDouble(const char* s, char** pEnd = nullptr);
float ReadFloat(const char* s, char** pEnd = nullptr);

// snprintf and vsnprintf of the C locale ("%f" writes a decimal point).
int FormatText(char* buf, std::size_t size, const char* sFormat, ...)
    __attribute__((format(printf, 3, 4)));
int FormatTextV(char* buf, std::size_t size, const char* sFormat, va_list args)
    __attribute__((format(printf, 3, 0)));

// sscanf of the C locale.
int ScanText(const char* s, const char* sFormat, ...) __attribute__((format(scanf, 2, 3)));

constexpr bool IsAsciiUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}
constexpr bool IsAsciiLower(char c)
{
    return c >= 'a' && c <= 'z';
}
constexpr bool IsAsciiAlpha(char c)
{
    return IsAsciiUpper(c) || IsAsciiLower(c);
}
constexpr bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}
constexpr bool IsAsciiAlnum(char c)
{
    return IsAsciiAlpha(c) || IsAsciiDigit(c);
}
constexpr char AsciiLower(char c)
{
    return IsAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char AsciiUpper(char c)
{
    return IsAsciiLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

// strcasecmp and strncasecmp with ASCII folding: < 0, 0 or > 0 as `a`,
// folded to lower case, sorts before, with or after `b`.
int CompareNoCase(const char* a, const char* b);
int CompareNoCase(const char* a, const char* b, std::size_t n);

// Whether the two texts are equal but for the case of ASCII letters.
bool EqualNoCase(std::string_view a, std::string_view b);

}  // namespace crt
