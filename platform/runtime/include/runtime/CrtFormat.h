#pragma once
// Real-number formatting of the game's text formats.
//
// Text that is exchanged with clients or checksummed (talent definitions)
// writes the exponent of the "%e"/"%g" forms with a sign and at least three
// digits ("1.00000e+006"), where this C library prints two ("1.00000e+06").
// Clients compute over the same bytes, so such text is formatted through
// these functions.
#include <cstddef>
#include <string>

namespace crt {

// Formats `value` in the "%#.*g" form: `precision` significant digits, the decimal point always shown,
// trailing zeros kept, and the exponent form with a sign and at least three
// exponent digits, also where rounding carries into the next power of ten
// (999999.5 gives "1.00000e+006", 9.999996 gives "10.0000"). Writes at most `size` bytes including the terminating
// zero (the text is cut to fit, always terminated when `size` > 0) and
// returns the length of the full text, like snprintf.
std::size_t FormatRealShowPoint(char* buf, std::size_t size, double value, int precision = 6);

// The same as a string.
std::string FormatRealShowPoint(double value, int precision = 6);

// Rewrites, in place, the exponent of a number formatted by this C library
// ("e+06") to the width of at least three digits ("e+006"). `text` must have room for `capacity` bytes including the
// terminating zero; returns false (text unchanged) when the widened text
// would not fit. Text without an exponent is left as it is.
bool WidenExponent(char* text, std::size_t capacity);

}  // namespace crt
