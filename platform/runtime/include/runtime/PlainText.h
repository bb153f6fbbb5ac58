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
#include <string>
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

// The texts of the system (the C library's reasons, file names, what a
// player or the operator typed) are in the codeset of the process's locale
// (its LC_CTYPE): KOI8-U under uk_UA.KOI8-U, ISO-8859-9 under
// tr_TR.ISO-8859-9, UTF-8 under de_DE.UTF-8. The C locale's codeset, ASCII,
// has no letters beyond it: there they are taken as UTF-8, as Qt takes them.
// A window's texts are UTF-8.
// These convert between the two where a text enters or leaves a window;
// files, the console and the wire keep the system's bytes.

// The system's text `s` as UTF-8, read in the locale's codeset: each byte
// that codeset does not read (a cut or foreign letter) becomes U+FFFD, so
// that it shows and nothing is dropped silently.
std::string SystemTextToUtf8(std::string_view s);

// The UTF-8 text `s` (a window's) in the locale's codeset: a character that
// codeset has no letter for becomes '?', as does a byte that is no UTF-8.
std::string Utf8ToSystemText(std::string_view s);

// The length of the longest start of the system's text `s` of at most
// `nMax` bytes that ends at a whole character of the locale's codeset (all
// of `s` when it is no longer). A byte that begins no character counts as
// one.
std::size_t WholeCharactersLength(std::string_view s, std::size_t nMax);

}  // namespace crt
