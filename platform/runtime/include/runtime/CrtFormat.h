#pragma once
// Real-number formatting as the original compiler runtime printed it.
//
// The runtime the game's text formats were made with prints the exponent of
// the "%e"/"%g" forms with a sign and at least three digits ("1.00000e+006"),
// where this C library prints two ("1.00000e+06"). Text that is exchanged
// with clients or checksummed (talent definitions) must match the original
// byte for byte, so it is formatted through these functions.
#include <cstddef>
#include <string>

namespace crt {

// Formats `value` like printf("%#.*g", precision, value) of the original
// runtime: `precision` significant digits, the decimal point always shown,
// trailing zeros kept, and the exponent form with a sign and at least three
// exponent digits. Writes at most `size` bytes including the terminating
// zero (the text is cut to fit, always terminated when `size` > 0) and
// returns the length of the full text, like snprintf.
std::size_t FormatRealShowPoint(char* buf, std::size_t size, double value, int precision = 6);

// The same as a string.
std::string FormatRealShowPoint(double value, int precision = 6);

// Rewrites, in place, the exponent of a number formatted by this C library
// ("e+06") to the original runtime's width of at least three digits
// ("e+006"). `text` must have room for `capacity` bytes including the
// terminating zero; returns false (text unchanged) when the widened text
// would not fit. Text without an exponent is left as it is.
bool WidenExponent(char* text, std::size_t capacity);

}  // namespace crt
