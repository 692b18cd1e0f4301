// The one test for a decimal digit that parsing uses: the ASCII digits
// only, whatever the locale (std::isdigit asks the locale, and takes an int
// that a char of a high byte would make negative).
#ifndef QCPLUGIN_INTERNAL_ASCII_DIGIT_H
#define QCPLUGIN_INTERNAL_ASCII_DIGIT_H

namespace qc {

// Whether `c` is one of '0' to '9'.
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

} // namespace qc

#endif
