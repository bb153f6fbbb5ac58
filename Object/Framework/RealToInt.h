#pragma once
// The one conversion of a real number to an integer type. Reals that come
// from outside (level properties, attribute files, talent definitions,
// saved games, client messages) can hold any value, and a plain cast of a
// value beyond the target's range is undefined. This one truncates toward
// zero like the cast, gives the target's limit for a value beyond its range
// (infinities included) and 0 for a value that is not a number.
//
// Round first where a rounded value is meant: RealToInt<int>(std::round(f)).
#include <concepts>
#include <limits>

template <std::integral Int, std::floating_point Real>
constexpr Int RealToInt(Real fValue)
{
    using Limits = std::numeric_limits<Int>;
    // Compared as long double, which holds every float and double exactly
    // and the powers of two that bound the 64-bit types.
    const long double d = fValue;
    if (!(d == d))
        return 0;
    // 2^digits is one past the largest value; the smallest value is exactly
    // -2^digits for a signed type and 0 for an unsigned one.
    const long double dEnd = static_cast<long double>(Limits::max()) + 1.0L;
    if (d >= dEnd)
        return Limits::max();
    if (d <= static_cast<long double>(Limits::min()))
        return Limits::min();
    return static_cast<Int>(d);
}
