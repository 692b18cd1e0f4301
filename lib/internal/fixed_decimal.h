// Doubles written as "%f" writes them in the C locale, without printf: the
// exact binary value rounded to six decimals, ties to even, as glibc does.
// Several times faster than printf, and no locale is consulted.
#ifndef QCPLUGIN_INTERNAL_FIXED_DECIMAL_H
#define QCPLUGIN_INTERNAL_FIXED_DECIMAL_H

#include <cstddef>

namespace qc {

// Room for the longest text write_fixed_decimal makes: a sign, 19 digits,
// the point and six decimals.
inline constexpr std::size_t fixed_decimal_room = 27;

// Writes `value` into `out` (at least fixed_decimal_room bytes, not
// terminated) and returns the length, for finite values of magnitude below
// 2^63; returns 0 for any other value, which the caller formats with printf.
std::size_t write_fixed_decimal(double value, char *out);

} // namespace qc

#endif
