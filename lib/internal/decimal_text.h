// Decimal numbers in option texts, read the same in every locale: the strict
// range parser, the unit parsers and the option kinds share them.
#ifndef QCPLUGIN_INTERNAL_DECIMAL_TEXT_H
#define QCPLUGIN_INTERNAL_DECIMAL_TEXT_H

#include <cstddef>
#include <string_view>

namespace qc {

// Where a decimal number at the start of a text ends.
struct DecimalScan {
	std::size_t length = 0; // 0: the text does not start with a number
	bool integral = false;  // only a sign and digits
};

// The decimal number at the start of `text`: an optional sign, digits with
// an optional fraction ("5", "5.", ".5", at least one digit), then an
// optional exponent ("e-3"). No white space, no hexadecimal, no "inf".
DecimalScan scan_decimal(std::string_view text);

// Whether `text` starts with "inf", "infinity" or "nan" after an optional
// sign, in any letter case: the words strtod would take for a number.
bool names_non_finite(std::string_view text);

// The double nearest to a number that scan_decimal took whole, read in the
// C locale; an infinity when it is too large for a double.
double decimal_to_double(std::string_view number);

// The integer that `text` (an optional sign and decimal digits, nothing
// else) stands for; false when it is no such text or does not fit.
bool decimal_to_integer(std::string_view text, long long &value);

} // namespace qc

#endif
